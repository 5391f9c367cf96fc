#pragma once
// A map's cells as the packed words games read: 16-bit words (tile number and
// the two flips) and 32-bit words (everything the hardware uses), and what the
// 16-bit form would lose.
#include <cstdint>
#include <string>
#include <vector>

#include "tilemap/tile_map.h"

namespace qrl {

// The highest tile number each word form holds; larger numbers are written
// as these.
constexpr int32_t kTileMap16Highest = 16382;
constexpr int32_t kTileMap32Highest = 65534;

// One 16-bit little-endian word a cell, in the map's cell order: tile in bits
// 0-13 (0x3FFF for an empty cell), flip X in bit 14, flip Y in bit 15. Banks,
// turns, priority and attributes are not written.
std::vector<uint8_t> EncodeTileMap16(const TileMap& map);

// One 32-bit little-endian word a cell, in the map's cell order: tile in bits
// 0-15 (0xFFFF for an empty cell), flip X bit 16, flip Y bit 17, turn bit 18,
// priority bit 19, bits 20-23 zero, palette bank bits 24-31. Attributes are
// not written.
std::vector<uint8_t> EncodeTileMap32(const TileMap& map);

// What the 16-bit words would lose, one sentence a kind (turned cells, cells
// in a bank other than 0, tile numbers past 16382), then a line that points
// to the 32-bit export; empty when nothing is lost. Empty cells are not
// counted.
std::vector<std::string> Warn16BitTileMap(const TileMap& map);

// The cell as block maps compare it: the low 32 bits of TileCell::Pack (tile
// in bits 0-19, 0xFFFFF for an empty cell and numbers above 1,048,574 held as
// 1,048,574; flip X 20, flip Y 21, turn 22, priority 23, bank 24-31). The
// attributes are left out, so two cells with equal words may differ in them.
uint32_t PackCellWord(const TileCell& cell);

}  // namespace qrl
