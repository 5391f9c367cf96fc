// Change stamps of map layers and the layer list kept consistent.
#include "document/map_layers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "document/document.h"

namespace qrl {
namespace {

TileMap LayersGrid(int32_t tile, int32_t width = 3, int32_t height = 2) {
  TileMap m;
  m.Reset(width, height);
  m.tileWidth = 16;
  m.artHeight = 24;
  m.Set(0, 0, TileCell{tile, 1});
  return m;
}

MapData LayersMap(size_t count, int32_t active) {
  MapData map;
  map.layers.resize(count);
  for (size_t i = 0; i < count; ++i) map.layers[i].map = LayersGrid(int32_t(i) + 10);
  map.liveMap = std::move(map.layers[size_t(active)].map);
  map.layers[size_t(active)].map = TileMap();
  map.activeLayer = active;
  EnsureMapLayer(map);
  return map;
}

uint64_t Mixed(uint64_t h, uint64_t v) { return (h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2))) * 0x100000001B3ull; }

TEST(MapLayerStamps, StampsMixTheCounterIntoTheActiveLayerOnly) {
  MapData map = LayersMap(2, 0);
  map.layerStamps = {6, 8};
  map.mapChangeCounter = 41;
  EXPECT_EQ(MapLayerChangeStamp(map, 1), 17u);  // doubled, the lowest bit set
  EXPECT_EQ(MapLayerChangeStamp(map, 0), (Mixed(6, 41) << 1) | 1u);
  // Each change of a stored stamp gives another stamp.
  map.layerStamps[1] = 9;
  EXPECT_EQ(MapLayerChangeStamp(map, 1), 19u);
  // A layer outside the lists: 1 when not active, the mixed counter when it is.
  EXPECT_EQ(MapLayerChangeStamp(map, 5), 1u);
  EXPECT_EQ(MapLayerChangeStamp(map, -1), 1u);
  map.activeLayer = 5;
  EXPECT_EQ(MapLayerChangeStamp(map, 5), (Mixed(0, 41) << 1) | 1u);
  // Bookkeeping only: maps with other stamps still compare equal.
  MapData other = map;
  other.mapChangeCounter = 7;
  other.layerStamps.clear();
  other.layerGpuCopies.resize(2);
  EXPECT_EQ(other, map);
}

TEST(MapLayerStamps, MarksGrowOnePendingRectangleOrAskForTheWholeLayer) {
  MapData map = LayersMap(2, 0);
  // Without a copy on the graphics card only the stamps move.
  const uint64_t counter = map.mapChangeCounter;
  MarkMapLayerChanged(map, 0, IntRect{1, 1, 2, 1});
  EXPECT_EQ(map.mapChangeCounter, counter + 1);
  EXPECT_EQ(map.layerStamps[0], 2u);
  EXPECT_TRUE(map.layerGpuCopies.empty());

  map.layerGpuCopies.resize(2);
  for (int32_t layer = 0; layer < 2; ++layer) {
    SCOPED_TRACE(layer);
    MapLayerUpload& copy = map.layerGpuCopies[size_t(layer)];
    copy.made = true;
    copy.uploadedStamp = MapLayerChangeStamp(map, layer);
    // An empty rectangle changes the stamp and leaves the copy alone.
    const uint64_t before = MapLayerChangeStamp(map, layer);
    MarkMapLayerChanged(map, layer, IntRect{});
    EXPECT_NE(MapLayerChangeStamp(map, layer), before);
    EXPECT_EQ(copy.dirtyToStamp, 0u);
    // The copy is now behind by an unknown change: the next mark asks for
    // the whole layer.
    MarkMapLayerChanged(map, layer, IntRect{0, 0, 0, 0});
    EXPECT_EQ(copy.dirtyToStamp, 0u);
    EXPECT_TRUE(copy.dirtyRect.Empty());

    // Two marks in a row on an up-to-date copy give one rectangle over both.
    copy.uploadedStamp = MapLayerChangeStamp(map, layer);
    const uint64_t from = copy.uploadedStamp;
    MarkMapLayerChanged(map, layer, IntRect{2, 0, 2, 0});
    MarkMapLayerChanged(map, layer, IntRect{0, 1, 1, 1});
    EXPECT_EQ(copy.dirtyFromStamp, from);
    EXPECT_EQ(copy.dirtyToStamp, MapLayerChangeStamp(map, layer));
    EXPECT_EQ(copy.dirtyRect, (IntRect{0, 0, 2, 1}));
  }
  // A negative layer moves nothing but the live counter of the active one.
  const MapData kept = map;
  MarkMapLayerChanged(map, -1, IntRect{0, 0, 1, 1});
  EXPECT_EQ(map.layerStamps, kept.layerStamps);
  EXPECT_EQ(map.mapChangeCounter, kept.mapChangeCounter);
}

