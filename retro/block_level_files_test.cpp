/*
 * Checks that the level files written from a block map read back as the same map, and that their
 * bytes, names, sizes and error sentences are the expected ones. A seeded generator builds levels
 * that a format can hold; the writer turns them into files, and a small callback serves those
 * files by suffix to the reader, so most tests never touch the disk. Other tests feed the reader
 * bytes set by hand, or check the packing functions alone. The last one runs a Python script and
 * compares the opened levels with the maps that script worked out itself.
 */
#include "retro/block_level_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "base/json.h"
#include "retro/kosinski.h"
#include "retro/level_pack.h"
#include "retro/tests/judge_support.h"

namespace qrl {
namespace {

// A small deterministic generator for the levels below.
struct LevelDice {
  // Unsigned arithmetic wraps, so the same seed gives the same numbers on every platform and a
  // failing level can be made again.
  uint32_t state;
  explicit LevelDice(uint32_t seed) : state(seed * 2654435761u + 1) {}
  // Gives 0 to below - 1, or 0 when `below` is 0 or less. The state moves on even then, so adding
  // or removing a call changes every later number of the level.
  int32_t Next(int32_t below) {
    state = state * 1664525u + 1013904223u;
    // The low 8 bits are dropped because the low bits of a generator that wraps at a power of two
    // repeat after very few steps.
    return below <= 0 ? 0 : int32_t((state >> 8) % uint32_t(below));
  }
};

// What a level case may hold, so that everything it holds is what the
// format's words can keep.
struct LevelCase {
  // Name given to BlockFormatPreset, which sets the word, layout and pack kinds the other fields
  // have to fit.
  const char* preset;
  int32_t blockCount;
  // Stays 0 for a preset whose layout places blocks directly.
  int32_t chunkCount;
  int32_t across;  // layout placements
  int32_t down;
  bool background;
  bool withArt;
};

// The blocks, chunks and layouts of a level that fits `f` exactly, made as
// the reader names them.
struct MadeLevel {
  BlockMap blocks;
  BlockMap chunks;
  LayoutGrid layout;
  LayoutGrid background;
  LevelArt art;
};

// Draws blocks, then chunks, then the layout, the background and the art from one generator, so
// the order of the draws is part of the result. A field the format's words can't keep stays at its
// default; a random value there would be lost in the files and the comparison after reading would
// fail.
MadeLevel MakeLevel(const BlockFormat& f, const LevelCase& c, uint32_t seed) {
  LevelDice dice(seed);
  MadeLevel m;
  // A format may give 0 banks; with at least 1, each draw below is a valid bank.
  const int32_t banks = std::max(1, f.banks);
  const bool chunks = f.chunkWidth >= 1 && f.chunkHeight >= 1;
  // Tile numbers stay within what the cell word has room for: 11 bits give 2048, 10 bits 1024 and
  // a single byte 256.
  const int32_t tileMost = f.cellWord == 0 ? 2048 : f.cellWord == 1 ? 1024 : 256;
  m.blocks = BlockMap{f.blockWidth, f.blockHeight, {}};
  for (int32_t k = 0; k < c.blockCount; ++k) {
    Block b;
    b.name = "Block " + std::to_string(k);
    // Drawn once a block, since a one-palette-a-block file has room for just one bank for all the
    // block's cells. It is drawn for the other formats too, where it goes unused.
    const uint8_t blockBank = uint8_t(dice.Next(banks));
    for (int32_t i = 0; i < f.blockWidth * f.blockHeight; ++i) {
      TileCell cell = EmptyTileCell();
      cell.tile = dice.Next(tileMost);
      // Word kinds 0 and 1 carry flips, priority and a bank in each cell. Any other kind holds the
      // tile alone, so the bank comes from the block or stays at its default.
      if (f.cellWord <= 1) {
        cell.flipX = uint8_t(dice.Next(2));
        cell.flipY = uint8_t(dice.Next(2));
        cell.priority = uint8_t(dice.Next(2));
        cell.bank = uint8_t(dice.Next(banks));
      } else if (f.onePaletteABlock) {
        cell.bank = blockBank;
      }
      b.cells.push_back(cell);
    }
    m.blocks.blocks.push_back(b);
  }
  const bool zeldaColumns = f.layoutKind == 5;
  if (chunks) {
    m.chunks = BlockMap{f.chunkWidth, f.chunkHeight, {}};
    for (int32_t k = 0; k < c.chunkCount; ++k) {
      Block chunk;
      // The reader makes up names from the kind of layout and the index, and blocks are compared
      // with their names, so these must match its wording.
      chunk.name = (zeldaColumns ? "Column " : "Chunk ") + std::to_string(k);
      for (int32_t i = 0; i < f.chunkWidth * f.chunkHeight; ++i) {
        BlockPlacement p;
        // About one cell in five is left without a block, but only where block 0 means empty.
        // Elsewhere the word 0 is a real block and an empty cell couldn't be told from it.
        const bool none = f.blockZeroEmpty && dice.Next(5) == 0;
        if (!none) {
          p.block = dice.Next(c.blockCount);
          if (f.blockWord <= 1) {
            p.flipX = uint8_t(dice.Next(2));
            p.flipY = uint8_t(dice.Next(2));
            // Block word kind 0 gets attributes 0 to 3 and kind 1 gets 0 to 15.
            p.attributes = uint8_t(dice.Next(f.blockWord == 0 ? 4 : 16));
          }
        }
        chunk.cells.push_back(CellFromBlockCell(p));
      }
      m.chunks.blocks.push_back(chunk);
    }
  }
  // The layout names chunks when the format has them and blocks otherwise, so both the range of
  // its entries and the meaning of 0 come from that level.
  const int32_t placed = chunks ? c.chunkCount : c.blockCount;
  const bool zeroEmpty = chunks ? f.chunkZeroEmpty : f.blockZeroEmpty;
  // Called once for each layer with the same generator, so the foreground and background share a
  // size but differ in content.
  auto makeLayout = [&](LayoutGrid& g) {
    g.across = c.across;
    g.down = c.down;
    for (int32_t i = 0; i < c.across * c.down; ++i) {
      BlockPlacement p;
      const bool last = i == c.across * c.down - 1;  // keeps a trimmed layout's size
      // Kind 6 leaves about a third of the places empty, the last one included. Other kinds leave
      // about a quarter empty where 0 means none, but always fill the last: it sits in the bottom
      // right corner, so trimming to the last used column and row gives back the full size. Where
      // 0 is a real entry, every place is filled.
      if (f.layoutKind == 6 ? dice.Next(3) != 0 : !zeroEmpty || last || dice.Next(4) != 0) {
        p.block = dice.Next(placed);
        // Only layout kind 0 keeps a flag with each entry, and only kind 6 a palette step of 0 to
        // 3, so no other kind gets them.
        if (f.layoutKind == 0) p.attributes = uint8_t(dice.Next(2));
        if (f.layoutKind == 6) p.paletteAdd = uint8_t(dice.Next(4));
      }
      g.placements.push_back(p);
    }
  };
  makeLayout(m.layout);
  if (c.background) makeLayout(m.background);
  if (c.withArt) {
    m.art.width = 40;  // 5 x 2 tiles
    m.art.height = 16;
    m.art.tileWidth = m.art.tileHeight = 8;
    // Pixels take all 8 bits on purpose: the art formats keep only the low 2 or 4, and the test
    // checks that just those come back.
    for (int32_t i = 0; i < m.art.width * m.art.height; ++i) m.art.pixels.push_back(uint8_t(dice.Next(256)));
    // 20 colours are more than one bank of 16 but don't fill two, so the rest of the written
    // palette has to be padded. The braces fix the order of the three draws as red, green, blue,
    // which plain function arguments wouldn't.
    for (int32_t i = 0; i < 20; ++i)
      m.art.palette.push_back({uint8_t(dice.Next(256)), uint8_t(dice.Next(256)), uint8_t(dice.Next(256))});
  }
  return m;
}

// Serves the files from memory. The map is shared by all copies of the callback and lives as long
// as they do, so `files` may go away first. An unknown suffix returns false and leaves `bytes`
// alone, which is how the reader learns that a file is missing.
LevelFileReader ReaderOf(const std::vector<MachineFile>& files) {
  auto byName = std::make_shared<std::map<std::string, std::vector<uint8_t>>>();
  for (const MachineFile& f : files) (*byName)[f.suffix] = f.bytes;
  return [byName](const std::string& suffix, std::vector<uint8_t>& bytes) {
    auto it = byName->find(suffix);
    if (it == byName->end()) return false;
    bytes = it->second;
    return true;
  };
}

// Keeps the writer's order, so comparing the result checks the order of the files as well as their
// names.
std::vector<std::string> Suffixes(const std::vector<MachineFile>& files) {
  std::vector<std::string> out;
  for (const MachineFile& f : files) out.push_back(f.suffix);
  return out;
}

// Writes a level in each preset's format and expects the same blocks, chunks, layouts, art and
// palette back.
TEST(BlockLevelFiles, EveryFormatComesBackAsWritten) {
  // Sizes stay within what each layout can keep, or the level would come back cut. Sonic 2's 20 x
  // 5 fits its 128 x 16 half, and Zelda's 48 across is three whole screens of 16. The 300 blocks
  // of "smw" are more than one byte can name, so they need the 16-bit layout.
  const LevelCase cases[] = {
      {"sonic1", 40, 6, 9, 4, true, true},    // size bytes, loop flags, Enigma blocks, Kosinski chunks, Nemesis art
      {"sonic2", 60, 9, 20, 5, true, true},   // 128 x 16 rows split foreground / background, all Kosinski
      {"sonic3k", 60, 9, 33, 7, true, true},  // header and row pointers, moduled Kosinski
      {"sonic3k", 30, 4, 5, 3, false, false},
      {"nes", 50, 0, 12, 7, true, true},      // bytes, one palette a block, 2-bit art
      {"nes32", 50, 20, 8, 6, false, true},   // metatiles in 2 x 2 structures
      {"smw", 300, 0, 10, 4, false, true},    // SNES words, little-endian 16-bit layout, 4-bit planar art
      {"zelda", 64, 40, 48, 3, false, true},  // columns, directories, screens
      {"metroid", 120, 0, 32, 30, false, true},  // 2 x 2 rooms, under 256 structures  // structures, rooms, the world map
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + (c.background ? " with a background" : ""));
    BlockFormat f;
    ASSERT_TRUE(BlockFormatPreset(c.preset, f));
    // The seed comes from the case itself, so its level doesn't change when cases are added or
    // moved. For sonic1 it is 40 * 7 + 9 = 289.
    const MadeLevel m = MakeLevel(f, c, uint32_t(c.blockCount * 7 + c.across));
    const std::vector<MachineFile> files = WriteBlockMapFiles(f, m.blocks, m.chunks, m.layout,
                                                              c.background ? &m.background : nullptr,
                                                              c.withArt ? &m.art : nullptr);
    LevelFiles read;
    std::string error;
    // Layout kind 5 takes its hint in screens of 16 columns, rounded up: 48 across gives (48 + 15)
    // / 16 = 3. The others take the width in placements, which only matters where the files don't
    // keep it.
    const int32_t hint = f.layoutKind == 5 ? (c.across + 15) / 16 : c.across;
    ASSERT_TRUE(ReadBlockMapFiles(f, ReaderOf(files), hint, read, error)) << error;
    EXPECT_EQ(read.blocks, m.blocks);
    // For a format without chunks both sides are default maps, so this also checks that none are
    // made up.
    EXPECT_EQ(read.chunks, m.chunks);
    EXPECT_EQ(read.layout, m.layout.placements);
    // Comparing whole vectors says little about where they part, so the first difference is
    // reported again by column and row.
    for (size_t i = 0; i < std::min(read.layout.size(), m.layout.placements.size()); ++i)
      if (!(read.layout[i] == m.layout.placements[i])) {
        ADD_FAILURE() << "first difference at " << i % size_t(c.across) << ", " << i / size_t(c.across) << ": "
                      << read.layout[i].block << " for " << m.layout.placements[i].block;
        break;
      }
    EXPECT_EQ(read.across, m.layout.across);
    EXPECT_EQ(read.down, m.layout.down);
    if (c.background) {
      EXPECT_EQ(read.background, m.background.placements);
      EXPECT_EQ(read.backgroundAcross, m.background.across);
      EXPECT_EQ(read.backgroundDown, m.background.down);
    } else {
      EXPECT_TRUE(read.background.empty());
    }
    if (c.withArt) {
      // The expected tiles have been through the same encoder and decoder, because the format
      // drops bits of each pixel and the source art would never match.
      const auto tiles = DecodeLevelArt(f.artKind, EncodeLevelArt(f.artKind, m.art));
      ASSERT_EQ(read.artTiles.size(), 10u);
      EXPECT_EQ(read.artTiles, tiles);
      // Art kind 2 keeps 2 bits a pixel, the others used here 4.
      const uint8_t mask = f.artKind == 2 ? 3 : 15;
      // Checks one pixel against the source art, without the decoder's help. Pixel 9 of an 8-wide
      // tile is its (1, 1), and the tile starts at (8, 8), so the source pixel is (9, 9), index 9
      // * 40 + 9 = 369.
      EXPECT_EQ(read.artTiles[6][9], m.art.pixels[size_t(9 * 40 + 9)] & mask);  // tile 6 is (1, 1)
      if (f.paletteKind != 0) {
        ASSERT_EQ(read.palette.size(), size_t(std::max(1, f.banks) * 16));
        EXPECT_EQ(read.palette, DecodeLevelPalette(f.paletteKind, EncodeLevelPalette(f.paletteKind, m.art.palette,
                                                                                      std::max(1, f.banks) * 16)));
        // The art has only 20 colours, so the last entry is padding and must be black.
        EXPECT_EQ(read.palette.back(), (Rgb{0, 0, 0}));
      }
    }
  }
}

// Pins which files each format writes and in what order; their bytes aren't looked at.
TEST(BlockLevelFiles, FilesFollowTheFormat) {
  BlockFormat s1, s2, zelda, metroid, nes;
  ASSERT_TRUE(BlockFormatPreset("sonic1", s1));
  ASSERT_TRUE(BlockFormatPreset("sonic2", s2));
  ASSERT_TRUE(BlockFormatPreset("zelda", zelda));
  ASSERT_TRUE(BlockFormatPreset("metroid", metroid));
  ASSERT_TRUE(BlockFormatPreset("nes", nes));
  // One level made for sonic1 goes to all five formats. That is enough here, as the list of files
  // hangs on the format and on which parts are passed, not on what the cells hold.
  const MadeLevel m = MakeLevel(s1, {"sonic1", 4, 2, 2, 2, true, true}, 3);
  EXPECT_EQ(Suffixes(WriteBlockMapFiles(s1, m.blocks, m.chunks, m.layout, &m.background, &m.art)),
            (std::vector<std::string>{".blocks.bin", ".chunks.bin", ".layout.bin", ".bg.layout.bin", ".art.bin",
                                      ".palette.bin"}));
  // Without art neither art nor palette; without chunks in the layer no chunks file.
  EXPECT_EQ(Suffixes(WriteBlockMapFiles(s2, m.blocks, BlockMap{}, m.layout, nullptr, nullptr)),
            (std::vector<std::string>{".blocks.bin", ".layout.bin"}));
  EXPECT_EQ(Suffixes(WriteBlockMapFiles(zelda, m.blocks, m.chunks, m.layout, nullptr, nullptr)),
            (std::vector<std::string>{".blocks.bin", ".palettes.bin", ".columns.bin", ".column_dirs.bin",
                                      ".screens.bin", ".layout.bin"}));
  EXPECT_EQ(Suffixes(WriteBlockMapFiles(metroid, m.blocks, m.chunks, m.layout, nullptr, nullptr)),
            (std::vector<std::string>{".blocks.bin", ".structures.bin", ".structure_ptrs.bin", ".rooms.bin",
                                      ".room_ptrs.bin", ".layout.bin"}));
  // A format without chunks writes none even when the layer has them.
  EXPECT_EQ(Suffixes(WriteBlockMapFiles(nes, m.blocks, m.chunks, m.layout, nullptr, nullptr)),
            (std::vector<std::string>{".blocks.bin", ".palettes.bin", ".layout.bin"}));
}

TEST(BlockLevelFiles, WordsAndLayoutBytes) {
  BlockFormat f;  // plain words, big-endian, no compression
  ASSERT_TRUE(BlockFormatPreset("sonic2", f));
  // Pack kind 0 leaves the bytes as they are, so the words can be compared directly.
  f.blocksPack = f.chunksPack = f.layoutPack = 0;
  BlockMap blocks{2, 1, {}};
  TileCell a = EmptyTileCell();
  a.tile = 0x7FF;
  // With bank 0 the word is 0x8000 for priority, 0x1000 and 0x0800 for the flips and 0x07FF for
  // the tile, together 0x9FFF.
  a.flipX = a.flipY = a.priority = 1;
  a.bank = 0;
  blocks.blocks.push_back({"Block 0", {a, EmptyTileCell()}});
  BlockMap chunks{1, 1, {}};
  BlockPlacement p;
  p.block = 0;
  p.flipX = 1;
  // The chunk's word is 0xF000 for the attributes, 0x0400 for the flip and 1 for the block,
  // together 0xF401.
  p.attributes = 0xF;
  chunks.blocks.push_back({"Chunk 0", {CellFromBlockCell(p)}});
  // One used place and one empty: chunk 0 is written as 1, because 0 stands for none.
  LayoutGrid layout{{BlockPlacement{0}, BlockPlacement{}}, 2, 1};
  // Larger than the format's 128 x 16 on both sides, to show that the extra columns and rows are
  // dropped.
  LayoutGrid big{std::vector<BlockPlacement>(200 * 20, BlockPlacement{0}), 200, 20};
  const auto files = WriteBlockMapFiles(f, blocks, chunks, layout, &big, nullptr);
  ASSERT_EQ(files.size(), 3u);
  // Block 0 empty first, then 0x9FFF and an empty cell as 0.
  EXPECT_EQ(files[0].bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0x9F, 0xFF, 0, 0}));
  // The empty chunk 0 written, then block 1 (0 + the empty block) mirrored with solidity 15.
  EXPECT_EQ(files[1].bytes, (std::vector<uint8_t>{0, 0, 0xF4, 0x01}));
  // 16 rows of 256 bytes, each with 128 of foreground and then 128 of background, whatever the
  // layers' own sizes.
  ASSERT_EQ(files[2].bytes.size(), 4096u);
  EXPECT_EQ(files[2].bytes[0], 1);
  EXPECT_EQ(files[2].bytes[1], 0);
  EXPECT_EQ(files[2].bytes[128], 1);  // the background, cut to 128 x 16
  EXPECT_EQ(files[2].bytes[255], 1);
  EXPECT_EQ(files[2].bytes[256 * 15 + 255], 1);
  // Row 1, column 2 of the foreground lies outside its 2 x 1 layout and is filled with 0.
  EXPECT_EQ(files[2].bytes[256 + 2], 0);

  // Sonic 3 & Knuckles: the header says 32 rows of 40, pointers from 0x8088.
  f.layoutKind = 4;
  LayoutGrid tall{std::vector<BlockPlacement>(3 * 40, BlockPlacement{1}), 3, 40};
  const auto s3 = WriteBlockMapFiles(f, blocks, chunks, tall, nullptr, nullptr);
  const auto& l = s3[2].bytes;
  // The header takes 8 bytes of sizes and 32 pairs of 2-byte row pointers, 136 in all. 32 rows of
  // 3 bytes follow; the last 8 of the 40 rows are dropped.
  ASSERT_EQ(l.size(), 136u + 3 * 32);
  EXPECT_EQ((std::vector<uint8_t>(l.begin(), l.begin() + 12)),
            (std::vector<uint8_t>{0, 3, 0, 0, 0, 32, 0, 0, 0x80, 0x88, 0, 0}));
  // Foreground and background pointers alternate, so the second foreground row's is at byte 12. It
  // is one row of 3 bytes further on: 0x8088 + 3 = 0x808B.
  EXPECT_EQ(l[12], 0x80);
  EXPECT_EQ(l[13], 0x8B);
  // The first row starts right after the header, and chunk 1 is written as 2.
  EXPECT_EQ(l[136], 2);

  // Sonic 1: a layout 300 wide keeps the low 8 bits of its width - 1.
  f.layoutKind = 0;
  LayoutGrid wide{std::vector<BlockPlacement>(300, BlockPlacement{}), 300, 1};
  // 299 is 0x12B, so the byte holds 0x2B, or 43.
  EXPECT_EQ(WriteBlockMapFiles(f, blocks, chunks, wide, nullptr, nullptr)[2].bytes[0], uint8_t(299 & 0xFF));
}

