/*
 * Supplies the built-in machine formats and turns a format into one line of text and back, so that
 * users can save their own. The id tells where a format came from: empty for Free, a preset's id,
 * "custom" once edited, or "user:" and a name for one read from text. BlockFormatTitle turns that
 * id into the name to show. ToText and FromText share the kFlagBytes table and must agree on keys
 * and order; FromText reads its values through ParseNumberList and clamps them before storing
 * them.
 */
#include "mapobjects/block_format.h"

#include <algorithm>
#include <cstdlib>

namespace qrl {
namespace {

// The ids here have to match the ones BlockFormatPreset tests for: an id listed here without a
// branch there could be shown but not loaded. BlockFormatTitle takes its titles from this list
// too.
std::vector<BlockFormatPresetInfo> MakeFormatPresets() {
  return {
      {"", "Free (no machine)",
       "Any sizes, flips, palette adds and spot changes: kept as you make them, exported as JSON."},
      {"sonic1", "Sonic 1 (Mega Drive)",
       "8 x 8 tiles in 16 x 16 blocks (2 x 2 Mega Drive tile words), blocks in 256 x 256 chunks (16 x 16 "
       "block words: block, flips, solidity in bits 13-14 from the placement's attributes); the layout a "
       "byte a chunk (bit 7 the loop flag), at most 64 x 8, chunk 0 the empty one. 4 palette lines, 1024 "
       "blocks, 127 chunks. The chunks Kosinski-compressed and the blocks Enigma-compressed, as the game "
       "keeps them."},
      {"sonic2", "Sonic 2 (Mega Drive)",
       "8 x 8 tiles in 16 x 16 blocks, blocks in 128 x 128 chunks (8 x 8 block words: block, flips in bits "
       "10-11, two solidity paths in bits 12-15 from the placement's attributes); the layout 128 x 16 chunk "
       "bytes, each row the foreground's 128 then the background's. 4 palette lines, 1024 blocks, 256 "
       "chunks. All three Kosinski-compressed, as the game keeps them."},
      {"sonic3k", "Sonic 3 & Knuckles (Mega Drive)",
       "Sonic 2's blocks and 128 x 128 chunks, each moduled-Kosinski-compressed; the layout its sizes and 32 "
       "pairs of row pointers, then the foreground's rows and the background's (a byte a chunk, 3960 bytes "
       "of rows at most, 32 rows)."},
      {"nes", "NES metatiles (Super Mario Bros. style)",
       "8 x 8 tiles in 16 x 16 metatiles of 4 tile bytes (top-left, bottom-left, top-right, bottom-right), "
       "each metatile one of 4 palettes (written apart, a byte each); the layout a byte a metatile. No "
       "flips; 256 tiles, 256 metatiles."},
      {"nes32", "NES 32 x 32 (Mega Man style)",
       "8 x 8 tiles in 16 x 16 metatiles (4 tile bytes, in rows), metatiles in 32 x 32 structures (4 "
       "metatile bytes); the layout a byte a structure. Each metatile one of 4 palettes (written apart). No "
       "flips; 256 of each."},
      {"smw", "SNES Map16 (Super Mario World style)",
       "8 x 8 tiles in 16 x 16 blocks of 4 SNES tile words (vhopppcc cccccccc, top-left, bottom-left, "
       "top-right, bottom-right, little-endian); the layout a 16-bit word a block. 8 palettes, 1024 tiles."},
      {"zelda", "The Legend of Zelda (NES overworld)",
       "8 x 8 tiles in 16 x 16 squares (4 tile bytes: top-left, bottom-left, top-right, bottom-right; each "
       "square one of 4 palettes, written apart), squares in columns 1 x 11, screens 16 columns across. The "
       "columns as the game keeps them (a byte a square: bit 7 starts a column, bit 6 puts the square "
       "twice, bits 0-5 the square: 64 squares), in 16 directories of 16 (a column's number: directory x 16 "
       "+ its place); each screen 16 column bytes, alike screens kept once, and the layout a byte a screen. "
       "256 tiles, 64 squares, 256 columns."},
      {"metroid", "Metroid (NES rooms)",
       "8 x 8 tiles in 16 x 16 macros (4 tile bytes, in rows); rooms of 16 x 15 macros, each built from "
       "structures (runs of macros, a row at a time: a length byte then the macros, FF at the end) placed "
       "by position (yx nibbles), each with its palette (0-3: a placement's palette add); a room is its "
       "objects (3 bytes each) then FD. Structures and rooms are found from the map (alike ones kept once), "
       "with pointer tables; the layout the 32 x 32 world map, a room's number a byte (FF: none). 256 "
       "tiles, macros and structures."},
      {"custom", "Custom",
       "Your own sizes, limits and words: start from any of the others and change what differs."},
  };
}

// The twelve sizes of a preset, in the order the table gives them.
void SetNumbers(BlockFormat& f, int32_t tw, int32_t th, int32_t bw, int32_t bh, int32_t cw, int32_t ch,
                int32_t mostTiles, int32_t mostBlocks, int32_t mostChunks, int32_t across, int32_t down,
                int32_t banks) {
  // A chunk size of 0 means the format has no chunks, and a limit of 0 means there is none to
  // check, which is why presets such as nes pass zeros for these.
  f.tileWidth = tw;
  f.tileHeight = th;
  f.blockWidth = bw;
  f.blockHeight = bh;
  f.chunkWidth = cw;
  f.chunkHeight = ch;
  f.mostTiles = mostTiles;
  f.mostBlocks = mostBlocks;
  f.mostChunks = mostChunks;
  f.layoutMostAcross = across;
  f.layoutMostDown = down;
  f.banks = banks;
}

// The flag bytes in the order of the saved text's "flags" bits.
uint8_t BlockFormat::* const kFlagBytes[] = {
    &BlockFormat::tileFlips,      &BlockFormat::tilePriority,     &BlockFormat::blockFlips,
    &BlockFormat::chunkFlips,     &BlockFormat::paletteAdds,      &BlockFormat::onePaletteABlock,
    &BlockFormat::spotChanges,    &BlockFormat::inColumns,        &BlockFormat::bigEndian,
    &BlockFormat::chunkZeroEmpty, &BlockFormat::chunkZeroWritten, &BlockFormat::blockZeroEmpty,
};

// Clamps before narrowing to a byte, so a number out of range lands on the nearest end and doesn't
// wrap: with a most of 3, 300 gives 3 and -1 gives 0.
uint8_t Within(int64_t v, int32_t most) { return uint8_t(std::clamp<int64_t>(v, 0, most)); }

// Saturates, so that a huge number in a saved text becomes the largest int32_t and not an
// unrelated value after truncation.
int32_t Whole(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// atol's reading of a piece: leading blanks, a sign, then digits (saturating).
int64_t ReadWhole(const std::string& text, size_t from, size_t to) {
  // Reading stops at the first character that isn't a digit, so "12abc" gives 12, and text with no
  // digits gives 0. There is no way to tell that 0 from a written one.
  size_t i = from;
  while (i < to && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                    text[i] == '\f' || text[i] == '\v'))
    ++i;
  bool negative = false;
  if (i < to && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  // The cap after each digit keeps v at INT64_MAX / 20 or less, so the next v * 10 + 9 is only
  // about half of INT64_MAX and can't overflow however long the number is.
  for (; i < to && text[i] >= '0' && text[i] <= '9'; ++i) v = std::min<int64_t>(v * 10 + (text[i] - '0'), INT64_MAX / 20);
  return negative ? -v : v;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the reference
// and to pointers into the list.
const std::vector<BlockFormatPresetInfo>& BlockFormatPresets() {
  static const std::vector<BlockFormatPresetInfo> presets = MakeFormatPresets();
  return presets;
}

// "custom" changes only the id and keeps the caller's sizes and words, so a user can start from
// another preset. Any other known id replaces the whole format; an unknown one returns false and
// leaves it as it was.
bool BlockFormatPreset(const std::string& id, BlockFormat& format) {
  if (id == "custom") {
    format.id = "custom";
    return true;
  }
  // Filled in apart from the caller's format and copied over only at the end, because the id is
  // already set here before it is known to be a valid one.
  BlockFormat f;
  f.id = id;
  if (id.empty()) {
    // Everything that can be done to a placement is allowed, and the sizes and limits keep their
    // defaults.
    f.blockFlips = f.chunkFlips = f.paletteAdds = f.spotChanges = 1;
  } else if (id == "sonic1") {
    // The 128 chunks include the empty chunk 0, which leaves the 127 that the preset's description
    // promises. Unlike Sonic 2, chunk 0 is not written to the file (chunkZeroWritten is 0).
    SetNumbers(f, 8, 8, 2, 2, 16, 16, 2048, 1024, 128, 64, 8, 4);
    f.blockFlips = 1;
    f.blockWord = 0;
    f.layoutKind = 0;
    f.blocksPack = 3;
    f.chunksPack = 1;
    f.layoutPack = 0;
    f.artKind = 1;
    f.artPack = 4;
    f.paletteKind = 1;
    f.chunkZeroEmpty = 1;
    f.chunkZeroWritten = 0;
    f.blockZeroEmpty = 1;
  } else if (id == "sonic2" || id == "sonic3k") {
    // The two games share tile, block and chunk sizes. They differ in the layout's kind and limits
    // (128 x 16, or no limit across and 32 down) and in packing: 1 is Kosinski and 2 is moduled
    // Kosinski, in the order of BlockPackName.
    const bool s3 = id == "sonic3k";
    SetNumbers(f, 8, 8, 2, 2, 8, 8, 2048, 1024, 256, s3 ? 0 : 128, s3 ? 32 : 16, 4);
    f.blockFlips = 1;
    f.blockWord = 1;
    f.layoutKind = s3 ? 4 : 1;
    f.blocksPack = f.chunksPack = s3 ? 2 : 1;
    f.layoutPack = s3 ? 0 : 1;
    f.artKind = 1;
    f.artPack = s3 ? 2 : 1;
    f.paletteKind = 1;
    f.chunkZeroEmpty = 1;
    f.chunkZeroWritten = 1;
    f.blockZeroEmpty = 1;
  } else if (id == "nes" || id == "nes32") {
    // nes32 adds 2 x 2 chunks, at most 256, and stores a block's tiles in rows; nes has no chunks
    // and stores them in columns (top-left, bottom-left, top-right, bottom-right).
    const bool n32 = id == "nes32";
    SetNumbers(f, 8, 8, 2, 2, n32 ? 2 : 0, n32 ? 2 : 0, 256, 256, n32 ? 256 : 0, 0, 0, 4);
    // A background tile on the NES is a bare tile number in one byte, with no bits left for flips
    // or priority.
    f.tileFlips = f.tilePriority = 0;
    f.onePaletteABlock = 1;
    f.cellWord = 2;
    f.blockWord = 2;
    f.layoutKind = 2;
    f.artKind = 2;
    f.inColumns = n32 ? 0 : 1;
  } else if (id == "smw") {
    // The SNES has 8 background palettes of 16 colours and stores words low byte first, hence 8
    // banks and bigEndian off.
    SetNumbers(f, 8, 8, 2, 2, 0, 0, 1024, 1024, 0, 0, 0, 8);
    f.cellWord = 1;
    f.blockWord = 3;
    f.layoutKind = 3;
    f.artKind = 3;
    f.paletteKind = 2;
    f.inColumns = 1;
    f.bigEndian = 0;
  } else if (id == "zelda") {
    // A chunk is a column 1 block wide and 11 high. The 64 blocks are what bits 0-5 of a column's
    // byte can number, and the 256 columns are 16 directories of 16.
    SetNumbers(f, 8, 8, 2, 2, 1, 11, 256, 64, 256, 0, 8, 4);
    f.tileFlips = f.tilePriority = 0;
    f.onePaletteABlock = 1;
    f.cellWord = 2;
    f.blockWord = 2;
    f.layoutKind = 5;
    f.artKind = 2;
    f.inColumns = 1;
  } else if (id == "metroid") {
    // The layout limit is the 32 x 32 world map counted in macros: 32 rooms of 16 across make 512,
    // and 32 rooms of 15 down make 480. Palette adds are on because each placed structure carries
    // its own palette.
    SetNumbers(f, 8, 8, 2, 2, 0, 0, 256, 256, 0, 512, 480, 4);
    f.tileFlips = f.tilePriority = 0;
    f.paletteAdds = 1;
    f.cellWord = 2;
    f.blockWord = 2;
    f.layoutKind = 6;
    f.artKind = 2;
  } else {
    return false;
  }
  format = f;
  return true;
}

// To be called after a user changes a format, so that it no longer passes for the preset or saved
// format it came from. Free keeps its empty id, because the id is what marks it as having no
// machine.
void NoteBlockFormatEdited(BlockFormat& format) {
  if (!format.id.empty() && format.id != "custom") format.id = "custom";
}

std::string BlockFormatTitle(const BlockFormat& format) {
  // Searching backwards from position 0 can only match at the start, so this tests for the prefix;
  // 5 is the length of "user:". An id that is neither saved nor in the list falls through to
  // "Custom".
  if (format.id.rfind("user:", 0) == 0) return format.id.substr(5);
  for (const BlockFormatPresetInfo& p : BlockFormatPresets())
    if (p.id == format.id) return p.title;
  return "Custom";
}

// The id isn't written, since FromText makes a new one from the name. Characters that separate
// fields become spaces in the name, so "a;b" is saved as "a b". An empty name gives a text that
// FromText refuses.
std::string BlockFormat::ToText(const BlockFormat& f, const std::string& name) {
  std::string clean = name;
  for (char& c : clean)
    if (c == ';' || c == '=' || c == '\r' || c == '\n') c = ' ';
  int32_t flags = 0;
  // Bit i stands for entry i of kFlagBytes, so tileFlips and blockFlips alone give 1 + 4 = 5.
  // Saved texts depend on that order: a new flag has to go at the end of the table.
  for (size_t i = 0; i < std::size(kFlagBytes); ++i)
    if (f.*kFlagBytes[i]) flags |= 1 << i;
  auto n = [](int64_t v) { return std::to_string(v); };
  return "name=" + clean + ";tile=" + n(f.tileWidth) + "x" + n(f.tileHeight) + ";block=" + n(f.blockWidth) +
         "x" + n(f.blockHeight) + ";chunk=" + n(f.chunkWidth) + "x" + n(f.chunkHeight) + ";most=" +
         n(f.mostTiles) + "," + n(f.mostBlocks) + "," + n(f.mostChunks) + ";layout_most=" +
         n(f.layoutMostAcross) + "x" + n(f.layoutMostDown) + ";banks=" + n(f.banks) + ";flags=" + n(flags) +
         ";words=" + n(f.cellWord) + "," + n(f.blockWord) + "," + n(f.layoutKind) + ";pack=" +
         n(f.blocksPack) + "," + n(f.chunksPack) + "," + n(f.layoutPack) + ";art=" + n(f.artKind) + "," +
         n(f.artPack) + "," + n(f.paletteKind);
}

// Keys may come in any order; unknown ones and pieces without "=" are skipped, and a missing key
// leaves its default. Only a missing or empty name makes it fail, and then the caller's format is
// untouched while name is left empty.
bool BlockFormat::FromText(const std::string& text, BlockFormat& format, std::string& name) {
  name.clear();
  BlockFormat f;
  // Cleared so that a text without a "flags" field reads as having these off, whatever a new
  // BlockFormat starts with.
  f.tileFlips = f.tilePriority = 0;
  f.bigEndian = 0;
  std::vector<int64_t> v;
  size_t start = 0;
  // The last piece sets start to one past the text's size, which ends the loop. With <= an empty
  // text still goes round once, finds no "=" and then fails for want of a name.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    start = end + 1;
    const size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = piece.substr(0, eq), value = piece.substr(eq + 1);
    if (key == "name") {
      name = value;
    } else if (key == "tile") {
      // A list that is too short is ignored as a whole: "tile=8" changes neither size.
      if (ParseNumberList(value, 2, v)) f.tileWidth = Whole(v[0]), f.tileHeight = Whole(v[1]);
    } else if (key == "block") {
      // A block is at least 1 x 1, while a chunk below may be 0, which means no chunks.
      if (ParseNumberList(value, 2, v))
        f.blockWidth = std::max(1, Whole(v[0])), f.blockHeight = std::max(1, Whole(v[1]));
    } else if (key == "chunk") {
      if (ParseNumberList(value, 2, v))
        f.chunkWidth = std::max(0, Whole(v[0])), f.chunkHeight = std::max(0, Whole(v[1]));
    } else if (key == "most") {
      if (ParseNumberList(value, 3, v))
        f.mostTiles = Whole(v[0]), f.mostBlocks = Whole(v[1]), f.mostChunks = Whole(v[2]);
    } else if (key == "layout_most") {
      if (ParseNumberList(value, 2, v)) f.layoutMostAcross = Whole(v[0]), f.layoutMostDown = Whole(v[1]);
    } else if (key == "banks") {
      f.banks = Whole(ReadWhole(value, 0, value.size()));
    } else if (key == "flags") {
      const int64_t bits = ReadWhole(value, 0, value.size());
      for (size_t i = 0; i < std::size(kFlagBytes); ++i) f.*kFlagBytes[i] = (bits >> i) & 1 ? 1 : 0;
    } else if (key == "words") {
      // The upper ends are the highest kinds the presets use: 3 for both words and 6 for the
      // layout. A new kind needs its limit raised here, or saved formats using it would come back
      // as a different one.
      if (ParseNumberList(value, 3, v))
        f.cellWord = Within(v[0], 3), f.blockWord = Within(v[1], 3), f.layoutKind = Within(v[2], 6);
    } else if (key == "pack") {
      if (ParseNumberList(value, 3, v))
        f.blocksPack = Within(v[0], 4), f.chunksPack = Within(v[1], 4), f.layoutPack = Within(v[2], 4);
    } else if (key == "art") {
      if (ParseNumberList(value, 3, v))
        f.artKind = Within(v[0], 3), f.artPack = Within(v[1], 4), f.paletteKind = Within(v[2], 2);
    }
  }
  if (name.empty()) return false;
  f.id = "user:" + name;
  format = f;
  return true;
}

// Matches on the end of an exported file's name. The layout test looks for the word anywhere in
// the suffix, so layout files with different endings share one packing; files not listed here are
// plain (0).
uint8_t BlockFormat::PackFor(const std::string& suffix) const {
  if (suffix == ".blocks.bin") return blocksPack;
  if (suffix == ".chunks.bin") return chunksPack;
  if (suffix.find("layout") != std::string::npos) return layoutPack;
  if (suffix == ".art.bin") return artPack;
  return 0;
}

// Reads "16x8" and "16,8" alike. Numbers after the first count are ignored, so "1x2x3" with a
// count of 2 gives 1 and 2 and succeeds. With too few it returns false, leaving those it did read
// in the list. An empty piece counts as 0: "8x" gives 8 and 0.
bool ParseNumberList(const std::string& text, int32_t count, std::vector<int64_t>& numbers) {
  numbers.clear();
  if (count <= 0) return true;
  size_t start = 0;
  while (int32_t(numbers.size()) < count) {
    size_t end = text.find_first_of("x,", start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    numbers.push_back(ReadWhole(text, start, end));
    if (last) break;
    start = end + 1;
  }
  return int32_t(numbers.size()) == count;
}

// Only exactly 1 takes the singular, so 0 reads as "0 blocks".
std::string CountWithNoun(int64_t n, const std::string& singular, const std::string& plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// Compares with the name as stored, after ToText has replaced the separators, and the match is
// exact, including upper and lower case. A text that can't be read matches no name.
bool IsSavedFormatNamed(const std::string& text, const std::string& name) {
  BlockFormat f;
  std::string saved;
  return BlockFormat::FromText(text, f, saved) && saved == name;
}

// The position in the list is the number kept in the pack fields and in saved texts, so the order
// must stay. A number outside 0 to 4 gives "plain".
const char* BlockPackName(int32_t kind) {
  static const char* const names[] = {"plain", "Kosinski", "moduled Kosinski", "Enigma", "Nemesis"};
  return kind >= 0 && kind < 5 ? names[kind] : names[0];
}

}  // namespace qrl
