/*
 * Builds tables that give each old tile number its new one, and applies them both to map cells and
 * to the pixels of a tile picture. Moves and swaps make a table, inverting it undoes the change,
 * and a log of tables can be replayed in either direction. Numbers a table does not cover stay as
 * they are.
 */
#include "tilemap/tile_renumbering.h"

#include <algorithm>
#include <cstring>

namespace qrl {

TileTable MakeTileMoveTable(int32_t count, int32_t from, int32_t to, bool swap) {
  TileTable table(size_t(std::max(count, 0)));
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint32_t(i);
  // An impossible or pointless move gives the table that changes nothing.
  if (from < 0 || to < 0 || from >= count || to >= count || from == to) return table;
  if (swap) {
    table[size_t(from)] = uint32_t(to);
    table[size_t(to)] = uint32_t(from);
  } else if (from < to) {
    // The tiles between close the gap by one step: with count 5, moving 1 to 3 gives 0, 3, 1, 2,
    // 4.
    for (int32_t i = from + 1; i <= to; ++i) table[size_t(i)] = uint32_t(i - 1);
    table[size_t(from)] = uint32_t(to);
  } else {
    // Here the tiles between step up instead: moving 3 to 1 gives 0, 2, 3, 1, 4, the inverse of
    // the move from 1 to 3.
    for (int32_t i = to; i < from; ++i) table[size_t(i)] = uint32_t(i + 1);
    table[size_t(from)] = uint32_t(to);
  }
  return table;
}

TileTable InvertTileTable(const TileTable& table) {
  TileTable inverse(table.size());
  // Starting from unchanged numbers gives a defined value to any entry that the table never maps
  // to.
  for (size_t i = 0; i < inverse.size(); ++i) inverse[i] = uint32_t(i);
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i] < inverse.size()) inverse[table[i]] = uint32_t(i);
  return inverse;
}

bool RenumberCells(std::vector<TileCell>& cells, const TileTable& table) {
  bool changed = false;
  for (TileCell& cell : cells) {
    // Empty cells are negative and must be skipped before the cast to size_t.
    if (cell.tile < 0 || size_t(cell.tile) >= table.size()) continue;
    const int32_t now = int32_t(table[size_t(cell.tile)]);
    if (now != cell.tile) {
      cell.tile = now;
      changed = true;
    }
  }
  return changed;
}

// The two positions lie between log entries: going from 2 to 5 applies entries 2, 3 and 4, and
// going from 5 to 2 undoes 4, 3 and 2. Undoing has to run backwards because each table counts in
// the numbers left by the one before.
void ReplayTileRenumberings(std::vector<TileCell>& cells, const std::vector<TileRenumbering>& log,
                            TileSetHandle tileSet, size_t from, size_t to) {
  from = std::min(from, log.size());
  to = std::min(to, log.size());
  if (from < to) {
    for (size_t i = from; i < to; ++i)
      if (log[i].tileSet == tileSet) RenumberCells(cells, log[i].table);
  } else {
    // The counter stays one above the entry it uses, since an unsigned index could not step below
    // 0 to end the loop.
    for (size_t i = from; i > to; --i)
      if (log[i - 1].tileSet == tileSet) RenumberCells(cells, InvertTileTable(log[i - 1].table));
  }
}

int64_t TileCountAt(int32_t width, int32_t height, int32_t stepWidth, int32_t stepHeight) {
  if (stepWidth < 1 || stepHeight < 1 || width < 1 || height < 1) return 0;
  // Partial tiles at the right and bottom do not count: 20 x 17 pixels in steps of 8 hold 2 x 2 =
  // 4.
  return int64_t(height / stepHeight) * int64_t(width / stepWidth);
}

namespace {

template <typename Pixel>
void MoveBlocks(std::vector<Pixel>& buffer, int32_t width, int32_t height, int32_t stepWidth, int32_t stepHeight,
                const TileTable& table) {
  if (width < 1 || height < 1 || stepWidth < 1 || stepHeight < 1) return;
  if (buffer.size() != size_t(width) * size_t(height)) return;
  // At least one column avoids dividing by zero when the picture is narrower than a tile; the fit
  // test then rejects every block.
  const int64_t columns = std::max<int64_t>(width / stepWidth, 1);
  // Blocks are read from this copy because a target may be the source of a later block; in a swap
  // the second tile would otherwise copy the first one back.
  const std::vector<Pixel> before = buffer;
  // The block of tile n, when it lies wholly inside the picture.
  auto place = [&](uint64_t n, int64_t& x, int64_t& y) {
    x = int64_t(stepWidth) * int64_t(n % uint64_t(columns));
    y = int64_t(stepHeight) * int64_t(n / uint64_t(columns));
    return x + stepWidth <= width && y + stepHeight <= height;
  };
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] == i) continue;
    int64_t sx, sy, dx, dy;
    // The row copies have no bounds checks of their own and rely on both blocks fitting; if either
    // does not, the target keeps its pixels.
    if (!place(i, sx, sy) || !place(table[i], dx, dy)) continue;
    for (int32_t r = 0; r < stepHeight; ++r)
      std::memcpy(&buffer[size_t(dy + r) * size_t(width) + size_t(dx)],
                  &before[size_t(sy + r) * size_t(width) + size_t(sx)], size_t(stepWidth) * sizeof(Pixel));
  }
}

}  // namespace

void MoveTileBlocks(std::vector<uint8_t>& buffer, int32_t width, int32_t height, int32_t stepWidth,
                    int32_t stepHeight, const TileTable& table) {
  MoveBlocks(buffer, width, height, stepWidth, stepHeight, table);
}

void MoveTileBlocks(std::vector<uint32_t>& buffer, int32_t width, int32_t height, int32_t stepWidth,
                    int32_t stepHeight, const TileTable& table) {
  MoveBlocks(buffer, width, height, stepWidth, stepHeight, table);
}

}  // namespace qrl
