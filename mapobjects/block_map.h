#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tilemap/cell_journal.h"
#include "tilemap/tile_map.h"

namespace qrl {

// One entry of a block (or chunk) placement grid.
struct BlockPlacement {
  int32_t block = -1;      // block number (chunk number on a chunk grid); -1 none
  uint8_t flipX = 0;       // placed mirrored across
  uint8_t flipY = 0;       // placed mirrored down
  uint8_t paletteAdd = 0;  // added to every non-empty cell's bank, wrapping within the bank count
  uint8_t attributes = 0;  // the game's own bits for this placement; carried, never interpreted

  bool IsNone() const { return block < 0; }
  bool operator==(const BlockPlacement&) const = default;
};

// A rectangle of cells stored once. In a chunk list the cells encode block
// placements (see CellFromBlockCell).
struct Block {
  std::string name;
  std::vector<TileCell> cells;  // row by row, the holding map's width x height
  bool operator==(const Block&) const = default;
};

// The blocks of a block map (sizes in cells) or the chunks (sizes in blocks).
// Empty, and the layer no block map, when width or height is 0 or less.
struct BlockMap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Block> blocks;

  bool Empty() const { return width <= 0 || height <= 0; }
  // The placement grid's size for a map of this many cells (or blocks):
  // divisions round up; a non-positive size gives 0.
  void GridSize(int32_t mapWidth, int32_t mapHeight, int32_t& across, int32_t& down) const;
  // The block placement that chunk placement `chunk` shows at (x, y) inside
  // the chunk (this is the chunk list): the chunk's entry there under the
  // chunk placement's flips and palette add; none for a chunk number outside
  // the list.
  BlockPlacement ChunkPlacementAt(const BlockPlacement& chunk, int32_t x, int32_t y, int32_t banks) const;

  bool operator==(const BlockMap&) const = default;
};

// The chunk grid's size: the block grid's size (from the map's size in cells)
// divided by the chunk size, rounding up; 0 where a size is not positive.
void BlockGridChunks(const BlockMap& blocks, const BlockMap& chunks, int32_t mapWidth,
                     int32_t mapHeight, int32_t& chunksAcross, int32_t& chunksDown);

// A placement as a chunk entry cell: block to tile, flips to flips, palette
// add to bank, attributes to attributes; a negative block gives the empty cell.
TileCell CellFromBlockCell(const BlockPlacement& placement);
// A chunk entry cell back to a placement; an empty cell gives none.
BlockPlacement PlacementFromCell(const TileCell& cell);

// A bank count outside 1 to 256 counts as 256.
int32_t SoundBankCount(int32_t banks);
// Placements compared as a chunk gives them: any placement with a negative
// block is none whatever its other fields hold, and two nones are equal.
bool SamePlacement(const BlockPlacement& a, const BlockPlacement& b);

// The cell that placement `p` of a block (cells row by row, w x h) shows at
// (x, y) inside its rectangle: read from the mirrored position when the
// placement mirrors, its flips inverted and its bank raised by the palette add
// (wrapping within `banks`); the empty cell outside the block or past its list.
TileCell BlockCellAt(const Block& block, int32_t w, int32_t h, const BlockPlacement& p, int32_t x, int32_t y,
                     int32_t banks);

// A block with an empty name holding the w x h cells of `map` at (x, y);
// cells outside the map are empty.
Block CopyCellRect(const TileMap& map, int32_t x, int32_t y, int32_t w, int32_t h);

// Places `p` at block position (bx, by): the placement list is brought to the
// grid's size, the entry replaced, and (unless p is none) the block's cells
// written into the map (empty cells for a block past the list), each changed
// cell told to the journal first. True when the entry or any cell changed.
bool PlaceBlockAt(TileMap& map, const BlockMap& blocks, std::vector<BlockPlacement>& placements, int32_t bx,
                  int32_t by, const BlockPlacement& p, CellJournal* journal, int32_t banks);

// Places chunk placement `q` at chunk position (cx, cy): the entry replaced
// and every block placement the chunk gives that differs from the one there
// placed. True when anything changed.
bool PlaceChunkAt(TileMap& map, const BlockMap& blocks, std::vector<BlockPlacement>& placements,
                  const BlockMap& chunks, std::vector<BlockPlacement>& chunkPlacements, int32_t cx, int32_t cy,
                  const BlockPlacement& q, CellJournal* journal, int32_t banks);

// The block grid as a tile map: one cell a block position, the placement as a
// chunk cell (CellFromBlockCell); entries missing from the list are empty.
TileMap PlacementGridAsTileMap(const BlockMap& blocks, const std::vector<BlockPlacement>& placements,
                               int32_t mapWidth, int32_t mapHeight);
// The way back: every grid cell whose placement differs from the stored one
// (as a chunk compares them) is placed with PlaceBlockAt.
bool ApplyPlacementGrid(TileMap& map, const BlockMap& blocks, std::vector<BlockPlacement>& placements,
                        const TileMap& grid, CellJournal* journal, int32_t banks);

// After block `n` changed from `before`: every map cell of every placement of
// it that still shows the old block (under that placement) and differs from
// what the block shows now is rewritten. Cells that differed from the old
// block (spot changes of that copy) stay. True when a cell changed.
bool RefreshBlockCopies(TileMap& map, const BlockMap& blocks, const std::vector<BlockPlacement>& placements,
                        int32_t n, const Block& before, CellJournal* journal, int32_t banks);

// Whether map cell (x, y) differs from what its placed block shows there;
// false for plain cells, cells outside the map and a block size of 0.
bool IsSpotChange(const TileMap& map, const BlockMap& blocks, const std::vector<BlockPlacement>& placements,
                  int32_t x, int32_t y, int32_t banks);
int32_t CountSpotChanges(const TileMap& map, const BlockMap& blocks, const std::vector<BlockPlacement>& placements,
                         int32_t banks);
// Whether the block placement at (bx, by) differs from what its placed chunk
// gives there; false without a placed chunk.
bool IsBlockSpotChange(const TileMap& map, const BlockMap& blocks, const std::vector<BlockPlacement>& placements,
                       const BlockMap& chunks, const std::vector<BlockPlacement>& chunkPlacements, int32_t bx,
                       int32_t by, int32_t banks);
int32_t CountBlockSpotChanges(const TileMap& map, const BlockMap& blocks,
                              const std::vector<BlockPlacement>& placements, const BlockMap& chunks,
                              const std::vector<BlockPlacement>& chunkPlacements, int32_t banks);

// The cells chunk `n` shows: (block width x chunk width) by (block height x
// chunk height), row by row; all empty for a chunk number outside the list.
std::vector<TileCell> RenderChunkCells(const BlockMap& blocks, const BlockMap& chunks, int32_t n, int32_t banks);

}  // namespace qrl
