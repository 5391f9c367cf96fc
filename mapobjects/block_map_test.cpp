#include "mapobjects/block_map.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(BlockMap, GridSizesRoundUp) {
  BlockMap blocks{4, 2, {}};
  int32_t across = 0, down = 0;
  blocks.GridSize(10, 5, across, down);
  EXPECT_EQ(across, 3);
  EXPECT_EQ(down, 3);
  blocks.GridSize(-4, 0, across, down);
  EXPECT_EQ(across, 0);
  EXPECT_EQ(down, 0);
  BlockMap none;
  EXPECT_TRUE(none.Empty());
  none.GridSize(10, 10, across, down);
  EXPECT_EQ(across, 0);

  BlockMap chunks{2, 2, {}};
  BlockGridChunks(blocks, chunks, 10, 5, across, down);
  EXPECT_EQ(across, 2);
  EXPECT_EQ(down, 2);
}

TEST(BlockMap, PlacementsAndChunkCells) {
  BlockPlacement none;
  EXPECT_TRUE(none.IsNone());
  none.flipX = 1;
  EXPECT_EQ(CellFromBlockCell(none), EmptyTileCell());
  EXPECT_TRUE(PlacementFromCell(EmptyTileCell()).IsNone());

  BlockPlacement p{12, 1, 0, 3, 0x41};
  TileCell c = CellFromBlockCell(p);
  EXPECT_EQ(c.tile, 12);
  EXPECT_EQ(c.bank, 3);
  EXPECT_EQ(c.attributes, 0x41);
  EXPECT_EQ(c.turn, 0);
  EXPECT_EQ(PlacementFromCell(c), p);
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

TileCell BmCell(int32_t tile, uint8_t flipX = 0, uint8_t bank = 0) {
  TileCell c;
  c.tile = tile;
  c.flipX = flipX;
  c.bank = bank;
  return c;
}

TileMap BmMap(int32_t w, int32_t h) {
  TileMap m;
  m.width = w;
  m.height = h;
  m.cells.assign(size_t(w) * size_t(h), EmptyTileCell());
  return m;
}

// Blocks of 2 x 2 cells: block n holds tiles 10n, 10n+1 / 10n+2, 10n+3.
BlockMap BmBlocks(int32_t count) {
  BlockMap b{2, 2, {}};
  for (int32_t n = 0; n < count; ++n)
    b.blocks.push_back(Block{"Block " + std::to_string(n),
                             {BmCell(10 * n), BmCell(10 * n + 1), BmCell(10 * n + 2), BmCell(10 * n + 3)}});
  return b;
}

TEST(BlockMap, CellsUnderMirrorsAndPaletteAdds) {
  Block block{"", {BmCell(7, 1, 2), BmCell(8), BmCell(9), BmCell(-1)}};
  block.cells[3] = EmptyTileCell();
  // Mirrored across: cell (0, 0) shows at column 1 with its flip cleared.
  const TileCell mirrored = BlockCellAt(block, 2, 2, BlockPlacement{3, 1, 0, 0, 0}, 1, 0, 4);
  EXPECT_EQ(mirrored.tile, 7);
  EXPECT_EQ(mirrored.flipX, 0);
  // Palette add 3 over bank 2: wraps within the bank count.
  struct Case { int32_t banks; uint8_t bank; };
  for (const Case c : {Case{4, 1}, Case{0, 5}, Case{300, 5}, Case{256, 5}})
    EXPECT_EQ(BlockCellAt(block, 2, 2, BlockPlacement{0, 0, 0, 3, 0}, 0, 0, c.banks).bank, c.bank) << c.banks;
  // An empty cell stays empty under an add; outside the block and past the list give empty.
  EXPECT_EQ(BlockCellAt(block, 2, 2, BlockPlacement{0, 0, 0, 3, 0}, 1, 1, 4), EmptyTileCell());
  EXPECT_EQ(BlockCellAt(block, 2, 2, BlockPlacement{0, 0, 0, 0, 0}, 2, 0, 4), EmptyTileCell());
  EXPECT_EQ(BlockCellAt(Block{"", {BmCell(1)}}, 2, 2, BlockPlacement{0, 0, 0, 0, 0}, 1, 1, 4), EmptyTileCell());
}

TEST(BlockMap, PlacingBlocksAndTheEdges) {
  // 10 cells across with 4-cell blocks: 3 block columns, the last hanging over.
  TileMap map = BmMap(10, 4);
  BlockMap blocks{4, 4, {Block{"", std::vector<TileCell>(16, BmCell(5))}}};
  std::vector<BlockPlacement> placements;
  CellJournal journal = CellJournal::For(map);
  EXPECT_TRUE(PlaceBlockAt(map, blocks, placements, 2, 0, BlockPlacement{0, 0, 0, 0, 0}, &journal, 16));
  EXPECT_EQ(placements.size(), 3u);
  EXPECT_EQ(map.At(9, 3).tile, 5);
  EXPECT_EQ(map.At(7, 0).tile, -1);
  EXPECT_EQ(journal.touchedRect, (IntRect{8, 0, 9, 3}));
  EXPECT_EQ(CountSpotChanges(map, blocks, placements, 16), 0);
  map.Set(9, 3, BmCell(6));
  EXPECT_EQ(CountSpotChanges(map, blocks, placements, 16), 1);
  EXPECT_TRUE(IsSpotChange(map, blocks, placements, 9, 3, 16));
  // Off the grid: nothing.
  EXPECT_FALSE(PlaceBlockAt(map, blocks, placements, 3, 0, BlockPlacement{0, 0, 0, 0, 0}, nullptr, 16));
  // A block past the list writes empty cells; none changes only the entry.
  EXPECT_TRUE(PlaceBlockAt(map, blocks, placements, 2, 0, BlockPlacement{4, 0, 0, 0, 0}, nullptr, 16));
  EXPECT_EQ(map.At(9, 3), EmptyTileCell());
  PlaceBlockAt(map, blocks, placements, 0, 0, BlockPlacement{0, 0, 0, 0, 0}, nullptr, 16);
  const std::vector<TileCell> before = map.cells;
  EXPECT_TRUE(PlaceBlockAt(map, blocks, placements, 0, 0, BlockPlacement{-1, 0, 0, 0, 0}, nullptr, 16));
  EXPECT_EQ(map.cells, before);
  EXPECT_TRUE(placements[0].IsNone());
  // Storing a none over a none with other flips is a change; against a chunk they're equal.
  EXPECT_TRUE(PlaceBlockAt(map, blocks, placements, 0, 0, BlockPlacement{-1, 1, 0, 0, 0}, nullptr, 16));
  EXPECT_FALSE(PlaceBlockAt(map, blocks, placements, 0, 0, BlockPlacement{-1, 1, 0, 0, 0}, nullptr, 16));
  EXPECT_TRUE(SamePlacement(BlockPlacement{-1, 1, 0, 0, 0}, BlockPlacement{-5, 0, 1, 2, 3}));
  EXPECT_FALSE(SamePlacement(BlockPlacement{0, 1, 0, 0, 0}, BlockPlacement{0, 0, 0, 0, 0}));
}

TEST(BlockMap, EditedBlockRefreshesCopiesButNotTheirSpotChanges) {
  TileMap map = BmMap(6, 2);
  BlockMap blocks = BmBlocks(3);
  std::vector<BlockPlacement> placements;
  PlaceBlockAt(map, blocks, placements, 0, 0, BlockPlacement{2, 0, 0, 0, 0}, nullptr, 16);
  PlaceBlockAt(map, blocks, placements, 1, 0, BlockPlacement{2, 1, 0, 0, 0}, nullptr, 16);
  PlaceBlockAt(map, blocks, placements, 2, 0, BlockPlacement{2, 0, 0, 0, 0}, nullptr, 16);
  map.Set(4, 0, BmCell(99));  // a spot change of the third copy, at the block's cell (0, 0)
  const Block old = blocks.blocks[2];
  blocks.blocks[2].cells[0] = BmCell(77);
  CellJournal journal = CellJournal::For(map);
  EXPECT_TRUE(RefreshBlockCopies(map, blocks, placements, 2, old, &journal, 16));
  EXPECT_EQ(map.At(0, 0).tile, 77);
  EXPECT_EQ(map.At(3, 0).tile, 77);  // the mirrored copy, at its mirrored place
  EXPECT_EQ(map.At(3, 0).flipX, 1);
  EXPECT_EQ(map.At(4, 0).tile, 99);
  EXPECT_EQ(map.At(1, 0).tile, 21);
  EXPECT_FALSE(RefreshBlockCopies(map, blocks, placements, 3, old, nullptr, 16));
}

TEST(BlockMap, ChunksPlaceTheirBlocksMirroredAndShifted) {
  // 8 x 4 cells, 2 x 2 blocks: a 4 x 2 block grid; 2 x 2 chunks: 2 x 1 chunk grid.
  TileMap map = BmMap(8, 4);
  BlockMap blocks = BmBlocks(2);
  BlockMap chunks{2, 2, {}};
  chunks.blocks.push_back(Block{"Chunk 0",
                                {CellFromBlockCell({0, 0, 0, 0, 0}), CellFromBlockCell({1, 1, 0, 1, 3}),
                                 CellFromBlockCell({-1, 0, 0, 0, 0}), CellFromBlockCell({0, 0, 1, 0, 0})}});
  std::vector<BlockPlacement> placements, chunkPlacements;
  EXPECT_TRUE(PlaceChunkAt(map, blocks, placements, chunks, chunkPlacements, 1, 0, BlockPlacement{0, 1, 0, 2, 0},
                           nullptr, 4));
  ASSERT_EQ(placements.size(), 8u);
  ASSERT_EQ(chunkPlacements.size(), 2u);
  // Mirrored across: the chunk's left column lands on the right.
  EXPECT_EQ(placements[3], (BlockPlacement{0, 1, 0, 2, 0}));
  EXPECT_EQ(placements[2], (BlockPlacement{1, 0, 0, 3, 3}));  // flips inverted, add 1 + 2
  EXPECT_TRUE(placements[7].IsNone());
  EXPECT_EQ(placements[6], (BlockPlacement{0, 1, 1, 2, 0}));
  EXPECT_EQ(map.At(7, 0).tile, 0);  // block 0 mirrored across: its cell (0, 0) at the right
  EXPECT_EQ(map.At(7, 0).bank, 2);
  EXPECT_EQ(CountBlockSpotChanges(map, blocks, placements, chunks, chunkPlacements, 4), 0);
  PlaceBlockAt(map, blocks, placements, 3, 1, BlockPlacement{1, 0, 0, 0, 0}, nullptr, 4);
  EXPECT_TRUE(IsBlockSpotChange(map, blocks, placements, chunks, chunkPlacements, 3, 1, 4));
  EXPECT_EQ(CountBlockSpotChanges(map, blocks, placements, chunks, chunkPlacements, 4), 1);
  // Off the chunk grid, or without chunk sizes: nothing.
  EXPECT_FALSE(PlaceChunkAt(map, blocks, placements, chunks, chunkPlacements, 2, 0, BlockPlacement{0, 0, 0, 0, 0},
                            nullptr, 4));
  // The chunk's own cells, as the palettes draw them.
  const std::vector<TileCell> cells = RenderChunkCells(blocks, chunks, 0, 4);
  ASSERT_EQ(cells.size(), 16u);
  EXPECT_EQ(cells[0].tile, 0);
  EXPECT_EQ(cells[2].tile, 11);  // block 1 mirrored across
  EXPECT_EQ(cells[2].bank, 1);
  EXPECT_EQ(cells[8], EmptyTileCell());
  EXPECT_EQ(RenderChunkCells(blocks, chunks, 1, 4), std::vector<TileCell>(16, EmptyTileCell()));
}

TEST(BlockMap, PlacementGridAsCellsAndBack) {
  TileMap map = BmMap(5, 2);  // 3 x 1 block grid
  BlockMap blocks = BmBlocks(2);
  std::vector<BlockPlacement> placements{{1, 0, 1, 2, 9}};
  TileMap grid = PlacementGridAsTileMap(blocks, placements, map.width, map.height);
  EXPECT_EQ(grid.width, 3);
  EXPECT_EQ(grid.height, 1);
  EXPECT_EQ(grid.tileWidth, 2);
  EXPECT_EQ(PlacementFromCell(grid.At(0, 0)), placements[0]);
  EXPECT_TRUE(grid.At(1, 0).IsEmpty());
  grid.Set(2, 0, CellFromBlockCell({0, 0, 0, 0, 0}));
  EXPECT_TRUE(ApplyPlacementGrid(map, blocks, placements, grid, nullptr, 16));
  EXPECT_EQ(placements.size(), 3u);
  EXPECT_EQ(map.At(4, 0).tile, 0);
  EXPECT_EQ(map.At(0, 0).tile, -1);  // entry 0 was already stored: not placed again
  EXPECT_FALSE(ApplyPlacementGrid(map, blocks, placements, grid, nullptr, 16));
}

}  // namespace
}  // namespace qrl
