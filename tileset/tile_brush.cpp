#include "tileset/tile_brush.h"

#include <algorithm>

namespace qrl {

namespace {

int32_t Wrap(int64_t v, int32_t n) {
  const int64_t m = v % n;
  return int32_t(m < 0 ? m + n : m);
}

}  // namespace

TileBrush TileBrush::FromMapArea(const TileMap& map, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, map.width - 1);
  y1 = std::min(y1, map.height - 1);
  TileBrush brush;
  if (x1 < x0 || y1 < y0) {
    brush.cells = {EmptyTileCell()};
    return brush;
  }
  brush.width = x1 - x0 + 1;
  brush.height = y1 - y0 + 1;
  brush.cells.clear();
  brush.cells.reserve(size_t(brush.width) * brush.height);
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) brush.cells.push_back(map.At(x, y));
  brush.staggerParity = uint8_t((map.shape.staggerAxis ? x0 : y0) & 1);
  return brush;
}

const TileCell& TileBrush::CellFor(int32_t x, int32_t y, int32_t ax, int32_t ay) const {
  static const TileCell kEmpty = EmptyTileCell();
  if (width < 1 || height < 1 || cells.size() < size_t(width) * size_t(height)) return kEmpty;
  return cells[size_t(Wrap(int64_t(y) - ay, height)) * width + size_t(Wrap(int64_t(x) - ax, width))];
}

bool WriteBrushCell(TileMap& map, int32_t x, int32_t y, const TileCell& source, const TileBrush& brush,
                    CellJournal* journal) {
  if (!map.Contains(x, y) || map.cells.size() < size_t(map.width) * size_t(map.height)) return false;
  TileCell& cell = map.cells[size_t(y) * map.width + x];
  TileCell wanted = source;
  if (brush.attributesOnly) {
    wanted = cell;
    wanted.attributes = source.attributes;
  } else if (brush.keepAttributes) {
    wanted.attributes = cell.attributes;
  }
  if (wanted == cell) return false;
  if (journal) journal->Touch(map, x, y);
  cell = wanted;
  return true;
}

}  // namespace qrl
