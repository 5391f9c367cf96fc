#pragma once
// Cutting a map layer's cells into blocks (and a block grid into chunks), and
// measuring the result. The map's cells never change here: only the block
// lists and the placement grids are written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mapobjects/block_map.h"

namespace qrl {

struct BlockMakeOptions {
  int32_t width = 2;    // block size in cells (chunk size in blocks when grouping); below 1 counts as 1
  int32_t height = 2;
  bool flips = true;    // a mirrored copy of a block is placed as that block, flipped
  int32_t spots = 0;    // cells a placement may differ from its block by (0: exact matches only)
  int32_t most = 65536; // blocks the list may hold; rectangles needing more stay plain
  bool palettes = false;  // a copy with every bank moved alike is placed with a palette add
  int32_t banks = 256;    // bank count palette adds wrap within (outside 1-256: 256)
  bool keepBlocks = false;  // start from the output's blocks when their size is the one asked for
  std::optional<std::string> label;  // start of new blocks' names; none: "Block"
};

struct BlockMapStats {
  int32_t blockCount = 0;
  int32_t placementCount = 0;  // entries of the placement list, none entries included
  int32_t spotChanges = 0;
  int32_t chunkCount = 0;
  int32_t chunkPlacementCount = 0;
  int32_t blockSpotChanges = 0;
  uint64_t definitionBytes = 0;
  uint64_t layoutBytes = 0;
  uint64_t spotBytes = 0;
  uint64_t totalBytes = 0;
  uint64_t flatBytes = 0;
  bool operator==(const BlockMapStats&) const = default;
};

// The key the builder sorts candidate rectangles by: equal cells give equal
// keys, and with `palettes` so do cells whose banks are all moved alike.
uint64_t HashBlockCells(const std::vector<TileCell>& cells, bool palettes, int32_t banks);

// Block `n` of `blocks` as placed with transform `transform` (bit 0 mirrored
// across, bit 1 down) and palette add `add`, into `out` (block width x
// height cells); empty cells for a number outside the list.
void RenderBlockAs(const BlockMap& blocks, int32_t n, int32_t transform, uint8_t add, int32_t banks,
                   std::vector<TileCell>& out);

// Builds blocks and placements for the map's cells.
void MakeBlockMap(const TileMap& map, const BlockMakeOptions& options, BlockMap& blocks,
                  std::vector<BlockPlacement>& placements);

// Groups the block placements into chunks of options.width x options.height
// blocks; `spots` then counts differing block placements.
void GroupIntoChunks(const TileMap& map, const BlockMap& blocks, const std::vector<BlockPlacement>& placements,
                     const BlockMakeOptions& options, BlockMap& chunks, std::vector<BlockPlacement>& chunkPlacements);

// Counts and bytes of a block map as a simple machine layout would keep it (a
// cell 2 bytes, a placement 2, 3 with palette adds, a spot change 4). The
// chunk figures need both chunk lists.
BlockMapStats MeasureBlockMap(const TileMap& map, const BlockMap& blocks, const std::vector<BlockPlacement>& placements,
                              int32_t banks, const BlockMap* chunks = nullptr,
                              const std::vector<BlockPlacement>* chunkPlacements = nullptr);

}  // namespace qrl
