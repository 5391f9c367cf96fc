// Automapping on a headless App: map.automap with its answers, boxes and
// undo step, automapping while drawing, and a rules map of the tiled
// package's sewer example opened through the Tiled reader.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <sstream>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/maps/map_layers.h"
#include "app/tests/headless_app.h"
#include "app/tools/canvas_tool.h"
#include "document/tests/test_pictures.h"
#include "tileset/automap.h"
#include "app/tilesets/tilesets_module.h"
#include "base/tests/wait_until.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

const std::vector<Rgb> kAutomapColours = {{0, 0, 0}, {255, 255, 255}};

// A row of cells: "." empty, a number a tile, "E" the rule tile Empty.
TileMap AutomapRow(const std::string& text) {
  std::istringstream words(text);
  std::vector<TileCell> cells;
  for (std::string w; words >> w;) {
    TileCell c = EmptyTileCell();
    if (w == "E") c.tile = int32_t(RuleTile::Empty);
    else if (w != ".") c.tile = std::stoi(w);
    cells.push_back(c);
  }
  TileMap map;
  map.Reset(int32_t(cells.size()), 1);
  map.cells = cells;
  return map;
}

std::string AutomapRowText(const TileMap& map) {
  std::string text;
  for (const TileCell& c : map.cells) text += (text.empty() ? "" : " ") + (c.tile < 0 ? "." : std::to_string(c.tile));
  return text;
}

// A map "Map" of layers "ground" and "over", rules "Rules" turning ground
// tile 1 into over tile 5, both on a 64 x 8 tile set of 8 x 8 tiles.
struct AutomapApp : testing::HeadlessApp {
  Session* tiles = nullptr;
  Session* map = nullptr;
  Session* rules = nullptr;
  View* mapView = nullptr;

  AutomapApp() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    tiles = app.AddSession(testing::PalettePicture(64, 8, kAutomapColours));
    map = MakeMap("Map", {{"ground", "1 1 2 1 1 1"}, {"over", ". . . . . ."}});
    rules = MakeMap("Rules", {{"input_ground", "1"}, {"output_over", "5"}});
    mapView = app.NewView(map);
    app.workspace.activeView = mapView;
    app.shell.hooks.showMessage = [](App::MessageKind, const std::string&, const std::string&) {};
  }
  Session* MakeMap(const std::string& name, const std::vector<std::pair<std::string, std::string>>& layers) {
    Session* s = app.AddSession(testing::PalettePicture(48, 8, kAutomapColours));
    s->SetKind(MapContent());
    s->name = name;
    s->map->tileSet = tiles->tileSetHandle;
    std::vector<MapLayerInfo> records;
    for (const auto& [layerName, row] : layers) {
      MapLayerInfo record;
      record.name = layerName;
      record.map = AutomapRow(row);
      record.map.tileWidth = record.map.tileHeight = 8;
      records.push_back(record);
    }
    app.maps->SetMapLayers(*s, records, 0);
    return s;
  }
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  std::string Layer(Session& s, int32_t i) { return AutomapRowText(LayerTileMap(s, i)); }
  std::vector<std::string> Labels(const Session& s) const {
    std::vector<std::string> labels;
    for (const auto& r : s.undo.UndoList()) labels.push_back(r.label);
    return labels;
  }
};

