/*
 * Stamps reusable rectangles of cells into a tile map and tracks where the map has since drifted
 * from them. A grid list records which block sits at each position, and a second list does the
 * same for chunks, whose entries are block placements encoded as cells. BlockCellAt therefore
 * resolves mirrors and palette adds at both levels. Edits flow downwards: PlaceChunkAt and
 * ApplyPlacementGrid work out block placements and hand them to PlaceBlockAt, which writes the
 * map. Lists are indexed row by row with the width from GridSize, so a list belongs to one map
 * size and block size.
 */
#include "mapobjects/block_map.h"

#include <algorithm>

namespace qrl {
namespace {

// The sum is taken in 64 bits so that a large n can't overflow: 10 cells in blocks of 4 give (10 +
// 3) / 4 = 3. A non-positive d gives 0, an empty grid, which makes the callers' range checks
// refuse every position.
int32_t DivideUp(int32_t n, int32_t d) {
  if (d <= 0) return 0;
  if (n < 0) n = 0;
  return int32_t((int64_t(n) + d - 1) / d);
}

// Negative counts are clamped before the cast, since size_t would turn them into huge sizes.
size_t GridEntries(int32_t across, int32_t down) { return size_t(std::max(across, 0)) * size_t(std::max(down, 0)); }

// A list shorter than its grid reads as none past its end, so read-only callers needn't resize it.
BlockPlacement EntryAt(const std::vector<BlockPlacement>& list, size_t i) {
  return i < list.size() ? list[i] : BlockPlacement{};
}

// Must hold before any division or remainder by the block or chunk size.
bool SizesPositive(const BlockMap& m) { return m.width > 0 && m.height > 0; }

}  // namespace

// The result is at least 1 and at most 256, so BlockCellAt can divide by it and the remainder fits
// in a uint8_t.
int32_t SoundBankCount(int32_t banks) { return banks >= 1 && banks <= 256 ? banks : 256; }

// A none read back from a cell has default fields, while a stored none may still carry flips.
// Plain equality would report those two as a difference.
bool SamePlacement(const BlockPlacement& a, const BlockPlacement& b) {
  if (a.block < 0 || b.block < 0) return a.block < 0 && b.block < 0;
  return a == b;
}

TileCell BlockCellAt(const Block& block, int32_t w, int32_t h, const BlockPlacement& p, int32_t x, int32_t y,
                     int32_t banks) {
  const int32_t sx = p.flipX ? w - 1 - x : x;
  const int32_t sy = p.flipY ? h - 1 - y : y;
  // Tested after mirroring, which catches positions outside on either side: with w = 4 and flipX,
  // x = 4 becomes -1 and x = -1 becomes 4.
  if (sx < 0 || sy < 0 || sx >= w || sy >= h) return EmptyTileCell();
  const size_t i = size_t(sy) * size_t(w) + size_t(sx);
  // The cell list may be shorter than w x h.
  if (i >= block.cells.size()) return EmptyTileCell();
  TileCell c = block.cells[i];
  // Returns before the flips and bank are touched, so an empty cell still compares equal to
  // EmptyTileCell under any placement.
  if (c.IsEmpty()) return c;
  if (p.flipX) c.flipX = c.flipX ? 0 : 1;
  if (p.flipY) c.flipY = c.flipY ? 0 : 1;
  // Bank 2 with an add of 3 gives 5 % 4 = 1 for 4 banks. With no add the cell's bank is kept as it
  // is, even one beyond the bank count. The placement's attributes are not applied to the cell.
  if (p.paletteAdd != 0) c.bank = uint8_t((int32_t(c.bank) + p.paletteAdd) % SoundBankCount(banks));
  return c;
}

// Treats the chunk as a block whose tiles are block numbers, so BlockCellAt combines the two
// placements. An entry with flipX 1 and add 1, under a chunk with flipX 1 and add 2 in 4 banks,
// comes out with flipX 0 and add 3. The attributes are those of the entry, not of the chunk
// placement.
BlockPlacement BlockMap::ChunkPlacementAt(const BlockPlacement& chunk, int32_t x, int32_t y, int32_t banks) const {
  if (chunk.block < 0 || size_t(chunk.block) >= blocks.size()) return BlockPlacement{};
  return PlacementFromCell(BlockCellAt(blocks[size_t(chunk.block)], width, height, chunk, x, y, banks));
}

Block CopyCellRect(const TileMap& map, int32_t x, int32_t y, int32_t w, int32_t h) {
  Block b;
  w = std::max(w, 0);
  h = std::max(h, 0);
  b.cells.resize(size_t(w) * size_t(h), EmptyTileCell());
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) b.cells[size_t(r) * size_t(w) + size_t(c)] = map.At(x + c, y + r);
  return b;
}

