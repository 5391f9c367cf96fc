// The PowerPacker decruncher on any bytes. Every input ends in one of its six
// reasons with no output, or in a "PP20" file unpacked to exactly the size
// its last bytes declare; no allocation is larger than 24 bytes a byte of
// the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "retro/powerpacker.h"

QRL_FUZZ_TARGET(powerpacker_fuzz) {
  using namespace qrl;
  static const std::string kReasons[] = {
      "it isn't PowerPacked.",
      "it's PowerPacked with a password (encrypted), which can't be read.",
      "the PowerPacked file is too short.",
      "the PowerPacked file is damaged (its offset sizes).",
      "the PowerPacked file is damaged (its packed data ran out or pointed outside it).",
      "the PowerPacked file says it unpacks to a size it can't be.",
  };
  const std::vector<uint8_t> packed(data, data + size);
  std::vector<uint8_t> out;
  std::string error;
  error.reserve(128);  // the sentence is not what the watch is for
  bool ok = false;
  size_t largest = 0;
  {
    fuzz::AllocationWatch watch;
    ok = DecrunchPowerPacker(packed, out, error);
    largest = watch.largest();
  }
  if (!ok) {
    bool known = false;
    for (const std::string& reason : kReasons) known = known || error == reason;
    if (!known) fuzz::Fail("a refusal gives one of the six reasons", error);
    if (!out.empty()) fuzz::Fail("a refusal leaves no output", std::to_string(out.size()));
  } else {
    if (size < 16 || std::string(packed.begin(), packed.begin() + 4) != "PP20")
      fuzz::Fail("only a PP20 file of 16 bytes or more unpacks");
    const size_t declared = size_t(packed[size - 4]) << 16 | size_t(packed[size - 3]) << 8 | packed[size - 2];
    if (out.size() != declared || declared == 0)
      fuzz::Fail("the output is the declared size", std::to_string(out.size()) + " of " + std::to_string(declared));
  }
  if (largest > 24 * size)
    fuzz::Fail("no allocation beyond 24 bytes an input byte", std::to_string(largest) + " for " + std::to_string(size));
  return 0;
}
