/*
 * Checks map shapes and the cell grid through their public calls: packing, shape words, size
 * limits, problem messages and access outside the map. Most inputs sit at or just past a limit, or
 * are damaged on purpose, to pin down the fallback. Each test builds its own values, so none
 * depends on another having run.
 */
#include "tilemap/tile_map.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(MapShape, UnpackReadsKindAndStaggerBits) {
  EXPECT_EQ(MapShape::Unpack(5, 0).kind, MapShape::kSquare);  // kind 5 is unknown

  // 50 is 2 + 16 + 32: the staggered kind with both stagger bits set.
  MapShape s = MapShape::Unpack(50, 7);
  EXPECT_EQ(s.kind, MapShape::kStaggered);
  EXPECT_EQ(s.staggerAxis, 1);
  EXPECT_EQ(s.staggerIndex, 1);
  EXPECT_EQ(s.hexSide, 7);

  // 0x17 is 7 + 16, so an unknown kind must not cost the shape its valid axis bit.
  MapShape t = MapShape::Unpack(0x17, -3);  // kind 7 unknown, stagger axis set
  EXPECT_EQ(t.kind, MapShape::kSquare);
  EXPECT_EQ(t.staggerAxis, 1);
  EXPECT_EQ(t.staggerIndex, 0);
  EXPECT_EQ(t.hexSide, 0);
}

TEST(MapShape, PackAndUnpackGiveEveryValidShapeBack) {
  for (uint8_t kind = 0; kind <= 3; ++kind)
    for (uint8_t axis = 0; axis <= 1; ++axis)
      for (uint8_t index = 0; index <= 1; ++index) {
        MapShape s{kind, axis, index, 12};
        // The side length is not part of the packed number and has to be handed back separately.
        EXPECT_EQ(MapShape::Unpack(s.Pack(), s.hexSide), s);
      }
}

TEST(MapShape, HexSideOnlyForHexagonalMapsWithAPositiveSide) {
  EXPECT_EQ((MapShape{MapShape::kStaggered, 0, 0, 10}).HexSideLength(), 0);
  EXPECT_EQ((MapShape{MapShape::kHexagonal, 0, 0, -3}).HexSideLength(), 0);
  EXPECT_EQ((MapShape{MapShape::kHexagonal, 0, 0, 10}).HexSideLength(), 10);
  EXPECT_TRUE((MapShape{MapShape::kHexagonal}).HasStagger());
  EXPECT_FALSE((MapShape{MapShape::kIsometric}).HasStagger());
}

TEST(MapShape, Names) {
  // Starting from 9, which no word stands for, shows that parsing really wrote the 0 expected
  // below.
  uint8_t kind = 9;
  EXPECT_TRUE(ParseMapShapeKind("orthogonal", kind));
  EXPECT_EQ(kind, 0);
  EXPECT_TRUE(ParseMapShapeKind("hex", kind));
  EXPECT_EQ(kind, 3);
  // The capital letter makes the word unknown, and the 3 from the parse before must survive.
  EXPECT_FALSE(ParseMapShapeKind("Hexagonal", kind));
  EXPECT_EQ(kind, 3);
  EXPECT_STREQ(MapShapeName(2), "staggered");
  EXPECT_STREQ(MapShapeName(9), "square");
}

TEST(TileMap, ArtSizeFallsBackToTheCellSize) {
  TileMap m;
  m.tileWidth = 16;
  m.artWidth = 0;
  EXPECT_EQ(m.ArtWidth(), 16);
  m.artWidth = -4;
  EXPECT_EQ(m.ArtWidth(), 16);
  m.artWidth = 12;
  EXPECT_EQ(m.ArtWidth(), 12);
}