TEST(MapAutomap, AppliesTheRulesAsOneUndoStep) {
  AutomapApp t;
  struct Case {
    const char* line;
    bool ok;
    const char* message;
    const char* over;  // the map's "over" layer afterwards
    size_t steps;
  };
  const Case cases[] = {
      {"map.automap", false, "Give rules (an open map's name).", ". . . . . .", 0},
      {"map.automap rules=nope", false, "There's no open map called \"nope\".", ". . . . . .", 0},
      {"map.automap rules=Map", false, "a map can't be its own rules map.", ". . . . . .", 0},
      {"map.automap rules=Rules", true, "1 rule, 5 matches, 5 cells changed.", "5 5 . 5 5 5", 1},
      // Outputs equal to what is there: no step.
      {"map.automap", true, "1 rule, 5 matches, 0 cells changed.", "5 5 . 5 5 5", 1},
      {"edit.undo", true, nullptr, ". . . . . .", 0},
      // x alone: the one cell 3, 0 (AutomappingRadius 0).
      {"map.automap x=3", true, "1 rule, 1 match, 1 cell changed.", ". . . 5 . .", 1},
      {"edit.undo", true, nullptr, ". . . . . .", 0},
      // y and h without x or w: the whole map.
      {"map.automap y=0 h=1", true, "1 rule, 5 matches, 5 cells changed.", "5 5 . 5 5 5", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const cmd::Result r = t.Run(c.line);
    EXPECT_EQ(r.ok, c.ok) << r.message;
    if (c.message) { EXPECT_EQ(r.message, c.message); }
    EXPECT_EQ(t.Layer(*t.map, 1), c.over);
    EXPECT_EQ(t.map->undo.UndoList().size(), c.steps);
  }
  EXPECT_EQ(t.Labels(*t.map), std::vector<std::string>{"Automap"});
  EXPECT_EQ(t.app.tilesets->automap.automapRulesMap, t.rules->id);
  EXPECT_EQ(t.Layer(*t.map, 0), "1 1 2 1 1 1");
  EXPECT_TRUE(t.rules->undo.UndoList().empty());
  // The Tiles panel's report, and the status line.
  EXPECT_EQ(t.app.tilesets->automap.automapReport, "1 rule, 5 matches, 5 cells changed.");
  EXPECT_EQ(t.app.shell.status.text, "Automap: 1 rule, 5 matches, 5 cells changed.");
}

TEST(MapAutomap, TheBoxGrowsByTheRulesMapsRadius) {
  AutomapApp t;
  Property radius;
  radius.name = "AutomappingRadius";
  radius.value = "1";
  t.rules->Head().properties.push_back(radius);
  const cmd::Result r = t.Run("map.automap rules=Rules x=3");
  EXPECT_EQ(r.message, "1 rule, 2 matches, 2 cells changed.");
  EXPECT_EQ(t.Layer(*t.map, 1), ". . . 5 5 .");
}

TEST(MapAutomap, RefusalsAndMessagesChangeNothing) {
  AutomapApp t;
  // A rules map without rule layers.
  Session* plain = t.MakeMap("Plain", {{"ground", "1"}});
  cmd::Result r = t.Run("map.automap rules=Plain");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "The rules map has no input_ or output_ layers.");
  EXPECT_EQ(t.app.tilesets->automap.automapReport, "The rules map has no input_ or output_ layers.");
  // A locked layer is left alone; a missing one is said once.
  t.map->map->layers[1].locked = true;
  Session* more = t.MakeMap("More", {{"input_ground", "1"}, {"output_over", "5"}, {"output_sky", "6"}});
  r = t.Run("map.automap rules=More");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message,
            "1 rule, 5 matches, 0 cells changed. The map has no layer \"sky\" for rules to put tiles on.");
  EXPECT_EQ(t.Layer(*t.map, 1), ". . . . . .");
  EXPECT_TRUE(t.map->undo.UndoList().empty());
  // Both sessions must be maps; only a map in front is ready.
  std::string error;
  t.app.tilesets->RunAutomap(error, *t.map, *t.tiles, std::nullopt, false);
  EXPECT_EQ(error, "both need to be tile maps.");
  t.app.workspace.activeView = t.app.NewView(t.tiles);
  r = t.Run("map.automap rules=Rules");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Automap: put a tile map in front.");
  (void)plain;
  (void)more;
}

TEST(MapAutomap, WhileDrawingRunsAfterEachStrokeButNotOnTheRules) {
  AutomapApp t;
  ASSERT_TRUE(t.Run("map.automap rules=Rules while_drawing=true").ok);
  EXPECT_TRUE(t.app.tilesets->automap.automapWhileDrawing);
  ASSERT_TRUE(t.Run("edit.undo").ok);
  // Paint ground tile 1 at cell 2: the rules run over that cell only.
  t.app.strokes->edit.tileBrush = TileBrush{};
  t.app.strokes->edit.tileBrush.cells[0] = TileCell{1};
  t.app.strokes->PressTool(t.mapView, 2 * 8 + 4, 4, false);
  t.app.strokes->ReleaseTool();
  EXPECT_EQ(t.Layer(*t.map, 0), "1 1 1 1 1 1");
  EXPECT_EQ(t.Layer(*t.map, 1), ". . 5 . . .");
  EXPECT_EQ(t.Labels(*t.map), (std::vector<std::string>{"Paint tiles", "Automap"}));
  EXPECT_EQ(t.app.tilesets->automap.automapReport, "1 rule, 1 match, 1 cell changed.");
  // A stroke on the rules map itself runs nothing.
  t.app.strokes->edit.tileBrush.cells[0] = TileCell{7};
  View* rulesView = t.app.NewView(t.rules);
  t.app.workspace.activeView = rulesView;
  t.app.strokes->PressTool(rulesView, 4, 4, false);
  t.app.strokes->ReleaseTool();
  EXPECT_EQ(t.Layer(*t.rules, 0), "7");
  EXPECT_EQ(t.Labels(*t.rules), std::vector<std::string>{"Paint tiles"});
  EXPECT_EQ(t.Labels(*t.map).size(), 2u);
}

