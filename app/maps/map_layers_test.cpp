// Map layers on a headless App: selecting layers, layer-list steps, the
// canvas fitted to the layers and canvas pixels turned into layer pixels.
#include "app/maps/map_layers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "app/app.h"
#include "app/canvas_view_maths.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/layer_placement.h"
#include "document/tests/test_pictures.h"
#include "tilemap/tile_renumbering.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

const std::vector<Rgb> kLayerColours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

TileMap LayerGrid(int32_t width, int32_t height, int32_t tile, int32_t cell = 8) {
  TileMap m;
  m.tileWidth = m.tileHeight = cell;
  m.Reset(width, height);
  for (TileCell& c : m.cells) c = TileCell{tile};
  return m;
}

// A tile map of `count` 10 x 10-cell layers of 8 x 8 cells (layer i holds
// tile i everywhere), layer 0 active, on two open tile sets: the map's and
// one of layer 1's own.
struct LayersApp : testing::HeadlessApp {
  Session* tiles = nullptr;
  Session* ownTiles = nullptr;
  Session* map = nullptr;
  View* view = nullptr;

  explicit LayersApp(size_t count = 3) {
    tiles = app.AddSession(testing::PalettePicture(16, 8, kLayerColours));
    ownTiles = app.AddSession(testing::PalettePicture(16, 8, kLayerColours));
    auto level = testing::PalettePicture(80, 80, kLayerColours);
    level->layers[0].pixels.clear();
    map = app.AddSession(std::move(level));
    map->SetKind(MapContent());
    map->map->tileSet = tiles->tileSetHandle;
    std::vector<MapLayerInfo> layers(count);
    for (size_t i = 0; i < count; ++i) {
      layers[i].name = "Layer " + std::to_string(i + 1);
      layers[i].map = LayerGrid(10, 10, int32_t(i));
    }
    if (count > 1) layers[1].tileSet = ownTiles->tileSetHandle;
    app.maps->SetMapLayers(*map, std::move(layers), 0);
    view = app.NewView(map);
  }
  MapData& data() { return *map->map; }
  void Undo() { ASSERT_TRUE(map->undo.Undo()); }
  void Redo() { ASSERT_TRUE(map->undo.Redo()); }
};

TEST(MapLayerSelection, SwitchesLayersButNotDuringAStroke) {
  LayersApp t;
  const uint64_t counter = t.data().mapChangeCounter;
  t.app.strokes->tools.strokeActive = true;
  t.app.maps->SelectMapLayer(*t.map, 2);
  EXPECT_EQ(t.data().activeLayer, 0);
  t.app.strokes->tools.strokeActive = false;
  for (int32_t refused : {-1, 3, 0}) {
    t.app.maps->SelectMapLayer(*t.map, refused);
    EXPECT_EQ(t.data().activeLayer, 0);
  }
  EXPECT_EQ(t.data().mapChangeCounter, counter);
  t.app.maps->SelectMapLayer(*t.map, 2);
  EXPECT_EQ(t.data().activeLayer, 2);
  EXPECT_EQ(t.data().liveMap.At(0, 0).tile, 2);
  EXPECT_EQ(LayerTileMap(*t.map, 0).At(0, 0).tile, 0);
  t.app.maps->SelectMapLayer(*t.map, 0);
  EXPECT_EQ(t.data().mapChangeCounter, counter + 4);
  // Not a tile map (whose map goes): nothing.
  t.map->SetKind(PictureContent());
  EXPECT_EQ(t.map->map, nullptr);
  t.app.maps->SelectMapLayer(*t.map, 1);
  EXPECT_TRUE(t.app.maps->GatherMapLayers(*t.map).empty());
}

TEST(MapLayerSteps, UndoAndRedoRestoreWholeListsAgainAndAgain) {
  LayersApp t;
  t.app.maps->SelectMapLayer(*t.map, 1);
  t.data().liveMap.Set(3, 3, TileCell{7});
  const std::vector<MapLayerInfo> before = t.app.maps->GatherMapLayers(*t.map);
  t.app.maps->EditMapLayers(*t.map, "Delete map layer", [&] {
    std::vector<MapLayerInfo> layers = t.app.maps->GatherMapLayers(*t.map);
    layers.erase(layers.begin() + 1);
    t.app.maps->SetMapLayers(*t.map, std::move(layers), 1);
  });
  ASSERT_EQ(t.map->undo.UndoList().size(), 1u);
  EXPECT_EQ(t.map->undo.UndoList().back().label, "Delete map layer");
  EXPECT_TRUE(t.map->Head().changed);
  const std::vector<MapLayerInfo> after = t.app.maps->GatherMapLayers(*t.map);
  ASSERT_EQ(after.size(), 2u);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    t.Undo();
    EXPECT_EQ(t.app.maps->GatherMapLayers(*t.map), before);
    EXPECT_EQ(t.data().activeLayer, 1);
    EXPECT_EQ(t.data().liveMap.At(3, 3).tile, 7);
    EXPECT_EQ(t.data().layerStamps.size(), 3u);
    t.Redo();
    EXPECT_EQ(t.app.maps->GatherMapLayers(*t.map), after);
    EXPECT_EQ(t.data().activeLayer, 1);
    EXPECT_EQ(t.data().liveMap.At(0, 0).tile, 2);
  }
  // A step pushed by hand after a change made directly.
  const std::vector<MapLayerInfo> was = t.app.maps->GatherMapLayers(*t.map);
  t.data().layers[0].wrap = true;
  t.app.maps->PushMapLayersStep(*t.map, "Wrap", was, t.data().activeLayer);
  t.Undo();
  EXPECT_FALSE(t.data().layers[0].wrap);
  t.Redo();
  EXPECT_TRUE(t.data().layers[0].wrap);
}

