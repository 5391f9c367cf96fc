// The commands the windows' last direct items run, on the App without a
// window: the Map grid window's presets (map.grid_preset), the 3D cubes
// window's Make the cubes (tiles.blocks3d with the window's light), the
// model window's Open a model... (model.open, asking for the file), the
// Map layers' scroll Reset (map.layer), the column scroll's Export the
// table... (map.column_export, asking for the file) and the New tile map
// dialog's Create (map.new with the dialog's tile set), and the Superimpose
// maps dialog's two ways (map.superimpose). A macro recorded around each plays
// back what the item did once it was taken back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/command_invoke.h"
#include "app/content_kind.h"
#include "app/maps/map_grid.h"
#include "app/maps/map_shape.h"
#include "app/maps/maps_module.h"
#include "app/models/model_module.h"
#include "app/session.h"
#include "app/tests/headless_app.h"
#include "app/tests/own_settings_folder.h"
#include "document/column_scroll.h"
#include "commands/command_line.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A 32 x 16 picture of 16 greys, pixel (x, y) colour (x + y) % 16: two
// 16-pixel tiles. The settings the grid keeps and a model file go to a
// folder of the test's own.
struct SettingFixture : testing::OwnSettingsFolder, testing::HeadlessApp {
  SettingFixture() : OwnSettingsFolder("quorel_window_settings"), HeadlessApp(testing::NoSettingsNoCanvas()) {
    auto d = testing::PalettePicture(32, 16, testing::SixteenGreys());
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) d->layers[0].pixels[size_t(y) * 32 + x] = uint8_t((x + y) % 16);
    Open(std::move(d));
    std::ofstream(folder / "pair.obj") << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\no Square\nf 1 2 3\nf 1 3 4\n";
    app.shell.hooks.openFileDialog = [this](const std::string& title, const std::vector<FileType>&,
                                            std::string& path) {
      asked = title;
      path = (folder / "pair.obj").string();
      return true;
    };
    app.shell.hooks.saveFileDialog = [this](const std::string& title, const std::vector<FileType>&,
                                            const std::string& extension, std::string& path) {
      if (title != "Export column scroll") return false;  // the macro isn't kept
      asked = title + "|" + extension + "|" + std::filesystem::path(path).filename().string();
      path = (folder / "waves.inc").string();
      return true;
    };
  }
  cmd::Result Run(const std::string& line) { return app.RunCommandLine(line); }
  // The first map opened.
  Session* FirstMap() {
    for (const auto& s : app.workspace.sessions)
      if (s->map && s->Kind().Has(ContentPart::Map)) return s.get();
    return nullptr;
  }
  // A 4 x 4 map of the tiles in front, its second layer (the active one)
  // scrolled by (5, -3) and by columns {1, -2, 0, ...}; the layers kept in
  // layersBefore.
  void MakeMap() {
    TileMap grid;
    grid.tileWidth = grid.tileHeight = 16;
    grid.width = grid.height = 4;
    ASSERT_NE(app.maps->NewMapSession(*session, grid), nullptr);
    for (const char* line : {"map.layer_add", "map.layer layer=1 scroll_x=5 scroll_y=-3"})
      ASSERT_TRUE(Run(line).ok) << line;
    MapLayerInfo& layer = app.ActiveSession()->map->layers[1];
    std::string error;
    ASSERT_TRUE(SetColumnScrollOn(layer, true, 64, error)) << error;
    layer.columnScrolls[0] = 1;
    layer.columnScrolls[1] = -2;
    layersBefore = app.ActiveSession()->map->layers;
  }
  // The pixels of the canvas in front, or empty.
  std::vector<uint8_t> FrontPixels() {
    Session* front = app.ActiveSession();
    return front && front->document ? front->document->layers[0].pixels : std::vector<uint8_t>{};
  }
  std::string asked;  // the Open dialog's title
  std::vector<MapLayerInfo> layersBefore;  // a map's layers before its scroll was reset
};

// The cubes the window makes from the fixture's tiles, its light `light`
// degrees round and `ambient` everywhere.
std::string CubesWith(float light, float ambient) {
  CubesView view;
  view.view = 2;
  view.yaw = 30;
  view.pitch = 40;
  view.lightYaw = light;
  view.ambient = ambient;
  view.outline = 3;
  return CubesLine(16, 16, view);
}

