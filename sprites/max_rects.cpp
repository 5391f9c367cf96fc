#include "sprites/max_rects.h"

#include <algorithm>
#include <limits>

namespace qrl {

namespace max_rects_detail {

using FreeRect = MaxRectsBin::FreeRect;

// Keeps the rectangles of `cut` that no other one holds; of identical
// rectangles the first stays. `cut` is the free list after cutting: the
// rectangles the sprite missed, unchanged, and the pieces of those it touched
// (`isPiece`). When the list before cutting had no rectangle inside another and
// no two alike (as Insert leaves it), no unchanged rectangle can be held: not by
// another unchanged one, and not by a piece, which lies inside the rectangle it
// was cut from. So only the pieces are compared, each with the whole list.
void KeepMaximal(const std::vector<FreeRect>& cut, const std::vector<uint8_t>& isPiece, std::vector<FreeRect>& out) {
  out.clear();
  const size_t n = cut.size();
  const FreeRect* rects = cut.data();
  for (size_t i = 0; i < n; ++i) {
    const FreeRect r = rects[i];
    bool held = false;
    if (isPiece[i]) {
      for (size_t j = 0; j < n; ++j) {
        const FreeRect& o = rects[j];
        if (o.left <= r.left && o.top <= r.top && o.right >= r.right && o.bottom >= r.bottom && j != i &&
            (j < i || !(o == r))) {  // an identical rectangle holds r only when it comes first
          held = true;
          break;
        }
      }
    }
    if (!held) out.push_back(r);
  }
}

}  // namespace max_rects_detail

bool MaxRectsBin::Insert(int32_t w, int32_t h, int32_t& x, int32_t& y, bool mayTurn, bool* turned) {
  using max_rects_detail::KeepMaximal;
  if (w <= 0 || h <= 0) return false;

  // Upright first, then turned when it differs.
  struct Orientation {
    int64_t across, down;
    bool turned;
  };
  Orientation orientations[2] = {{w, h, false}, {h, w, true}};
  const int orientationCount = (mayTurn && w != h) ? 2 : 1;

  // The leftovers are 64-bit so that no sheet is too large to score.
  int64_t bestShort = std::numeric_limits<int64_t>::max();
  int64_t bestLong = std::numeric_limits<int64_t>::max();
  bool found = false;
  int32_t bestX = 0, bestY = 0;
  bool bestTurned = false;
  for (const FreeRect& f : freeRects) {
    const int64_t fw = int64_t(f.right) - f.left + 1, fh = int64_t(f.bottom) - f.top + 1;
    for (int o = 0; o < orientationCount; ++o) {
      const Orientation& way = orientations[o];
      if (way.across > fw || way.down > fh) continue;
      const int64_t leftAcross = fw - way.across, leftDown = fh - way.down;
      const int64_t shortSide = std::min(leftAcross, leftDown), longSide = std::max(leftAcross, leftDown);
      if (shortSide < bestShort || (shortSide == bestShort && longSide < bestLong)) {
        bestShort = shortSide;
        bestLong = longSide;
        bestX = f.left;
        bestY = f.top;
        bestTurned = way.turned;
        found = true;
      }
    }
  }
  if (!found) return false;

  x = bestX;
  y = bestY;
  if (turned) *turned = bestTurned;
  // The placed area, edges inclusive. It lies inside a free rectangle, so its
  // right and bottom edges are within 32 bits.
  const int32_t placedRight = bestX + ((bestTurned ? h : w) - 1);
  const int32_t placedBottom = bestY + ((bestTurned ? w : h) - 1);

  // Every free rectangle the sprite touches gives way to its parts left of,
  // right of, above and below the sprite, each spanning the rectangle's full
  // height or width.
  std::vector<FreeRect> cut;
  std::vector<uint8_t> isPiece;
  cut.reserve(freeRects.size() + 8);
  isPiece.reserve(freeRects.size() + 8);
  auto add = [&](const FreeRect& r, bool piece) {
    cut.push_back(r);
    isPiece.push_back(piece);
  };
  for (const FreeRect& f : freeRects) {
    if (f.right < bestX || f.left > placedRight || f.bottom < bestY || f.top > placedBottom) {
      add(f, false);
      continue;
    }
    if (f.left < bestX) add({f.left, f.top, bestX - 1, f.bottom}, true);
    if (f.right > placedRight) add({placedRight + 1, f.top, f.right, f.bottom}, true);
    if (f.top < bestY) add({f.left, f.top, f.right, bestY - 1}, true);
    if (f.bottom > placedBottom) add({f.left, placedBottom + 1, f.right, f.bottom}, true);
  }
  KeepMaximal(cut, isPiece, freeRects);
  return true;
}

}  // namespace qrl