// A step is recorded; tiles 0 and 2 of the map's tile set are swapped later
// (which renumbers the open map and logs it). Undoing the step brings its
// old list into the present numbering; the layer of the other tile set
// stays as stored, and so does a layer whose tile set is closed.
TEST(MapLayerSteps, RestoredListsFollowLaterRenumberings) {
  LayersApp t;
  t.data().liveMap.Set(1, 0, TileCell{2});
  const std::vector<MapLayerInfo> before = t.app.maps->GatherMapLayers(*t.map);
  t.app.maps->EditMapLayers(*t.map, "Rename map layer", [&] { t.data().layers[2].name = "Top"; });
  TileTable swap = MakeTileMoveTable(3, 0, 2, true);
  ASSERT_EQ(t.data().RenumberTileSet(t.tiles->tileSetHandle, swap).size(), 2u);  // layers 0 and 2
  EXPECT_EQ(t.data().liveMap.At(0, 0).tile, 2);
  // Layer 1's own tile set is renumbered too, and then closed.
  ASSERT_EQ(t.data().RenumberTileSet(t.ownTiles->tileSetHandle, MakeTileMoveTable(2, 0, 1, true)).size(), 1u);
  EXPECT_EQ(t.data().layers[1].map.At(0, 0).tile, 0);
  auto& sessions = t.app.workspace.sessions;
  sessions.erase(std::find_if(sessions.begin(), sessions.end(), [&](const auto& s) { return s.get() == t.ownTiles; }));
  t.Undo();
  EXPECT_EQ(t.data().layers[2].name, "Layer 3");
  EXPECT_EQ(t.data().liveMap.At(0, 0).tile, 2);  // tile 0 is now numbered 2
  EXPECT_EQ(t.data().liveMap.At(1, 0).tile, 0);
  EXPECT_EQ(t.data().layers[2].map.At(0, 0).tile, 0);
  EXPECT_EQ(t.data().layers[1].map.At(0, 0).tile, 1);  // its tile set closed: as stored
  t.Redo();
  EXPECT_EQ(t.data().layers[2].name, "Top");
  EXPECT_EQ(t.data().layers[2].map.At(0, 0).tile, 0);
}

TEST(MapCellSteps, TilesPastTwentyBitsComeBackOnUndoAndRedo) {
  LayersApp t;
  CellJournal journal = CellJournal::For(t.data().liveMap);
  journal.Touch(t.data().liveMap, 4, 5);
  t.data().liveMap.Set(4, 5, TileCell{2000000});
  t.app.maps->PushMapUndo(*t.map, std::move(journal), "Paint tiles");
  for (int round = 0; round < 2; ++round) {
    t.Undo();
    EXPECT_EQ(t.data().liveMap.At(4, 5).tile, 0);
    t.Redo();
    EXPECT_EQ(t.data().liveMap.At(4, 5).tile, 2000000);
  }
}

TEST(MapCanvasFit, TheCanvasIsTheUnionOfTheLayers) {
  // Two 10 x 10-cell layers of 8 x 8 cells, the upper scrolled by -80.
  LayersApp t(2);
  t.data().layers[1].scrollX = -80;
  t.app.maps->FitMapCanvas(t.map);
  EXPECT_EQ(t.map->Head().width, 160);
  EXPECT_EQ(t.map->Head().height, 80);
  EXPECT_EQ(t.map->Head().mode.width, 160);
  EXPECT_EQ(t.data().layers[1].scrollX, -80);

  // Only repeating layers: layer 0's pixel size.
  t.data().layers[0].wrap = t.data().layers[1].wrap = true;
  t.data().liveMap.tileWidth = 4;
  const uint64_t counter = t.data().mapChangeCounter;
  t.app.maps->FitMapCanvas(t.map);
  EXPECT_EQ(t.map->Head().width, 40);
  EXPECT_EQ(t.map->Head().height, 80);
  EXPECT_EQ(t.data().mapChangeCounter, counter + 3);
  EXPECT_EQ(t.data().layerStamps, (std::vector<uint64_t>{counter + 2, counter + 3}));
  // The same size again: nothing changes.
  t.app.maps->FitMapCanvas(t.map);
  EXPECT_EQ(t.data().mapChangeCounter, counter + 3);
}

