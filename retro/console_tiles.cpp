/*
 * Converts tile pictures, map layers and palettes to the bytes Mega Drive and SNES video memory
 * holds, and lists map features the hardware lacks. A tile writer first sends the picture through
 * CheckTileColours, then reads it again through a TileSetView to pack it, so packing can count on
 * colours that fit. Map writers fetch cells with MapCellAt and stop at a field that won't fit its
 * bits, while the size checks gather their counts in one TallyCells pass and only warn. Nothing is
 * kept between calls, but the palette words depend on the colour rounding setting, which lives
 * outside this code.
 */
#include "retro/console_tiles.h"

#include <algorithm>
#include <climits>

#include "machines/colour_model.h"
#include "mapobjects/map_layer.h"
#include "tilemap/tile_map.h"

namespace qrl::exporter {

namespace console_tiles_detail {

// 2,048 is 2 to the 11th: a tile number below it fits bits 0-10 of a plane word and can't reach
// the flip x bit.
constexpr int32_t kMegaDriveMaxTiles = 2048;
// 1,024 is 2 to the 10th, so a tile number below it stays clear of the palette bits that start at
// bit 10.
constexpr int32_t kSnesMaxTiles = 1024;
constexpr int32_t kSnesScreen = 32;  // cells each way

// One tile-set picture's whole 8 x 8 tiles, read without running past a
// pixel list shorter than the picture.
struct TileSetView {
  // A reference, not a copy: the list must outlive the view, so never build one from a temporary.
  const std::vector<uint8_t>& pixels;
  // The row stride in pixels, which can be more than across * 8: a picture 20 wide has 2 tiles
  // across, but its rows are still 20 apart.
  int32_t width;
  int32_t across;
  int32_t down;

  // Negative sizes become 0, which makes Count() 0 instead of a meaningless product.
  TileSetView(const std::vector<uint8_t>& p, int32_t w, int32_t h)
      : pixels(p), width(std::max(0, w)), across(std::max(0, w) / 8), down(std::max(0, h) / 8) {}

