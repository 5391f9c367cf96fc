#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tileset/random_tiles.h"
#include "tilemap/tile_map.h"

namespace qrl {

// A block of cells to paint with: the current brush, picked-up brushes,
// stamps and their variations. Copies share the random tiles and the
// variations (both immutable); whoever changes a brush's variations puts a new
// list in place, so copies never see each other's changes.
struct TileBrush {
  int32_t width = 1;
  int32_t height = 1;
  std::vector<TileCell> cells = std::vector<TileCell>(1);  // width x height, row by row
  bool attributesOnly = false;  // painting sets only the cells' attributes
  bool keepAttributes = false;  // painting sets everything but the cells' attributes
  uint8_t staggerParity = 0;    // parity of the first row (column) on the map it came from
  std::vector<uint8_t> skipMask;  // empty, or one byte a cell: nonzero is not painted
  std::shared_ptr<const RandomTiles> randomTiles;  // when set, cells take a weighted tile
  std::shared_ptr<const std::vector<TileBrush>> variations;  // a stamp's variations
  std::string name;             // the stamp's name
};

}  // namespace qrl
