// The project reader on any bytes. Every input ends in one of the reader's
// messages or in a sound document (DocumentProblem), and no read allocates much beyond the input's
// own size: records read from a count take a few dozen bytes each in memory,
// so the bound is 64 times the input, plus a fixed allowance for the blank
// document every read starts from.
//
// Whether a document read this way writes and reads back as itself is checked
// by the damage tests (document/project_damage_test.cpp): writing reserves a
// megabyte, which under AddressSanitizer is a fresh mapping each time, slow
// enough here to cut every fuzz target running beside it to a fifth.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/project_file.h"
#include "document/tests/project_samples.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr size_t kFixedAllowance = size_t(1) << 20;

}  // namespace

QRL_FUZZ_TARGET(project_fuzz) {
  using namespace qrl;
  const std::vector<uint8_t> bytes(data, data + size);
  std::string error;
  SavedSessionState state;
  std::unique_ptr<Document> doc;
  size_t largest = 0;
  {
    fuzz::AllocationWatch watch;
    doc = ReadProject(bytes, error, &state);
    largest = watch.largest();
  }
  if (largest > 64 * size + kFixedAllowance)
    fuzz::Fail("the reader allocates within the file's own size",
               std::to_string(largest) + " bytes at once for a file of " + std::to_string(size));
  if (!doc) {
    if (!qrl::testing::Messages().count(error))
      fuzz::Fail("a refused file gets one of the reader's messages", error);
    return 0;
  }
  if (const std::string problem = fuzz::DocumentProblem(*doc, Document::kMaxSide); !problem.empty())
    fuzz::Fail("a document that was read is sound", problem);
  return 0;
}
