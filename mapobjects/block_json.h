#pragma once
// The block-map JSON file (".blocks.json"): the blocks, the layout, the chunks
// and every spot change, for game code and other tools. Written piece by
// piece in a fixed layout; nothing reads it back.
#include <cstdint>
#include <string>
#include <vector>

#include "mapobjects/block_map.h"

namespace qrl {

// The whole text (UTF-8, lines ended by a line feed). The chunk sections are
// written only when both chunk lists are given and the chunk size is positive.
std::string WriteBlockMapJson(const TileMap& map, const BlockMap& blocks, const std::vector<BlockPlacement>& placements,
                              int32_t banks, const BlockMap* chunks = nullptr,
                              const std::vector<BlockPlacement>* chunkPlacements = nullptr);

}  // namespace qrl