bool PlaceBlockAt(TileMap& map, const BlockMap& blocks, std::vector<BlockPlacement>& placements, int32_t bx,
                  int32_t by, const BlockPlacement& p, CellJournal* journal, int32_t banks) {
  int32_t across = 0, down = 0;
  blocks.GridSize(map.width, map.height, across, down);
  if (bx < 0 || by < 0 || bx >= across || by >= down) return false;
  // Resized before the reference below is taken, because growing the list may move its entries.
  // New entries are none.
  placements.resize(GridEntries(across, down));
  BlockPlacement& entry = placements[size_t(by) * size_t(across) + size_t(bx)];
  // Compared exactly, unlike SamePlacement: replacing a none by a none with other flips counts as
  // a change.
  bool changed = !(entry == p);
  entry = p;
  // Clearing an entry leaves the map's cells as plain cells with no block behind them.
  if (p.block < 0) return changed;
  const int32_t w = blocks.width, h = blocks.height;
  const bool known = size_t(p.block) < blocks.blocks.size();
  const int64_t x0 = int64_t(bx) * w, y0 = int64_t(by) * h;
  for (int32_t y = 0; y < h; ++y) {
    // Blocks in the last row or column may hang over the map. On a map 10 cells wide with 4-cell
    // blocks, block column 2 starts at 8 and only its first two columns are written.
    if (y0 + y >= map.height) break;
    for (int32_t x = 0; x < w; ++x) {
      if (x0 + x >= map.width) break;
      const int32_t mx = int32_t(x0 + x), my = int32_t(y0 + y);
      const TileCell cell = known ? BlockCellAt(blocks.blocks[size_t(p.block)], w, h, p, x, y, banks) : EmptyTileCell();
      // Equal cells are skipped, so neither the journal nor the result reports a cell that stays
      // the same.
      if (map.At(mx, my) == cell) continue;
      // Must come before Set, while the map still holds the old cell.
      if (journal) journal->Touch(map, mx, my);
      map.Set(mx, my, cell);
      changed = true;
    }
  }
  return changed;
}