// Covers sizes worked out from file lengths, reads past the end of a layout, and the exact
// sentence for each way a level can fail to open.
TEST(BlockLevelFiles, ReadingSizesAndEdges) {
  auto reader = [](std::map<std::string, std::vector<uint8_t>> files) {
    return [files](const std::string& suffix, std::vector<uint8_t>& bytes) {
      auto it = files.find(suffix);
      if (it == files.end()) return false;
      bytes = it->second;
      return true;
    };
  };
  BlockFormat f;
  ASSERT_TRUE(BlockFormatPreset("nes", f));
  // Without one palette a block, the bank comes from the cell word itself.
  f.onePaletteABlock = 0;
  f.cellWord = 0;  // 16-bit words
  LevelFiles level;
  std::string error;
  // 100 bytes of 2 x 2 blocks of words: 12 blocks, the last 4 bytes ignored;
  // a bytes layout of 40 entries is 40 x 1 without a hint, 16 x 3 with 16.
  std::vector<uint8_t> blocks(100, 0);
  blocks[0] = 0x9F;
  blocks[1] = 0xFF;
  std::vector<uint8_t> layout(40, 2);
  ASSERT_TRUE(ReadBlockMapFiles(f, reader({{".blocks.bin", blocks}, {".layout.bin", layout}}), 0, level, error));
  EXPECT_EQ(level.blocks.blocks.size(), 12u);
  const TileCell first = level.blocks.blocks[0].cells[0];
  EXPECT_EQ(first.tile, 2047);
  EXPECT_TRUE(first.flipX && first.flipY && first.priority);
  EXPECT_EQ(first.bank, 0);
  EXPECT_EQ(level.across, 40);
  EXPECT_EQ(level.down, 1);
  // The same `level` is read into again; 48 placements afterwards show that the old layout is
  // replaced, not added to.
  ASSERT_TRUE(ReadBlockMapFiles(f, reader({{".blocks.bin", blocks}, {".layout.bin", layout}}), 16, level, error));
  EXPECT_EQ(level.across, 16);
  // 40 entries in rows of 16 need a third, partly filled row, which brings the layout to 48
  // places.
  EXPECT_EQ(level.down, 3);
  ASSERT_EQ(level.layout.size(), 48u);
  EXPECT_EQ(level.layout[39].block, 2);
  EXPECT_EQ(level.layout[40].block, 0);  // past the end reads as 0

  struct Failure {
    const char* what;
    const char* preset;
    std::map<std::string, std::vector<uint8_t>> files;
    const char* message;
  };
  // 16 bytes hold at least one whole 2 x 2 block whether cells take one byte or two, so these
  // cases get past the blocks file and fail at the later step they are about.
  const std::vector<uint8_t> twoBlocks(16, 1);
  // Each case breaks the first thing the reader would object to, so its message also shows how far
  // reading got. Two sonic cases list no files and get theirs in the loop, since their sizes
  // depend on the preset.
  const Failure failures[] = {
      {"no blocks file", "nes", {{".layout.bin", {1}}}, "The .blocks.bin file isn't there."},
      {"blocks shorter than a block", "nes", {{".blocks.bin", {1, 2, 3}}, {".layout.bin", {1}}},
       "The blocks file holds no blocks."},
      {"empty layout", "nes", {{".blocks.bin", twoBlocks}, {".layout.bin", {}}}, "The layout is empty."},
      {"damaged Kosinski", "sonic2", {{".blocks.bin", {0xFF}}}, "The .blocks.bin file isn't Kosinski data."},
      {"no chunks file", "nes32", {{".blocks.bin", twoBlocks}, {".layout.bin", {1}}}, "The .chunks.bin file isn't there."},
      {"chunks shorter than a chunk", "nes32", {{".blocks.bin", twoBlocks}, {".chunks.bin", {1}}, {".layout.bin", {1}}},
       "The chunks file holds no chunks."},
      {"short Sonic 1 layout", "sonic1", {}, "The layout is too short."},
      {"short Sonic 3 header", "sonic3k", {}, "The layout is too short for Sonic 3 & Knuckles' header."},
      {"no columns", "zelda", {{".blocks.bin", twoBlocks}, {".columns.bin", {1, 2, 3}}}, "The columns file holds no columns."},
      {"empty world map", "metroid",
       {{".blocks.bin", twoBlocks}, {".layout.bin", std::vector<uint8_t>(1024, 0xFF)}, {".rooms.bin", {}},
        {".room_ptrs.bin", {}}, {".structures.bin", {}}, {".structure_ptrs.bin", {}}},
       "The world map has no rooms."},
  };
  for (const Failure& c : failures) {
    SCOPED_TRACE(c.what);
    BlockFormat g;
    ASSERT_TRUE(BlockFormatPreset(c.preset, g));
    auto files = c.files;
    // A sonic case that brings its own blocks file, such as the damaged one, is left alone and
    // keeps its packing, or the unpacking error could never show up.
    if (std::string(c.preset).rfind("sonic", 0) == 0 && !files.count(".blocks.bin")) {
      // A whole level but for its layout: Sonic 1 with a 1-byte layout, Sonic 3 with a 100-byte one.
      g.blocksPack = g.chunksPack = g.layoutPack = 0;
      files[".blocks.bin"] = std::vector<uint8_t>(16, 0);
      // Room for two chunks of 2-byte words, so the chunks file passes and only the layout is at
      // fault.
      files[".chunks.bin"] = std::vector<uint8_t>(size_t(g.chunkWidth * g.chunkHeight * 2 * 2), 0);
      // 1 byte is less than Sonic 1's two size bytes, and 100 is less than the 136 of Sonic 3's
      // header.
      files[".layout.bin"] = std::vector<uint8_t>(g.layoutKind == 0 ? 1 : 100, 0);
    }
    // Cleared so that a sentence left by the case before can't satisfy this one.
    error.clear();
    EXPECT_FALSE(ReadBlockMapFiles(g, reader(files), 0, level, error));
    EXPECT_EQ(error, c.message);
  }
}