  // The product is 64-bit because a picture 1,048,576 pixels each way has 17,179,869,184 tiles,
  // far past int32_t.
  int64_t Count() const { return int64_t(across) * int64_t(down); }
  // Pixel (x, y) of tile `tile`, x and y 0-7.
  uint8_t At(int64_t tile, int32_t x, int32_t y) const {
    // Needs at least one tile across, or this divides by zero; callers rule out a count of 0
    // first. In a picture 24 wide, tile 5 has left 16 and top 8, so its pixel (3, 2) is index 10 *
    // 24 + 19 = 259.
    const int64_t left = (tile % across) * 8, top = (tile / across) * 8;
    const size_t i = size_t(top + y) * size_t(width) + size_t(left + x);
    return i < pixels.size() ? pixels[i] : uint8_t(0);
  }
};

// The map's cells in order, at most width x height of them.
size_t MapCellCount(const TileMap& map) {
  // Clamping each side before multiplying keeps two negative sides from making a positive count.
  const int64_t cells = int64_t(std::max(0, map.width)) * int64_t(std::max(0, map.height));
  return std::min(map.cells.size(), size_t(cells));
}

// The cell at (x, y), the empty cell past the end of a short list.
TileCell MapCellAt(const TileMap& map, int32_t x, int32_t y) {
  // x must lie within the row: the test below catches only the end of the list, so an x of
  // map.width would give the next row's first cell.
  const size_t i = size_t(y) * size_t(map.width) + size_t(x);
  return i < map.cells.size() ? map.cells[i] : EmptyTileCell();
}

// True when `v` is a level of a gun of `bits` bits exactly: rounded to the
// gun and back, it stays the same.
bool GunIsExact(uint8_t v, int32_t bits) { return ExpandLevel(RoundToBits(v, bits), bits) == v; }

// `first` is how many entries to look at from the start, not where to start: later entries never
// reach the console.
int32_t InexactColours(const std::vector<Rgb>& palette, size_t first, int32_t bits) {
  int32_t off = 0;
  const size_t n = std::min(palette.size(), first);
  for (size_t i = 0; i < n; ++i) {
    const Rgb c = palette[i];
    // A colour counts once however many of its guns are off. On 3 bits, 36 comes back as 36 and is
    // exact, while 37 comes back as 36 and isn't.
    if (!GunIsExact(c.r, bits) || !GunIsExact(c.g, bits) || !GunIsExact(c.b, bits)) ++off;
  }
  return off;
}

// What both consoles' map checks count over the non-empty cells.
struct CellTally {
  int64_t turned = 0;
  int64_t highBanks = 0;
  // Stays -1 when no cell is used, so that highestTile + 1 is then a need of 0 tiles.
  int32_t highestTile = -1;
};

// `highestBank` is the last bank the console has, 3 or 7, not a count of banks.
CellTally TallyCells(const TileMap& map, int32_t highestBank) {
  CellTally tally;
  const size_t n = MapCellCount(map);
  for (size_t i = 0; i < n; ++i) {
    const TileCell& cell = map.cells[i];
    // An empty cell draws no tile, so its turn and bank don't matter here. The map writers differ:
    // they still check and write an empty cell's bank.
    if (cell.IsEmpty()) continue;
    if (cell.turn != 0) ++tally.turned;
    if (cell.bank > highestBank) ++tally.highBanks;
    tally.highestTile = std::max(tally.highestTile, cell.tile);
  }
  return tally;
}

std::string Decimal(int64_t n) { return std::to_string(n); }

}  // namespace console_tiles_detail

namespace ctd = console_tiles_detail;

// Both phrases carry their verb ("cell is", "cells are"), so a caller can go straight on with the
// sentence. 0 takes the plural.
std::string CountPhrase(int64_t n, const char* singular, const char* plural) {
  return ctd::Decimal(n) + " " + (n == 1 ? singular : plural);
}

// `tiles` is set only on success and `error` only on failure; the other keeps what the caller had
// in it.
bool CheckTileColours(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, int32_t highest,
                      int32_t& tiles, std::string& error) {
  const ctd::TileSetView set(pixels, width, height);
  const int64_t count = set.Count();
  // Besides giving the message, this keeps the division by set.across below from dividing by zero.
  if (count == 0) {
    error = "The tile set is smaller than one 8 x 8 tile.";
    return false;
  }
  // Tiles past the end of a short pixel list read as colour 0: once a row of
  // tiles starts there, nothing later can fail.
  const uint64_t tileRowPixels = uint64_t(set.width) * 8;
  // Goes tile by tile, not along picture rows, so the error names the lowest-numbered bad tile.
  for (int64_t tile = 0; tile < count; ++tile) {
    // With 10 pixels for a 16 x 16 picture, the second row of tiles starts at pixel 128, so the
    // walk ends at tile 2. The stop is allowed only when colour 0 itself passes, hence the test
    // for a negative `highest`.
    if (highest >= 0 && uint64_t(tile / set.across) * tileRowPixels >= pixels.size()) break;
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        const int32_t colour = set.At(tile, x, y);
        if (colour <= highest) continue;
        error = "Tile " + ctd::Decimal(tile) + " uses colour " + ctd::Decimal(colour) +
                ", but these tiles can only use colours 0-" + ctd::Decimal(highest) +
                ". (With palette banks, each tile's colours are 0-15 of its bank.)";
        return false;
      }
  }
  // The count can be larger than int32_t holds, so it's capped. The writers take the exact number
  // from Count() for their limits and messages.
  tiles = int32_t(std::min<int64_t>(count, INT32_MAX));
  return true;
}

