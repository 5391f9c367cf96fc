/*
 * Runs the block builder on small hand-made maps and checks the blocks, placements, chunks and
 * byte counts that come out. BbMap turns rows of tile numbers into a map and BbOptions sets the
 * size and mirroring, while each test adds the flips, banks or limits it needs. Most expected
 * values depend on the builder going through rectangles row by row and trying earlier blocks
 * first. CountSpotChanges serves as a cross-check that the placements reproduce the map.
 */
#include "mapobjects/block_builder.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TileCell BbCell(int32_t tile, uint8_t flipX = 0, uint8_t bank = 0) {
  TileCell c;
  c.tile = tile;
  c.flipX = flipX;
  c.bank = bank;
  return c;
}

// A map from rows of tile numbers (-1 empty).
TileMap BbMap(const std::vector<std::vector<int32_t>>& rows) {
  TileMap m;
  m.height = int32_t(rows.size());
  m.width = int32_t(rows[0].size());
  for (const auto& row : rows)
    for (int32_t t : row) m.cells.push_back(t < 0 ? EmptyTileCell() : BbCell(t));
  return m;
}

// The other options keep their defaults: exact matches only, no palette adds and no blocks kept
// from before.
BlockMakeOptions BbOptions(int32_t w, int32_t h, bool flips) {
  BlockMakeOptions o;
  o.width = w;
  o.height = h;
  o.flips = flips;
  return o;
}

TEST(BlockBuilder, EmptyMapGivesNoBlocks) {
  const TileMap map = BbMap({{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}});
  // The 7 x 7 list given here must vanish, since keepBlocks is off.
  BlockMap blocks{7, 7, {Block{}}};
  std::vector<BlockPlacement> placements;
  MakeBlockMap(map, BbOptions(2, 2, true), blocks, placements);
  EXPECT_EQ(blocks.width, 2);
  EXPECT_TRUE(blocks.blocks.empty());
  // The grid rounds up: 3 cells in steps of 2 need 2 blocks each way, so 4 placements.
  ASSERT_EQ(placements.size(), 4u);
  for (const BlockPlacement& p : placements) EXPECT_TRUE(p.IsNone());
  // A size below 1 counts as 1.
  MakeBlockMap(map, BbOptions(0, -3, true), blocks, placements);
  EXPECT_EQ(blocks.width, 1);
  EXPECT_EQ(blocks.height, 1);
  EXPECT_EQ(placements.size(), 9u);
}

