/*
 * Checks the ready-made shapes, their outlines, the merged layer objects and the renumbering
 * against pixel values worked out by hand. Most tests take a shape from CollisionPreset and store
 * it in a table under a tile number. Map then lays out a small layer of 16-pixel cells, and
 * BuildCollisionObjects turns layer and table into objects that are checked by index, so their
 * order matters too.
 */
#include "tileset/tile_collision.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(TileCollision, Presets) {
  std::vector<MapObject> p = CollisionPreset(7, 16, 16);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].w, 16);
  EXPECT_EQ(p[0].h, 4);
  // A quarter of 3 pixels is less than one, yet the platform still gets a height of 1.
  EXPECT_EQ(CollisionPreset(7, 8, 3)[0].h, 1);
  // With an odd height the spare pixel goes to the bottom half: 7 + 8 = 15 reaches the tile's
  // lower edge.
  MapObject bottom = CollisionPreset(2, 16, 15)[0];
  EXPECT_EQ(bottom.y, 7);
  EXPECT_EQ(bottom.h, 8);
  MapObject slope = CollisionPreset(5, 8, 8)[0];
  EXPECT_EQ(slope.kind, MapObject::kPolygon);
  EXPECT_EQ(slope.points, (std::vector<MapPoint>{{0, 8}, {8, 0}, {8, 8}}));
  EXPECT_TRUE(CollisionPreset(8, 8, 8).empty());
  EXPECT_STREQ(CollisionPresetName(4), "right_half");
  EXPECT_STREQ(CollisionPresetName(-1), "");
}

TEST(TileCollision, OutlinesTurnOnlySquareTiles) {
  MapObject half = CollisionPreset(1, 16, 16)[0];  // 16 x 8 at the top
  std::vector<MapPoint> turned = TileShapeOutline(half, 16, 16, false, false, true, 0);
  EXPECT_EQ(turned[0], (MapPoint{16, 0}));  // (0, 0) turned a quarter clockwise
  MapObject wide = CollisionPreset(1, 16, 8)[0];
  // A 16 x 8 tile isn't square, so the turn is ignored and only the offset moves (0, 0) to (0,
  // -8).
  std::vector<MapPoint> kept = TileShapeOutline(wide, 16, 8, false, false, true, -8);
  EXPECT_EQ(kept[0], (MapPoint{0, -8}));
  std::vector<MapPoint> flipped = TileShapeOutline(half, 16, 16, true, true, false, 0);
  EXPECT_EQ(flipped[0], (MapPoint{16, 16}));
}

// Fills the cells row by row, so `tiles` needs w * h numbers; -1 makes a cell that adds no shape.
TileMap Map(int32_t w, int32_t h, std::vector<int32_t> tiles) {
  TileMap m;
  m.tileWidth = m.tileHeight = 16;
  m.width = w;
  m.height = h;
  for (int32_t t : tiles) m.cells.push_back(TileCell{t, 0, 0, 0, 0, 0, 0});
  return m;
}

TEST(TileCollision, FullCellsMergeIntoRectangles) {
  TileCollisionTable table;
  table[1] = CollisionPreset(0, 16, 16);
  TileMap m = Map(4, 3, {1, 1, 1, 1,  //
                         1, 1, 1, 1,  //
                         1, 1, -1, 1});
  std::vector<MapObject> objects = BuildCollisionObjects(m, table);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].x, 0);
  EXPECT_EQ(objects[0].w, 64);
  EXPECT_EQ(objects[0].h, 32);  // rows 0 and 1, not widened or extended
  EXPECT_EQ(objects[1].y, 32);
  EXPECT_EQ(objects[1].w, 32);
  EXPECT_EQ(objects[2].x, 48);
  EXPECT_EQ(objects[2].y, 32);
}

TEST(TileCollision, CellShapesFollowTheCell) {
  TileCollisionTable table;
  table[0] = CollisionPreset(1, 16, 16);
  MapObject circle;
  circle.kind = MapObject::kEllipse;
  circle.w = circle.h = 8;
  circle.name = "ring";
  MapObject line;
  line.kind = MapObject::kPolyline;
  line.points = {{0, 0}, {4, 4}};
  table[2] = {circle, line};
  TileMap m = Map(3, 1, {0, 0, 2});
  m.cells[1].flipX = 1;
  std::vector<MapObject> objects = BuildCollisionObjects(m, table);
  ASSERT_EQ(objects.size(), 4u);
  EXPECT_EQ(objects[0].kind, MapObject::kRectangle);  // a plain cell keeps its rectangle
  EXPECT_EQ(objects[1].kind, MapObject::kPolygon);    // a flipped one becomes a polygon
  EXPECT_EQ(objects[1].x, 16);
  EXPECT_EQ(objects[1].points.size(), 4u);
  // Points count from the object's own corner: (0, 0) mirrored in a 16-pixel cell is (16, 0), at
  // 32 in the layer.
  EXPECT_EQ(objects[1].points[0], (MapPoint{16, 0}));
  EXPECT_EQ(objects[2].points.size(), 24u);
  EXPECT_EQ(objects[2].name, "ring");
  EXPECT_EQ(objects[3].kind, MapObject::kPolyline);
}

TEST(TileCollision, TallTilesStandOnTheirCellsBottom) {
  TileCollisionTable table;
  table[0] = CollisionPreset(0, 16, 32);
  TileMap m = Map(1, 1, {0});
  m.artHeight = 32;
  std::vector<MapObject> objects = BuildCollisionObjects(m, table);
  ASSERT_EQ(objects.size(), 1u);  // sizes differ: never a full cell
  // The art's bottom meets the cell's bottom, so its top lies at 16 - 32 = -16.
  EXPECT_EQ(objects[0].y, -16);
}

TEST(TileCollision, SwappingTilesMovesTheirShapes) {
  TileCollisionTable table;
  table[3] = CollisionPreset(0, 8, 8);
  table[5] = CollisionPreset(1, 8, 8);
  table[20] = CollisionPreset(2, 8, 8);
  // Numbers 3 and 5 trade places, while 20 lies past the six entries and stays.
  MoveTileCollisions(table, {0, 1, 2, 5, 4, 3});
  EXPECT_EQ(table[5], CollisionPreset(0, 8, 8));
  EXPECT_EQ(table[3], CollisionPreset(1, 8, 8));
  EXPECT_EQ(table[20], CollisionPreset(2, 8, 8));
}

}  // namespace
}  // namespace qrl