// Checks that fixed-size layouts are cut to what they use, and that a header's row count is held
// to 32.
TEST(BlockLevelFiles, TrimmedAndClippedLayouts) {
  BlockFormat f;
  ASSERT_TRUE(BlockFormatPreset("sonic2", f));
  f.blocksPack = f.chunksPack = f.layoutPack = 0;
  std::vector<uint8_t> layout(4096, 0);
  // A single used place at column 29, row 4 sets the size to 30 x 5. The background is measured
  // separately from the other half of the rows.
  layout[256 * 4 + 29] = 3;        // foreground: 30 columns, 5 rows
  layout[256 * 1 + 128 + 6] = 1;   // background: 7 columns, 2 rows
  std::map<std::string, std::vector<uint8_t>> files{{".blocks.bin", std::vector<uint8_t>(16, 0)},
                                                    {".chunks.bin", std::vector<uint8_t>(128 * 3, 0)},
                                                    {".layout.bin", layout}};
  LevelFiles level;
  std::string error;
  // Looks the files up by reference, so replacing the layout in `files` further down is enough for
  // the next read to see it.
  auto reader = [&](const std::string& s, std::vector<uint8_t>& b) {
    if (!files.count(s)) return false;
    b = files[s];
    return true;
  };
  ASSERT_TRUE(ReadBlockMapFiles(f, reader, 0, level, error)) << error;
  EXPECT_EQ(level.across, 30);
  EXPECT_EQ(level.down, 5);
  // The last place after trimming is the used one. Its byte 3 reads as chunk 2, as 0 is kept for
  // none.
  EXPECT_EQ(level.layout.back().block, 2);
  EXPECT_EQ(level.backgroundAcross, 7);
  EXPECT_EQ(level.backgroundDown, 2);

  // Sonic 3 & Knuckles: a header saying 40 rows reads 32; a row without its
  // pointer bit is zeros.
  f.layoutKind = 4;
  std::vector<uint8_t> s3(136 + 64, 5);
  // Big-endian sizes: foreground 2 wide and 40 high, background 0 by 0.
  s3[0] = 0, s3[1] = 2, s3[2] = 0, s3[3] = 0, s3[4] = 0, s3[5] = 40, s3[6] = 0, s3[7] = 0;
  // Row r starts at 136 + 2 * r, at most 198, so the low byte is enough. Only the foreground
  // pointers are set; with a background of no size, the bytes between them don't matter.
  for (int r = 0; r < 32; ++r) s3[size_t(8 + 4 * r)] = 0x80, s3[size_t(9 + 4 * r)] = uint8_t(136 + 2 * r);
  s3[8] = 0;  // row 0: no pointer
  files[".layout.bin"] = s3;
  ASSERT_TRUE(ReadBlockMapFiles(f, reader, 0, level, error)) << error;
  EXPECT_EQ(level.down, 32);
  EXPECT_TRUE(level.layout[0].IsNone());
  // Index 2 is the first place of row 1 in a layout 2 wide. Its byte 5 reads as chunk 4, so losing
  // row 0's pointer doesn't shift the rows after it.
  EXPECT_EQ(level.layout[2].block, 4);
  EXPECT_TRUE(level.background.empty());
}