// The metatiles of one row of 2 x 1 rectangles, with and without flips.
TEST(BlockBuilder, MetatilesFoundWithMirrors) {
  TileMap map = BbMap({{1, 2, 2, 1, 3, 3, 1, 2, 3, 3}});
  // Mirroring a pair across swaps its cells and flips each one, so 1 2 turns into 2 1 with both
  // flipped.
  map.cells[2].flipX = 1;  // 2 mirrored then 1 mirrored: block 0 mirrored across
  map.cells[3].flipX = 1;
  map.cells[4].flipX = 1;  // 3 mirrored, 3: the same block as it is and mirrored
  map.cells[8].flipX = 1;
  struct Case {
    bool flips;
    int32_t blocks;
    std::vector<BlockPlacement> placements;
  };
  // With flips, the pair 3 3 matches its block both as it is and mirrored; the unmirrored
  // transform is tried first, so no flip is recorded. Without flips, the mirrored 1 2 needs a
  // block of its own, which makes the 3 3 pair block 2.
  const Case cases[] = {
      {true, 2, {{0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}}},
      {false, 3, {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {2, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    BlockMap blocks;
    std::vector<BlockPlacement> placements;
    MakeBlockMap(map, BbOptions(2, 1, c.flips), blocks, placements);
    EXPECT_EQ(int32_t(blocks.blocks.size()), c.blocks) << c.flips;
    EXPECT_EQ(placements, c.placements) << c.flips;
    EXPECT_EQ(blocks.blocks[0].name, "Block 0");
  }
}

TEST(BlockBuilder, PaletteShiftsBecomeAdds) {
  TileMap map = BbMap({{4, 5, 4, 5, 4, 5}});
  for (int i = 0; i < 2; ++i) map.cells[size_t(i)].bank = 2;  // block 0 in bank 2
  map.cells[2].bank = map.cells[3].bank = 1;                  // moved by 3 of 4: wraps to 1
  map.cells[4].bank = map.cells[5].bank = 3;                  // moved by 1
  BlockMakeOptions o = BbOptions(2, 1, true);
  o.palettes = true;
  o.banks = 4;
  BlockMap blocks;
  std::vector<BlockPlacement> placements;
  MakeBlockMap(map, o, blocks, placements);
  EXPECT_EQ(blocks.blocks.size(), 1u);
  // Each add is the cut's bank less the block's, wrapped to four: 1 - 2 gives 3, and 3 - 2 gives
  // 1.
  EXPECT_EQ(placements, (std::vector<BlockPlacement>{{0, 0, 0, 0, 0}, {0, 0, 0, 3, 0}, {0, 0, 0, 1, 0}}));
  EXPECT_EQ(CountSpotChanges(map, blocks, placements, 4), 0);
  // The second run starts from an empty list, and without adds each of the three banks needs its
  // own block.
  o.palettes = false;
  MakeBlockMap(map, o, blocks, placements);
  EXPECT_EQ(blocks.blocks.size(), 3u);
}

TEST(BlockBuilder, NearMatchesKeepSpotChanges) {
  // Blocks 0-7 of 4 x 1 cells, given beforehand; 5 and 7 are the near ones.
  BlockMap blocks{4, 1, {}};
  // The filler tiles run from 100 to 173 and occur in none of the rows, so these blocks differ in
  // all 4 cells, beyond the limit of 2.
  for (int32_t n = 0; n < 8; ++n) {
    std::vector<TileCell> cells;
    for (int32_t i = 0; i < 4; ++i) cells.push_back(BbCell(100 + 10 * n + i));
    blocks.blocks.push_back(Block{"", cells});
  }
  blocks.blocks[5].cells = {BbCell(1), BbCell(2), BbCell(3), BbCell(4)};
  blocks.blocks[7].cells = {BbCell(1), BbCell(2), BbCell(3), BbCell(9)};
  struct Case {
    std::vector<int32_t> row;
    int32_t block;
  };
  // 1 2 8 9 differs from block 5 in two cells and from block 7 in one, so 7 wins. 1 2 8 8 differs
  // from both in two, and the earlier block 5 is kept. 8 8 8 9 is three away from block 7, too
  // far, so it becomes block 8.
  const Case cases[] = {{{1, 2, 8, 9}, 7}, {{1, 2, 8, 8}, 5}, {{8, 8, 8, 9}, 8}};
  for (const Case& c : cases) {
    const TileMap map = BbMap({c.row});
    // Each case works on its own copy, so a block added by one can't be matched by the next.
    BlockMap out = blocks;
    std::vector<BlockPlacement> placements;
    BlockMakeOptions o = BbOptions(4, 1, false);
    o.spots = 2;
    o.keepBlocks = true;
    MakeBlockMap(map, o, out, placements);
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements[0].block, c.block);
    // A new block has no changes, block 7 has one and block 5 has two.
    EXPECT_EQ(CountSpotChanges(map, out, placements, 256), c.block == 8 ? 0 : 2 - (c.block == 7));
  }
}

TEST(BlockBuilder, MostBlocksLeavesTheRestPlain) {
  const TileMap map = BbMap({{1, 2, 3}});
  BlockMakeOptions o = BbOptions(1, 1, true);
  // Tile 1 takes the only slot; 2 and 3 match nothing and are left without a block.
  o.most = 1;
  o.label = std::string("Tile");
  BlockMap blocks;
  std::vector<BlockPlacement> placements;
  MakeBlockMap(map, o, blocks, placements);
  ASSERT_EQ(blocks.blocks.size(), 1u);
  EXPECT_EQ(blocks.blocks[0].name, "Tile 0");
  EXPECT_EQ(placements[0].block, 0);
  EXPECT_TRUE(placements[1].IsNone());
  EXPECT_TRUE(placements[2].IsNone());
}

TEST(BlockBuilder, ChunksOfTheBlockGrid) {
  // 10 x 3 cells in 2 x 1 blocks: a 5 x 3 block grid; 2 x 2 chunks: 3 x 2.
  TileMap map = BbMap({{1, 1, 2, 2, 1, 1, 2, 2, 3, 3},
                       {2, 2, 1, 1, 2, 2, 1, 1, 3, 3},
                       {1, 1, 2, 2, 1, 1, 2, 2, 3, 3}});
  BlockMap blocks;
  std::vector<BlockPlacement> placements;
  MakeBlockMap(map, BbOptions(2, 1, true), blocks, placements);
  EXPECT_EQ(blocks.blocks.size(), 3u);
  BlockMap chunks;
  std::vector<BlockPlacement> chunkPlacements;
  GroupIntoChunks(map, blocks, placements, BbOptions(2, 2, true), chunks, chunkPlacements);
  EXPECT_EQ(chunks.width, 2);
  // 5 x 3 blocks in 2 x 2 chunks round up to 3 x 2 places.
  EXPECT_EQ(chunkPlacements.size(), 6u);
  // Chunks: (1 2 / 2 1), the right edge (3 - / 3 -), the bottom (1 2 / - -), the corner (3 - / - -).
  EXPECT_EQ(chunks.blocks.size(), 4u);
  EXPECT_EQ(chunks.blocks[0].name, "Chunk 0");
  EXPECT_EQ(chunkPlacements[0].block, 0);
  EXPECT_EQ(chunkPlacements[1].block, 0);
  // The third chunk hangs over the right edge: its first column holds block 2, the pair of 3s, and
  // its second column is empty.
  const Block& edge = chunks.blocks[size_t(chunkPlacements[2].block)];
  EXPECT_EQ(PlacementFromCell(edge.cells[0]).block, 2);
  EXPECT_TRUE(edge.cells[1].IsEmpty());
  EXPECT_EQ(CountBlockSpotChanges(map, blocks, placements, chunks, chunkPlacements, 256), 0);
  const BlockMapStats s = MeasureBlockMap(map, blocks, placements, 256, &chunks, &chunkPlacements);
  EXPECT_EQ(s.chunkCount, 4);
  EXPECT_EQ(s.chunkPlacementCount, 6);
  // 3 blocks of 2 cells take 12 bytes, and 4 chunks of 4 entries take 32.
  EXPECT_EQ(s.definitionBytes, 2u * 1 * 3 * 2 + 2u * 2 * 4 * 2);
  // Six chunk placements of 2 bytes; the 15 block placements aren't counted, as the chunks stand
  // in for them.
  EXPECT_EQ(s.layoutBytes, 12u);
  EXPECT_EQ(s.totalBytes, s.definitionBytes + 12);
}

TEST(BlockBuilder, Measures) {
  // The two 2 x 2 halves differ only in 4 against 5, so with one spot allowed they share a block.
  TileMap map = BbMap({{1, 2, 1, 2}, {3, 4, 3, 5}});
  BlockMap blocks;
  std::vector<BlockPlacement> placements;
  BlockMakeOptions o = BbOptions(2, 2, true);
  o.spots = 1;
  MakeBlockMap(map, o, blocks, placements);
  const BlockMapStats s = MeasureBlockMap(map, blocks, placements, 256);
  EXPECT_EQ(s.blockCount, 1);
  EXPECT_EQ(s.placementCount, 2);
  EXPECT_EQ(s.spotChanges, 1);
  // One block of 4 cells is 8 bytes, two placements are 4 and one spot change is 4: 16 in all, the
  // same as 8 flat cells of 2 bytes.
  EXPECT_EQ(s.definitionBytes, 8u);
  EXPECT_EQ(s.layoutBytes, 4u);
  EXPECT_EQ(s.spotBytes, 4u);
  EXPECT_EQ(s.totalBytes, 16u);
  EXPECT_EQ(s.flatBytes, 16u);
  // A palette add makes a placement 3 bytes; no blocks measure as flat.
  placements[1].paletteAdd = 1;
  EXPECT_EQ(MeasureBlockMap(map, blocks, placements, 256).layoutBytes, 6u);
  // A map without cells gives an empty grid, but the block size stays set, so the zeros come from
  // the full sum and not from the early return.
  TileMap none;
  MakeBlockMap(none, o, blocks, placements);
  const BlockMapStats zero = MeasureBlockMap(none, blocks, placements, 256);
  EXPECT_EQ(zero.flatBytes, 0u);
  EXPECT_EQ(zero.totalBytes, 0u);
  // An unsized block map does take the early return and costs the flat 16 bytes.
  const BlockMapStats flat = MeasureBlockMap(map, BlockMap{}, {}, 256);
  EXPECT_EQ(flat.totalBytes, 16u);
  EXPECT_EQ(flat.blockCount, 0);
}

TEST(BlockBuilder, HashKeysIgnoreABankShiftOnlyWithPalettes) {
  // From their first banks, both run 0, 1 when wrapped to four: a from 1, 2 and b from 3, 0.
  std::vector<TileCell> a{BbCell(1, 0, 1), BbCell(2, 0, 2)}, b{BbCell(1, 0, 3), BbCell(2, 0, 0)};
  EXPECT_EQ(HashBlockCells(a, true, 4), HashBlockCells(b, true, 4));
  EXPECT_NE(HashBlockCells(a, false, 4), HashBlockCells(b, false, 4));
  std::vector<TileCell> c = a;
  // Attributes go into the key as they are, with or without palettes.
  c[1].attributes = 1;
  EXPECT_NE(HashBlockCells(a, true, 4), HashBlockCells(c, true, 4));
}

}  // namespace
}  // namespace qrl
