#include "mapobjects/map_layer.h"

#include <gtest/gtest.h>

#include <optional>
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

// Two object layers around a tile layer: ids 4 and 7 below, 7 again and 2 on
// top (duplicates are not refused; the first one found wins).
std::vector<MapLayerInfo> ObjectsOnThreeLayers() {
  std::vector<MapLayerInfo> layers(3);
  for (size_t l : {0u, 2u}) layers[l].content = ObjectLayerPart{};
  const auto add = [&layers](size_t layer, int32_t id) {
    MapObject object;
    object.id = id;
    layers[layer].ObjectPart()->objects.push_back(object);
  };
  add(0, 4);
  add(0, 7);
  add(2, 7);
  add(2, 2);
  return layers;
}

TEST(MapLayerInfo, FindMapObjectSearchesTheLayersBottomFirst) {
  const std::vector<MapLayerInfo> layers = ObjectsOnThreeLayers();
  struct Case {
    int64_t id;
    std::optional<MapObjectPlace> place;
  };
  for (const Case& c : {Case{4, MapObjectPlace{0, 0}}, Case{7, MapObjectPlace{0, 1}}, Case{2, MapObjectPlace{2, 1}},
                        Case{0, std::nullopt}, Case{5, std::nullopt}, Case{int64_t(1) << 32 | 4, std::nullopt}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(FindMapObject(layers, c.id), c.place);
  }
}

Property Hp(std::string value) {
  Property p;
  p.name = "hp";
  p.kind = PropertyKind::Int;
  p.value = std::move(value);
  return p;
}

TEST(MapLayerInfo, AChangedTemplateReachesEveryCopyButWhatACopyMadeItsOwn) {
  std::vector<MapLayerInfo> layers = ObjectsOnThreeLayers();
  std::vector<MapObject> templates(2);
  templates[0].id = 1;
  templates[1].id = 2;
  MapObject& plain = layers[0].ObjectPart()->objects[0];
  plain.templateId = 2;
  plain.x = 40;
  MapObject& own = layers[2].ObjectPart()->objects[1];
  own.templateId = 2;
  own.name = "mine";
  own.overrides = MapObject::kOverrideName;
  own.properties = {Hp("9")};
  own.ownProps = {"hp"};
  layers[2].ObjectPart()->objects[0].templateId = 1;  // a copy of the other template

  MapObject edited;
  edited.id = 99;  // the template keeps its own number and has no place or link
  edited.x = 5;
  edited.templateId = 3;
  edited.ownProps = {"x"};
  edited.name = "crate";
  edited.w = 16;
  Property loot;
  loot.name = "loot";
  loot.value = "coin";
  edited.properties = {Hp("3"), loot};
  ChangeTemplate(templates, layers, 2, edited);

  EXPECT_EQ(templates[1].id, 2);
  EXPECT_EQ(templates[1].x, 0);
  EXPECT_EQ(templates[1].templateId, 0);
  EXPECT_TRUE(templates[1].ownProps.empty());
  EXPECT_EQ(templates[1].name, "crate");
  EXPECT_EQ(templates[0].name, "");
  const MapObject& a = layers[0].ObjectPart()->objects[0];
  EXPECT_EQ(a.name, "crate");
  EXPECT_EQ(a.w, 16);
  EXPECT_EQ(a.x, 40);  // the place stays the copy's
  EXPECT_EQ(a.properties, edited.properties);
  const MapObject& b = layers[2].ObjectPart()->objects[1];
  EXPECT_EQ(b.name, "mine");
  EXPECT_EQ(b.w, 16);
  ASSERT_EQ(b.properties.size(), 2u);
  EXPECT_EQ(b.properties[0].value, "9");  // its own value, in the template's order
  EXPECT_EQ(b.properties[1].name, "loot");
  EXPECT_EQ(layers[2].ObjectPart()->objects[0].name, "");  // the other template's copy is left alone

  // A number no template has changes nothing, copies included.
  layers[0].ObjectPart()->objects[0].templateId = 5;
  const std::vector<MapLayerInfo> marked = layers;
  ChangeTemplate(templates, layers, 5, edited);
  EXPECT_EQ(layers, marked);
  EXPECT_EQ(templates.size(), 2u);
}

}  // namespace
}  // namespace qrl
