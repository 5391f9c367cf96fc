/*
 * Paints brush cells into a map's grid and builds selections from cells that match. The painting
 * functions first refuse a map that fails MapCellsWholeMap, then keep to cells on the map and go
 * one by one, ending in WriteBrushCell, whose results they gather into one changed flag. The flood
 * fill and the joined wand share one walk, MapCellsJoined, and differ in the test they hand it.
 * The fill marks its whole area before it paints, so the walk compares the map as it was.
 */
#include "document/map_cells.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace qrl {

namespace {

// The flood fill does not use this test: it compares whole cells with ==, so two cells the wand
// joins can still stop a fill.
bool MapCellsSameLook(const TileCell& a, const TileCell& b) {
  return a.tile == b.tile && a.flipX == b.flipX && a.flipY == b.flipY && a.turn == b.turn && a.bank == b.bank;
}

// Must hold before a cell index is worked out. The product is limited to 32 bits because the walk
// keeps its indices as uint32_t; a cells vector longer than the grid is accepted.
bool MapCellsWholeMap(const TileMap& map) {
  return map.width > 0 && map.height > 0 && map.cells.size() >= size_t(map.width) * size_t(map.height) &&
         uint64_t(map.width) * uint64_t(map.height) <= std::numeric_limits<uint32_t>::max();
}

// % takes the sign of its left side, so a cell left of or above the anchor needs n added: v = -1
// with n = 3 gives m = -1 and the result 2. n must be positive.
int32_t MapCellsWrap(int64_t v, int32_t n) {
  const int64_t m = v % n;
  return int32_t(m < 0 ? m + n : m);
}

// What the brush anchored at (ax, ay) paints at map cell (x, y); false when
// `readMask` is set and the skip mask leaves the cell alone.
bool MapCellsSource(const TileBrush& brush, int32_t x, int32_t y, int32_t ax, int32_t ay, bool readMask,
                    TileCell& source) {
  // The size tests stand before the wrap, which would divide by zero for an empty brush.
  if (readMask && !brush.skipMask.empty() && brush.width > 0 && brush.height > 0 &&
      brush.Skips(MapCellsWrap(int64_t(x) - ax, brush.width), MapCellsWrap(int64_t(y) - ay, brush.height)))
    return false;
  // The random pick is given the map place and not the anchor, so overlapping stamps agree on a
  // cell.
  source = brush.randomTiles ? PickRandomTile(*brush.randomTiles, x, y) : brush.CellFor(x, y, ax, ay);
  return true;
}

// Paints map cell (x, y) from the brush anchored at (ax, ay), when it is
// selected (or no selection is given) and not skipped; true when it changed.
bool MapCellsPaint(TileMap& map, int32_t x, int32_t y, const TileBrush& brush, int32_t ax, int32_t ay,
                   CellJournal* journal, const Selection* selection) {
  if (selection && !selection->Selected(x, y)) return false;
  TileCell source;
  if (!MapCellsSource(brush, x, y, ax, ay, true, source)) return false;
  return WriteBrushCell(map, x, y, source, brush, journal);
}

// The cells joined to (x, y) through the shape's neighbours for which
// `joins` (a cell index) holds: one byte a map cell, 1 for those cells, and
// the rectangle that holds them. The walk keeps its own stack of cell
// indices and marks each cell as it first reaches it, so every cell is
// pushed at most once.
template <class Joins>
std::vector<uint8_t> MapCellsJoined(const TileMap& map, int32_t x, int32_t y, Joins joins, IntRect& box) {
  const size_t w = size_t(map.width);
  std::vector<uint8_t> mark(w * size_t(map.height), 0);
  std::vector<uint32_t> stack;
  const uint32_t start = uint32_t(size_t(y) * w + size_t(x));
  // The start is marked without asking `joins`, so callers must pass a start that belongs.
  mark[start] = 1;
  stack.push_back(start);
  while (!stack.empty()) {
    const uint32_t at = stack.back();
    stack.pop_back();
    const int32_t cx = int32_t(at % w), cy = int32_t(at / w);
    box.Include(cx, cy);
    for (const MapCell& n : map.shape.Neighbours(cx, cy)) {
      // Tested before the index is formed: at width 4, the place (4, 0) would give index 4, which
      // is cell (0, 1).
      if (!map.Contains(n.x, n.y)) continue;
      const uint32_t next = uint32_t(size_t(n.y) * w + size_t(n.x));
      if (mark[next] || !joins(next, n.x, n.y)) continue;
      mark[next] = 1;
      stack.push_back(next);
    }
  }
  return mark;
}

}  // namespace

