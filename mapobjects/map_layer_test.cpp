#include "mapobjects/map_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrl {
namespace {

TEST(MapLayerInfo, NewRecordDefaults) {
  MapLayerInfo l;
  EXPECT_TRUE(l.visible);
  EXPECT_TRUE(l.showGrid);
  EXPECT_EQ(l.wrapAxes, 3);
  EXPECT_EQ(l.linkedLayer, -1);
  EXPECT_EQ(l.ratioX, 1.0f);
  EXPECT_EQ(l.columnWidth, 16);
  EXPECT_EQ(l.opacity, 100);
  EXPECT_EQ(l.ObjectColour(), (Rgb{160, 160, 164}));
  EXPECT_EQ(l.Kind(), MapLayerKind::kTile);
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
  layers[0].content = ObjectLayerPart{};
  layers[0].ObjectPart()->objects.resize(1);
  layers[0].ObjectPart()->objects[0].id = 3;
  layers[2].content = ObjectLayerPart{};
  layers[2].ObjectPart()->objects.resize(1);
  layers[2].ObjectPart()->objects[0].id = 9;
  EXPECT_EQ(MaxMapObjectId(layers), 10);
}

TEST(MapLayerInfo, AKindHoldsOnlyItsOwnPart) {
  MapLayerInfo l;
  l.content = ObjectLayerPart{{MapObject{}}, Rgb{1, 2, 3}};
  EXPECT_TRUE(l.IsObjectLayer());
  EXPECT_FALSE(l.IsImageLayer());
  EXPECT_EQ(l.ObjectColour(), (Rgb{1, 2, 3}));
  l.content = ImageLayerPart{};
  EXPECT_TRUE(l.IsImageLayer());
  EXPECT_FALSE(l.IsObjectLayer());
  EXPECT_EQ(l.ObjectPart(), nullptr);  // the objects went with the kind
  EXPECT_EQ(l.ObjectColour(), MapLayerInfo::kDefaultObjectColour);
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

}  // namespace
}  // namespace qrl