bool PlaceChunkAt(TileMap& map, const BlockMap& blocks, std::vector<BlockPlacement>& placements,
                  const BlockMap& chunks, std::vector<BlockPlacement>& chunkPlacements, int32_t cx, int32_t cy,
                  const BlockPlacement& q, CellJournal* journal, int32_t banks) {
  if (!SizesPositive(blocks) || !SizesPositive(chunks)) return false;
  int32_t across = 0, down = 0, chunksAcross = 0, chunksDown = 0;
  blocks.GridSize(map.width, map.height, across, down);
  // The chunk grid is measured in blocks, so it is derived from the block grid and not from the
  // map's cells.
  chunks.GridSize(across, down, chunksAcross, chunksDown);
  if (cx < 0 || cy < 0 || cx >= chunksAcross || cy >= chunksDown) return false;
  // Sized here because the loop reads entries before PlaceBlockAt gets a chance to resize the
  // list.
  placements.resize(GridEntries(across, down));
  chunkPlacements.resize(GridEntries(chunksAcross, chunksDown));
  BlockPlacement& entry = chunkPlacements[size_t(cy) * size_t(chunksAcross) + size_t(cx)];
  bool changed = !(entry == q);
  entry = q;
  // A none chunk detaches the position only; the block placements and cells under it stay.
  if (q.block < 0) return changed;
  for (int32_t y = 0; y < chunks.height; ++y) {
    const int64_t by = int64_t(cy) * chunks.height + y;
    if (by >= down) break;
    for (int32_t x = 0; x < chunks.width; ++x) {
      const int64_t bx = int64_t(cx) * chunks.width + x;
      if (bx >= across) break;
      const BlockPlacement want = chunks.ChunkPlacementAt(q, x, y, banks);
      const BlockPlacement& now = placements[size_t(by) * size_t(across) + size_t(bx)];
      // A block that is already placed as wanted is not written again, so cells edited by hand
      // inside it survive.
      if (SamePlacement(want, now)) continue;
      // The call stands left of the || so that it still runs once changed is true; swapped round,
      // only the first differing block would be placed.
      changed = PlaceBlockAt(map, blocks, placements, int32_t(bx), int32_t(by), want, journal, banks) || changed;
    }
  }
  return changed;
}

TileMap PlacementGridAsTileMap(const BlockMap& blocks, const std::vector<BlockPlacement>& placements,
                               int32_t mapWidth, int32_t mapHeight) {
  int32_t across = 0, down = 0;
  blocks.GridSize(mapWidth, mapHeight, across, down);
  TileMap grid;
  // At least 1, so the grid has a usable tile size even when the block map is empty.
  grid.tileWidth = std::max(1, blocks.width);
  grid.tileHeight = std::max(1, blocks.height);
  grid.width = across;
  grid.height = down;
  grid.cells.assign(GridEntries(across, down), EmptyTileCell());
  for (size_t i = 0; i < grid.cells.size() && i < placements.size(); ++i)
    grid.cells[i] = CellFromBlockCell(placements[i]);
  return grid;
}

bool ApplyPlacementGrid(TileMap& map, const BlockMap& blocks, std::vector<BlockPlacement>& placements,
                        const TileMap& grid, CellJournal* journal, int32_t banks) {
  int32_t across = 0, down = 0;
  blocks.GridSize(map.width, map.height, across, down);
  placements.resize(GridEntries(across, down));
  bool changed = false;
  // Only the overlap is applied; stored entries beyond a smaller grid are kept.
  const int32_t w = std::min(across, grid.width), h = std::min(down, grid.height);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const BlockPlacement want = PlacementFromCell(grid.At(x, y));
      // Leftover fields of a stored none are lost in the grid's empty cell, so an exact comparison
      // would see changes in a grid nobody edited.
      if (SamePlacement(want, placements[size_t(y) * size_t(across) + size_t(x)])) continue;
      changed = PlaceBlockAt(map, blocks, placements, x, y, want, journal, banks) || changed;
    }
  return changed;
}

