#pragma once
// The true-colour picture the filter benchmarks work on: noise from a fixed
// seed over gradients, every pixel opaque, side x side pixels row by row.
#include <cstdint>
#include <vector>

#include "base/rgb.h"

namespace qrl::bench {

inline std::vector<uint32_t> FilterBenchPicture(int32_t side) {
  std::vector<uint32_t> v(size_t(side) * size_t(side));
  uint32_t s = 12345;
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      s = s * 1664525u + 1013904223u;
      const uint8_t noise = uint8_t(s >> 27);
      v[size_t(y) * size_t(side) + size_t(x)] =
          PackRgba(uint8_t((x >> 4) + noise), uint8_t((y >> 4) ^ noise), uint8_t((x + y) >> 5), 255);
    }
  return v;
}

}  // namespace qrl::bench
