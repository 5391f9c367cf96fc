#pragma once
// What the damage tests of the project file share: where a sample's session
// state starts, one read of damaged bytes (a message the reader knows, or a
// document) with the largest allocation it made, and the damages themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/project_file.h"
#include "document/tests/allocation_watch.h"
#include "document/tests/project_samples.h"

namespace qrl::testing {

// Where the session state's flags byte lies in `withState`, the document
// written with a state: the first byte where the same document written
// without one differs.
inline size_t SessionStateStart(const Document& doc, const std::vector<uint8_t>& withState) {
  const std::vector<uint8_t> plain = Write(doc);
  size_t at = 0;
  while (at < plain.size() && at < withState.size() && plain[at] == withState[at]) ++at;
  return at;
}

// One read of damaged bytes: the document and state, or the message; and the
// largest single allocation of the read (seen only in a test program that
// notes its allocations, as project_damage_test.cpp does).
struct DamagedRead {
  std::unique_ptr<Document> doc;
  SavedSessionState state;
  std::string error;
  size_t largest = 0;
};

// Reads damaged bytes. A refused read must end in one of the reader's own
// messages.
inline DamagedRead ReadDamagedBytes(const std::vector<uint8_t>& bytes) {
  DamagedRead read;
  {
    AllocationWatch watch;
    read.doc = ReadProject(bytes, read.error, &read.state);
    read.largest = watch.Largest();
  }
  if (!read.doc) {
    EXPECT_EQ(Messages().count(read.error), 1u) << read.error;
  }
  return read;
}

// The bytes with `values` written over them from `at` on.
inline std::vector<uint8_t> Overwritten(std::vector<uint8_t> bytes, size_t at, const std::vector<uint8_t>& values) {
  for (size_t i = 0; i < values.size() && at + i < bytes.size(); ++i) bytes[at + i] = values[i];
  return bytes;
}

}  // namespace qrl::testing
