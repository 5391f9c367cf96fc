#pragma once
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/int_rect.h"
#include "tilemap/tile_map.h"

namespace qrl {

// What one edit did to a layer's cells: (value, count) pairs read in row
// order, each value the exclusive-or of the packed cells (TileCell::Pack) before and after
// (0 where nothing changed). The counts add up to the map's cell count and
// two neighbouring pairs never share a value. Applying a delta twice gives
// the cells back, so one delta serves as undo and redo.
using CellDelta = std::vector<std::pair<uint64_t, uint64_t>>;

// The cells of a map layer before an edit, kept a 32 x 32 block at a time
// as the edit first touches each block.
struct CellJournal {
  static constexpr int32_t kBlockSide = 32;

  int32_t mapWidth = 0;
  int32_t mapHeight = 0;
  std::unordered_map<uint32_t, std::vector<TileCell>> savedBlocks;  // 1024 cells each, row by row
  IntRect touchedRect{0, 0, -1, -1};  // every cell touched since the start
  IntRect pendingRect{0, 0, -1, -1};  // cells touched since the layer was last marked changed

  CellJournal() = default;
  CellJournal(int32_t width, int32_t height) : mapWidth(width), mapHeight(height) {}
  // A journal with the map's size and nothing saved.
  static CellJournal For(const TileMap& map) { return CellJournal(map.width, map.height); }
  CellJournal(const CellJournal&) = default;
  CellJournal& operator=(const CellJournal&) = default;
  // Moving leaves the source fresh (same size, nothing saved).
  CellJournal(CellJournal&& other) noexcept;
  CellJournal& operator=(CellJournal&& other) noexcept;

  // The block that holds cell (x, y).
  uint32_t BlockIndex(int32_t x, int32_t y) const;
  // Call before writing a cell that differs from the old one: grows both
  // rectangles and saves the cell's block the first time it is touched
  // (cells beyond the map's present size are saved as all-zero cells).
  // Cells outside the journal's map size are left alone.
  void Touch(const TileMap& map, int32_t x, int32_t y);
  // The delta between the saved cells and `cells` as they are now. Cells of
  // another size than the journal's map (fewer cells) give one unchanged run.
  CellDelta MakeDelta(const std::vector<TileCell>& cells) const;
};

// Exclusive-ors the delta into the cells; stops at the end of the list.
void ApplyCellDelta(std::vector<TileCell>& cells, const CellDelta& delta);

// The smallest rectangle (in a map `width` cells wide) that holds every cell
// of the delta's non-zero runs; empty when nothing changed.
IntRect CellDeltaBounds(const CellDelta& delta, int32_t width);

}  // namespace qrl
