#pragma once
// Placing sprites on a sheet by maximal free rectangles. The sheet's empty
// space is a list of free rectangles that may overlap one another; a sprite
// goes into the free rectangle that leaves the least room on its shorter side
// (ties: the least on the longer side, then the earlier rectangle, upright
// before turned), and every free rectangle it touches is cut into the parts
// left of, right of, above and below it. Afterwards no free rectangle lies
// inside another and of identical ones only the first is kept.
//
// The packer makes one bin per sheet size it tries, with a single free
// rectangle {0, 0, width - 1, height - 1}, and inserts the sprites one by one
// at their padded sizes; the order and the sheet sizes are its business.
#include <cstdint>
#include <vector>

namespace qrl {

struct MaxRectsBin {
  // Edges inclusive: the rectangle is right - left + 1 wide and
  // bottom - top + 1 high.
  struct FreeRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    bool operator==(const FreeRect&) const = default;
  };

  int32_t width = 0;   // the sheet's size, kept for the packer; Insert reads only freeRects
  int32_t height = 0;
  // The empty space, in list order. Insert keeps it free of rectangles that
  // lie inside another or repeat one, and relies on that: a rectangle the
  // sprite misses is kept as it is, only the parts cut around the sprite are
  // compared with the rest. Start it with one rectangle (or rectangles none of
  // which holds or repeats another).
  std::vector<FreeRect> freeRects;

  // Places a sprite `w` across and `h` down (or, when `mayTurn` and w != h,
  // possibly h across and w down): true with its top-left in `x`, `y` and,
  // when `turned` is given, whether it went in turned. False when no free
  // rectangle holds it, or a side is 0 or less; then nothing changes, neither
  // the free list nor any output.
  //
  // Cost: two passes over the free list, and comparisons among the few
  // rectangles that end against the sprite.
  bool Insert(int32_t w, int32_t h, int32_t& x, int32_t& y, bool mayTurn, bool* turned = nullptr);
};

}  // namespace qrl