bool CheckMegaDriveTiles(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, std::vector<uint8_t>& out,
                         std::string& error) {
  // Cleared before the first check, so that each early return below leaves no old bytes behind.
  out.clear();
  int32_t checked = 0;
  if (!CheckTileColours(pixels, width, height, 15, checked, error)) return false;
  const ctd::TileSetView set(pixels, width, height);
  const int64_t tiles = set.Count();
  // Comes after the colour check, so a set with both problems reports the colour, and before the
  // reserve, so an enormous size never asks for memory.
  if (tiles > ctd::kMegaDriveMaxTiles) {
    error = "The Mega Drive can address 2,048 tiles; this set has " + ctd::Decimal(tiles) + ".";
    return false;
  }
  out.reserve(size_t(tiles) * 32);
  // The check has held colours to 0-15, so the left pixel's shift by 4 loses nothing: colours 1
  // and 2 make 0x12.
  for (int64_t tile = 0; tile < tiles; ++tile)
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; x += 2)
        out.push_back(uint8_t(set.At(tile, x, y) << 4 | (set.At(tile, x + 1, y) & 15)));
  return true;
}

bool CheckMegaDrivePlane(const TileMap& map, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (map.tileWidth != 8 || map.tileHeight != 8) {
    error = "Mega Drive planes use 8 x 8 tiles.";
    return false;
  }
  // A negative side counts as 0: the loops don't run and the writer succeeds with no bytes.
  const int32_t width = std::max(0, map.width), height = std::max(0, map.height);
  out.reserve(size_t(width) * size_t(height) * 2);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const TileCell cell = ctd::MapCellAt(map, x, y);
      if (cell.tile >= ctd::kMegaDriveMaxTiles) {
        error =
            "Mega Drive plane entries can address tiles 0-2047; this map uses tile " + ctd::Decimal(cell.tile) + ".";
        // Earlier cells have already been written, and a failed call must not hand back part of a
        // plane.
        out.clear();
        return false;
      }
      // The bank has two bits, 13 and 14. Bank 4 shifted there would be 0x8000, the priority bit.
      if (cell.bank > 3) {
        error = "Mega Drive planes have palette lines 0-3; a cell uses bank " + ctd::Decimal(cell.bank) + ".";
        out.clear();
        return false;
      }
      // Tile 5 with flip x, bank 2 and priority is 0x8000 + 0x4000 + 0x0800 + 5 = 0xC805. Any
      // non-zero flag sets its bit, and an empty cell keeps its bank and flags with tile 0.
      const uint32_t word = (cell.priority != 0 ? 0x8000u : 0u) | uint32_t(cell.bank) << 13 |
                            (cell.flipY != 0 ? 0x1000u : 0u) | (cell.flipX != 0 ? 0x0800u : 0u) |
                            uint32_t(cell.IsEmpty() ? 0 : cell.tile);
      out.push_back(uint8_t(word >> 8));
      out.push_back(uint8_t(word));
    }
  return true;
}

std::vector<uint8_t> MegaDriveCram(const std::vector<Rgb>& palette) {
  std::vector<uint8_t> out;
  out.reserve(128);
  for (size_t i = 0; i < 64; ++i) {
    // A short palette is filled up with black, so the result has the same length whatever the
    // palette.
    const GunLevels level = ReduceToBits(i < palette.size() ? palette[i] : Rgb{0, 0, 0}, 3, 3, 3);
    // Each 3-bit level sits one bit up in its own hex digit: level 7 shows as E, so white is
    // 0x0EEE.
    const uint32_t word = uint32_t(level.b) << 9 | uint32_t(level.g) << 5 | uint32_t(level.r) << 1;
    out.push_back(uint8_t(word >> 8));
    out.push_back(uint8_t(word));
  }
  return out;
}