// The caller copies the block before editing it and calls this afterwards. Old and new cells are
// both read with the current block size, so that size must not change in between.
bool RefreshBlockCopies(TileMap& map, const BlockMap& blocks, const std::vector<BlockPlacement>& placements,
                        int32_t n, const Block& before, CellJournal* journal, int32_t banks) {
  if (!SizesPositive(blocks) || n < 0 || size_t(n) >= blocks.blocks.size()) return false;
  const Block& now = blocks.blocks[size_t(n)];
  const int32_t w = blocks.width, h = blocks.height;
  int32_t across = 0, down = 0;
  blocks.GridSize(map.width, map.height, across, down);
  // Entries past the grid are ignored. An empty grid gives a count of 0, which also keeps the
  // divisions by across from running with 0.
  const size_t count = std::min(placements.size(), GridEntries(across, down));
  bool changed = false;
  for (size_t i = 0; i < count; ++i) {
    const BlockPlacement& p = placements[i];
    if (p.block != n) continue;
    // With 3 blocks across and 2 x 2 blocks, entry 4 is column 1, row 1, so its cells start at (2,
    // 2).
    const int64_t x0 = int64_t(i % size_t(across)) * w, y0 = int64_t(i / size_t(across)) * h;
    for (int32_t y = 0; y < h && y0 + y < map.height; ++y)
      for (int32_t x = 0; x < w && x0 + x < map.width; ++x) {
        const int32_t mx = int32_t(x0 + x), my = int32_t(y0 + y);
        const TileCell cell = map.At(mx, my);
        // The old cell is worked out under this copy's own flips and add. If the block's tile 20
        // became 77, a copy still showing 20 is updated while one set to 99 by hand is left alone.
        if (!(cell == BlockCellAt(before, w, h, p, x, y, banks))) continue;
        const TileCell fresh = BlockCellAt(now, w, h, p, x, y, banks);
        if (cell == fresh) continue;
        if (journal) journal->Touch(map, mx, my);
        map.Set(mx, my, fresh);
        changed = true;
      }
  }
  return changed;
}

bool IsSpotChange(const TileMap& map, const BlockMap& blocks, const std::vector<BlockPlacement>& placements,
                  int32_t x, int32_t y, int32_t banks) {
  if (!SizesPositive(blocks) || !map.Contains(x, y)) return false;
  int32_t across = 0, down = 0;
  blocks.GridSize(map.width, map.height, across, down);
  // With 4-cell blocks and 3 across, cell (9, 3) belongs to entry 0 * 3 + 2 = 2, at position (1,
  // 3) inside the block.
  const size_t i = size_t(y / blocks.height) * size_t(across) + size_t(x / blocks.width);
  if (i >= placements.size() || placements[i].block < 0) return false;
  const BlockPlacement& p = placements[i];
  // A block number past the list expects empty cells, matching what PlaceBlockAt writes for it.
  const TileCell want = size_t(p.block) < blocks.blocks.size()
                            ? BlockCellAt(blocks.blocks[size_t(p.block)], blocks.width, blocks.height, p,
                                          x % blocks.width, y % blocks.height, banks)
                            : EmptyTileCell();
  return !(map.At(x, y) == want);
}

int32_t CountSpotChanges(const TileMap& map, const BlockMap& blocks, const std::vector<BlockPlacement>& placements,
                         int32_t banks) {
  if (!SizesPositive(blocks)) return 0;
  int32_t n = 0;
  for (int32_t y = 0; y < map.height; ++y)
    for (int32_t x = 0; x < map.width; ++x)
      if (IsSpotChange(map, blocks, placements, x, y, banks)) ++n;
  return n;
}

bool IsBlockSpotChange(const TileMap& map, const BlockMap& blocks, const std::vector<BlockPlacement>& placements,
                       const BlockMap& chunks, const std::vector<BlockPlacement>& chunkPlacements, int32_t bx,
                       int32_t by, int32_t banks) {
  if (!SizesPositive(blocks) || !SizesPositive(chunks)) return false;
  int32_t across = 0, down = 0, chunksAcross = 0, chunksDown = 0;
  blocks.GridSize(map.width, map.height, across, down);
  chunks.GridSize(across, down, chunksAcross, chunksDown);
  if (bx < 0 || by < 0 || bx >= across || by >= down) return false;
  const size_t c = size_t(by / chunks.height) * size_t(chunksAcross) + size_t(bx / chunks.width);
  if (c >= chunkPlacements.size() || chunkPlacements[c].block < 0) return false;
  // A missing entry counts as none, so it differs wherever the chunk gives a real block.
  const BlockPlacement stored = EntryAt(placements, size_t(by) * size_t(across) + size_t(bx));
  const BlockPlacement want =
      chunks.ChunkPlacementAt(chunkPlacements[c], bx % chunks.width, by % chunks.height, banks);
  return !SamePlacement(stored, want);
}

