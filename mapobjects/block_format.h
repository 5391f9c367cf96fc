#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

struct BlockPlacement;
struct LevelFiles;
struct TileMap;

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

  // The saved text of a format under a name: "name=...;tile=WxH;block=WxH;
  // chunk=WxH;most=T,B,C;layout_most=AxD;banks=N;flags=F;words=c,b,l;
  // pack=b,c,l;art=a,p,k". ";", "=", CR and LF in the name become blanks; the
  // id is not written.
  static std::string ToText(const BlockFormat& format, const std::string& name);
  // Reads a saved text. True when it names a format (a non-empty "name"):
  // format becomes what the text says with id "user:" and the name. False
  // leaves format alone. Unknown keys are ignored, later pieces win, values
  // are kept within the fields' ranges.
  static bool FromText(const std::string& text, BlockFormat& format, std::string& name);

  // The pack kind of a level file by its suffix: blocksPack for ".blocks.bin",
  // chunksPack for ".chunks.bin", layoutPack for any suffix holding "layout",
  // artPack for ".art.bin", else 0 (plain).
  uint8_t PackFor(const std::string& suffix) const;

  // Lays a read level's layout (which 0 the foreground, 1 the background) out
  // on a layer: `grid` is sized to the layout (each side 1 to 65535, at most
  // 16,777,216 cells, cut in height) and emptied, the placement lists
  // emptied, and every chunk (or block, without chunks) the level has placed
  // with its cells. Placements naming what the level doesn't have stay empty.
  void SizeLevelGrid(const LevelFiles& level, int32_t which, TileMap& grid, std::vector<BlockPlacement>& placements,
                     std::vector<BlockPlacement>& chunkPlacements, int32_t banks) const;
};

// One row of the preset table: the id, the title shown, and the description
// shown as a tooltip.
struct BlockFormatPresetInfo {
  std::string id;
  std::string title;
  std::string description;
};

// The ten presets in menu order: Free (empty id), sonic1, sonic2, sonic3k,
// nes, nes32, smw, zelda, metroid, custom.
const std::vector<BlockFormatPresetInfo>& BlockFormatPresets();
// Fills format with the preset of that id (every preset starts from the
// new-layer format; "custom" keeps format's values and only renames the id).
// False, format unchanged, for an id no preset has.
bool BlockFormatPreset(const std::string& id, BlockFormat& format);
// What an edit of one of a format's fields does to its id: an edited preset
// or saved format becomes "custom"; a Free format stays Free.
void NoteBlockFormatEdited(BlockFormat& format);
// The name shown for a format: a saved format's name (id "user:" + name), a
// preset's title, otherwise "Custom".
std::string BlockFormatTitle(const BlockFormat& format);

// Reads up to count whole numbers separated by "x" or "," (each as atol reads
// it; an empty piece is 0). True when count numbers were there.
bool ParseNumberList(const std::string& text, int32_t count, std::vector<int64_t>& numbers);
// "1 block", "2 blocks": n in decimal, a blank and the noun for the count.
std::string CountWithNoun(int64_t n, const std::string& singular, const std::string& plural);
// True when text is a saved format whose name is exactly name.
bool IsSavedFormatNamed(const std::string& text, const std::string& name);

// The names of the numbered choices, as the options editor and messages show
// them (index = stored value).
const char* BlockPackName(int32_t kind);  // "plain", "Kosinski", ... ; "plain" out of range

}  // namespace qrl
