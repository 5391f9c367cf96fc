// Objects, templates and image layers of a map through save and reopen, and
// the undo of the layer steps.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/map_objects/map_object_steps.h"
#include "document/map_layers.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// A map drawn from a 64 x 32 tile set of 16 x 16 tiles, which it embeds.
struct SavedMap : testing::HeadlessApp {
  Session* tiles = nullptr;
  Session* map = nullptr;
  fs::path dir;
  SavedMap() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    // The clock's tick count in the name keeps runs from sharing a directory. The destructor
    // deletes it with all that was saved there.
    dir = fs::temp_directory_path() /
          ("quorel_objects_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    tiles = Open(testing::BlankPicture(64, 32, 16));
    TileMap grid;
    grid.tileWidth = grid.tileHeight = 16;
    grid.width = 6;
    grid.height = 4;
    map = app.maps->NewMapSession(*tiles, grid);
    // The tile set is never saved to a file of its own, so the project file has to carry it for
    // the map to reopen complete.
    map->map->embedTileSets = true;
    session = map;
  }
  ~SavedMap() { fs::remove_all(dir); }
  // Runs one command line and returns its message. A failure is reported with the line's text and
  // the test goes on, since the ASSERT macros can't be used in a function that returns a value.
  std::string Ok(const std::string& line) {
    const cmd::Result r = app.commands.registry.RunLine(line);
    EXPECT_TRUE(r.ok) << line << ": " << r.message;
    return r.message;
  }
};

// An object drawn, turned, made a template and placed twice, beside a
// polygon of 100,000 points and a property, is saved and reopens the same.
TEST(MapObjectLayers, ObjectsAndTemplatesComeBackFromTheProjectFile) {
  // The objects end up in the order they were made: the guard at 0, its two placed copies at 1 and
  // 2, and the polygon at 3.
  SavedMap f;
  f.Ok("map.object_layer name=Things colour=#204080");
  f.Ok("map.object name=Guard class=Enemy x=20 y=30 w=16 h=24");
  f.Ok("map.object id=1 rotation=30");
  f.Ok("map.template_make object=1");
  f.Ok("map.template_place template=1 x=50 y=10");
  f.Ok("map.template_place template=1 x=70 y=40");
  std::string points;
  // The points fill rows of 500: i = 1234 gives "234,2". All 100,000 differ, so a lost or swapped
  // point would show in the comparison.
  for (int i = 0; i < 100000; ++i) points += std::to_string(i % 500) + "," + std::to_string(i / 500) + " ";
  f.Ok("map.object shape=polygon points=\"" + points + "\"");
  // Set straight on the first placed copy, past the commands, so the saved list also holds a
  // property on an object made from a template.
  f.map->map->layers[1].ObjectPart()->objects[1].properties = {{"hp", PropertyKind::Int, "", "5", {}}};
  f.map->Head().path = f.dir / "level.qrx";
  ASSERT_TRUE(f.app.SaveSession(f.map));

  // A second app opens the file, so what comes back can only have come from disk and not from the
  // first app's sessions.
  testing::HeadlessApp g(testing::NoSettingsNoCanvas());
  Session* back = g.app.OpenFile((f.dir / "level.qrx").string());
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(back->Kind().Has(ContentPart::Map));
  ASSERT_EQ(back->map->layers.size(), 2u);
  ASSERT_TRUE(back->map->layers[1].IsObjectLayer());
  EXPECT_EQ(back->map->layers[1].name, "Things");
  EXPECT_EQ(back->map->layers[1].ObjectColour(), (Rgb{0x20, 0x40, 0x80}));
  // Compares whole lists, so every field that takes part in MapObject's equality is covered. The
  // sizes checked below make sure that the two sides aren't equal merely by both being empty or
  // cut short.
  EXPECT_EQ(MapLayerObjects(back->map->layers[1]), MapLayerObjects(f.map->map->layers[1]));
  EXPECT_EQ(back->Head().templates, f.map->Head().templates);
  EXPECT_EQ(MapLayerObjects(back->map->layers[1]).size(), 4u);
  EXPECT_EQ(MapLayerObjects(back->map->layers[1])[3].points.size(), 100000u);
}