// The warnings come in a fixed order that the tests compare as a whole list, so a new one must be
// placed with care.
std::vector<std::string> CheckMegaDrivePlaneSize(const TileMap& map, int32_t tileCount,
                                                 const std::vector<Rgb>& palette) {
  std::vector<std::string> warnings;
  if (map.tileWidth != 8 || map.tileHeight != 8)
    warnings.push_back("Mega Drive tiles are 8 x 8; this map's are " + ctd::Decimal(map.tileWidth) + " x " +
                       ctd::Decimal(map.tileHeight) + ".");
  const auto planeSide = [](int32_t side) { return side == 32 || side == 64 || side == 128; };
  // 128 x 64 passes both side tests but has 8,192 cells, so the product is tested too, in 64 bits
  // because the sides can be any int32_t.
  if (!planeSide(map.width) || !planeSide(map.height) || int64_t(map.width) * map.height > 4096)
    warnings.push_back(
        "A Mega Drive plane is 32, 64 or 128 cells each way, at most 4,096 cells (e.g. 64 x 64, 128 x 32); this map "
        "is " +
        ctd::Decimal(map.width) + " x " + ctd::Decimal(map.height) + ". Fine if your program streams it in.");
  const ctd::CellTally tally = ctd::TallyCells(map, 3);
  if (tally.turned != 0)
    warnings.push_back(CountPhrase(tally.turned, "cell is", "cells are") +
                       " turned 90 degrees: the Mega Drive can't rotate tiles, so they'd show unturned.");
  if (tally.highBanks != 0)
    warnings.push_back(CountPhrase(tally.highBanks, "cell uses", "cells use") +
                       " a palette bank above 3: the Mega Drive has 4 palette lines.");
  if (map.bankSize != 16)
    warnings.push_back("Mega Drive palette lines are 16 colours; this map's banks are " + ctd::Decimal(map.bankSize) +
                       ".");
  // Takes the larger of what the set holds and what the cells point at: a set of 10 tiles with a
  // cell using tile 2048 needs 2,049.
  const int64_t needed = std::max(int64_t(tileCount), int64_t(tally.highestTile) + 1);
  // At 32 bytes a tile, the 1,536 of the second test fill 49,152 bytes. The else keeps a set that
  // is past addressing from getting the memory warning too.
  if (needed > ctd::kMegaDriveMaxTiles)
    warnings.push_back("More than 2,048 tiles: the Mega Drive can't address them.");
  else if (needed > 1536)
    warnings.push_back(ctd::Decimal(needed) +
                       " tiles: that's most of video memory, leaving little room for the planes and sprites.");
  // 64 entries at 3 bits, the same part of the palette and the same depth that MegaDriveCram
  // writes.
  const int32_t off = ctd::InexactColours(palette, 64, 3);
  if (off != 0)
    warnings.push_back(CountPhrase(off, "colour isn't", "colours aren't") +
                       " one the Mega Drive can show (3 bits a gun): they'll be rounded.");
  return warnings;
}

std::vector<std::string> CheckMegaDriveColumnScroll(const std::vector<MapLayerInfo>& layers) {
  std::vector<std::string> warnings;
  for (size_t i = 0; i < layers.size(); ++i) {
    const MapLayerInfo& layer = layers[i];
    // A layer without column scroll is passed over but keeps its place, so it still uses up one of
    // the two planes.
    if (layer.columnScrolls.empty()) continue;
    const std::string name = "\"" + layer.name + "\"";
    // The place in the list decides the plane. The details of a later layer's columns can't
    // matter, so it gets this one warning and no more.
    if (i >= 2) {
      warnings.push_back(name +
                         " has column scroll, but the Mega Drive scrolls columns on planes A and B only (the first "
                         "two layers).");
      continue;
    }
    // This test and the two after it are independent: one layer can collect all three warnings.
    if (layer.columnWidth != 16)
      warnings.push_back(name + "'s columns are " + ctd::Decimal(layer.columnWidth) +
                         " pixels: the Mega Drive's are 2 cells (16 pixels).");
    if (layer.columnsFollow != 0)
      warnings.push_back(name + "'s columns follow the " + (layer.columnsFollow == 1 ? "layer" : "map") +
                         ": the Mega Drive's columns are fixed on the screen (\"Columns follow the screen\").");
    // 20 columns of 16 pixels cover the 320 pixels of the screen.
    if (layer.columnScrolls.size() > 20)
      warnings.push_back(name + "'s table has " + ctd::Decimal(int64_t(layer.columnScrolls.size())) +
                         " columns: the Mega Drive's vertical scroll memory holds 20 (320 pixels in H40), so the game "
                         "would update it as the screen moves.");
  }
  return warnings;
}

