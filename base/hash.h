#pragma once
#include <cstdint>

namespace qrl {

// Spreads the bits of a 32-bit value so that near inputs give unrelated
// outputs: the noise, random tiles and grain that must come out the same on
// every run and every thread hash their coordinates through it.
inline uint32_t MixBits(uint32_t h) {
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

}  // namespace qrl
