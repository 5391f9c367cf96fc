// "map.info", "map.cell", "map.set" and "map.attr" on a headless App.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

// Runs the four map cell commands as typed lines against a map held in memory, and checks the
// answer, the cells and the undo list. CellCommands opens a tile-set picture and a map that uses
// it, and Run hands a line to the app's command registry. The tests read cells through liveMap,
// which holds the active layer's cells, so a test that switches layers has to switch back before
// it looks. Within a test the state carries on from one command to the next, so the order of the
// lines matters.
const std::vector<Rgb> kCellColours = {{0, 0, 0}, {255, 255, 255}};

// A 40 x 30 map of 8 x 8 cells with layers "Back" and "Front" (active), on a
// 64 x 24 tile set (8 x 3 tiles).
struct CellCommands : testing::HeadlessApp {
  Session* tiles = nullptr;
  Session* map = nullptr;

  CellCommands() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    tiles = app.AddSession(testing::PalettePicture(64, 24, kCellColours));
    map = app.AddSession(testing::PalettePicture(320, 240, kCellColours));
    map->SetKind(MapContent());
    map->map->tileSet = tiles->tileSetHandle;
    // Matches the 320 x 240 picture at 8 pixels a cell: 320 / 8 = 40 across and 240 / 8 = 30 down.
    map->map->liveMap.Reset(40, 30);
    map->map->layers.resize(2);
    map->map->layers[0].name = "Back";
    map->map->layers[1].name = "Front";
    // The edits go to the active layer, so in these tests liveMap stands for layer 1.
    map->map->activeLayer = 1;
    // The commands work on the canvas in front, so without a view of the map they'd have no map to
    // read or change.
    app.workspace.activeView = app.NewView(map);
  }
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  TileMap& cells() { return map->map->liveMap; }
  // The labels run from the oldest step to the newest, so back() is the step just pushed.
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (const auto& r : map->undo.UndoList()) labels.push_back(r.label);
    return labels;
  }
};

TEST(MapCellCommands, ReadAndWriteCellsWithTheirAnswers) {
  struct Case {
    const char* line;
    bool ok;
    // Empty on a refused line, it leaves the wording unchecked; empty on an accepted line, it
    // means the answer must be empty too.
    const char* message;
    const char* label;  // the undo step pushed, "" none
  };
  // The lines run in order on one map. Setting a tile writes its flips, turn and palette as well:
  // tile=6 over a flipped tile 5 with palette 3 clears them, while attribute 9 stays until attr=0
  // is given. A rule tile reads back as another number: 3 with rule=other gives 1048323. A line
  // that alters no cell, such as a repeated map.attr or a map.set outside the map, succeeds but
  // pushes no step.
  const Case cases[] = {
      {"map.info", true, "40 x 30 cells of 8 x 8 pixels, square; 24 tiles; layers: 0 Back, 1 Front (active).", ""},
      {"map.cell x=0 y=0", true, "tile=-1 flipx=false flipy=false rotate=false palette=0 attr=0", ""},
      {"map.cell x=40 y=0", false, "That's outside the map.", ""},
      {"map.set x=40 y=0 tile=1", true, "Nothing changed.", ""},
      {"map.set x=0 y=0", false, "Give tile, random = true, rule or stamp.", ""},
      {"map.set x=0 y=0 tile=-2", false, "", ""},
      {"map.set x=0 y=0 tile=3 rule=sideways", false, "Rule tiles are empty, ignore, nonempty, other and negate.", ""},
      {"map.set x=0 y=0 random=true", false, "There are no random tiles: set them with tiles.random.", ""},
      {"map.set x=0 y=0 stamp=Castle tile=1", false, "There's no stamp called \"Castle\".", ""},
      {"map.set x=0 y=0 tile=3 rule=other", true, "", "Set map cells"},
      {"map.cell x=0 y=0", true, "tile=1048323 flipx=false flipy=false rotate=false palette=0 attr=0", ""},
      {"map.set x=1 y=2 tile=5 flipx=true rotate=true palette=3 attr=9", true, "", "Set map cells"},
      {"map.cell x=1 y=2", true, "tile=5 flipx=true flipy=false rotate=true palette=3 attr=9", ""},
      {"map.set x=1 y=2 tile=6", true, "", "Set map cells"},  // keeps the attribute
      {"map.cell x=1 y=2", true, "tile=6 flipx=false flipy=false rotate=false palette=0 attr=9", ""},
      {"map.set x=1 y=2 tile=6 attr=0", true, "", "Set map cells"},
      {"map.cell x=1 y=2", true, "tile=6 flipx=false flipy=false rotate=false palette=0 attr=0", ""},
      {"map.set x=0 y=0 tile=-1", true, "", "Set map cells"},
      {"map.cell x=0 y=0", true, "tile=-1 flipx=false flipy=false rotate=false palette=0 attr=0", ""},
      {"map.attr x=1 y=2 w=2 value=5", true, "", "Set attributes"},
      {"map.attr x=1 y=2 w=2 value=5", true, "Nothing changed.", ""},
      {"map.cell x=2 y=2", true, "tile=-1 flipx=false flipy=false rotate=false palette=0 attr=5", ""},
  };
  CellCommands t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Counted before the run, so the check below sees this line's step alone.
    const size_t steps = t.map->undo.UndoList().size();
    const cmd::Result r = t.Run(c.line);
    EXPECT_EQ(r.ok, c.ok);
    if (c.ok || *c.message) {
      EXPECT_EQ(r.message, c.message);
    }
    EXPECT_EQ(t.map->undo.UndoList().size(), steps + (*c.label ? 1 : 0));
    if (*c.label) {
      EXPECT_EQ(t.Labels().back(), c.label);
    }
  }
  // The tile comes from the last map.set on this cell and the attribute from map.attr, which
  // leaves the tile as it was.
  EXPECT_EQ(t.cells().At(1, 2).tile, 6);
  EXPECT_EQ(t.cells().At(1, 2).attributes, 5);
}

