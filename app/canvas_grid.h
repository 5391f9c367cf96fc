#pragma once
// The lines of a grid laid over a picture on a canvas: where each line falls
// on the screen, for the part of the picture that shows. Pure arithmetic, kept
// apart from the canvas window's drawing so that it is checked on its own.
#include <cstdint>
#include <vector>

namespace qrl {

// A picture as a canvas shows it: picture pixel (0, 0) at screen point
// (originX, originY), one picture pixel `pixelWidth` x `pixelHeight` screen
// pixels, the picture `width` x `height` pixels; and the screen box that shows
// (the canvas area), clipX0..clipX1 x clipY0..clipY1.
struct PictureOnScreen {
  float originX = 0, originY = 0;
  float pixelWidth = 1, pixelHeight = 1;
  int32_t width = 0, height = 0;
  float clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;
};

// The grid lines that show: a vertical line at screen x for each entry of
// `xs`, running from `top` to `bottom`; a horizontal one at screen y for each
// entry of `ys`, from `left` to `right`. Lines sit at the picture's pixel
// boundaries (the picture's edges included), rounded down to whole screen
// pixels: the screen column (row) a 1-pixel line covers. (Dear ImGui's AddLine
// adds half a pixel itself, which puts such a line on the column's middle, so
// that it stays sharp instead of spreading half over two columns.)
struct GridLines {
  std::vector<float> xs, ys;
  float left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return xs.empty() && ys.empty(); }
};

// The lines of a grid of cells `cellWidth` x `cellHeight` picture pixels (each
// below 1 counts as 1) over the part of the picture inside the clip box: one
// at every cell boundary. Nothing when a cell measures less than
// `minimumCell` screen pixels either way, or nothing of the picture shows.
GridLines VisibleGridLines(const PictureOnScreen& picture, int32_t cellWidth, int32_t cellHeight,
                           float minimumCell);

}  // namespace qrl
