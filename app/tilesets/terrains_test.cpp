// Terrain painting with the map tools on a headless App: grass painted
// across water leaves the corner tiles the layout's table gives; the box and
// fill tools, and the one undo step of every terrain-set edit.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "app/tools/canvas_tool.h"
#include "document/tests/test_pictures.h"
#include "app/tilesets/tilesets_module.h"

namespace qrl {
namespace {

// A 7 x 5 map of 16 x 16 cells, all water, drawn from a tile set whose
// 16-tile corner layout puts grass at the corners of each tile number's bits
// (1 top-right, 2 bottom-right, 4 bottom-left, 8 top-left) and water at the
// others: tile 0 is all water, tile 15 all grass.
struct TerrainStrokeApp : testing::HeadlessApp {
  Session* tiles = nullptr;
  Session* map = nullptr;
  View* mapView = nullptr;

  explicit TerrainStrokeApp(uint8_t shape = MapShape::kSquare) : HeadlessApp(testing::NoSettingsNoCanvas()) {
    tiles = app.AddSession(testing::BlankPicture(64, 64, 16));
    map = app.AddSession(testing::BlankPicture(112, 80, 16));
    map->SetKind(MapContent());
    map->map->tileSet = tiles->tileSetHandle;
    map->map->liveMap.tileWidth = map->map->liveMap.tileHeight = 16;
    map->map->liveMap.shape.kind = shape;
    map->map->liveMap.Reset(7, 5);
    std::fill(map->map->liveMap.cells.begin(), map->map->liveMap.cells.end(), TileCell{0});
    map->map->layers.resize(1);
    map->map->layers[0].name = "Ground";
    mapView = app.NewView(map);
    app.workspace.activeView = mapView;
    app.strokes->edit.tileBrush.cells[0] = TileCell{7};
    WangSet set;
    set.name = "Ground";
    set.colours = {{"Grass", {60, 180, 60}, 1.0f}, {"Water", {60, 110, 220}, 1.0f}};
    TerrainLayoutTiles(set, 0, 0, 1, 2);
    tiles->document->wangSets = {set};
    app.tilesets->terrain.terrainPaint = 1;
  }
  static int32_t Mid(int32_t c) { return c * 16 + 8; }
  void Press(int32_t cx, int32_t cy) { app.strokes->PressTool(mapView, Mid(cx), Mid(cy), false); }
  void Move(int32_t cx, int32_t cy) { app.strokes->DragTool(Mid(cx), Mid(cy)); }
  void Release() { app.strokes->ReleaseTool(); }
  std::vector<int32_t> Tiles() const {
    std::vector<int32_t> out;
    for (const TileCell& c : map->map->liveMap.cells) out.push_back(c.tile);
    return out;
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (const auto& r : map->undo.UndoList()) labels.push_back(r.label);
    return labels;
  }
};

const std::vector<int32_t> kAllWater(35, 0);

TEST(TerrainStrokes, GrassDraggedAcrossWaterLeavesTheEdgeTiles) {
  TerrainStrokeApp t;
  t.app.strokes->tools.tool = Tool::Freehand;
  t.Press(1, 2);
  t.Move(3, 2);
  t.Move(5, 2);
  EXPECT_TRUE(t.app.strokes->tools.strokeActive);
  EXPECT_EQ(t.map->map->liveMap.At(4, 2).tile, 15);  // shown while drawing
  t.Release();
  EXPECT_EQ(t.Tiles(), (std::vector<int32_t>{0, 0,  0,  0,  0,  0,  0,   //
                                             2, 6,  6,  6,  6,  6,  4,   //
                                             3, 15, 15, 15, 15, 15, 12,  //
                                             1, 9,  9,  9,  9,  9,  8,   //
                                             0, 0,  0,  0,  0,  0,  0}));
  EXPECT_EQ(t.Labels(), std::vector<std::string>{"Paint terrain"});
  ASSERT_TRUE(t.map->undo.Undo());
  EXPECT_EQ(t.Tiles(), kAllWater);
}

TEST(TerrainStrokes, BoxesAndFill) {
  TerrainStrokeApp t;
  t.app.strokes->tools.tool = Tool::FilledRectangle;
  t.Press(1, 1);
  t.Move(2, 2);
  EXPECT_EQ(t.Tiles(), kAllWater);  // the box paints at the release
  t.Release();
  EXPECT_EQ(t.Tiles(), (std::vector<int32_t>{2, 6,  6,  4,  0, 0, 0,  //
                                             3, 15, 15, 12, 0, 0, 0,  //
                                             3, 15, 15, 12, 0, 0, 0,  //
                                             1, 9,  9,  8,  0, 0, 0,  //
                                             0, 0,  0,  0,  0, 0, 0}));
  EXPECT_EQ(t.Labels(), std::vector<std::string>{"Paint terrain"});

  // Fill: the joined cells equal to the clicked one all take the terrain at once.
  TerrainStrokeApp f;
  f.app.strokes->tools.tool = Tool::Fill;
  f.Press(3, 3);
  EXPECT_FALSE(f.app.strokes->tools.strokeActive);
  EXPECT_EQ(f.Tiles(), std::vector<int32_t>(35, 15));
  EXPECT_EQ(f.Labels(), std::vector<std::string>{"Paint terrain"});

  // Erasing terrain: no tile has every corner empty, so the erased cell empties.
  f.app.tilesets->terrain.terrainPaint = 0;
  f.app.strokes->tools.tool = Tool::Freehand;
  f.Press(3, 2);
  f.Release();
  EXPECT_TRUE(f.map->map->liveMap.At(3, 2).IsEmpty());
}

TEST(TerrainStrokes, TilesArePaintedWhenNoTerrainCanBe) {
  // Terrain off, a terrain number the set hasn't got, a staggered map.
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    TerrainStrokeApp t(c == 2 ? MapShape::kStaggered : MapShape::kSquare);
    t.app.tilesets->terrain.terrainPaint = c == 0 ? -1 : c == 1 ? 3 : 1;
    t.app.strokes->tools.tool = Tool::Freehand;
    t.Press(2, 2);
    t.Release();
    const std::vector<int32_t> tiles = t.Tiles();
    EXPECT_EQ(std::count(tiles.begin(), tiles.end(), 7), 1);  // the cell under the pointer
    EXPECT_EQ(t.Labels(), std::vector<std::string>{"Paint tiles"});
  }
}

TEST(TerrainEdits, OneStepOnlyWhenSomethingChangedAndHeldControlsJoin) {
  TerrainStrokeApp t;
  UndoStack& undo = t.tiles->undo;
  auto same = [](std::vector<WangSet>&) {};
  EXPECT_FALSE(t.app.tilesets->EditTerrains(*t.tiles, "Terrain set", same));
  EXPECT_TRUE(undo.UndoList().empty());
  EXPECT_FALSE(t.tiles->Head().changed);

  // A drag over three frames is one step; a separate click is another.
  for (float p : {1.5f, 1.8f, 2.0f})
    t.app.tilesets->EditTerrains(*t.tiles, "Terrain set", [p](std::vector<WangSet>& s) { s[0].colours[0].probability = p; },
                       true);
  undo.EndMerging();
  t.app.tilesets->EditTerrains(*t.tiles, "Terrain set", [](std::vector<WangSet>& s) { s[0].wangIds[3][1] = 2; });
  ASSERT_EQ(undo.UndoList().size(), 2u);
  EXPECT_TRUE(t.tiles->Head().changed);
  ASSERT_TRUE(undo.Undo());
  ASSERT_TRUE(undo.Undo());
  EXPECT_EQ(t.tiles->document->wangSets[0].colours[0].probability, 1.0f);

  // The chosen set is clamped into range when it is used.
  t.app.tilesets->terrain.chosenTerrainSet = 7;
  ASSERT_NE(t.app.tilesets->ChosenTerrain(*t.map), nullptr);
  EXPECT_EQ(t.app.tilesets->terrain.chosenTerrainSet, 0);
}

TEST(TerrainEdits, SetUpWritesTheChosenLayoutAndSaysWhichTiles) {
  TerrainStrokeApp t;
  WangSet set = t.tiles->document->wangSets[0];
  t.app.tilesets->terrain.terrainLayout = 2;
  t.app.tilesets->terrain.terrainLayoutFirst = 100;
  t.app.tilesets->terrain.terrainLayoutA = 2;
  t.app.tilesets->terrain.terrainLayoutB = 0;
  ASSERT_TRUE(t.app.tilesets->SetUpTerrainLayout(set));
  EXPECT_EQ(set.kind, WangSetKind::Mixed);
  EXPECT_EQ(set.wangIds.at(146), (WangId{2, 2, 2, 2, 2, 2, 2, 2}));
  EXPECT_EQ(t.app.shell.status.text,
            "Tiles 100 to 146 set up as 47 blob tiles. Choose a terrain under Paint with, and paint the map.");
  t.app.tilesets->terrain.terrainLayout = 1;
  ASSERT_TRUE(t.app.tilesets->SetUpTerrainLayout(set));
  EXPECT_EQ(t.app.shell.status.text,
            "Tiles 100 to 115 set up as 16 edge tiles (paths). Choose a terrain under Paint with, and paint the map.");
  WangSet none;
  EXPECT_FALSE(t.app.tilesets->SetUpTerrainLayout(none));
  EXPECT_TRUE(none.wangIds.empty());
}

TEST(WangSetTerrains, RemovingATerrainRenumbersTheIds) {
  WangSet set;
  set.colours = {{"a", {}, 1.0f}, {"b", {}, 1.0f}, {"c", {}, 1.0f}};
  set.wangIds[0] = WangId{1, 2, 3, 0, 3, 2, 1, 0};
  RemoveTerrain(set, 2);
  EXPECT_EQ(set.colours.size(), 2u);
  EXPECT_EQ(set.wangIds[0], (WangId{1, 0, 2, 0, 2, 0, 1, 0}));
  uint8_t found = 9;
  set.colours[1].name = "1";
  EXPECT_TRUE(FindTerrain(set, "1", found));  // a name wins over a number
  EXPECT_EQ(found, 2);
  EXPECT_TRUE(FindTerrain(set, "none", found));
  EXPECT_EQ(found, 0);
  EXPECT_FALSE(FindTerrain(set, "3", found));
  EXPECT_FALSE(FindTerrain(set, "1x", found));
}

}  // namespace
}  // namespace qrl
