#include "tilemap/orientation.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(Orientation, QuarterTurnOfEveryOrientation) {
  // (flipX, flipY, turn) before and after a quarter turn clockwise.
  const int32_t after[8] = {4, 6, 5, 7, 3, 1, 2, 0};
  for (int32_t o = 0; o < 8; ++o) EXPECT_EQ(ComposeOrientations(o, 4), after[o]) << o;
}

TEST(Orientation, GridTransformsOfATwoByThreeGrid) {
  const std::vector<uint8_t> grid = {1, 2, 3, 4, 5, 6};  // 3 wide, 2 high
  EXPECT_EQ(TransformCellGrid(grid, 3, 2, 0), grid);
  EXPECT_EQ(TransformCellGrid(grid, 3, 2, 1), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(TransformCellGrid(grid, 3, 2, 2), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
  // The turn is dropped on a grid that is not square.
  EXPECT_EQ(TransformCellGrid(grid, 3, 2, 7), TransformCellGrid(grid, 3, 2, 3));
  EXPECT_TRUE(TransformCellGrid(grid, 3, 3, 0).empty());
}

TEST(Orientation, TurnOfASquareGridIsClockwise) {
  const std::vector<uint32_t> grid = {1, 2, 3, 4};  // 1 2 / 3 4
  EXPECT_EQ(TransformCellGrid(grid, 2, 2, 4), (std::vector<uint32_t>{3, 1, 4, 2}));
  // Turned, then mirrored across.
  EXPECT_EQ(TransformCellGrid(grid, 2, 2, 5), (std::vector<uint32_t>{1, 3, 2, 4}));
  for (int32_t o = 0; o < 8; ++o) EXPECT_EQ(ComposeOrientations(o, 0), o);
}

}  // namespace
}  // namespace qrl
