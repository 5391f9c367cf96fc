#pragma once
// The random tiles' rules that need no window: the weights the "Random
// tiles" section shows and the list "tiles.random" reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tileset/random_tiles.h"
#include "tileset/tile_brush.h"

namespace qrl {

// The weights added up, each at least 0.
double RandomTilesWeightSum(const RandomTiles& random);
// An entry's share of `sum` in whole percent (its weight at least 0), 0 when
// the sum is 0.
int32_t RandomTileShare(float weight, double sum);

// The brush's tiles below `tileCount` in row order, each once, weighted by
// how often the brush holds it (empty cells left out).
std::vector<RandomTiles::Entry> RandomTilesOfBrush(const TileBrush& brush, int32_t tileCount);

// Reads "3, 4, 5" or "3:4, 4:1" (tile:weight; a tile alone weighs 1) into
// `entries`. False with the sentence for the user in `error`, `entries`
// untouched, for an item that can't be read or a text without one.
bool ParseRandomTileList(std::string_view text, std::vector<RandomTiles::Entry>& entries, std::string& error);

// The lines of tiles.random_edit the Random tiles section's buttons run:
// "From the brush" (tiles below `tileCount`), "Clear" and entry `entry`'s "x".
std::string RandomTilesFromBrushLine(int32_t tileCount);
std::string RandomTilesClearLine();
std::string RandomTilesRemoveLine(size_t entry);

// The entries as "tile:weight" joined by ", " (weights written as %g).
std::string FormatRandomTileList(const std::vector<RandomTiles::Entry>& entries);

}  // namespace qrl