// The Tiles panel's "Apply the rules": the run as the foreground job, taken
// into the map at the frame's job step; Cancel leaves the map as it was.
bool AutomapJobEnded(App& app) {
  return testing::WaitUntil([&] { return !app.lifeCycle->jobs.job || app.lifeCycle->jobs.job->IsReady(); });
}

TEST(MapAutomap, TheApplyButtonRunsAsAJobThatCanBeCancelled) {
  AutomapApp t;
  std::vector<std::string> boxes;
  t.app.shell.hooks.showMessage = [&boxes](App::MessageKind, const std::string& caption, const std::string& text) {
    boxes.push_back(caption + ": " + text);
  };
  t.app.tilesets->StartAutomapJob(*t.map, *t.rules);
  ASSERT_TRUE(AutomapJobEnded(t.app));
  t.app.lifeCycle->jobs.FinishJob(t.app);
  EXPECT_EQ(t.Layer(*t.map, 1), "5 5 . 5 5 5");
  EXPECT_EQ(t.Labels(*t.map), std::vector<std::string>{"Automap"});
  EXPECT_EQ(t.app.tilesets->automap.automapReport, "1 rule, 5 matches, 5 cells changed.");
  ASSERT_TRUE(t.Run("edit.undo").ok);

  // An error is a warning box.
  t.app.tilesets->StartAutomapJob(*t.map, *t.map);
  EXPECT_EQ(boxes, std::vector<std::string>{"Could not automap: a map can't be its own rules map."});

  // 10,000 rules over a large map, stopped at once: nothing changes.
  std::vector<MapLayerInfo> heavy(2);
  heavy[0].name = "input_ground";
  heavy[1].name = "output_over";
  for (MapLayerInfo& r : heavy) {
    r.map.tileWidth = r.map.tileHeight = 8;
    r.map.Reset(200, 200);
  }
  for (int32_t i = 0; i < 10000; ++i) {
    heavy[0].map.Set((i % 100) * 2, (i / 100) * 2, TileCell{i % 7});
    heavy[1].map.Set((i % 100) * 2, (i / 100) * 2, TileCell{9});
  }
  t.app.maps->SetMapLayers(*t.rules, heavy, 0);
  std::vector<MapLayerInfo> big = t.app.maps->GatherMapLayers(*t.map);
  for (MapLayerInfo& r : big) r.map.Reset(1000, 1000);
  for (TileCell& c : big[0].map.cells) c.tile = 1;
  t.app.maps->SetMapLayers(*t.map, big, 0);
  t.app.tilesets->StartAutomapJob(*t.map, *t.rules);
  ASSERT_TRUE(t.app.lifeCycle->jobs.job);
  t.app.lifeCycle->jobs.AskStop();
  ASSERT_TRUE(AutomapJobEnded(t.app));
  t.app.lifeCycle->jobs.FinishJob(t.app);
  for (const TileCell& c : LayerTileMap(*t.map, 1).cells) ASSERT_EQ(c.tile, -1);
  EXPECT_TRUE(t.map->undo.UndoList().empty());
}