bool CheckSnesTiles(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, int32_t bits,
                    std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  // Checked before anything else, since the shift by `bits` below and the step of two planes both
  // need an even, small depth.
  if (bits != 2 && bits != 4 && bits != 8) {
    error = "SNES tiles are 2, 4 or 8 bits a pixel.";
    return false;
  }
  int32_t checked = 0;
  // The highest colour is 3, 15 or 255. At 8 bits no byte can be above it, so only a picture too
  // small for a tile fails.
  if (!CheckTileColours(pixels, width, height, (1 << bits) - 1, checked, error)) return false;
  const ctd::TileSetView set(pixels, width, height);
  const int64_t tiles = set.Count();
  if (tiles > ctd::kSnesMaxTiles) {
    error = "An SNES background can address 1,024 tiles; this set has " + ctd::Decimal(tiles) + ".";
    return false;
  }
  // Each plane takes one byte for each of 8 rows: 4 bits make 32 bytes a tile.
  out.reserve(size_t(tiles) * size_t(bits) * 8);
  // The plane pair is the outer loop, so a pair's 8 rows are complete before the next pair starts:
  // a 4-bit tile has planes 0 and 1 in bytes 0-15, then planes 2 and 3 in 16-31.
  for (int64_t tile = 0; tile < tiles; ++tile)
    for (int32_t plane = 0; plane < bits; plane += 2)
      for (int32_t y = 0; y < 8; ++y) {
        uint8_t lower = 0, upper = 0;
        for (int32_t x = 0; x < 8; ++x) {
          const uint8_t colour = set.At(tile, x, y);
          // Eight shifts to the left move the first pixel to bit 7. A row of colours 0, 1, 2, 3,
          // 0, 1, 2, 3 gives lower 0x55 and upper 0x33.
          lower = uint8_t(lower << 1 | (colour >> plane & 1));
          upper = uint8_t(upper << 1 | (colour >> (plane + 1) & 1));
        }
        out.push_back(lower);
        out.push_back(upper);
      }
  return true;
}

bool CheckSnesMap(const TileMap& map, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (map.tileWidth != 8 || map.tileHeight != 8) {
    error = "SNES maps here use 8 x 8 tiles.";
    return false;
  }
  const int32_t width = std::max(0, map.width), height = std::max(0, map.height);
  // Rounds up to whole screens: 40 x 20 cells make (40 + 31) / 32 = 2 across and (20 + 31) / 32 =
  // 1 down.
  const int32_t across = (width + ctd::kSnesScreen - 1) / ctd::kSnesScreen,
                down = (height + ctd::kSnesScreen - 1) / ctd::kSnesScreen;
  out.reserve(size_t(across) * size_t(down) * ctd::kSnesScreen * ctd::kSnesScreen * 2);
  for (int32_t sy = 0; sy < down; ++sy)
    for (int32_t sx = 0; sx < across; ++sx)
      for (int32_t row = 0; row < ctd::kSnesScreen; ++row)
        for (int32_t column = 0; column < ctd::kSnesScreen; ++column) {
          // From a place in the screen to a place in the map: column 7 of the second screen across
          // is x 39.
          const int32_t x = sx * ctd::kSnesScreen + column, y = sy * ctd::kSnesScreen + row;
          uint32_t word = 0;
          // MapCellAt can't do this test: in a map 40 wide it would answer x 40 with the first
          // cell of the next row, and padding would repeat map cells.
          if (x < width && y < height) {
            const TileCell cell = ctd::MapCellAt(map, x, y);
            if (cell.tile >= ctd::kSnesMaxTiles) {
              error = "SNES map entries can address tiles 0-1023; this map uses tile " + ctd::Decimal(cell.tile) + ".";
              out.clear();
              return false;
            }
            // The palette has three bits, 10-12. Bank 8 shifted there would be 0x2000, the
            // priority bit.
            if (cell.bank > 7) {
              error = "SNES maps have palettes 0-7; a cell uses bank " + ctd::Decimal(cell.bank) + ".";
              out.clear();
              return false;
            }
            // Tile 5 with flip x, bank 2 and priority is 0x4000 + 0x2000 + 0x0800 + 5 = 0x6805:
            // the Mega Drive's fields in other places.
            word = (cell.flipY != 0 ? 0x8000u : 0u) | (cell.flipX != 0 ? 0x4000u : 0u) |
                   (cell.priority != 0 ? 0x2000u : 0u) | uint32_t(cell.bank) << 10 |
                   uint32_t(cell.IsEmpty() ? 0 : cell.tile);
          }
          // Low byte first, the reverse of the Mega Drive writers.
          out.push_back(uint8_t(word));
          out.push_back(uint8_t(word >> 8));
        }
  return true;
}