TEST(MapCellCommands, ARectangleIsOneStepAndASelectionConfinesIt) {
  CellCommands t;
  // Written straight into the cells, past the undo list, so the list checked below holds just the
  // step from map.set.
  t.cells().Set(2, 2, TileCell{0, 0, 0, 0, 0, 1, 4});  // priority and attributes
  ASSERT_TRUE(t.Run("map.set x=0 y=0 w=4 h=4 tile=3").ok);
  EXPECT_EQ(t.Labels(), std::vector<std::string>{"Set map cells"});
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(t.cells().At(x, y).tile, 3);
  EXPECT_EQ(t.cells().At(2, 2).priority, 0);  // cleared
  EXPECT_EQ(t.cells().At(2, 2).attributes, 4);  // kept
  // Undo puts every cell back, the priority flag included, also from
  // another layer; redo puts the edit back.
  t.app.maps->SelectMapLayer(*t.map, 0);
  // Layer 0 is active here but the step was made on layer 1, so the undo must write to its own
  // layer and not to the one in front.
  ASSERT_TRUE(t.map->undo.Undo());
  t.app.maps->SelectMapLayer(*t.map, 1);
  EXPECT_EQ(t.cells().At(2, 2), (TileCell{0, 0, 0, 0, 0, 1, 4}));
  EXPECT_TRUE(t.cells().At(0, 0).IsEmpty());
  ASSERT_TRUE(t.map->undo.Redo());
  EXPECT_EQ(t.cells().At(3, 3).tile, 3);

  Selection two;
  // Two spans of one cell each, in a selection measured in map cells (40 x 30) and not in pixels.
  // Of the rectangle's 16 cells, just (1, 1) and (2, 2) may change.
  two.SetFromSpans({{1, 1, 1}, {2, 2, 2}}, 40, 30);
  t.map->selection = two;
  ASSERT_TRUE(t.Run("map.set x=0 y=0 w=4 h=4 tile=8").ok);
  // The redo above left tile 3 in the whole rectangle, so a cell that holds 8 was written by this
  // run.
  int changed = 0;
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) changed += t.cells().At(x, y).tile == 8;
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(t.cells().At(1, 1).tile, 8);
  EXPECT_EQ(t.cells().At(2, 2).tile, 8);
}

TEST(MapCellCommands, RandomTilesChangeWithEveryRun) {
  CellCommands t;
  t.app.strokes->edit.randomTiles.entries = {{1, 1.0f}, {2, 1.0f}, {3, 1.0f}, {4, 1.0f}};
  const uint32_t seed = t.app.strokes->edit.randomTileCounter;
  // random=true wins over tile=20, while palette and attr still apply to the tiles picked.
  ASSERT_TRUE(t.Run("map.set x=0 y=0 w=8 h=1 random=true tile=20 palette=2 attr=7").ok);
  const std::vector<TileCell> first = t.cells().cells;
  // The counter moves on by one for the run, not by one for each of its eight cells.
  EXPECT_EQ(t.app.strokes->edit.randomTileCounter, seed + 1);
  for (int32_t x = 0; x < 8; ++x) {
    const TileCell c = t.cells().At(x, 0);
    EXPECT_TRUE(c.tile >= 1 && c.tile <= 4) << c.tile;
    EXPECT_EQ(c.bank, 2);
    EXPECT_EQ(c.attributes, 7);
  }
  ASSERT_TRUE(t.Run("map.set x=0 y=0 w=8 h=1 random=true").ok);
  EXPECT_NE(t.cells().cells, first);
}

