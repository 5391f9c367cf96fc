#pragma once
#include <algorithm>
#include <cstdint>

namespace qrl {

// An integer rectangle with inclusive corners. Empty when x1 < x0 or y1 < y0;
// the canonical empty rectangle is 0, 0, -1, -1.
struct IntRect {
  int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;

  bool Empty() const { return x1 < x0 || y1 < y0; }
  // In 64 bits: a rectangle from INT32_MIN to INT32_MAX is 2^32 wide.
  int64_t Width() const { return Empty() ? 0 : int64_t(x1) - x0 + 1; }
  int64_t Height() const { return Empty() ? 0 : int64_t(y1) - y0 + 1; }
  bool Contains(int32_t x, int32_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }

  // Widens this rectangle to cover r as well; an empty r changes nothing.
  void Include(const IntRect& r) {
    if (r.Empty()) return;
    if (Empty()) { *this = r; return; }
    x0 = std::min(x0, r.x0); y0 = std::min(y0, r.y0);
    x1 = std::max(x1, r.x1); y1 = std::max(y1, r.y1);
  }
  void Include(int32_t x, int32_t y) { Include(IntRect{x, y, x, y}); }

  // The overlap of two rectangles; empty (0, 0, -1, -1) when they do not meet.
  IntRect Intersect(const IntRect& r) const {
    IntRect o{std::max(x0, r.x0), std::max(y0, r.y0), std::min(x1, r.x1), std::min(y1, r.y1)};
    return o.Empty() ? IntRect{} : o;
  }
  void Clear() { *this = IntRect{}; }
  bool operator==(const IntRect&) const = default;
};

}  // namespace qrl
