#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace qrl