TEST(TileMap, SizesAreHeldToWhatAMapMayHave) {
  int32_t w = 70000, h = 70000;
  ClampMapSize(w, h);
  EXPECT_EQ(w, 65535);
  // Two sides of 65535 still hold too many cells, so the height alone gives way.
  EXPECT_EQ(h, 256);
  w = 0, h = -5;
  ClampMapSize(w, h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
}

// Each case spoils a sound map in one respect and expects the exact message. Some spoilt sizes
// also stop matching the cell list, so these cases fix the order of the checks too. The last one
// resizes the list to 2000 x 3 = 6000 cells to get past the list check, and then fails because
// 2000 x 65535 is 131,070,000 pixels.
TEST(TileMap, MapsThatNoLayerMayHaveAreNamed) {
  struct Case {
    const char* name;
    void (*spoil)(TileMap&);
    const char* problem;
  } cases[] = {
      {"sound", [](TileMap&) {}, ""},
      {"no cells", [](TileMap& m) { m.width = 0; }, "A map needs at least 1 x 1 cells."},
      {"negative height", [](TileMap& m) { m.height = -3; }, "A map needs at least 1 x 1 cells."},
      {"side past 65535", [](TileMap& m) { m.width = 70000; },
       "A map has at most 65535 cells a side and 16,777,216 cells in all."},
      {"too many cells", [](TileMap& m) { m.width = m.height = 4097; },
       "A map has at most 65535 cells a side and 16,777,216 cells in all."},
      {"short cell list", [](TileMap& m) { m.cells.pop_back(); }, "The map's cell list does not hold its 4 x 3 cells."},
      {"cells without width", [](TileMap& m) { m.tileWidth = 0; }, "A map's cells are 1 to 65535 pixels a side."},
      {"negative cell height", [](TileMap& m) { m.tileHeight = -8; }, "A map's cells are 1 to 65535 pixels a side."},
      {"tile art too large", [](TileMap& m) { m.artHeight = 65536; }, "A map's tiles are at most 65535 pixels a side."},
      {"no bank", [](TileMap& m) { m.bankSize = 0; }, "A palette bank holds 1 to 256 colours."},
      {"unknown shape", [](TileMap& m) { m.shape.kind = 4; }, "A map is square, isometric, staggered or hexagonal."},
      {"negative hex side", [](TileMap& m) { m.shape.hexSide = -1; },
       "The straight side of a hexagonal cell can't be shorter than 0 pixels."},
      {"too many pixels", [](TileMap& m) { m.tileWidth = 65535; m.width = 2000; m.cells.resize(6000); },
       "The map would be more than 67,108,864 pixels across or down: use fewer or smaller cells."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileMap m;
    // A fresh 4 x 3 map for every case keeps one case's damage out of the next.
    m.Reset(4, 3);
    c.spoil(m);
    EXPECT_EQ(TileMapProblem(m), c.problem);
  }
  // Tile art of 0 or less is the cell size, and sound.
  TileMap m;
  m.Reset(1, 1);
  m.artWidth = -7;
  EXPECT_EQ(TileMapProblem(m), "");
}

TEST(TileMap, CellsOutsideTheMapReadEmpty) {
  TileMap m;
  m.Reset(3, 2);
  ASSERT_EQ(m.cells.size(), 6u);
  EXPECT_EQ(m.At(0, 0), EmptyTileCell());
  // In field order: tile 5, flipX 1, flipY 0, bank 2, turn 1, priority 0, attributes 7.
  TileCell c{5, 1, 0, 2, 1, 0, 7};
  EXPECT_TRUE(m.Set(2, 1, c));
  // Column 2 of row 1 in a map 3 wide is entry 1 x 3 + 2 = 5.
  EXPECT_EQ(m.cells[5], c);
  // Without the column check, (3, 0) would land on entry 3, the first cell of the next row.
  EXPECT_FALSE(m.Set(3, 0, c));
  EXPECT_EQ(m.At(-1, 0), EmptyTileCell());
  m.cells.resize(2);  // a damaged record: shorter than its size
  // (2, 1) is still inside the stated size, so here only the check against the list length can
  // catch it.
  EXPECT_EQ(m.At(2, 1), EmptyTileCell());
  EXPECT_FALSE(m.Set(2, 1, c));
}

}  // namespace
}  // namespace qrl
