/*
 * Transforms grids by working backwards: each output entry works out which source entry it takes.
 * Both overloads share one template, and composition reuses it, comparing two transforms in a row
 * with single ones until one matches.
 */
#include "tilemap/orientation.h"

#include <algorithm>

namespace qrl {

namespace {

template <typename T>
std::vector<T> Transform(const std::vector<T>& grid, int32_t w, int32_t h, int32_t o) {
  if (w < 0 || h < 0 || grid.size() < size_t(w) * size_t(h)) return {};
  // A turned row index runs up to w - 1, so a grid 3 wide and 2 high would be read at row 2, past
  // its end.
  if (w != h) o &= 3;
  const bool turn = (o & 4) != 0, across = (o & 1) != 0, down = (o & 2) != 0;
  std::vector<T> out(size_t(w) * size_t(h));
  for (int32_t i = 0; i < h; ++i)
    for (int32_t j = 0; j < w; ++j) {
      int32_t row = 0, col = 0;
      if (!turn) {
        row = down ? h - 1 - i : i;
        col = across ? w - 1 - j : j;
      } else {
        // With o = 4 on 1 2 / 3 4, the top-left output reads row 1, column 0, which holds 3.
        row = across ? j : w - 1 - j;
        col = down ? h - 1 - i : i;
      }
      out[size_t(i) * size_t(w) + size_t(j)] = grid[size_t(row) * size_t(w) + size_t(col)];
    }
  return out;
}

}  // namespace

std::vector<uint8_t> TransformCellGrid(const std::vector<uint8_t>& grid, int32_t w, int32_t h, int32_t o) {
  return Transform(grid, w, h, o);
}

std::vector<uint32_t> TransformCellGrid(const std::vector<uint32_t>& grid, int32_t w, int32_t h, int32_t o) {
  return Transform(grid, w, h, o);
}

int32_t ComposeOrientations(int32_t a, int32_t b, int32_t n) {
  n = std::max(n, 3);
  std::vector<uint32_t> grid(size_t(n) * size_t(n));
  // The entries are all different, so equal grids mean equal orientations.
  for (size_t i = 0; i < grid.size(); ++i) grid[i] = uint32_t(i + 1);
  const std::vector<uint32_t> both = Transform(Transform(grid, n, n, a & 7), n, n, b & 7);
  for (int32_t o = 0; o < 8; ++o)
    if (Transform(grid, n, n, o) == both) return o;
  return 0;
}

}  // namespace qrl
