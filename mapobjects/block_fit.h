#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mapobjects/block_format.h"
#include "mapobjects/block_map.h"
#include "tilemap/tile_map.h"

namespace qrl {

// What of a block-map layer doesn't fit its machine format: one sentence a
// problem, in a fixed order (sizes, counts, cells, placements, spot changes,
// packing and layout limits); empty when it all fits or the format is Free.
// `banks` is the bank count palette adds wrap at (for the spot-change counts).
// Changes nothing.
std::vector<std::string> CheckBlockMapFits(const BlockFormat& format, const TileMap& tileMap, const BlockMap& blocks,
                                           const std::vector<BlockPlacement>& placements, const BlockMap& chunks,
                                           const std::vector<BlockPlacement>& chunkPlacements, int32_t banks);

// The placement part of the check: the used placements that are mirrored
// (when `flipsAllowed` is off), that have a palette add (when the format has
// none), and, when `referred` is the layer's blocks and the format has palette
// adds and banks, whose add carries a cell past the last bank. Appends one
// sentence for each kind found.
void CheckPlacements(const BlockFormat& format, const std::vector<BlockPlacement>& placements, bool flipsAllowed,
                     const std::string& singular, const std::string& plural, const BlockMap& referred,
                     bool referredAreBlocks, std::vector<std::string>& messages);

}  // namespace qrl
