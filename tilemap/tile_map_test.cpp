#include "tilemap/tile_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tilemap/map_layer.h"
#include "tilemap/tile_brush.h"

namespace qrl {
namespace {

TEST(MapShape, UnpackReadsKindAndStaggerBits) {
  EXPECT_EQ(MapShape::Unpack(5, 0).kind, MapShape::kSquare);  // kind 5 is unknown

  MapShape s = MapShape::Unpack(50, 7);
  EXPECT_EQ(s.kind, MapShape::kStaggered);
  EXPECT_EQ(s.staggerAxis, 1);
  EXPECT_EQ(s.staggerIndex, 1);
  EXPECT_EQ(s.hexSide, 7);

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
  uint8_t kind = 9;
  EXPECT_TRUE(ParseMapShapeKind("orthogonal", kind));
  EXPECT_EQ(kind, 0);
  EXPECT_TRUE(ParseMapShapeKind("hex", kind));
  EXPECT_EQ(kind, 3);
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
  EXPECT_EQ(h, 256);
  w = 0, h = -5;
  ClampMapSize(w, h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
}

TEST(TileMap, CellsOutsideTheMapReadEmpty) {
  TileMap m;
  m.Reset(3, 2);
  ASSERT_EQ(m.cells.size(), 6u);
  EXPECT_EQ(m.At(0, 0), EmptyTileCell());
  TileCell c{5, 1, 0, 2, 1, 0, 7};
  EXPECT_TRUE(m.Set(2, 1, c));
  EXPECT_EQ(m.cells[5], c);
  EXPECT_FALSE(m.Set(3, 0, c));
  EXPECT_EQ(m.At(-1, 0), EmptyTileCell());
  m.cells.resize(2);  // a damaged record: shorter than its size
  EXPECT_EQ(m.At(2, 1), EmptyTileCell());
  EXPECT_FALSE(m.Set(2, 1, c));
}

TEST(MapLayerInfo, NewRecordDefaults) {
  MapLayerInfo l;
  EXPECT_TRUE(l.visible);
  EXPECT_TRUE(l.showGrid);
  EXPECT_EQ(l.wrapAxes, 3);
  EXPECT_EQ(l.linkedLayer, -1);
  EXPECT_EQ(l.ratioX, 1.0f);
  EXPECT_EQ(l.columnWidth, 16);
  EXPECT_EQ(l.opacity, 100);
  EXPECT_EQ(l.objectColour, (Rgb{160, 160, 164}));
  EXPECT_EQ(l.map.tileWidth, 8);
  EXPECT_EQ(l.map.bankSize, 16);
  EXPECT_TRUE(l.map.cells.empty());
  EXPECT_FALSE(l.IsBlockMap());
  // The block format of a new layer: 2 x 2 blocks, tile flips and priority,
  // a byte a placement in the layout, big-endian.
  EXPECT_EQ(l.blockFormat.blockWidth, 2);
  EXPECT_EQ(l.blockFormat.blockHeight, 2);
  EXPECT_EQ(l.blockFormat.tileFlips, 1);
  EXPECT_EQ(l.blockFormat.tilePriority, 1);
  EXPECT_EQ(l.blockFormat.layoutKind, 2);
  EXPECT_EQ(l.blockFormat.bigEndian, 1);
  EXPECT_EQ(l.blockFormat.chunkWidth, 0);
}

TEST(MapLayerInfo, NextObjectIdIsOneMoreThanTheLargestOnAnyLayer) {
  std::vector<MapLayerInfo> layers(3);
  EXPECT_EQ(MaxMapObjectId(layers), 1);
  layers[0].objects.resize(1);
  layers[0].objects[0].id = 3;
  layers[2].objects.resize(1);
  layers[2].objects[0].id = 9;
  EXPECT_EQ(MaxMapObjectId(layers), 10);
}

TEST(MapLayerInfo, AddingStopsAtTheSixteenAProjectFileKeeps) {
  std::vector<MapLayerInfo> layers;
  for (int i = 0; i < MapLayerInfo::kMaxLayers; ++i) {
    MapLayerInfo l;
    l.name = std::to_string(i);
    ASSERT_EQ(AddMapLayer(layers, 0, l), 0);
  }
  EXPECT_EQ(layers.front().name, "15");
  EXPECT_EQ(AddMapLayer(layers, 99, MapLayerInfo{}), -1);
  EXPECT_EQ(layers.size(), 16u);
  EXPECT_EQ(MapLayerLimitMessage(), "A map can have up to 16 layers, and this one has that many.");
  layers.pop_back();
  EXPECT_EQ(AddMapLayer(layers, 99, MapLayerInfo{}), 15);  // the position is clamped into the list
}

TEST(TileBrush, CopiesShareRandomTilesAndVariations) {
  TileBrush b;
  EXPECT_EQ(b.width, 1);
  ASSERT_EQ(b.cells.size(), 1u);
  EXPECT_EQ(b.cells[0].tile, 0);
  auto random = std::make_shared<RandomTiles>();
  b.randomTiles = random;
  b.variations = std::make_shared<std::vector<TileBrush>>(2);
  TileBrush copy = b;
  EXPECT_EQ(copy.randomTiles.get(), random.get());
  EXPECT_EQ(copy.variations.get(), b.variations.get());
}

}  // namespace
}  // namespace qrl
