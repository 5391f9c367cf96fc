#pragma once
// Cell gaps: a view-only mode that draws a map's cells (or a tile-set
// picture's tiles) apart on the screen, `MapGridSettings::gap` screen pixels
// between them. These turn canvas columns and rows into screen offsets from
// the canvas origin and back; without a gap they are plain multiplication by
// the zoom. Nothing here needs a window.
#include <cstdint>

namespace qrl {

class MapModule;
struct View;

// The gap in screen pixels drawn between cells on the view; 0 when the
// setting is 0, the view is zoomed out (below 1), the map is not square, or a
// picture that no open map draws its tiles from (or "gapTiles" is off).
int32_t ViewCellGap(const MapModule& maps, const View& view);

// The screen offset of canvas column `x` (row `y`) from the canvas's screen
// origin at `zoom` screen pixels a canvas pixel: every cell boundary passed
// between 0 and x adds one gap (boundaries at the map's cells, moved by the
// active layer's offset, or at the picture's tile grid).
float GappedX(const MapModule& maps, const View& view, int64_t x, float zoom);
float GappedY(const MapModule& maps, const View& view, int64_t y, float zoom);

// The canvas column (row) under screen offset `s` from the canvas origin: the
// last one whose GappedX is not past s (in a gap, the column before it).
int64_t UngappedX(const MapModule& maps, const View& view, float s, float zoom);
int64_t UngappedY(const MapModule& maps, const View& view, float s, float zoom);

// The canvas pixel under screen offset (sx, sy) from the canvas origin on
// the view at its zoom: the gaps skipped when the view has them, else plain
// division by the zoom. Clamped to 32 bits.
void CanvasPixelUnder(const MapModule& maps, const View& view, float sx, float sy, int32_t& px, int32_t& py);

// The same arithmetic without the map module: cells of `cell` pixels moved by `offset`,
// gap `gap`.
float GappedOffset(int64_t x, float zoom, int32_t gap, int32_t cell, int32_t offset);
int64_t UngappedOffset(float s, float zoom, int32_t gap, int32_t cell, int32_t offset);

}  // namespace qrl
