#include "app/canvas_grid.h"

#include <algorithm>
#include <cmath>

namespace qrl {

namespace {

// The boundaries of cells of `cell` pixels at screen positions
// origin + k cell step that lie within first..last (picture pixels).
std::vector<float> Boundaries(float origin, float step, int32_t cell, int32_t first, int32_t last) {
  std::vector<float> out;
  const int64_t k0 = (int64_t(first) + cell - 1) / cell, k1 = int64_t(last) / cell;
  if (k1 < k0) return out;
  out.reserve(size_t(k1 - k0 + 1));
  for (int64_t k = k0; k <= k1; ++k) out.push_back(std::floor(origin + float(k * cell) * step));
  return out;
}

// The visible pixel range of one axis: boundaries first..last, both within
// 0..size; false when nothing shows.
bool VisibleRange(float origin, float step, int32_t size, float clip0, float clip1, int32_t& first,
                  int32_t& last) {
  if (!(step > 0) || size < 1 || !(clip1 > clip0)) return false;
  const double from = std::floor((double(clip0) - origin) / step), to = std::ceil((double(clip1) - origin) / step);
  first = int32_t(std::clamp(from, 0.0, double(size)));
  last = int32_t(std::clamp(to, 0.0, double(size)));
  return last > first;
}

}  // namespace

GridLines VisibleGridLines(const PictureOnScreen& p, int32_t cellWidth, int32_t cellHeight, float minimumCell) {
  GridLines lines;
  cellWidth = std::max(cellWidth, 1);
  cellHeight = std::max(cellHeight, 1);
  if (!(float(cellWidth) * p.pixelWidth >= minimumCell) || !(float(cellHeight) * p.pixelHeight >= minimumCell))
    return lines;
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (!VisibleRange(p.originX, p.pixelWidth, p.width, p.clipX0, p.clipX1, x0, x1) ||
      !VisibleRange(p.originY, p.pixelHeight, p.height, p.clipY0, p.clipY1, y0, y1))
    return lines;
  lines.left = p.originX + float(x0) * p.pixelWidth;
  lines.right = p.originX + float(x1) * p.pixelWidth;
  lines.top = p.originY + float(y0) * p.pixelHeight;
  lines.bottom = p.originY + float(y1) * p.pixelHeight;
  lines.xs = Boundaries(p.originX, p.pixelWidth, cellWidth, x0, x1);
  lines.ys = Boundaries(p.originY, p.pixelHeight, cellHeight, y0, y1);
  return lines;
}

}  // namespace qrl