TEST(WindowSettingCommands, AMacroOfEachPlaysBackWhatTheItemDid) {
  struct Case {
    const char* what;
    std::function<cmd::Result(SettingFixture&)> press;  // what the item does
    std::function<void(SettingFixture&)> takeBack;      // undone, or set as it was
    std::function<std::string(SettingFixture&)> state;  // what the item changed
    bool onAMap = false;  // with SettingFixture::MakeMap's map in front
  };
  const Case cases[] = {
      {"a grid preset", [](SettingFixture& f) { return f.Run("map.grid_preset preset=3"); },
       [](SettingFixture& f) { ASSERT_TRUE(f.Run("map.grid_preset preset=0").ok); },
       [](SettingFixture& f) { return std::to_string(CurrentMapGridPreset(f.app.maps->grid.settings)); }},
      {"the cubes", [](SettingFixture& f) { return f.Run(CubesWith(90, 0.2f)); },
       [](SettingFixture& f) {
         f.app.ActiveSession()->Head().changed = false;  // closed without a question
         f.app.CloseView(f.app.workspace.activeView);
       },
       [](SettingFixture& f) {
         std::string cubes;
         for (const auto& s : f.app.workspace.sessions)
           if (s->name.rfind("Cubes", 0) == 0) {
             const std::vector<uint8_t>& p = s->document->layers[0].pixels;
             cubes += s->name + " " + std::to_string(std::hash<std::string>()(std::string(p.begin(), p.end()))) + ";";
           }
         return cubes;
       }},
      {"a model opened", [](SettingFixture& f) { return InvokeLine(f.app, "model.open"); },
       [](SettingFixture& f) { f.app.models->window.SetModel(Model3D{}); },
       [](SettingFixture& f) {
         return f.app.models->window.Loaded() ? f.app.models->window.name + " " + f.asked : std::string("none");
       }},
      {"a layer's scroll reset",
       [](SettingFixture& f) {
         return f.Run(cmd::FormatLine("map.layer", {{"layer", "1"}, {"scroll_x", "0"}, {"scroll_y", "0"}}));
       },
       [](SettingFixture& f) { f.app.ActiveSession()->map->layers = f.layersBefore; },
       [](SettingFixture& f) {
         std::string scrolls;
         for (const MapLayerInfo& l : f.app.ActiveSession()->map->layers)
           scrolls += std::to_string(l.scrollX) + "," + std::to_string(l.scrollY) + ";";
         return scrolls;
       },
       true},
      {"a new map from another picture's tiles",
       [](SettingFixture& f) {
         f.session->name = "Forest tiles";
         f.Open(testing::PalettePicture(8, 8, testing::SixteenGreys()));
         cmd::ArgMap args = MapShapeArgs(MapShape{});
         args["tiles"] = "Forest tiles";
         args["width"] = "6";
         args["height"] = "2";
         return f.Run(cmd::FormatLine("map.new", args));
       },
       [](SettingFixture& f) {
         f.app.ActiveSession()->Head().changed = false;  // closed without a question
         f.app.CloseView(f.app.workspace.activeView);
       },
       [](SettingFixture& f) {
         std::string maps;
         for (const auto& s : f.app.workspace.sessions)
           if (s->map && s->Kind().Has(ContentPart::Map))
             maps += std::to_string(s->map->liveMap.width) + "x" + std::to_string(s->map->liveMap.height) + " of " +
                     std::to_string(s->map->tileSet == f.app.workspace.sessions.front()->tileSetHandle) + ";";
         return maps;
       }},
      {"another map copied in as layers",
       [](SettingFixture& f) {
         Session* target = f.app.ActiveSession();
         TileMap grid;
         grid.tileWidth = grid.tileHeight = 16;
         grid.width = grid.height = 2;
         Session* other = f.app.maps->NewMapSession(*f.session, grid);
         return f.Run(cmd::FormatLine("map.superimpose", {{"target", target->DisplayName()},
                                                          {"other", other->DisplayName()},
                                                          {"cell_x", "1"}}));
       },
       [](SettingFixture& f) { ASSERT_TRUE(f.FirstMap()->undo.Undo()); },
       [](SettingFixture& f) {
         std::string layers;
         for (const MapLayerInfo& l : f.FirstMap()->map->layers)
           layers += l.name + " " + std::to_string(l.scrollX) + ";";
         return layers;
       },
       true},
      {"the column table exported", [](SettingFixture& f) { return InvokeLine(f.app, "map.column_export big_endian=true"); },
       [](SettingFixture& f) { std::filesystem::remove(f.folder / "waves.inc"); },
       [](SettingFixture& f) {
         std::ifstream in(f.folder / "waves.inc");
         return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) + f.asked;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingFixture f;
    if (c.onAMap) ASSERT_NO_FATAL_FAILURE(f.MakeMap());
    const std::string before = c.state(f);
    ASSERT_TRUE(f.Run("macro.record").ok);
    const cmd::Result pressed = c.press(f);
    ASSERT_TRUE(pressed.ok) << pressed.message;
    std::string text;
    for (const std::string& line : f.app.commands.registry.recorded) text += line + "\n";
    ASSERT_TRUE(f.Run("macro.stop").ok);
    const std::string after = c.state(f);
    EXPECT_NE(after, before);
    const std::string question = f.asked;  // a file asked for, in the state of those that ask
    f.asked.clear();
    c.takeBack(f);
    EXPECT_EQ(c.state(f), before);
    const cmd::Result played = f.app.commands.registry.RunText(text);
    ASSERT_TRUE(played.ok) << played.message << "\n" << text;
    EXPECT_EQ(f.asked, "");  // played back, no file is asked for again
    EXPECT_EQ(c.state(f) + question, after) << text;
  }
}

// The cubes' line carries the window's light: a different light makes
// different cubes, the same line the same ones.
TEST(WindowSettingCommands, TheCubesLineCarriesTheWindowsLight) {
  SettingFixture f;
  std::vector<std::vector<uint8_t>> made;
  for (const std::string& line : {CubesWith(90, 0.2f), CubesWith(90, 0.9f), CubesWith(-90, 0.2f), CubesWith(90, 0.2f)}) {
    SCOPED_TRACE(line);
    f.app.workspace.activeView = f.app.NewView(f.app.workspace.sessions.front().get());
    const cmd::Result r = f.Run(line);
    ASSERT_TRUE(r.ok) << r.message;
    made.push_back(f.FrontPixels());
    ASSERT_FALSE(made.back().empty());
  }
  EXPECT_NE(made[0], made[1]);
  EXPECT_NE(made[0], made[2]);
  EXPECT_EQ(made[0], made[3]);
}

// The New tile map dialog's Create: the dialog's tile set (not the canvas
// in front), sizes and shape as the line, each shape made as the dialog held
// it; a picture that isn't open is refused.
TEST(WindowSettingCommands, TheNewMapLineCarriesTheDialogsTileSetAndShape) {
  SettingFixture f;
  Session* tiles = f.session;
  tiles->name = "Forest tiles";
  f.Open(testing::PalettePicture(8, 8, testing::SixteenGreys()));  // another canvas in front
  const auto shape = [](uint8_t kind, uint8_t axis, uint8_t index, int32_t side) {
    MapShape s;
    s.kind = kind;
    s.staggerAxis = axis;
    s.staggerIndex = index;
    s.hexSide = side;
    return s;
  };
  const MapShape shapes[] = {shape(MapShape::kSquare, 0, 0, 0), shape(MapShape::kIsometric, 0, 0, 0),
                             shape(MapShape::kStaggered, 1, 1, 0), shape(MapShape::kHexagonal, 0, 1, 6),
                             shape(MapShape::kHexagonal, 1, 0, 16)};  // a brick shape: the whole tile
  for (const MapShape& want : shapes) {
    cmd::ArgMap args = MapShapeArgs(want);
    args["tiles"] = tiles->DisplayName();
    args["tile_w"] = "16";
    args["tile_h"] = "8";
    args["width"] = "5";
    args["height"] = "3";
    const std::string line = cmd::FormatLine("map.new", args);
    SCOPED_TRACE(line);
    const size_t before = f.app.workspace.sessions.size();
    ASSERT_TRUE(f.Run(line).ok);
    ASSERT_EQ(f.app.workspace.sessions.size(), before + 1);
    const Session& made = *f.app.workspace.sessions.back();
    ASSERT_TRUE(made.map);
    EXPECT_EQ(made.map->tileSet, tiles->tileSetHandle);
    const TileMap& live = made.map->liveMap;
    EXPECT_EQ(live.tileWidth * 100 + live.tileHeight, 1608);
    EXPECT_EQ(live.width * 100 + live.height, 503);
    EXPECT_EQ(live.shape.kind, want.kind);
    EXPECT_EQ(live.shape.staggerAxis, want.staggerAxis);
    EXPECT_EQ(live.shape.staggerIndex, want.staggerIndex);
    EXPECT_EQ(live.shape.hexSide, want.hexSide);
  }
  const size_t before = f.app.workspace.sessions.size();
  const cmd::Result refused = f.Run("map.new tiles=Nobody");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "There's no open picture called \"Nobody\".");
  EXPECT_EQ(f.app.workspace.sessions.size(), before);
}

// map.superimpose's refusals: each says why, and the map keeps its layers.
TEST(WindowSettingCommands, SuperimposingRefusesWhatItCantDo) {
  SettingFixture f;
  ASSERT_NO_FATAL_FAILURE(f.MakeMap());
  Session* map = f.FirstMap();
  const std::string name = map->DisplayName();
  const struct {
    std::string line, refusal;
  } cases[] = {
      {"map.superimpose other=Nowhere", "There's no open map called \"Nowhere\"."},
      {"map.superimpose other=\"" + name + "\" target=Elsewhere", "There's no open map called \"Elsewhere\"."},
      {"map.superimpose other=\"" + name + "\"", "The maps couldn't be superimposed: pick two different maps."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const cmd::Result r = f.Run(c.line);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.refusal);
    EXPECT_EQ(map->map->layers.size(), 2u);
  }
}

}  // namespace
}  // namespace qrl
