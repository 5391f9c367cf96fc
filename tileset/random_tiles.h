#pragma once
#include <cstdint>
#include <vector>

#include "tilemap/tile_map.h"

namespace qrl {

// A weighted set of tiles that painting chooses from cell by cell, with
// optional random flips and a quarter turn. The choice depends only on the
// cell's place and the seed, so repainting a cell within one stroke gives the
// same tile.
struct RandomTiles {
  struct Entry {
    int32_t tile = 0;
    float weight = 1.0f;  // below 0 counts as 0; 0 is never chosen
    bool operator==(const Entry&) const = default;
  };

  std::vector<Entry> entries;  // in the order given; a tile may repeat
  bool flipX = false;          // mirror across at random
  bool flipY = false;          // mirror down at random
  bool rotate = false;         // turn a quarter at random
  uint32_t seed = 0;           // mixed into every choice
  TileCell baseCell;           // bank, priority and attributes every chosen cell carries

  // The cell to paint at column x, row y: the base cell with a tile chosen by
  // weight (-1, an empty cell, when no weight is above 0) and the switched-on
  // flips and turn drawn from the same hash.
  TileCell Pick(uint32_t x, uint32_t y) const;

  // True when at least one entry has a weight above 0.
  bool HasWeight() const;

  bool operator==(const RandomTiles&) const = default;
};

}  // namespace qrl