TEST(MapLayerStamps, CellEditsMarkTheCellsTheyChange) {
  MapData map = LayersMap(2, 1);
  map.tileSet = TileSetHandle(4);
  map.layerGpuCopies.resize(2);
  for (int32_t layer = 0; layer < 2; ++layer) {
    map.layerGpuCopies[size_t(layer)].made = true;
    map.layerGpuCopies[size_t(layer)].uploadedStamp = MapLayerChangeStamp(map, layer);
  }
  // A step over one cell of the live layer: the journal's rectangle, then
  // the delta's on undo.
  UndoStack undo;
  uint64_t edits = 0;
  CellJournal journal = CellJournal::For(map.liveMap);
  journal.Touch(map.liveMap, 2, 1);
  map.liveMap.Set(2, 1, TileCell{7});
  ASSERT_TRUE(PushMapCellStep(undo, map, edits, journal, "Paint"));
  // The step counts its delta against the history's budget:
  // that much more than a step of the same label that holds nothing.
  {
    UndoStack plain;
    plain.Push("Paint", [] {}, [] {});
    size_t position = 0;
    EXPECT_EQ(undo.History(position).back().bytes - plain.History(position).back().bytes,
              journal.MakeDelta(map.liveMap.cells).size() * sizeof(CellDelta::value_type));
  }
  EXPECT_EQ(map.layerGpuCopies[1].dirtyRect, (IntRect{2, 1, 2, 1}));
  EXPECT_EQ(map.layerGpuCopies[1].dirtyToStamp, MapLayerChangeStamp(map, 1));
  map.layerGpuCopies[1].uploadedStamp = MapLayerChangeStamp(map, 1);
  map.layerGpuCopies[1].dirtyToStamp = 0;
  Document doc;
  ASSERT_TRUE(undo.Undo());
  EXPECT_EQ(map.layerGpuCopies[1].dirtyRect, (IntRect{2, 1, 2, 1}));
  EXPECT_EQ(map.layerGpuCopies[1].dirtyToStamp, MapLayerChangeStamp(map, 1));

  // Renumbering a tile set marks each of its layers whole.
  const uint64_t before = MapLayerChangeStamp(map, 0);
  TileTable swap(21);
  for (uint32_t i = 0; i < 21; ++i) swap[i] = i;
  std::swap(swap[10], swap[20]);
  ASSERT_EQ(map.RenumberTileSet(TileSetHandle(4), swap).size(), 2u);
  EXPECT_NE(MapLayerChangeStamp(map, 0), before);
  EXPECT_EQ(map.layerGpuCopies[0].dirtyRect, (IntRect{0, 0, 2, 1}));
  EXPECT_EQ(map.layers[0].map.At(0, 0).tile, 20);

  // A stroke's all-zero delta pushes nothing; a command's step is pushed anyway.
  CellJournal back = CellJournal::For(map.liveMap);
  back.Touch(map.liveMap, 0, 0);
  const size_t steps = undo.UndoList().size();
  EXPECT_FALSE(PushMapCellStep(undo, map, edits, back, "Paint tiles", true));
  EXPECT_EQ(undo.UndoList().size(), steps);
  EXPECT_TRUE(PushMapCellStep(undo, map, edits, back, "Fill selection"));
  EXPECT_EQ(undo.UndoList().size(), steps + 1);
}

