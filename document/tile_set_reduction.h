#pragma once
// Bringing a made tile set down to a target count: the tiles that look most
// alike are merged, the least visible change first, and every map cell of a
// merged-away tile moves to the kept tile nearest to it. Tiles are compared in
// CIE L*a*b* on a 4 x 4 summary of each, weighted by the cells that use them;
// kept tiles are never changed.
#include <cstdint>
#include <vector>

#include "base/rgb.h"

namespace qrl {

class Progress;
struct TileSetResult;

// What a reduction did.
struct TileReduceStats {
  int32_t tilesMerged = 0;          // tiles merged away
  double averageDifference = 0.0;   // L*a*b* distance a pixel of the picture, over every cell
  double largestDifference = 0.0;   // the most one merged tile changed, a pixel on average
  bool operator==(const TileReduceStats&) const = default;
};

// Merges the result's look-alike tiles until at most `target` remain (values
// below 1 count as 1): the result's tiles become the kept tiles, in their
// order, and its cells are renumbered to them (a cell whose tile was merged
// away also takes the kept tile's most used bank when banks were made). The
// colours come from the result's bank palette when it has banks, else from
// `palette`, with `seeThrough` as the see-through colour number. `stats` is
// reset and filled. True when done, also when there was nothing to do (a
// target at or above the tile count). False when `progress` reports a stop;
// the tiles and the map are then as they were.
bool ReduceTileSet(TileSetResult& result, const std::vector<Rgb>& palette, uint8_t seeThrough, int32_t target,
                   TileReduceStats& stats, Progress* progress);

}  // namespace qrl
