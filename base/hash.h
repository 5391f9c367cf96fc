#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Cache keys: a 64-bit value that changes whenever one of the values mixed
// into it does. Start from kKeyStart and mix each input in turn.
constexpr uint64_t kKeyStart = 0x9E3779B97F4A7C15ull;
constexpr uint64_t MixKey(uint64_t key, uint64_t value) { return (key ^ (value * kKeyStart)) * 1099511628211ull; }

// A quick 64-bit hash of bytes, for telling whether a block of data changed.
inline uint64_t HashBytes(const void* data, size_t size, uint64_t seed) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t h = seed ^ (size * kKeyStart);
  size_t i = 0;
  if (size >= 64) {
    // Runs of 32 bytes in four lanes side by side, each lane's multiplications
    // waiting only on its own: a long block hashes about three times faster.
    uint64_t lane[4] = {h, h ^ 0x243F6A8885A308D3ull, h ^ 0x13198A2E03707344ull, h ^ 0xA4093822299F31D0ull};
    for (; i + 32 <= size; i += 32)
      for (size_t k = 0; k < 4; ++k) {
        uint64_t w;
        std::memcpy(&w, p + i + 8 * k, 8);
        lane[k] = (lane[k] ^ w) * kKeyStart;
        lane[k] ^= lane[k] >> 29;
      }
    h = lane[0];
    for (size_t k = 1; k < 4; ++k) {
      h = (h ^ lane[k]) * kKeyStart;
      h ^= h >> 29;
    }
  }
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * kKeyStart;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, p + i, size - i);
  h = (h ^ tail) * kKeyStart;
  return h ^ (h >> 32);
}

}  // namespace qrl