// The tiled package's sewer example: sewers.tmx and its rule maps opened
// through the Tiled reader, rule_001 then rule_002 applied, and the "Ground"
// layer checked cell by cell against the rules as those files draw them:
// rule_001 turns "set" tiles 73, 74, 75 into Ground 13, 28, 34; rule_002's
// four two-cell rules put 42, 26, 35, 33 beside borders (numbers as the files
// give them, 1 + our tile numbers).
TEST(MapAutomap, TheSewerExampleRulesGiveTheGroundTheySay) {
  const std::filesystem::path folder = "/usr/share/doc/tiled/examples/sewer_automap";
  if (!std::filesystem::exists(folder / "rule_002.tmx"))
    GTEST_SKIP() << "The tiled package's examples aren't installed (apt-get install tiled).";
  testing::HeadlessApp f(testing::NoSettingsNoCanvas());
  f.app.shell.hooks.showMessage = [](App::MessageKind, const std::string&, const std::string&) {};
  Session* rule1 = f.app.OpenFile((folder / "rule_001.tmx").string());
  Session* rule2 = f.app.OpenFile((folder / "rule_002.tmx").string());
  Session* sewers = f.app.OpenFile((folder / "sewers.tmx").string());
  ASSERT_TRUE(rule1 && rule2 && sewers);
  ASSERT_TRUE(rule1->Kind().Has(ContentPart::Map) && rule2->Kind().Has(ContentPart::Map) &&
              sewers->Kind().Has(ContentPart::Map));

  // The rule maps list the 72 sewer tiles first and the three rule colours
  // after them; sewers.tmx lists the colours first. Bring the map's "set"
  // layer into the rule maps' numbering, as a user would by giving both maps
  // one tile set.
  EnsureMapLayer(*sewers);
  std::vector<MapLayerInfo> layers = f.app.maps->GatherMapLayers(*sewers);
  ASSERT_EQ(layers.size(), 1u);
  ASSERT_EQ(layers[0].name, "set");
  for (TileCell& c : layers[0].map.cells)
    if (c.tile >= 0) c.tile = c.tile < 6 ? 72 + c.tile : c.tile - 6;
  MapLayerInfo ground;
  ground.name = "Ground";
  ground.map = layers[0].map;
  ground.map.Reset(layers[0].map.width, layers[0].map.height);
  layers.push_back(ground);
  f.app.maps->SetMapLayers(*sewers, layers, 0);
  const TileMap set = layers[0].map;
  const int32_t w = set.width, h = set.height;
  ASSERT_EQ(w, 31);
  ASSERT_EQ(LayerTileMap(*rule1, 1).At(1, 1).tile, 72);  // Input_set's first rule: gid 73

  f.app.workspace.activeView = f.app.NewView(sewers);
  cmd::Result r = f.app.commands.registry.RunLine("map.automap rules=\"" + rule1->DisplayName() + "\"");
  ASSERT_TRUE(r.ok) << r.message;
  r = f.app.commands.registry.RunLine("map.automap rules=\"" + rule2->DisplayName() + "\"");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message.substr(0, 8), "4 rules,");

  // What the rules say, worked out here.
  std::vector<int32_t> expect(size_t(w * h), -1);
  const auto at = [&](int32_t x, int32_t y) { return set.At(x, y).tile; };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t s = at(x, y);
      if (s == 72) expect[size_t(y * w + x)] = 12;
      if (s == 73) expect[size_t(y * w + x)] = 27;
      if (s == 74) expect[size_t(y * w + x)] = 33;
    }
  // rule_002, in the order its rules start (row by row): 75 over 74 puts 42
  // on the 75; 74 over 75 puts 26 on the 75; 75 left of 74 puts 35 on the 75;
  // 74 left of 75 puts 33 on the 75 (gids; ours are one less).
  for (int32_t y = 0; y + 1 < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (at(x, y) == 74 && at(x, y + 1) == 73) expect[size_t(y * w + x)] = 41;
  for (int32_t y = 0; y + 1 < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (at(x, y) == 73 && at(x, y + 1) == 74) expect[size_t((y + 1) * w + x)] = 25;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x + 1 < w; ++x)
      if (at(x, y) == 74 && at(x + 1, y) == 73) expect[size_t(y * w + x)] = 34;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x + 1 < w; ++x)
      if (at(x, y) == 73 && at(x + 1, y) == 74) expect[size_t(y * w + x + 1)] = 32;

  const TileMap& result = LayerTileMap(*sewers, 1);
  int32_t borders = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      ASSERT_EQ(result.At(x, y).tile, expect[size_t(y * w + x)]) << "cell " << x << ", " << y;
      const int32_t e = expect[size_t(y * w + x)];
      borders += e == 41 || e == 25 || e == 34 || e == 32;
    }
  EXPECT_GT(borders, 0);  // the second rule map did find borders
  EXPECT_EQ(LayerTileMap(*sewers, 0).cells, set.cells);
  EXPECT_EQ(sewers->undo.UndoList().size(), 2u);
}

}  // namespace
}  // namespace qrl
