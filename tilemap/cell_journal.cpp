/*
 * Keeps the old cells of a layer, one block at a time, while an edit writes to it, then boils the
 * difference down to runs of exclusive-or values. Touch has to come before the write, because it
 * copies the block from the map as it stands at that moment. MakeDelta later compares those copies
 * with the edited cells inside touchedRect. ApplyCellDelta and CellDeltaBounds work from the delta
 * alone, so the journal can be dropped once the delta is made.
 */
#include "tilemap/cell_journal.h"

#include <algorithm>

namespace qrl {

namespace {

// Appends a run, joining it to the last pair when the values match.
void AppendRun(CellDelta& delta, uint64_t value, uint64_t count) {
  if (count == 0) return;
  if (!delta.empty() && delta.back().first == value) delta.back().second += count;
  else delta.emplace_back(value, count);
}

}  // namespace

CellJournal::CellJournal(CellJournal&& other) noexcept
    : mapWidth(other.mapWidth),
      mapHeight(other.mapHeight),
      savedBlocks(std::move(other.savedBlocks)),
      touchedRect(other.touchedRect),
      pendingRect(other.pendingRect) {
  // The standard leaves a moved-from map in an unspecified state, so it is emptied here; the
  // source keeps its size and can record another edit.
  other.savedBlocks.clear();
  other.touchedRect.Clear();
  other.pendingRect.Clear();
}

CellJournal& CellJournal::operator=(CellJournal&& other) noexcept {
  // Without this check, assigning a journal to itself would go on to clear its own blocks and
  // rectangles.
  if (this == &other) return *this;
  mapWidth = other.mapWidth;
  mapHeight = other.mapHeight;
  savedBlocks = std::move(other.savedBlocks);
  touchedRect = other.touchedRect;
  pendingRect = other.pendingRect;
  other.savedBlocks.clear();
  other.touchedRect.Clear();
  other.pendingRect.Clear();
  return *this;
}

uint32_t CellJournal::BlockIndex(int32_t x, int32_t y) const {
  // Rounded up so that a partial block at the right edge has its own number. A map 40 wide has (40
  // + 31) / 32 = 2 blocks across, which puts cell (1, 33) in block 0 + 1 * 2 = 2.
  const uint32_t across = uint32_t((int64_t(mapWidth) + kBlockSide - 1) / kBlockSide);
  return uint32_t(x / kBlockSide) + uint32_t(y / kBlockSide) * across;
}

void CellJournal::Touch(const TileMap& map, int32_t x, int32_t y) {
  // A cell beyond the journal's map is never written; its block number
  // would name another block of the map.
  if (x < 0 || y < 0 || x >= mapWidth || y >= mapHeight) return;
  touchedRect.Include(x, y);
  pendingRect.Include(x, y);
  const uint32_t index = BlockIndex(x, y);
  // A block is saved once only: by a later touch it may already hold edited cells, and saving
  // those would lose the old ones.
  if (savedBlocks.count(index)) return;
  std::vector<TileCell> block(size_t(kBlockSide) * kBlockSide, TileCell{});
  const int32_t bx = x / kBlockSide * kBlockSide, by = y / kBlockSide * kBlockSide;
  const bool whole = map.cells.size() >= size_t(map.width) * size_t(map.height);
  for (int32_t r = 0; r < kBlockSide; ++r)
    for (int32_t c = 0; c < kBlockSide; ++c)
      if (whole && map.Contains(bx + c, by + r))
        block[size_t(r) * kBlockSide + c] = map.cells[size_t(by + r) * map.width + (bx + c)];
  savedBlocks.emplace(index, std::move(block));
}

CellDelta CellJournal::MakeDelta(const std::vector<TileCell>& cells) const {
  CellDelta delta;
  const uint64_t n = uint64_t(std::max(mapWidth, 0)) * uint64_t(std::max(mapHeight, 0));
  uint64_t p = 0;
  const IntRect r = touchedRect.Intersect(IntRect{0, 0, mapWidth - 1, mapHeight - 1});
  if (cells.size() >= n && !r.Empty()) {
    for (int32_t y = r.y0; y <= r.y1; ++y) {
      // s is the list position of the row's first touched cell and p the position after the last
      // one covered. For the single cell (5, 5) in a map 4096 wide, s is 5 * 4096 + 5 = 20485, the
      // length of the leading zero run.
      const uint64_t s = uint64_t(y) * uint64_t(mapWidth) + uint64_t(r.x0);
      if (s > p) AppendRun(delta, 0, s - p);
      // One look-up per block a row crosses: cells of blocks never saved are
      // unchanged.
      for (int32_t x = r.x0; x <= r.x1;) {
        // Ends at the block's last column or the rectangle's, whichever comes first: from x = 5
        // with r.x1 = 40 this gives 31, and the next pass starts at 32.
        const int32_t last = std::min(r.x1, (x / kBlockSide + 1) * kBlockSide - 1);
        auto it = savedBlocks.find(BlockIndex(x, y));
        if (it == savedBlocks.end()) {
          AppendRun(delta, 0, uint64_t(last - x) + 1);
        } else {
          const TileCell* before = it->second.data() + size_t(y % kBlockSide) * kBlockSide;
          const TileCell* now = cells.data() + size_t(y) * size_t(mapWidth);
          for (int32_t i = x; i <= last; ++i) AppendRun(delta, now[i].Pack() ^ before[i % kBlockSide].Pack(), 1);
        }
        x = last + 1;
      }
      p = uint64_t(y) * uint64_t(mapWidth) + uint64_t(r.x1) + 1;
    }
  }
  if (p < n) AppendRun(delta, 0, n - p);
  delta.shrink_to_fit();
  return delta;
}

void ApplyCellDelta(std::vector<TileCell>& cells, const CellDelta& delta) {
  uint64_t at = 0;
  const uint64_t size = cells.size();
  for (const auto& [value, count] : delta) {
    if (value != 0)
      for (uint64_t i = at; i < at + count && i < size; ++i) cells[i] = TileCell::Unpack(cells[i].Pack() ^ value);
    at += count;
    if (at >= size) break;
  }
}

IntRect CellDeltaBounds(const CellDelta& delta, int32_t width) {
  IntRect out;
  if (width <= 0) return out;
  uint64_t at = 0;
  for (const auto& [value, count] : delta) {
    if (value != 0 && count > 0) {
      const uint64_t first = at, last = at + count - 1;
      const int32_t y0 = int32_t(first / uint64_t(width)), y1 = int32_t(last / uint64_t(width));
      // A run that goes on into the next row holds the last column of one row and the first column
      // of the next, so its box spans the full width.
      if (y0 == y1) out.Include(IntRect{int32_t(first % width), y0, int32_t(last % width), y1});
      else out.Include(IntRect{0, y0, width - 1, y1});
    }
    at += count;
  }
  return out;
}

}  // namespace qrl
