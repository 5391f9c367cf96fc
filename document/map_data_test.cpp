#include "document/map_data.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace qrl {
namespace {

TileMap Grid(int32_t tile) {
  TileMap m;
  m.Reset(2, 2);
  m.Set(0, 0, TileCell{tile});
  return m;
}

// A map of three layers, the middle one active: its grid is live.
MapData ThreeLayers() {
  MapData map;
  map.layers.resize(3);
  map.layers[0].map = Grid(10);
  map.layers[2].map = Grid(12);
  map.layers[1].name = "Middle";
  map.activeLayer = 1;
  map.liveMap = Grid(11);
  return map;
}

TEST(MapData, LayerGridsAreFoundWhereverTheyLive) {
  MapData map = ThreeLayers();
  EXPECT_EQ(map.LayerCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(map.LayerGrid(i), nullptr);
    EXPECT_EQ(map.LayerGrid(i)->At(0, 0).tile, 10 + i);
  }
  EXPECT_EQ(map.LayerGrid(1), &map.liveMap);
  EXPECT_EQ(map.LayerGrid(3), nullptr);
  EXPECT_EQ(map.LayerGrid(-1), nullptr);

  // Without a layer list the map is one layer: the live map.
  MapData one;
  one.liveMap = Grid(5);
  EXPECT_EQ(one.LayerCount(), 1);
  EXPECT_EQ(one.LayerGrid(0), &one.liveMap);
  EXPECT_EQ(one.LayerGrid(1), nullptr);
}

TEST(MapData, MakingAnotherLayerActiveStoresTheLiveGridBack) {
  MapData map = ThreeLayers();
  ASSERT_TRUE(map.SetActiveLayer(2));
  EXPECT_EQ(map.activeLayer, 2);
  EXPECT_EQ(map.liveMap.At(0, 0).tile, 12);
  EXPECT_TRUE(map.layers[2].map.cells.empty());
  EXPECT_EQ(map.layers[1].map.At(0, 0).tile, 11);
  EXPECT_FALSE(map.SetActiveLayer(3));
  EXPECT_EQ(map.activeLayer, 2);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(map.LayerGrid(i)->At(0, 0).tile, 10 + i);
}

TEST(MapData, ACellDeltaReachesTheLayerItWasMadeOn) {
  MapData map = ThreeLayers();
  // An edit of layer 0 while layer 1 is active.
  TileMap& grid = map.layers[0].map;
  CellJournal journal = CellJournal::For(grid);
  journal.Touch(grid, 1, 1);
  grid.Set(1, 1, TileCell{7});
  const CellDelta delta = journal.MakeDelta(grid.cells);
  // Undo, then redo after the active layer changed.
  EXPECT_TRUE(map.ApplyLayerDelta(0, delta));
  EXPECT_TRUE(map.LayerGrid(0)->At(1, 1).IsEmpty());
  map.SetActiveLayer(0);
  EXPECT_TRUE(map.ApplyLayerDelta(0, delta));
  EXPECT_EQ(map.liveMap.At(1, 1).tile, 7);
  EXPECT_TRUE(map.layers[1].map.At(1, 1).IsEmpty());
  EXPECT_FALSE(map.ApplyLayerDelta(5, delta));
}

// A map draws from its own tile set and from those its layers name; never
// from the empty handle, even where the map and its layers name none.
TEST(MapData, DrawsFromItsTileSetAndItsLayersOwn) {
  MapData map = ThreeLayers();
  EXPECT_FALSE(map.DrawsFrom(TileSetHandle()));
  map.tileSet = TileSetHandle(7);
  map.layers[2].tileSet = TileSetHandle(8);
  const std::pair<uint32_t, bool> cases[] = {{7, true}, {8, true}, {9, false}, {0, false}};
  for (const auto& [handle, draws] : cases) EXPECT_EQ(map.DrawsFrom(TileSetHandle(handle)), draws) << handle;
}

// Only tile layers that draw from the renumbered tile set change; the map
// logs the renumbering once, and not at all when no layer draws from it.
TEST(MapData, RenumberingATileSetReachesItsLayersOnly) {
  MapData map = ThreeLayers();
  map.tileSet = TileSetHandle(7);
  map.layers[2].tileSet = TileSetHandle(8);  // a tile set of its own
  map.layers[0].content = ObjectLayerPart{};
  map.layers[0].map = Grid(10);  // an object layer's cells are not tiles
  const TileTable table = MakeTileMoveTable(13, 10, 12, true);
  EXPECT_EQ(map.LayerTileSetHandle(2), TileSetHandle(8));
  EXPECT_EQ(map.LayerTileSetHandle(1), TileSetHandle(7));
  EXPECT_EQ(map.RenumberTileSet(TileSetHandle(7), table), (std::vector<int32_t>{1}));
  EXPECT_EQ(map.LayerGrid(0)->At(0, 0).tile, 10);
  EXPECT_EQ(map.LayerGrid(1)->At(0, 0).tile, 11);
  EXPECT_EQ(map.LayerGrid(2)->At(0, 0).tile, 12);
  EXPECT_EQ(map.tileRenumberings, (std::vector<TileRenumbering>{{TileSetHandle(7), table}}));
  EXPECT_EQ(map.RenumberTileSet(TileSetHandle(8), table), (std::vector<int32_t>{2}));
  EXPECT_EQ(map.LayerGrid(2)->At(0, 0).tile, 10);
  EXPECT_TRUE(map.RenumberTileSet(TileSetHandle(9), table).empty());
  EXPECT_EQ(map.tileRenumberings.size(), 2u);
}

// An edit of the layer drawing from tile set 8, undone after tile sets 7 and
// 8 were both renumbered: only tile set 8's renumbering is taken back for it.
TEST(MapData, ADeltaAppliesInTheNumberingItWasMadeIn) {
  MapData map = ThreeLayers();
  map.tileSet = TileSetHandle(7);
  map.layers[2].tileSet = TileSetHandle(8);
  TileMap& grid = map.layers[2].map;
  CellJournal journal = CellJournal::For(grid);
  journal.Touch(grid, 1, 0);
  grid.Set(1, 0, TileCell{3});
  const CellDelta delta = journal.MakeDelta(grid.cells);
  const size_t epoch = map.tileRenumberings.size();
  map.RenumberTileSet(TileSetHandle(7), MakeTileMoveTable(13, 3, 0, false));
  map.RenumberTileSet(TileSetHandle(8), MakeTileMoveTable(13, 3, 5, true));
  map.RenumberTileSet(TileSetHandle(7), MakeTileMoveTable(13, 12, 0, true));
  ASSERT_EQ(grid.At(1, 0).tile, 5);
  ASSERT_EQ(grid.At(0, 0).tile, 12);
  EXPECT_TRUE(map.ApplyLayerDelta(2, delta, epoch));  // undo
  EXPECT_TRUE(grid.At(1, 0).IsEmpty());
  EXPECT_EQ(grid.At(0, 0).tile, 12);
  EXPECT_TRUE(map.ApplyLayerDelta(2, delta, epoch));  // redo
  EXPECT_EQ(grid.At(1, 0).tile, 5);
}

TEST(MapData, ALockedActiveLayerSaysSo) {
  MapData map = ThreeLayers();
  EXPECT_EQ(map.LockMessage(), "");
  map.layers[1].locked = true;
  EXPECT_EQ(map.LockMessage(), "\"Middle\" is locked: unlock it in the Map layers panel to change it.");
  map.SetActiveLayer(0);
  EXPECT_EQ(map.LockMessage(), "");
}

}  // namespace
}  // namespace qrl