TEST(MapCanvasFit, ScrollingTheOnlyLayerMovesThePanInstead) {
  LayersApp t(1);
  t.app.maps->FitMapCanvas(t.map);
  t.map->Head().mode.pixelWidth = 2;
  t.view->zoom = 9;  // 8 x
  t.view->panX = 100;
  t.view->panY = 50;
  t.data().layers[0].scrollX = 40;
  t.app.maps->FitMapCanvas(t.map);
  EXPECT_EQ(t.data().layers[0].scrollX, 0);
  EXPECT_EQ(t.view->panX, 100 - 40 * 2 * 8);
  EXPECT_EQ(t.view->panY, 50);
  EXPECT_EQ(t.map->Head().width, 80);
  EXPECT_EQ(t.map->Head().height, 80);
}

TEST(MapCanvasFit, TallTilesReachAboveTheTopRow) {
  LayersApp t(1);
  t.data().liveMap = LayerGrid(10, 10, 0, 16);
  t.data().liveMap.artHeight = 32;
  t.view->panY = 0;
  t.app.maps->FitMapCanvas(t.map);
  EXPECT_EQ(t.map->Head().width, 160);
  EXPECT_EQ(t.map->Head().height, 176);
  EXPECT_EQ(t.data().layers[0].scrollY, -16);
  EXPECT_EQ(t.view->panY, -16 * ViewPixelScale(*t.view).y);
  // Sizes and offsets past any limit are held, never wrapped.
  t.data().layers[0].scrollX = std::numeric_limits<int32_t>::min();
  t.data().liveMap.tileWidth = 65535;
  t.app.maps->FitMapCanvas(t.map);
  EXPECT_GE(t.map->Head().width, 1);
  EXPECT_LE(t.map->Head().width, TileMap::kMaxPixelSide);
}

TEST(MapCanvasPixels, CanvasPixelsBecomeLayerPixels) {
  LayersApp t(1);
  t.data().liveMap = LayerGrid(20, 10, 0);
  int32_t x = -3, y = 85;
  EXPECT_FALSE(t.app.maps->CanvasToLayerCell(*t.map, x, y));
  EXPECT_EQ(x, -3);
  // A repeating layer wraps the pixel into its grid.
  t.data().layers[0].wrap = true;
  x = -3, y = 85;
  EXPECT_TRUE(t.app.maps->CanvasToLayerCell(*t.map, x, y));
  EXPECT_EQ(x, 157);
  EXPECT_EQ(y, 5);
  // The offset, then column scroll: columns of 16 pixels, entry 1 lifts by 4.
  t.data().layers[0].wrap = false;
  t.data().layers[0].scrollX = 2;
  t.data().layers[0].scrollY = 3;
  t.data().layers[0].columnScrolls = {0, 4};
  t.data().layers[0].columnWidth = 16;
  x = 20, y = 10;
  EXPECT_TRUE(t.app.maps->CanvasToLayerCell(*t.map, x, y));
  EXPECT_EQ(x, 22);
  EXPECT_EQ(y, 17);
  x = 15, y = 10;
  EXPECT_TRUE(t.app.maps->CanvasToLayerCell(*t.map, x, y));
  EXPECT_EQ(y, 13);
  // A map without layer records: the canvas is the layer.
  t.data().layers.clear();
  x = 5, y = 0;
  EXPECT_TRUE(t.app.maps->CanvasToLayerCell(*t.map, x, y));
  x = -1;
  EXPECT_FALSE(t.app.maps->CanvasToLayerCell(*t.map, x, y));
}

// Scrolls and points at the ends of the 32-bit range, cells without size:
// the canvas stays 1 to 67,108,864 pixels a side and every answer is defined.
TEST(MapCanvasPixels, ExtremeScrollsAndSizesHaveAnswers) {
  const int32_t low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
  for (int32_t scroll : {low, high, 0})
    for (int32_t cell : {0, -8, 8})
      for (bool wrap : {false, true}) {
        SCOPED_TRACE(::testing::Message() << scroll << " " << cell << " " << wrap);
        LayersApp t(2);
        t.data().layers[1].scrollX = scroll;
        t.data().layers[1].scrollY = scroll == low ? high : -scroll;
        t.data().layers[1].linkedLayer = 0;
        t.data().layers[1].ratioX = 1e30f;
        t.data().layers[0].wrap = wrap;
        t.data().liveMap.tileWidth = cell;
        t.data().liveMap.artHeight = high;
        t.app.maps->FitMapCanvas(t.map);
        EXPECT_GE(t.map->Head().width, 1);
        EXPECT_LE(t.map->Head().width, TileMap::kMaxPixelSide);
        EXPECT_LE(t.map->Head().height, TileMap::kMaxPixelSide);
        for (int32_t at : {low, high, -1}) {
          int32_t x = at, y = at == low ? high : -at;
          t.app.maps->CanvasToLayerCell(*t.map, x, y);
        }
        t.app.maps->SelectMapLayer(*t.map, 1);
        int32_t x = low, y = high;
        t.app.maps->CanvasToLayerCell(*t.map, x, y);
      }
}

}  // namespace
}  // namespace qrl
