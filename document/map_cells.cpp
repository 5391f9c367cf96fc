#include "document/map_cells.h"

#include <vector>

namespace qrl {

namespace {

bool SameLook(const TileCell& a, const TileCell& b) {
  return a.tile == b.tile && a.flipX == b.flipX && a.flipY == b.flipY && a.turn == b.turn && a.bank == b.bank;
}

bool WholeMap(const TileMap& map) {
  return map.width > 0 && map.height > 0 && map.cells.size() >= size_t(map.width) * size_t(map.height);
}

}  // namespace

bool FillAreaWithBrush(TileMap& map, const Selection& selection, const TileBrush& brush, CellJournal* journal) {
  if (selection.Empty() || !WholeMap(map)) return false;
  const IntRect r = selection.bounds.Intersect(IntRect{0, 0, map.width - 1, map.height - 1});
  if (r.Empty()) return false;
  const int32_t ax = selection.bounds.x0, ay = selection.bounds.y0;
  bool changed = false;
  for (int32_t y = r.y0; y <= r.y1; ++y)
    for (int32_t x = r.x0; x <= r.x1; ++x) {
      if (!selection.Selected(x, y)) continue;
      const TileCell source = brush.randomTiles ? PickRandomTile(*brush.randomTiles, x, y) : brush.CellFor(x, y, ax, ay);
      changed |= WriteBrushCell(map, x, y, source, brush, journal);
    }
  return changed;
}

Selection SelectSimilar(const TileMap& map, int32_t x, int32_t y, bool joined) {
  if (!map.Contains(x, y) || !WholeMap(map)) return Selection();
  const TileCell start = map.At(x, y);
  if (!joined) return SelectSameTile(map, start);
  // An explicit stack and one mark a cell: a fill across the largest map
  // cannot exhaust the call stack.
  std::vector<uint8_t> mark(size_t(map.width) * map.height, 0);
  std::vector<std::pair<int32_t, int32_t>> stack{{x, y}};
  while (!stack.empty()) {
    const auto [cx, cy] = stack.back();
    stack.pop_back();
    if (!map.Contains(cx, cy)) continue;
    const size_t at = size_t(cy) * map.width + cx;
    if (mark[at] || !SameLook(map.cells[at], start)) continue;
    mark[at] = 1;
    stack.push_back({cx + 1, cy});
    stack.push_back({cx - 1, cy});
    stack.push_back({cx, cy + 1});
    stack.push_back({cx, cy - 1});
  }
  return Selection::FromMask(mark, map.width, map.height);
}

Selection SelectSameTile(const TileMap& map, const TileCell& cell) {
  if (!WholeMap(map)) return Selection();
  const size_t n = size_t(map.width) * map.height;
  std::vector<uint8_t> mark(n, 0);
  for (size_t i = 0; i < n; ++i) mark[i] = SameLook(map.cells[i], cell) ? 1 : 0;
  return Selection::FromMask(mark, map.width, map.height);
}

}  // namespace qrl