// Packs and unpacks the same bytes with every kind, then takes the moduled kind apart to check its
// header and where its modules start.
TEST(LevelPack, KindsAndModules) {
  // Long enough to need three modules, the last one partly filled.
  std::vector<uint8_t> data(10000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * 7) ^ (i >> 5));
  for (int32_t kind = 0; kind <= 4; ++kind) {
    SCOPED_TRACE(kind);
    const auto packed = PackLevelFile(kind, data);
    std::vector<uint8_t> back;
    ASSERT_TRUE(UnpackLevelFile(kind, packed, back));
    if (kind == 4) back.resize(data.size());  // Nemesis keeps whole tiles: zeros to 10016 bytes
    EXPECT_EQ(back, data);
    // Kinds 1 and 2 must come out with an even length.
    if (kind == 1 || kind == 2) {
      EXPECT_EQ(packed.size() % 2, 0u);
    }
  }
  // Three modules: 4096, 4096, 1808; the header says 10000.
  const auto moduled = PackLevelFile(2, data);
  // The length is kept big-endian in front of the modules: 10000 is 0x2710, so 0x27 and then 0x10.
  EXPECT_EQ(moduled[0], 10000 >> 8);
  EXPECT_EQ(moduled[1], 10000 & 0xFF);
  std::vector<uint8_t> first;
  size_t used = 0;
  // The second and third modules start 2 more than a multiple of 16 bytes in.
  ASSERT_TRUE(codec::KosinskiDecompress(moduled.data() + 2, moduled.size() - 2, first, &used));
  EXPECT_EQ(first.size(), 4096u);
  // Modules are padded to 16 bytes counted from after the 2-byte header. If the first used 100
  // bytes, the second would start at 2 + 112 = 114.
  const size_t second = 2 + (used + 15) / 16 * 16;
  ASSERT_TRUE(codec::KosinskiDecompress(moduled.data() + second, moduled.size() - second, first, &used));
  EXPECT_EQ(first.size(), 4096u);
  const size_t third = second + (used + 15) / 16 * 16;
  ASSERT_TRUE(codec::KosinskiDecompress(moduled.data() + third, moduled.size() - third, first, &used));
  EXPECT_EQ(first.size(), 1808u);
  EXPECT_EQ((third - 2) % 16, 0u);
  // A header that says more than the modules give fails; one that says less
  // passes only where a module ends.
  std::vector<uint8_t> lie = moduled;
  // All three modules give only 10000 bytes, so 12000 can't be reached.
  lie[0] = uint8_t(12000 >> 8), lie[1] = uint8_t(12000 & 0xFF);
  EXPECT_FALSE(UnpackLevelFile(2, lie, first));
  // The running total goes 4096, 8192, 10000 and never lands on 9000, so this is refused rather
  // than cut short.
  lie[0] = uint8_t(9000 >> 8), lie[1] = uint8_t(9000 & 0xFF);
  EXPECT_FALSE(UnpackLevelFile(2, lie, first));
  // Exactly two modules: unpacking stops there and the third is ignored.
  lie[0] = uint8_t(8192 >> 8), lie[1] = uint8_t(8192 & 0xFF);
  EXPECT_TRUE(UnpackLevelFile(2, lie, first));
  EXPECT_EQ(first.size(), 8192u);
  std::vector<uint8_t> out;
  // One byte is too short for the header, and a Kosinski stream of one byte breaks off before it
  // ends.
  EXPECT_FALSE(UnpackLevelFile(2, {0x10}, out));
  EXPECT_FALSE(UnpackLevelFile(1, {0xFF}, out));
  // An unknown kind counts as unpacked and hands the bytes back unchanged.
  EXPECT_TRUE(UnpackLevelFile(9, {1, 2}, out));
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2}));
}

