#pragma once
#include <cstdint>

namespace qrl {

// One run of pixels on a row: row y, columns x0 to x1 inclusive. Producers may
// give x0 > x1; every consumer puts the ends in order.
struct Span {
  int32_t y = 0;
  int32_t x0 = 0;
  int32_t x1 = 0;
  bool operator==(const Span&) const = default;
};

}  // namespace qrl