int32_t CountBlockSpotChanges(const TileMap& map, const BlockMap& blocks,
                              const std::vector<BlockPlacement>& placements, const BlockMap& chunks,
                              const std::vector<BlockPlacement>& chunkPlacements, int32_t banks) {
  if (!SizesPositive(blocks) || !SizesPositive(chunks)) return 0;
  int32_t across = 0, down = 0;
  blocks.GridSize(map.width, map.height, across, down);
  int32_t n = 0;
  for (int32_t by = 0; by < down; ++by)
    for (int32_t bx = 0; bx < across; ++bx)
      if (IsBlockSpotChange(map, blocks, placements, chunks, chunkPlacements, bx, by, banks)) ++n;
  return n;
}

std::vector<TileCell> RenderChunkCells(const BlockMap& blocks, const BlockMap& chunks, int32_t n, int32_t banks) {
  // Clamped so that the product is never negative; a non-positive size gives an empty result.
  const int64_t w = int64_t(std::max(blocks.width, 0)) * std::max(chunks.width, 0);
  const int64_t h = int64_t(std::max(blocks.height, 0)) * std::max(chunks.height, 0);
  std::vector<TileCell> cells(size_t(w * h), EmptyTileCell());
  // An unknown chunk still returns the full number of cells, all empty.
  if (!SizesPositive(blocks) || !SizesPositive(chunks) || n < 0 || size_t(n) >= chunks.blocks.size()) return cells;
  const Block& chunk = chunks.blocks[size_t(n)];
  for (int32_t cy = 0; cy < chunks.height; ++cy)
    for (int32_t cx = 0; cx < chunks.width; ++cx) {
      const size_t e = size_t(cy) * size_t(chunks.width) + size_t(cx);
      if (e >= chunk.cells.size()) continue;
      // The entry is used with its own flips and add only, as no chunk placement is involved.
      const BlockPlacement p = PlacementFromCell(chunk.cells[e]);
      if (p.block < 0) continue;
      const bool known = size_t(p.block) < blocks.blocks.size();
      for (int32_t y = 0; y < blocks.height; ++y)
        for (int32_t x = 0; x < blocks.width; ++x)
          cells[size_t((int64_t(cy) * blocks.height + y) * w + int64_t(cx) * blocks.width + x)] =
              known ? BlockCellAt(blocks.blocks[size_t(p.block)], blocks.width, blocks.height, p, x, y, banks)
                    : EmptyTileCell();
    }
  return cells;
}

void BlockMap::GridSize(int32_t mapWidth, int32_t mapHeight, int32_t& across, int32_t& down) const {
  across = DivideUp(mapWidth, width);
  down = DivideUp(mapHeight, height);
}

// Rounds up twice: 10 cells in 4-cell blocks make 3 blocks, and those in 2-block chunks make 2
// chunks.
void BlockGridChunks(const BlockMap& blocks, const BlockMap& chunks, int32_t mapWidth,
                     int32_t mapHeight, int32_t& chunksAcross, int32_t& chunksDown) {
  int32_t across = 0, down = 0;
  blocks.GridSize(mapWidth, mapHeight, across, down);
  chunks.GridSize(across, down, chunksAcross, chunksDown);
}

TileCell CellFromBlockCell(const BlockPlacement& p) {
  // Flips, add and attributes of a none are dropped here, so the way back yields a default
  // placement.
  if (p.block < 0) return EmptyTileCell();
  TileCell c;
  c.tile = p.block;
  c.flipX = p.flipX;
  c.flipY = p.flipY;
  c.bank = p.paletteAdd;
  c.attributes = p.attributes;
  return c;
}

BlockPlacement PlacementFromCell(const TileCell& c) {
  BlockPlacement p;
  if (c.tile < 0) return p;
  p.block = c.tile;
  p.flipX = c.flipX;
  p.flipY = c.flipY;
  p.paletteAdd = c.bank;
  p.attributes = c.attributes;
  return p;
}

}  // namespace qrl
