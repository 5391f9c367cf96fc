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
