#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qrl {

// Rounds to the nearest whole number, halves away from zero; values beyond
// +-2^62 (and NaN, as 0) are held to that range first.
inline int64_t RoundHalfAway(double v) {
  if (!(v == v)) return 0;
  v = std::clamp(v, -4.6e18, 4.6e18);
  return v < 0 ? -int64_t(-v + 0.5) : int64_t(v + 0.5);
}

}  // namespace qrl
