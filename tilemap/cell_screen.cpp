// A map's cells on the screen: which cells a rectangle shows, and a cell's
// outline. See tilemap/tile_map.h.
#include <algorithm>
#include <climits>
#include <cmath>

#include "tilemap/tile_map.h"

namespace qrl {

namespace {

int32_t ScreenToLayer(float screen, float origin, float zoom) {
  // Written as a negated test so that a NaN zoom is caught along with zero and negative ones.
  if (!(zoom > 0)) return 0;
  // Floor rather than truncation, so that a point half a pixel left of the origin falls in pixel
  // -1 and not in pixel 0.
  const double p = std::floor((double(screen) - origin) / zoom);
  return int32_t(std::clamp(p, double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

CellRange TileMap::VisibleCellRange(float originX, float originY, float zoomX, float zoomY, float left, float top,
                                    float right, float bottom, bool unclipped) const {
  CellRange r;
  int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  const float xs[2] = {left, right}, ys[2] = {top, bottom};
  for (float sx : xs)
    for (float sy : ys) {
      // Only the four corners are looked up. On a staggered grid the rows between them may be
      // shifted the other way and show one more column, which the widening by one cell below takes
      // in.
      const MapCell c = shape.PixelToCell(tileWidth, tileHeight, height, ScreenToLayer(sx, originX, zoomX),
                                          ScreenToLayer(sy, originY, zoomY));
      minX = std::min(minX, c.x);
      minY = std::min(minY, c.y);
      maxX = std::max(maxX, c.x);
      maxY = std::max(maxY, c.y);
    }
  // Adds in 64 bits, since a corner cell may already be at the end of the 32-bit range.
  auto widen = [](int32_t v, int32_t by) { return int32_t(std::clamp<int64_t>(int64_t(v) + by, INT32_MIN, INT32_MAX)); };
  r.x0 = widen(minX, -1);
  r.y0 = widen(minY, -1);
  r.x1 = widen(maxX, 1);
  r.y1 = widen(maxY, 1);
  if (!unclipped) {
    // A rectangle wholly off the map ends up reversed: columns -33 to -24 become 0 to -24, and
    // r.any turns out false.
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    r.x1 = std::min(r.x1, width - 1);
    r.y1 = std::min(r.y1, height - 1);
  }
  r.any = r.x1 >= r.x0 && r.y1 >= r.y0;
  return r;
}

ScreenPolygon TileMap::CellPolygon(float originX, float originY, float zoomX, float zoomY, int32_t x,
                                   int32_t y) const {
  ScreenPolygon p;
  const CellOutline outline = shape.CellCorners(tileWidth, tileHeight);
  const MapPixel at = shape.CellOrigin(tileWidth, tileHeight, height, x, y);
  p.count = outline.count;
  for (int32_t i = 0; i < outline.count; ++i) {
    // The corner is added to the cell's origin in double, so the sum is rounded to float once,
    // before the zoom.
    p.x[i] = originX + float(double(at.x) + outline.corners[i].x) * zoomX;
    p.y[i] = originY + float(double(at.y) + outline.corners[i].y) * zoomY;
  }
  return p;
}

}  // namespace qrl
