// Cell gaps on the screen. See app/maps/map_cell_gap.h.
#include "app/maps/map_cell_gap.h"

#include <algorithm>
#include <cmath>

#include "app/canvas_view_maths.h"
#include "app/content_kind.h"
#include "app/maps/map_strokes.h"
#include "app/maps/maps_module.h"
#include "app/session.h"
#include "document/layer_placement.h"

namespace qrl {

namespace {

// Adds the gaps between cells to a canvas offset and takes them out again. GapCells picks the cell
// size and offset, from the live map and its active layer or from a picture's tile grid.
// GappedOffset counts the cell boundaries between 0 and x, and UngappedOffset searches for the
// column that a screen offset falls in. GapFloorDiv rounds down, so that -1 with cells of 8 is in
// cell -1 and not 0, and boundaries left of the origin count as well.
int64_t GapFloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}


// The cell size and offset the gaps follow across (`down` false) or down.
void GapCells(const View& view, bool down, int32_t& cell, int32_t& offset) {
  const Session& s = *view.session;
  // Stays 0 for a picture, and for a map whose active layer isn't in its list.
  offset = 0;
  if (s.Kind().Has(ContentPart::Map)) {
    cell = std::max(1, down ? s.map->liveMap.tileHeight : s.map->liveMap.tileWidth);
    if (s.map->activeLayer >= 0 && s.map->activeLayer < int32_t(s.map->layers.size())) {
      int32_t ox = 0, oy = 0;
      MapLayerOffset(s.map->layers, s.map->activeLayer, ox, oy);
      offset = down ? oy : ox;
    }
  } else {
    cell = std::max(1, down ? s.gridHeight : s.gridWidth);
  }
}

}  // namespace

int32_t ViewCellGap(const MapModule& maps, const View& view) {
  const int32_t gap = maps.grid.settings.gap;
  if (gap <= 0 || !view.session || ZoomFactor(view.zoom) < 1.0f) return 0;
  const Session& s = *view.session;
  if (s.Kind().Has(ContentPart::Map)) return s.map->liveMap.shape.kind == MapShape::kSquare ? gap : 0;
  return maps.grid.settings.gapTiles && !MapsDrawnFrom(maps, s).empty() ? gap : 0;
}

float GappedOffset(int64_t x, float zoom, int32_t gap, int32_t cell, int32_t offset) {
  if (gap <= 0) return float(x) * zoom;
  cell = std::max(1, cell);
  // With cells of 8 and an offset of 3, the first boundary is at x = 5: 8 / 8 - 3 / 8 is 1 - 0, so
  // one gap is added. Taking off the offset's own cell keeps x = 0 at 0.
  const int64_t crossed = GapFloorDiv(x + offset, cell) - GapFloorDiv(offset, cell);
  return float(gap) * float(crossed) + float(x) * zoom;
}

int64_t UngappedOffset(float s, float zoom, int32_t gap, int32_t cell, int32_t offset) {
  if (zoom <= 0) return 0;
  // The first guess ignores the gaps. They push columns away from the origin, so right of it the
  // guess can be too far and steps back, and left of it steps forward. At zoom 1, gap 4 and cells
  // of 8, s = 10 starts at column 10, drawn at 14, and ends at column 7, since column 8 is drawn
  // at 12.
  int64_t x = int64_t(std::floor(s / zoom));
  while (GappedOffset(x, zoom, gap, cell, offset) > s) --x;
  while (GappedOffset(x + 1, zoom, gap, cell, offset) <= s) ++x;
  return x;
}

float GappedX(const MapModule& maps, const View& view, int64_t x, float zoom) {
  const int32_t gap = ViewCellGap(maps, view);
  if (gap == 0) return float(x) * zoom;
  int32_t cell = 1, offset = 0;
  GapCells(view, false, cell, offset);
  return GappedOffset(x, zoom, gap, cell, offset);
}

float GappedY(const MapModule& maps, const View& view, int64_t y, float zoom) {
  const int32_t gap = ViewCellGap(maps, view);
  if (gap == 0) return float(y) * zoom;
  int32_t cell = 1, offset = 0;
  GapCells(view, true, cell, offset);
  return GappedOffset(y, zoom, gap, cell, offset);
}

int64_t UngappedX(const MapModule& maps, const View& view, float s, float zoom) {
  int32_t cell = 1, offset = 0;
  // With no session there are no cells to read; ViewCellGap then gives 0, and the search comes
  // down to plain division.
  if (view.session) GapCells(view, false, cell, offset);
  return UngappedOffset(s, zoom, ViewCellGap(maps, view), cell, offset);
}

int64_t UngappedY(const MapModule& maps, const View& view, float s, float zoom) {
  int32_t cell = 1, offset = 0;
  if (view.session) GapCells(view, true, cell, offset);
  return UngappedOffset(s, zoom, ViewCellGap(maps, view), cell, offset);
}

void CanvasPixelUnder(const MapModule& maps, const View& view, float sx, float sy, int32_t& px, int32_t& py) {
  const PixelScale scale = ViewPixelScale(view);
  // A bare cast would round towards zero and put -0.5 in column 0 in place of -1.
  int64_t x = int64_t(std::floor(sx / scale.x)), y = int64_t(std::floor(sy / scale.y));
  if (ViewCellGap(maps, view) > 0) {
    x = UngappedX(maps, view, sx, scale.x);
    y = UngappedY(maps, view, sy, scale.y);
  }
  px = int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
  py = int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
}

}  // namespace qrl
