// Which cells a screen rectangle shows, and a cell's outline on the screen.
#include <gtest/gtest.h>

#include "tilemap/tile_map.h"

namespace qrl {
namespace {

TEST(CellScreen, VisibleCellRangeAndPolygons) {
  TileMap hex;
  hex.tileWidth = 32;
  hex.tileHeight = 32;
  hex.shape.kind = MapShape::kHexagonal;
  hex.shape.hexSide = 16;
  hex.Reset(1000, 1000);
  const ScreenPolygon p = hex.CellPolygon(10, 20, 2, 2, 0, 0);
  ASSERT_EQ(p.count, 6);
  // Zoomed far out, a screen shows more than 60,000 cells.
  const CellRange wide = hex.VisibleCellRange(0, 0, 1.0f / 16, 1.0f / 16, 0, 0, 1600, 1000, false);
  EXPECT_GT(wide.Count(), 60000);
  const CellRange none = hex.VisibleCellRange(0, 0, 1, 1, -500, -500, -400, -400, false);
  EXPECT_FALSE(none.any);
  const CellRange unclipped = hex.VisibleCellRange(0, 0, 1, 1, -500, -500, -400, -400, true);
  EXPECT_TRUE(unclipped.any);
  EXPECT_LT(unclipped.x0, 0);

  TileMap square;
  square.tileWidth = square.tileHeight = 16;
  square.Reset(10, 10);
  const CellRange r = square.VisibleCellRange(0, 0, 2, 2, 33, 33, 95, 95, false);
  EXPECT_EQ(r.x0, 0);  // cell 1, widened by one
  EXPECT_EQ(r.x1, 3);  // cell 2, widened by one
  const ScreenPolygon q = square.CellPolygon(5, 7, 2, 2, 1, 1);
  ASSERT_EQ(q.count, 4);
  EXPECT_FLOAT_EQ(q.x[0], 5 + 32);
  EXPECT_FLOAT_EQ(q.y[0], 7 + 32);
}

}  // namespace
}  // namespace qrl
