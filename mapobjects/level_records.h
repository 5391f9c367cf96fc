#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "mapobjects/block_map.h"

namespace qrl {

// One file of a level: its name ending (".blocks.bin"; the full name is a base
// path followed by it) and its bytes, already packed.
struct MachineFile {
  std::string suffix;
  std::vector<uint8_t> bytes;
  bool operator==(const MachineFile&) const = default;
};

// The placements of one layout, row by row, across x down of them.
struct LayoutGrid {
  std::vector<BlockPlacement> placements;
  int32_t across = 0;
  int32_t down = 0;
  // The placement at (x, y); none outside the grid or past the list.
  BlockPlacement At(int32_t x, int32_t y) const;
};

// The art written beside a level: the tile set's colour numbers row by row,
// its size, the map's tile size and the palette colours.
struct LevelArt {
  std::vector<uint8_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  std::vector<Rgb> palette;
};

// One decoded 8 x 8 tile: 64 colour numbers row by row.
using LevelArtTile = std::array<uint8_t, 64>;

// What reading a level gives: its blocks and chunks, the decoded art and
// palette, and the foreground and background layouts (row by row).
struct LevelFiles {
  BlockMap blocks;
  BlockMap chunks;  // 0 x 0 and no chunks when the format has none
  std::vector<LevelArtTile> artTiles;
  std::vector<Rgb> palette;
  std::vector<BlockPlacement> layout;
  int32_t across = 0;
  int32_t down = 0;
  std::vector<BlockPlacement> background;  // empty when the level has none
  int32_t backgroundAcross = 0;
  int32_t backgroundDown = 0;

  ~LevelFiles();
  void Clear() { *this = LevelFiles(); }
  bool HasBackground() const { return !background.empty() && backgroundAcross > 0 && backgroundDown > 0; }
};

// The source of a level's files: given a suffix, fills `bytes` with that
// file's contents and gives true, or false when the file isn't there.
using LevelFileReader = std::function<bool(const std::string& suffix, std::vector<uint8_t>& bytes)>;

// The tile set's 8 x 8 tiles, row by row of tiles, in the art kind's layout
// (1 Mega Drive 4-bit, 2 NES 2-bit planes, 3 SNES 4-bit planes); colour numbers
// keep only the bits the kind has. No bytes without pixels, for a tile size
// other than 8 x 8 or another kind. Pixels past whole tiles are left out.
std::vector<uint8_t> EncodeLevelArt(int32_t artKind, const LevelArt& art);
// `count` colour words (1 Mega Drive 9-bit big-endian, 2 SNES 15-bit
// little-endian), black past the list's end; no bytes for other kinds.
std::vector<uint8_t> EncodeLevelPalette(int32_t paletteKind, const std::vector<Rgb>& colours, int32_t count);
// Every whole tile of the bytes decoded; empty for other kinds.
std::vector<LevelArtTile> DecodeLevelArt(int32_t artKind, const std::vector<uint8_t>& bytes);
// A colour every two bytes (an odd last byte ignored); empty for other kinds.
std::vector<Rgb> DecodeLevelPalette(int32_t paletteKind, const std::vector<uint8_t>& bytes);

}  // namespace qrl