TEST(MapLayers, EnsureMapLayerHealsTheList) {
  MapData empty;
  EnsureMapLayer(empty);
  ASSERT_EQ(empty.layers.size(), 1u);
  EXPECT_EQ(empty.layers[0].name, "Layer 1");
  EXPECT_EQ(empty.activeLayer, 0);
  EXPECT_EQ(empty.layerStamps, std::vector<uint64_t>{1});

  struct Case { int32_t active, want; };
  for (const Case& c : {Case{5, 2}, Case{-3, 0}, Case{1, 1}}) {
    SCOPED_TRACE(c.active);
    MapData map;
    map.layers.resize(3);
    map.activeLayer = c.active;
    map.layerStamps = {9};
    EnsureMapLayer(map);
    EXPECT_EQ(map.activeLayer, c.want);
    EXPECT_EQ(map.layerStamps, (std::vector<uint64_t>{9, 1, 1}));
  }
}

TEST(MapLayers, SelectingALayerAndBackKeepsBothGridsAndMovesTheCounterByFour) {
  MapData map = LayersMap(3, 1);
  const MapData before = map;
  const uint64_t counter = map.mapChangeCounter;
  ASSERT_TRUE(map.SetActiveLayer(2));
  EXPECT_EQ(map.liveMap, before.layers[2].map);
  EXPECT_EQ(map.layers[1].map, before.liveMap);
  EXPECT_EQ(map.layers[2].map, TileMap());
  EXPECT_EQ(map.layerStamps, (std::vector<uint64_t>{1, 2, 2}));
  ASSERT_TRUE(map.SetActiveLayer(1));
  EXPECT_EQ(map.mapChangeCounter, counter + 4);
  EXPECT_EQ(map.liveMap, before.liveMap);
  EXPECT_EQ(map.layers, before.layers);
  EXPECT_EQ(LayerTileMap(map, 1), before.liveMap);
  EXPECT_EQ(LayerTileMap(map, 0), before.layers[0].map);
  EXPECT_EQ(&LayerTileMap(map, 9), &map.liveMap);
}

TEST(MapLayers, GatheredListsStandApartAndSetMapLayersTakesThemBack) {
  MapData map = LayersMap(3, 1);
  std::vector<MapLayerInfo> gathered = map.GatheredLayers();
  ASSERT_EQ(gathered.size(), 3u);
  EXPECT_EQ(gathered[1].map, map.liveMap);
  map.liveMap.Set(1, 1, TileCell{99});
  EXPECT_NE(gathered[1].map, map.liveMap);

  // Taken back with another active layer: that record's grid goes live, and
  // every layer takes a fresh stamp.
  // Stored stamps ahead of the counter: the fresh ones start above them.
  map.layerStamps = {5, 90, 5};
  const uint64_t counter = std::max<uint64_t>(map.mapChangeCounter, 90);
  const TileMap top = gathered[2].map;
  SetMapLayers(map, gathered, 7);
  EXPECT_EQ(map.activeLayer, 2);
  EXPECT_EQ(map.liveMap, top);
  EXPECT_EQ(map.layers[2].map, TileMap());
  EXPECT_EQ(map.layers[1].map, gathered[1].map);
  EXPECT_EQ(map.layerStamps, (std::vector<uint64_t>{counter + 1, counter + 2, counter + 3}));
  EXPECT_EQ(map.mapChangeCounter, counter + 4);
  // An empty list changes nothing.
  const MapData kept = map;
  SetMapLayers(map, {}, 0);
  EXPECT_EQ(map, kept);
  EXPECT_EQ(map.mapChangeCounter, kept.mapChangeCounter);
}

TEST(MapLayers, ListsFromOutsideAreCheckedLayerByLayer) {
  MapData map = LayersMap(2, 0);
  std::vector<MapLayerInfo> layers = map.GatheredLayers();
  EXPECT_EQ(MapLayersProblem(layers), "");
  EXPECT_EQ(MapLayersProblem({}), "A map needs at least one layer.");
  layers[1].name = "Walls";
  layers[1].map.tileHeight = 0;
  EXPECT_EQ(MapLayersProblem(layers), "Layer 2 (\"Walls\"): A map's cells are 1 to 65535 pixels a side.");
  layers[1].content = ObjectLayerPart{};  // an object layer has no grid to check
  EXPECT_EQ(MapLayersProblem(layers), "");
  layers.resize(17, layers[0]);
  EXPECT_EQ(MapLayersProblem(layers), "A map has at most 16 layers.");
}

}  // namespace
}  // namespace qrl
