// The stamps-file reader on any text. A text it refuses leaves no stamps;
// what it reads writes to a text that reads back to the same stamps (the
// same text written again), with nothing skipped the second time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tileset/stamp.h"

QRL_FUZZ_TARGET(stamps_json_fuzz) {
  using namespace qrl;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<Stamp> stamps;
  if (!StampsFromJson(text, stamps)) {
    if (!stamps.empty()) fuzz::Fail("a refused stamps text leaves no stamps");
    return 0;
  }
  for (const Stamp& s : stamps)
    if (s.variations.empty()) fuzz::Fail("every stamp read has a variation");
  const std::string written = StampsToJson(stamps);
  std::vector<Stamp> back;
  size_t skipped = 0;
  if (!StampsFromJson(written, back, &skipped)) fuzz::Fail("written stamps read back", written);
  if (skipped != 0 || back.size() != stamps.size()) fuzz::Fail("written stamps read back whole", written);
  if (StampsToJson(back) != written) fuzz::Fail("written stamps write the same text again", written);
  return 0;
}