std::vector<uint8_t> SnesCgram(const std::vector<Rgb>& palette) {
  std::vector<uint8_t> out;
  // Unlike MegaDriveCram, a short palette isn't filled up: 10 colours give 20 bytes and an empty
  // palette gives none.
  const size_t n = std::min<size_t>(palette.size(), 256);
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    const GunLevels level = ReduceToBits(palette[i], 5, 5, 5);
    // The three 5-bit levels touch, leaving only bit 15 unused: white is 0x7FFF.
    const uint32_t word = uint32_t(level.b) << 10 | uint32_t(level.g) << 5 | uint32_t(level.r);
    out.push_back(uint8_t(word));
    out.push_back(uint8_t(word >> 8));
  }
  return out;
}

std::vector<std::string> CheckSnesMapSize(const TileMap& map, int32_t tileCount, const std::vector<Rgb>& palette) {
  std::vector<std::string> warnings;
  if (map.tileWidth != 8 || map.tileHeight != 8)
    warnings.push_back("These SNES maps use 8 x 8 tiles; this map's are " + ctd::Decimal(map.tileWidth) + " x " +
                       ctd::Decimal(map.tileHeight) + ".");
  const auto screenSide = [](int32_t side) { return side == 32 || side == 64; };
  if (!screenSide(map.width) || !screenSide(map.height) || int64_t(map.width) * map.height > 4096)
    warnings.push_back("An SNES background is 32 or 64 cells each way; this map is " + ctd::Decimal(map.width) + " x " +
                       ctd::Decimal(map.height) +
                       ". It's written in 32 x 32 screens (padded); fine if your program streams it in.");
  const ctd::CellTally tally = ctd::TallyCells(map, 7);
  if (tally.turned != 0)
    warnings.push_back(CountPhrase(tally.turned, "cell is", "cells are") +
                       " turned 90 degrees: the SNES can't rotate tiles, so they'd show unturned.");
  if (tally.highBanks != 0)
    warnings.push_back(CountPhrase(tally.highBanks, "cell uses", "cells use") +
                       " a palette bank above 7: SNES backgrounds have 8 palettes.");
  // The 4-bit background's palette size, whatever depth the tiles go out at.
  if (map.bankSize != 16)
    warnings.push_back("4-bit SNES palettes are 16 colours; this map's banks are " + ctd::Decimal(map.bankSize) + ".");
  // A map with no used cells adds 0 here, so the tile set's own count decides.
  const int64_t needed = std::max(int64_t(tileCount), int64_t(tally.highestTile) + 1);
  if (needed > ctd::kSnesMaxTiles) warnings.push_back("More than 1,024 tiles: an SNES background can't address them.");
  const int32_t off = ctd::InexactColours(palette, 256, 5);
  if (off != 0)
    warnings.push_back(CountPhrase(off, "colour isn't", "colours aren't") +
                       " one the SNES can show (5 bits a gun): they'll be rounded.");
  return warnings;
}

}  // namespace qrl::exporter
