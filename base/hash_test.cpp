#include "base/hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qrl {
namespace {

// Blocks short and long (the long ones hashed in lanes, with a tail after
// them): equal bytes hash alike, and one byte changed anywhere, two words
// swapped between lanes, another length or another seed each give another
// hash.
TEST(HashBytes, EveryByteLengthAndSeedCounts) {
  for (size_t size : {0u, 1u, 7u, 8u, 31u, 63u, 64u, 65u, 96u, 100u, 1000u}) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 37 + 11);
    const uint64_t h = HashBytes(bytes.data(), size, 5);
    EXPECT_EQ(h, HashBytes(std::vector<uint8_t>(bytes).data(), size, 5)) << size;
    EXPECT_NE(h, HashBytes(bytes.data(), size, 6)) << size;
    if (size > 0) { EXPECT_NE(h, HashBytes(bytes.data(), size - 1, 5)) << size; }
    for (size_t i = 0; i < size; ++i) {
      std::vector<uint8_t> changed = bytes;
      changed[i] ^= 1;
      EXPECT_NE(h, HashBytes(changed.data(), size, 5)) << size << " at " << i;
    }
    if (size >= 64) {
      std::vector<uint8_t> swapped = bytes;
      for (size_t i = 0; i < 8; ++i) std::swap(swapped[i], swapped[8 + i]);
      EXPECT_NE(h, HashBytes(swapped.data(), size, 5)) << size;
    }
  }
  // Zeros of different lengths.
  const std::vector<uint8_t> zeros(200, 0);
  EXPECT_NE(HashBytes(zeros.data(), 64, 0), HashBytes(zeros.data(), 96, 0));
}

}  // namespace
}  // namespace qrl