// Follows one image layer through adding, undo and redo, then checks that a stroke under way
// blocks another.
TEST(MapObjectLayers, ImageLayerStepsUndoAndRedo) {
  SavedMap f;
  Session* sky = f.app.AddSession(testing::BlankPicture(40, 30, 16));
  // Opening the sky picture may have moved the active view, so it is set back to a view of the map
  // before the step is made.
  f.app.workspace.activeView = f.view;
  for (const auto& v : f.app.workspace.views)
    if (v->session == f.map) f.app.workspace.activeView = v.get();
  ASSERT_TRUE(f.app.mapObjects->AddImageLayer(*f.map, *sky, false, true, ""));
  EXPECT_EQ(f.map->map->layers.size(), 2u);
  // Only repeatY was passed, which is axis value 2. The 40 x 30 tile below is the picture's full
  // size in a grid one cell wide.
  EXPECT_EQ(f.map->map->layers[1].wrapAxes, 2);
  EXPECT_TRUE(f.map->map->layers[1].wrap);
  EXPECT_EQ(LayerTileMap(*f.map->map, 1).tileWidth, 40);
  EXPECT_EQ(LayerTileMap(*f.map->map, 1).tileHeight, 30);
  EXPECT_EQ(LayerTileMap(*f.map->map, 1).width, 1);
  // An empty name makes the layer take the picture's display name.
  EXPECT_EQ(f.map->map->layers[1].name, sky->DisplayName());
  EXPECT_EQ(f.LastLabel(), "New image layer");
  ASSERT_TRUE(f.undo().Undo());
  EXPECT_EQ(f.map->map->layers.size(), 1u);
  ASSERT_TRUE(f.undo().Redo());
  ASSERT_EQ(f.map->map->layers.size(), 2u);
  // The redone layer must be an image layer again, not just one more entry in the list.
  EXPECT_TRUE(f.map->map->layers[1].IsImageLayer());
  // A stroke under way: nothing is added.
  f.app.strokes->tools.strokeActive = true;
  // The refusal has to come before anything is inserted, so the count stays at 2.
  EXPECT_FALSE(f.app.mapObjects->AddImageLayer(*f.map, *sky, false, false, ""));
  EXPECT_EQ(f.map->map->layers.size(), 2u);
}

// An object layer added while an image layer is active lies on the map's
// cells, not on the picture.
TEST(MapObjectLayers, AnObjectLayerAboveAnImageLayerTakesTheMapsCells) {
  // The image layer becomes active when it is added, so the object layer is made while the active
  // grid is one cell of 40 x 30. Copying that grid would fail the checks below, which want the
  // map's 6 x 4 cells of 16 x 16.
  SavedMap f;
  Session* sky = f.app.AddSession(testing::BlankPicture(40, 30, 16));
  ASSERT_TRUE(f.app.mapObjects->AddImageLayer(*f.map, *sky, false, false, "Sky"));
  ASSERT_TRUE(f.map->map->layers[1].IsImageLayer());
  ASSERT_TRUE(f.app.mapObjects->AddObjectLayer(*f.map, "Things"));
  ASSERT_EQ(f.map->map->activeLayer, 2);
  const TileMap& grid = LayerTileMap(*f.map->map, 2);
  EXPECT_EQ(grid.tileWidth, 16);
  EXPECT_EQ(grid.tileHeight, 16);
  EXPECT_EQ(grid.width, 6);
  EXPECT_EQ(grid.height, 4);
}

// A layer added above active layer 1 of layers 0, 1, 2 becomes layer 2 and
// the active one; links to the layers behind it follow them.
TEST(MapObjectLayers, NewLayersAreInsertedAboveTheActiveOneAndLinksFollow) {
  // Both kinds of layer are inserted through the same call of the maps module, so the same
  // expectations must hold for each.
  for (bool image : {false, true}) {
    SCOPED_TRACE(image);
    SavedMap f;
    Session* sky = f.app.AddSession(testing::BlankPicture(8, 8, 16));
    std::vector<MapLayerInfo> layers = f.app.maps->GatherMapLayers(*f.map);
    ASSERT_EQ(layers.size(), 1u);
    // Fills up to three layers with copies of the first. The links are then set to point both up
    // the stack (0 to 2) and down it (2 to 1).
    layers.resize(3, layers[0]);
    layers[0].linkedLayer = 2;
    layers[2].linkedLayer = 1;
    layers[2].name = "Top";
    f.app.maps->SetMapLayers(*f.map, layers, 1);
    ASSERT_TRUE(image ? f.app.mapObjects->AddImageLayer(*f.map, *sky, false, false, "New")
                      : f.app.mapObjects->AddObjectLayer(*f.map, "New"));
    ASSERT_EQ(f.map->map->layers.size(), 4u);
    EXPECT_EQ(f.map->map->activeLayer, 2);
    EXPECT_EQ(f.map->map->layers[2].name, "New");
    // The new layer takes index 2, so the old layer 2 moves to 3 and the link to it must follow.
    // The link to layer 1 stays as it is, because 1 lies below the insertion.
    EXPECT_EQ(f.map->map->layers[0].linkedLayer, 3);
    EXPECT_EQ(f.map->map->layers[3].name, "Top");
    EXPECT_EQ(f.map->map->layers[3].linkedLayer, 1);
    // One undo has to bring back the list, the active layer and the shifted link together.
    ASSERT_TRUE(f.undo().Undo());
    EXPECT_EQ(f.map->map->layers.size(), 3u);
    EXPECT_EQ(f.map->map->activeLayer, 1);
    EXPECT_EQ(f.map->map->layers[0].linkedLayer, 2);
  }
}

}  // namespace
}  // namespace qrl
