#pragma once
#include <cstdint>
#include <string>

namespace qrl {

// The machine or game level format a block map is meant for: its sizes and
// limits, what its words can express, and how its files are laid out. The
// defaults are the format of a new map layer.
struct BlockFormat {
  std::string id;  // empty Free; a preset id; "custom"; or "user:" and a saved name

  // Twelve numbers, in the order the project file keeps them.
  int32_t tileWidth = 0;        // the tile size the machine draws (0: any)
  int32_t tileHeight = 0;
  int32_t blockWidth = 2;       // a block's size in cells
  int32_t blockHeight = 2;
  int32_t chunkWidth = 0;       // a chunk's size in blocks (0: no chunks)
  int32_t chunkHeight = 0;
  int32_t mostTiles = 0;        // 0: any
  int32_t mostBlocks = 0;
  int32_t mostChunks = 0;
  int32_t layoutMostAcross = 0;
  int32_t layoutMostDown = 0;
  int32_t banks = 0;            // palette banks the machine has (0: any)

  // Twenty-one bytes, in order.
  uint8_t tileFlips = 1;
  uint8_t tilePriority = 1;
  uint8_t blockFlips = 0;
  uint8_t chunkFlips = 0;
  uint8_t paletteAdds = 0;
  uint8_t onePaletteABlock = 0;
  uint8_t spotChanges = 0;
  uint8_t cellWord = 0;         // 0 Mega Drive, 1 SNES, 2 a tile byte, 3 a 16-bit tile number
  uint8_t blockWord = 0;        // 0 Sonic 1, 1 Sonic 2, 2 a block byte, 3 a 16-bit number
  uint8_t layoutKind = 2;       // 0 Sonic 1, 1 Sonic 2, 2 bytes, 3 words, 4 S3&K, 5 Zelda, 6 Metroid
  uint8_t blocksPack = 0;       // 0 none, 1 Kosinski, 2 moduled Kosinski, 3 Enigma, 4 Nemesis
  uint8_t chunksPack = 0;
  uint8_t layoutPack = 0;
  uint8_t artKind = 0;          // 0 none, 1 Mega Drive, 2 NES, 3 SNES tiles
  uint8_t artPack = 0;
  uint8_t paletteKind = 0;      // 0 none, 1 Mega Drive, 2 SNES colours
  uint8_t inColumns = 0;
  uint8_t bigEndian = 1;
  uint8_t chunkZeroEmpty = 0;
  uint8_t chunkZeroWritten = 0;
  uint8_t blockZeroEmpty = 0;

  bool operator==(const BlockFormat&) const = default;
};

}  // namespace qrl