// While an image layer is active its grid is its picture (one cell as big
// as the picture): map.info still tells of the map's cells, on the first
// layer that isn't an image, and of that layer's tile set.
TEST(MapCellCommands, InfoTellsOfTheMapsCellsWhileAnImageLayerIsActive) {
  CellCommands t;
  Session* sky = t.app.AddSession(testing::PalettePicture(48, 20, kCellColours));
  MapData& map = *t.map->map;
  // Puts the 40 x 30 cells in Back's own entry before liveMap is replaced by the picture's
  // one-cell grid; the other way round they'd be lost.
  map.layers[0].map = map.liveMap;
  MapLayerInfo& front = map.layers[1];
  front.content = ImageLayerPart{};
  front.tileSet = sky->tileSetHandle;
  map.liveMap = TileMap();
  map.liveMap.tileWidth = 48;
  map.liveMap.tileHeight = 20;
  map.liveMap.Reset(1, 1);
  // An answer taken from the active layer would speak of 1 x 1 cells of 48 x 20 pixels instead.
  EXPECT_EQ(t.Run("map.info").message,
            "40 x 30 cells of 8 x 8 pixels, square; 24 tiles; layers: 0 Back, 1 Front (active).");
}

TEST(MapCellCommands, RefusedOnALockedLayerAndWithoutAMap) {
  CellCommands t;
  t.map->map->layers[1].locked = true;
  const std::string locked = "\"Front\" is locked: unlock it in the Map layers panel to change it.";
  EXPECT_EQ(t.Run("map.set x=0 y=0 tile=1").message, locked);
  EXPECT_EQ(t.Run("map.attr x=0 y=0 value=1").message, locked);
  // Layers whose cells hold no tiles refuse too, and keep what they hold.
  t.map->map->layers[1].locked = false;
  // make turns Front into another kind of layer, and message is the refusal that both map.set and
  // map.attr must give for it.
  const struct {
    const char* what;
    std::function<void(MapLayerInfo&)> make;
    std::string message;
  } others[] = {
      {"objects", [](MapLayerInfo& l) { l.content = ObjectLayerPart{}; },
       "This is an object layer: it holds objects, not tiles. Make a tile layer active first."},
      {"one picture", [](MapLayerInfo& l) { l.content = ImageLayerPart{}; },
       "This is an image layer (one picture): move it with \"Scroll by dragging the map\", or paint on another "
       "layer."},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.what);
    MapLayerInfo& front = t.map->map->layers[1];
    // A whole copy, put back at the end of the round, so the next kind starts from the plain tile
    // layer.
    const MapLayerInfo before = front;
    other.make(front);
    EXPECT_EQ(t.Run("map.set x=0 y=0 tile=1").message, other.message);
    EXPECT_EQ(t.Run("map.attr x=0 y=0 value=1").message, other.message);
    EXPECT_TRUE(t.cells().At(0, 0).IsEmpty());
    EXPECT_TRUE(t.map->undo.UndoList().empty());
    front = before;
  }
  EXPECT_TRUE(t.Run("map.cell x=0 y=0").ok);
  // Stands in for a stroke under way, which holds up even a command that just reads. It's cleared
  // again before the next checks, which look for other answers.
  t.app.strokes->tools.strokeActive = true;
  EXPECT_EQ(t.Run("map.info").message, "About the map: finish what's being drawn first.");
  t.app.strokes->tools.strokeActive = false;
  t.app.workspace.activeView = t.app.NewView(t.tiles);
  EXPECT_EQ(t.Run("map.cell x=0 y=0").message, "What's in a cell: this isn't a tile map.");
  // A closed tile set counts no tiles.
  t.app.workspace.activeView = t.app.NewView(t.map);
  // An empty handle finds no tile set, yet map.info still succeeds and gives the cells and layers.
  t.map->map->tileSet = TileSetHandle();
  EXPECT_EQ(t.Run("map.info").message, "40 x 30 cells of 8 x 8 pixels, square; 0 tiles; layers: 0 Back, 1 Front (active).");
}

}  // namespace
}  // namespace qrl