bool StampBrush(TileMap& map, const TileBrush& brush, int32_t x, int32_t y, CellJournal* journal,
                const Selection* selection) {
  if (!MapCellsWholeMap(map) || brush.width < 1 || brush.height < 1) return false;
  // Only the brush rows and columns that land on the map.
  const int64_t r0 = std::max<int64_t>(0, -int64_t(y)), r1 = std::min<int64_t>(brush.height, int64_t(map.height) - y);
  // For a brush 3 wide on a map 4 wide, x = -1 leaves columns 1 and 2, x = 3 leaves column 0 and x
  // = 4 leaves none.
  const int64_t c0 = std::max<int64_t>(0, -int64_t(x)), c1 = std::min<int64_t>(brush.width, int64_t(map.width) - x);
  bool changed = false;
  for (int64_t r = r0; r < r1; ++r)
    for (int64_t c = c0; c < c1; ++c)
      changed |= MapCellsPaint(map, int32_t(x + c), int32_t(y + r), brush, x, y, journal, selection);
  return changed;
}

bool FillRectWithBrush(TileMap& map, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const TileBrush& brush,
                       bool filled, CellJournal* journal, const Selection* selection) {
  if (!MapCellsWholeMap(map)) return false;
  // Sorted before clipping, because x0 and y0 remain the pattern's anchor even when they lie off
  // the map.
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  const int32_t left = std::max(x0, 0), right = std::min(x1, map.width - 1);
  const int32_t top = std::max(y0, 0), bottom = std::min(y1, map.height - 1);
  bool changed = false;
  for (int32_t y = top; y <= bottom; ++y) {
    // Compared with the unclipped corners, so a border row off the map is not drawn along the
    // map's edge instead.
    if (filled || y == y0 || y == y1) {
      for (int32_t x = left; x <= right; ++x) changed |= MapCellsPaint(map, x, y, brush, x0, y0, journal, selection);
      continue;
    }
    if (x0 >= 0 && x0 < map.width) changed |= MapCellsPaint(map, x0, y, brush, x0, y0, journal, selection);
    if (x1 != x0 && x1 >= 0 && x1 < map.width) changed |= MapCellsPaint(map, x1, y, brush, x0, y0, journal, selection);
  }
  return changed;
}

bool FloodFillWithBrush(TileMap& map, int32_t x, int32_t y, const TileBrush& brush, CellJournal* journal,
                        const Selection* selection) {
  if (!MapCellsWholeMap(map) || !map.Contains(x, y)) return false;
  if (selection && !selection->Selected(x, y)) return false;
  const TileCell target = map.At(x, y);
  const std::vector<TileCell>& cells = map.cells;
  IntRect box;
  const std::vector<uint8_t> mark = MapCellsJoined(
      map, x, y,
      [&cells, &target, selection](uint32_t at, int32_t cx, int32_t cy) {
        return cells[at] == target && (!selection || selection->Selected(cx, cy));
      },
      box);
  // The walk has already tested the selection, so none is passed on. The skip mask counts only
  // now: a skipped cell still led the walk to its neighbours.
  bool changed = false;
  for (int32_t cy = box.y0; cy <= box.y1; ++cy)
    for (int32_t cx = box.x0; cx <= box.x1; ++cx)
      if (mark[size_t(cy) * size_t(map.width) + size_t(cx)])
        changed |= MapCellsPaint(map, cx, cy, brush, x, y, journal, nullptr);
  return changed;
}

bool FillAreaWithBrush(TileMap& map, const Selection& selection, const TileBrush& brush, CellJournal* journal) {
  if (selection.Empty() || !MapCellsWholeMap(map)) return false;
  const IntRect r = selection.bounds.Intersect(IntRect{0, 0, map.width - 1, map.height - 1});
  if (r.Empty()) return false;
  // Taken from the unclipped bounds, so a selection that reaches off the map keeps its pattern in
  // step.
  const int32_t ax = selection.bounds.x0, ay = selection.bounds.y0;
  bool changed = false;
  for (int32_t y = r.y0; y <= r.y1; ++y)
    for (int32_t x = r.x0; x <= r.x1; ++x) {
      if (!selection.Selected(x, y)) continue;
      TileCell source;
      // The result can be ignored: without `readMask` it is true for every cell.
      MapCellsSource(brush, x, y, ax, ay, false, source);
      changed |= WriteBrushCell(map, x, y, source, brush, journal);
    }
  return changed;
}

Selection SelectSimilar(const TileMap& map, int32_t x, int32_t y, bool joined) {
  if (!MapCellsWholeMap(map) || !map.Contains(x, y)) return Selection();
  const TileCell start = map.At(x, y);
  if (!joined) return SelectSameTile(map, start);
  const std::vector<TileCell>& cells = map.cells;
  IntRect box;
  const std::vector<uint8_t> mark = MapCellsJoined(
      map, x, y, [&cells, &start](uint32_t at, int32_t, int32_t) { return MapCellsSameLook(cells[at], start); },
      box);
  return Selection::FromMask(mark, map.width, map.height);
}

Selection SelectSameTile(const TileMap& map, const TileCell& cell) {
  if (!MapCellsWholeMap(map)) return Selection();
  // Cells stored past the grid's end are not looked at, so the mask has exactly one byte a map
  // cell.
  const size_t n = size_t(map.width) * map.height;
  std::vector<uint8_t> mark(n, 0);
  for (size_t i = 0; i < n; ++i) mark[i] = MapCellsSameLook(map.cells[i], cell) ? 1 : 0;
  return Selection::FromMask(mark, map.width, map.height);
}

}  // namespace qrl
