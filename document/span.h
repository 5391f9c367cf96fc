#pragma once
#include <cstdint>

namespace qrl {

// A run of pixels on one row: row, first column, last column (inclusive).
// Selections, painting and tile maps all speak in these.
struct Span {
  int32_t row = 0;
  int32_t x0 = 0;
  int32_t x1 = 0;
  bool operator==(const Span&) const = default;
};

// A pixel position.
struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

}  // namespace qrl