// Levels written byte by byte by a Python script from the layouts'
// descriptions open to the maps the script works out on its own.
TEST(BlockLevelFiles, LevelsMadeByHandOpenToTheirMaps) {
  namespace judge = exporter::judge;
  if (judge::FindTool("python3").empty()) GTEST_SKIP() << "python3 is not installed";
  judge::ScratchFolder folder("hand_levels");
  const std::string script = std::string(QRL_SOURCE_DIR) + "/retro/tests/make_level.py";
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + folder.path.string() + "'").c_str()), 0);
  std::ifstream in(folder.path / "expected.json");
  std::stringstream text;
  text << in.rdbuf();
  json::Value expected;
  ASSERT_TRUE(json::Parse(text.str(), expected));
  const json::Value* levels = expected.Find("levels");
  ASSERT_NE(levels, nullptr);
  // Without this a script that wrote fewer levels would pass, as the loop below would just have
  // less to compare.
  ASSERT_EQ(levels->items.size(), 4u);
  // A failed ASSERT in here only leaves the lambda, so the test goes on with the next comparison.
  // The size checks come first because the loop indexes both lists with the same i.
  auto compare = [](const TileMap& grid, const json::Value& want) {
    ASSERT_EQ(grid.width, int32_t(want.GetNumber("width", 0)));
    ASSERT_EQ(grid.height, int32_t(want.GetNumber("height", 0)));
    const json::Value* cells = want.Find("cells");
    ASSERT_NE(cells, nullptr);
    ASSERT_EQ(cells->items.size(), grid.cells.size());
    int32_t wrong = 0;
    for (size_t i = 0; i < grid.cells.size(); ++i) {
      // A cell is a list in the order tile, horizontal flip, vertical flip, bank, priority.
      const auto& c = cells->items[i].items;
      const TileCell& g = grid.cells[i];
      const bool same = g.tile == int32_t(c[0].number) && g.flipX == int32_t(c[1].number) &&
                        g.flipY == int32_t(c[2].number) && g.bank == int32_t(c[3].number) &&
                        g.priority == int32_t(c[4].number);
      // Every wrong cell is counted but only the first three are printed, so one shifted row
      // doesn't flood the log.
      if (!same && wrong++ < 3)
        ADD_FAILURE() << "cell " << i % size_t(grid.width) << ", " << i / size_t(grid.width) << ": tile " << g.tile
                      << " for " << c[0].number;
    }
    EXPECT_EQ(wrong, 0);
  };
  for (const json::Value& want : levels->items) {
    const std::string name = want.GetString("name", "");
    SCOPED_TRACE(name);
    BlockFormat f;
    ASSERT_TRUE(BlockFormatPreset(want.GetString("preset", ""), f));
    // The script writes its files unpacked, so the preset's packing has to be switched off before
    // reading.
    f.blocksPack = f.chunksPack = f.layoutPack = f.artPack = 0;
    const std::filesystem::path base = folder.path / name;
    LevelFileReader reader = [&](const std::string& suffix, std::vector<uint8_t>& bytes) {
      // Not every level has every file; false lets the reader treat the optional ones as missing.
      if (!std::filesystem::exists(base.string() + suffix)) return false;
      bytes = judge::ReadFile(base.string() + suffix);
      return true;
    };
    LevelFiles level;
    std::string error;
    ASSERT_TRUE(ReadBlockMapFiles(f, reader, int32_t(want.GetNumber("across", 0)), level, error)) << error;
    TileMap grid;
    std::vector<BlockPlacement> placements, chunkPlacements;
    // Spreads the layout through chunks and blocks into single tile cells, the form the script's
    // maps are in. The second argument picks the layer: 0 the main layout, 1 the background.
    f.SizeLevelGrid(level, 0, grid, placements, chunkPlacements, 4);
    compare(grid, want);
    EXPECT_EQ(level.artTiles.size(), size_t(want.GetNumber("artTiles", 0)));
    if (const json::Value* bg = want.Find("background")) {
      ASSERT_TRUE(level.HasBackground());
      f.SizeLevelGrid(level, 1, grid, placements, chunkPlacements, 4);
      compare(grid, *bg);
    } else {
      // A level the script lists without a background must not gain one in reading.
      EXPECT_FALSE(level.HasBackground());
    }
  }
}

}  // namespace
}  // namespace qrl
