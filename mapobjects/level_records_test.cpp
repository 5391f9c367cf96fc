#include "mapobjects/level_records.h"

#include <gtest/gtest.h>

#include "mapobjects/block_format.h"

namespace qrl {
namespace {

TEST(LevelArt, TilesAndBitsByKind) {
  LevelArt art;
  art.width = 100;  // 12 tiles a row; the last 4 pixel columns are left out
  art.height = 8;
  art.tileWidth = art.tileHeight = 8;
  art.pixels.assign(800, 0x1F);
  struct Case {
    int32_t kind;
    size_t bytesATile;
    uint8_t kept;
  };
  for (const Case& c : {Case{1, 32, 15}, Case{2, 16, 3}, Case{3, 32, 15}}) {
    SCOPED_TRACE(c.kind);
    const auto bytes = EncodeLevelArt(c.kind, art);
    ASSERT_EQ(bytes.size(), 12 * c.bytesATile);
    const auto tiles = DecodeLevelArt(c.kind, bytes);
    ASSERT_EQ(tiles.size(), 12u);
    for (uint8_t v : tiles[11]) EXPECT_EQ(v, c.kept);
  }
  // Bit order: the leftmost pixel is bit 7 of a plane byte, the high nibble of a 4-bit byte.
  LevelArt one = art;
  one.width = 8;
  one.pixels.assign(64, 0);
  one.pixels[0] = 1;
  one.pixels[1] = 2;
  EXPECT_EQ(EncodeLevelArt(1, one)[0], 0x12);
  const auto nes = EncodeLevelArt(2, one);
  EXPECT_EQ(nes[0], 0x80);  // plane 0 row 0
  EXPECT_EQ(nes[8], 0x40);  // plane 1 row 0
  const auto snes = EncodeLevelArt(3, one);
  EXPECT_EQ(snes[0], 0x80);
  EXPECT_EQ(snes[1], 0x40);
  EXPECT_EQ(snes[16], 0x00);
  // 40 bytes: 2 NES tiles, 1 Mega Drive tile.
  EXPECT_EQ(DecodeLevelArt(2, std::vector<uint8_t>(40)).size(), 2u);
  EXPECT_EQ(DecodeLevelArt(1, std::vector<uint8_t>(40)).size(), 1u);
  EXPECT_TRUE(DecodeLevelArt(0, std::vector<uint8_t>(40)).empty());
  one.tileWidth = 16;
  EXPECT_TRUE(EncodeLevelArt(1, one).empty());
  EXPECT_TRUE(EncodeLevelArt(4, art).empty());
}

TEST(LevelPalette, WordsBothWays) {
  std::vector<Rgb> colours(20, Rgb{255, 255, 255});
  colours[1] = {0x24, 0x48, 0xFF};
  const auto md = EncodeLevelPalette(1, colours, 32);
  ASSERT_EQ(md.size(), 64u);
  EXPECT_EQ(md[0], 0x0E);
  EXPECT_EQ(md[1], 0xEE);
  EXPECT_EQ(md[2], 0x0E);                  // blue 7
  EXPECT_EQ(md[3], (2 << 5) | (1 << 1));   // green 2, red 1
  EXPECT_EQ(md[63], 0);                    // 12 black words at the end
  EXPECT_EQ(md[40], 0);
  const auto back = DecodeLevelPalette(1, md);
  ASSERT_EQ(back.size(), 32u);
  EXPECT_EQ(back[0], (Rgb{255, 255, 255}));
  EXPECT_EQ(back[1], (Rgb{36, 73, 255}));
  const auto snes = EncodeLevelPalette(2, colours, 2);
  ASSERT_EQ(snes.size(), 4u);
  EXPECT_EQ(snes[2] | snes[3] << 8, (0xFF >> 3) << 10 | (0x48 >> 3) << 5 | (0x24 >> 3));
  EXPECT_EQ(snes[0], 0xFF);
  EXPECT_EQ(snes[1], 0x7F);
  EXPECT_EQ(DecodeLevelPalette(2, {0xFF, 0x7F, 0x1F})[0], (Rgb{255, 255, 255}));
  EXPECT_EQ(DecodeLevelPalette(2, {0xFF, 0x7F, 0x1F}).size(), 1u);
  EXPECT_EQ(DecodeLevelPalette(1, {0x0E, 0xEE})[0], (Rgb{255, 255, 255}));
  EXPECT_TRUE(EncodeLevelPalette(0, colours, 4).empty());
}

// A level of 2 x 2 blocks in 2 x 1 chunks laid out on a grid.
TEST(SizeLevelGrid, LaysChunksAndBlocksOut) {
  BlockFormat f;
  ASSERT_TRUE(BlockFormatPreset("nes32", f));
  LevelFiles level;
  level.blocks = BlockMap{2, 2, {}};
  for (int32_t k = 0; k < 2; ++k) {
    Block b{"Block " + std::to_string(k), {}};
    for (int32_t i = 0; i < 4; ++i) b.cells.push_back(TileCell{k * 10 + i, 0, 0, 0, 0, 0, 0});
    level.blocks.blocks.push_back(b);
  }
  level.chunks = BlockMap{2, 1, {}};
  level.chunks.blocks.push_back({"Chunk 0", {CellFromBlockCell({0}), CellFromBlockCell({1, 1})}});
  level.layout = {BlockPlacement{0}, BlockPlacement{5}, BlockPlacement{}, BlockPlacement{0}};
  level.across = 2;
  level.down = 2;
  TileMap grid;
  std::vector<BlockPlacement> placements(3), chunkPlacements(9);
  f.SizeLevelGrid(level, 0, grid, placements, chunkPlacements, 4);
  EXPECT_EQ(grid.width, 8);
  EXPECT_EQ(grid.height, 4);
  EXPECT_EQ(grid.At(0, 0).tile, 0);
  EXPECT_EQ(grid.At(3, 0).tile, 10);  // block 1 mirrored across: its cell 1 at the left
  EXPECT_EQ(grid.At(3, 0).flipX, 1);
  EXPECT_EQ(grid.At(4, 0).tile, -1);  // chunk 5 isn't there
  EXPECT_EQ(grid.At(4, 2).tile, 0);
  EXPECT_EQ(grid.At(0, 2).tile, -1);
  ASSERT_GE(chunkPlacements.size(), 4u);
  EXPECT_TRUE(chunkPlacements[1].IsNone());
  EXPECT_EQ(chunkPlacements[3].block, 0);

  // Without chunks in the format, blocks are placed; sizes are held to the map's limits.
  f.chunkWidth = 0;
  level.across = 5000;
  level.down = 1;
  level.layout.assign(5000, BlockPlacement{1});
  f.SizeLevelGrid(level, 0, grid, placements, chunkPlacements, 4);
  EXPECT_EQ(grid.width, 10000);
  EXPECT_EQ(grid.height, 2);
  EXPECT_TRUE(chunkPlacements.empty());
  EXPECT_EQ(grid.At(9999, 1).tile, 13);
  f.chunkWidth = 2;
  level.chunks = BlockMap{16, 1, {}};
  f.SizeLevelGrid(level, 0, grid, placements, chunkPlacements, 4);
  EXPECT_EQ(grid.width, 65535);  // 5000 chunks of 32 cells, cut
  level.across = 60000;
  level.down = 600;
  level.layout.clear();
  level.blocks.width = 1;
  level.blocks.height = 1;
  level.chunks = BlockMap{};
  f.SizeLevelGrid(level, 0, grid, placements, chunkPlacements, 4);
  EXPECT_EQ(grid.width, 60000);
  EXPECT_EQ(grid.height, 16777216 / 60000);
  EXPECT_LE(grid.cells.size(), size_t(TileMap::kMaxCells));
}

}  // namespace
}  // namespace qrl
