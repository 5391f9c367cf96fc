// Tile collision shapes on a headless App: the commands that set, clear and
// list a tile's shapes with their refusals and undo steps, the table's undo
// step itself, and the map's collision made into an object layer, whose
// outlines Shapely judges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/tests/headless_app.h"
#include "base/json.h"
#include "document/map_layers.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"
#include "tileset/tile_collision.h"
#include "app/tilesets/tilesets_module.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

// A 64 x 32 tile set (eight 16 x 16 tiles) and a 4 x 3 map drawn from it,
// the map in front.
struct CollisionMaps : testing::HeadlessApp {
  Session* tiles = nullptr;
  Session* map = nullptr;
  CollisionMaps() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    tiles = Open(testing::BlankPicture(64, 32, 16));
    TileMap grid;
    grid.tileWidth = grid.tileHeight = 16;
    grid.width = 4;
    grid.height = 3;
    map = app.maps->NewMapSession(*tiles, grid);
  }
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  TileCollisionTable& table() { return tiles->document->tileCollisions; }
  std::vector<std::string> TileSetSteps() const {
    std::vector<std::string> labels;
    for (const auto& r : tiles->undo.UndoList()) labels.push_back(r.label);
    return labels;
  }
  std::vector<std::string> MapSteps() const {
    std::vector<std::string> labels;
    for (const auto& r : map->undo.UndoList()) labels.push_back(r.label);
    return labels;
  }
  void Fill(const std::vector<int32_t>& cells) {
    TileMap& live = map->map->liveMap;
    for (size_t i = 0; i < cells.size() && i < live.cells.size(); ++i) live.cells[i] = TileCell{cells[i]};
  }
};

TEST(TileCollisionCommands, SetAnswersAndRefusesAsTheTableSays) {
  struct Case {
    const char* line;
    bool ok;
    const char* message;
    size_t shapes;  // tile's shapes afterwards
  };
  const Case cases[] = {
      {"tiles.collision tile=3 preset=full", true, "Tile 3: 1 shape.", 1},
      {"tiles.collision tile=3 boxes=\"0,0,8,8; 8 8 4 4;\"", true, "Tile 3: 2 shapes.", 2},
      {"tiles.collision tile=3 polygon=\"0 0, 16 0, 16 16\"", true, "Tile 3: 1 shape.", 1},
      {"tiles.collision tile=3 preset=top_half boxes=1,1,2,2 polygon=0,0,4,0,4,4", true, "Tile 3: 3 shapes.", 3},
      {"tiles.collision tile=3 boxes=\"0,0,8,8; 1,2,3\"", false, "\" 1,2,3\" isn't a box (give x, y, w, h).", 0},
      {"tiles.collision tile=3 boxes=0,0,0,4", false, "\"0,0,0,4\" isn't a box (give x, y, w, h).", 0},
      {"tiles.collision tile=3 boxes=0,0,a,4", false, "\"0,0,a,4\" isn't a box (give x, y, w, h).", 0},
      {"tiles.collision tile=3 boxes=nan,0,4,4", false, "\"nan,0,4,4\" isn't a box (give x, y, w, h).", 0},
      {"tiles.collision tile=3 polygon=0,0,16,0", false, "A polygon needs 3 or more corners: \"x, y, x, y, x, y\".",
       0},
      {"tiles.collision tile=3 polygon=0,0,16,0,16", false,
       "A polygon needs 3 or more corners: \"x, y, x, y, x, y\".", 0},
      {"tiles.collision tile=3", false, "Give preset, boxes or polygon (tiles.collision_clear takes them away).", 0},
      {"tiles.collision tile=3 boxes=\" ; ;\"", false,
       "Give preset, boxes or polygon (tiles.collision_clear takes them away).", 0},
      {"tiles.collision tile=3 preset=Full", false, "No ready-made shape called \"Full\".", 0},
      {"tiles.collision tile=8 preset=full", false, "The tile set has 8 tiles.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CollisionMaps f;
    const cmd::Result result = f.Run(c.line);
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(f.TileSetSteps(), c.ok ? std::vector<std::string>{"Collision shape"} : std::vector<std::string>{});
    EXPECT_EQ(f.table().count(3) ? f.table()[3].size() : 0u, c.shapes);
    EXPECT_TRUE(f.map->undo.UndoList().empty());  // the map's own history is left alone
  }
}

TEST(TileCollisionCommands, ShapesKeepTheirOrderAddAppendsAndUndoPutsTheTableBack) {
  CollisionMaps f;
  ASSERT_TRUE(f.Run("tiles.collision tile=3 preset=top_half boxes=1,1,2,2 polygon=0,0,4,0,4,4").ok);
  const std::vector<MapObject>& shapes = f.table()[3];
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(shapes[0], CollisionPreset(1, 16, 16)[0]);
  EXPECT_EQ(shapes[1].kind, MapObject::kRectangle);
  EXPECT_EQ(shapes[1].w, 2);
  EXPECT_EQ(shapes[2].kind, MapObject::kPolygon);
  EXPECT_EQ(shapes[2].points, (std::vector<MapPoint>{{0, 0}, {4, 0}, {4, 4}}));
  const TileCollisionTable three = f.table();

  // add=true keeps them; without it they are replaced.
  EXPECT_EQ(f.Run("tiles.collision tile=3 preset=platform add=true").message, "Tile 3: 4 shapes.");
  EXPECT_EQ(f.table()[3].back(), CollisionPreset(7, 16, 16)[0]);
  EXPECT_EQ(f.table()[3][0], three.at(3)[0]);
  EXPECT_EQ(f.Run("tiles.collision tile=3 preset=slope_down").message, "Tile 3: 1 shape.");
  EXPECT_EQ(f.TileSetSteps(), (std::vector<std::string>{"Collision shape", "Collision shape", "Collision shape"}));

  // Each step undoes on its own, and the tile set counts as changed again.
  f.tiles->Head().changed = false;
  f.tiles->undo.Undo();
  EXPECT_EQ(f.table()[3].size(), 4u);
  EXPECT_TRUE(f.tiles->Head().changed);
  f.tiles->undo.Undo();
  EXPECT_EQ(f.table(), three);
  f.tiles->undo.Undo();
  EXPECT_TRUE(f.table().empty());
  f.tiles->undo.Redo();
  EXPECT_EQ(f.table(), three);
}

TEST(TileCollisionCommands, ClearAndList) {
  CollisionMaps f;
  EXPECT_EQ(f.Run("tiles.collisions").message, "No tiles have collision shapes.");
  const cmd::Result none = f.Run("tiles.collision_clear tile=2");
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.message, "It had none.");
  EXPECT_TRUE(f.TileSetSteps().empty());

  ASSERT_TRUE(f.Run("tiles.collision tile=5 preset=full").ok);
  ASSERT_TRUE(f.Run("tiles.collision tile=5 preset=slope_up add=true").ok);
  ASSERT_TRUE(f.Run("tiles.collision tile=1 boxes=\"0.5,2,3.25,4\"").ok);
  MapObject ring;
  ring.kind = MapObject::kEllipse;
  ring.x = 2;
  ring.y = 3;
  ring.w = 6;
  ring.h = 5;
  f.table()[7] = {ring};
  const cmd::Result list = f.Run("tiles.collisions");
  EXPECT_TRUE(list.ok);
  EXPECT_EQ(list.message,
            "1: rectangle 0.5,2 3.25x4;\n"
            "5: rectangle 0,0 16x16; polygon 0,0 0,16 16,0 16,16;\n"
            "7: ellipse 2,3 6x5;");

  // A tile beyond the set is not checked: nothing to clear there either.
  EXPECT_EQ(f.Run("tiles.collision_clear tile=900").message, "It had none.");
  const cmd::Result cleared = f.Run("tiles.collision_clear tile=5");
  EXPECT_TRUE(cleared.ok);
  EXPECT_EQ(cleared.message, "");
  EXPECT_EQ(f.table().count(5), 0u);
  EXPECT_EQ(f.TileSetSteps().back(), "Clear collision");
  f.tiles->undo.Undo();
  EXPECT_EQ(f.table()[5].size(), 2u);
}

// The section's "x" on a shape: tiles.collision_remove takes that shape
// out, one step; the last one out leaves the tile without shapes.
TEST(TileCollisionCommands, RemoveTakesOneShapeOut) {
  CollisionMaps m;
  ASSERT_TRUE(m.Run("tiles.collision tile=3 boxes=\"0, 0, 4, 4; 8, 8, 2, 2\"").ok);
  const size_t steps = m.TileSetSteps().size();
  EXPECT_EQ(m.Run("tiles.collision_remove tile=3 shape=2").message, "Tile 3 has 2 collision shapes.");
  EXPECT_EQ(m.Run("tiles.collision_remove tile=4 shape=0").message, "Tile 4 has 0 collision shapes.");
  EXPECT_EQ(m.TileSetSteps().size(), steps);
  ASSERT_TRUE(m.Run("tiles.collision_remove tile=3 shape=0").ok);
  ASSERT_EQ(m.table().at(3).size(), 1u);
  EXPECT_EQ(m.table().at(3)[0].x, 8);
  EXPECT_EQ(m.TileSetSteps().back(), "Remove collision shape");
  EXPECT_EQ(m.Run("tiles.collision_remove tile=3 shape=1").message, "Tile 3 has 1 collision shape.");
  ASSERT_TRUE(m.Run("tiles.collision_remove tile=3 shape=0").ok);
  EXPECT_EQ(m.table().count(3), 0u);
  EXPECT_EQ(m.TileSetSteps().size(), steps + 2);
}

// The section's "Copy" and "Paste": one tile's shapes kept, another given
// them in place of its own as one step "Paste collision" that undo takes back.
TEST(TileCollisionCommands, CopyThenPasteGivesAnotherTileTheShapes) {
  CollisionMaps m;
  EXPECT_EQ(m.Run("tiles.collision_paste tile=2").message, "No collision shapes are copied: copy a tile's first.");
  EXPECT_EQ(m.Run("tiles.collision_copy tile=3").message, "Tile 3 has no collision shapes.");
  ASSERT_TRUE(m.Run("tiles.collision tile=3 boxes=\"0, 0, 4, 4; 8, 8, 2, 2\"").ok);
  ASSERT_TRUE(m.Run("tiles.collision tile=2 preset=full").ok);
  ASSERT_TRUE(m.Run("tiles.collision_copy tile=3").ok);
  ASSERT_TRUE(m.Run("tiles.collision_clear tile=3").ok);  // the copy stays
  const size_t steps = m.TileSetSteps().size();
  const cmd::Result pasted = m.Run("tiles.collision_paste tile=2");
  ASSERT_TRUE(pasted.ok) << pasted.message;
  ASSERT_EQ(m.table().at(2).size(), 2u);
  EXPECT_EQ(m.table().at(2)[1].x, 8);
  EXPECT_EQ(m.table().count(3), 0u);
  EXPECT_EQ(m.TileSetSteps().size(), steps + 1);
  EXPECT_EQ(m.TileSetSteps().back(), "Paste collision");
  m.tiles->undo.Undo();
  ASSERT_EQ(m.table().at(2).size(), 1u);
  EXPECT_EQ(m.table().at(2)[0].w, 16);
}

TEST(TileCollisionCommands, ReadyOnlyWithAMapWhoseTileSetIsOpen) {
  CollisionMaps f;
  EXPECT_EQ(f.app.tilesets->TileSetReadyCheck(), "");
  // The tile set in front is no map.
  f.app.workspace.activeView = f.view;
  EXPECT_EQ(f.app.tilesets->TileSetReadyCheck(),
            "put a tile map in front (its active layer's tile set is the one changed).");
  EXPECT_FALSE(f.Run("tiles.collisions").ok);
  // A map whose tile set isn't open.
  for (const auto& v : f.app.workspace.views)
    if (v->session == f.map) f.app.workspace.activeView = v.get();
  f.map->map->tileSet = TileSetHandle(9999);
  EXPECT_EQ(f.app.tilesets->TileSetReadyCheck(), "the active layer's tile set isn't open.");
  const cmd::Result refused = f.Run("tiles.collision tile=0 preset=full");
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.message.find("the active layer's tile set isn't open."), std::string::npos);
  // The four commands in order, after the random-tile commands' place, and
  // the section's shape removal, copy and paste beside the clearing.
  std::vector<std::string> names;
  for (const cmd::Command& c : f.app.commands.registry.commands)
    if (c.name.find("collision") != std::string::npos) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"tiles.collision", "tiles.collision_clear", "tiles.collision_remove",
                                             "tiles.collision_copy", "tiles.collision_paste", "tiles.collisions",
                                             "map.collision_layer"}));
  EXPECT_TRUE(f.app.commands.registry.Find("tiles.collisions")->changes_nothing);
  EXPECT_TRUE(f.app.commands.registry.Find("map.collision_layer")->record);
}

TEST(TileCollisionSteps, AnUnchangedTableMarksTheTileSetButMakesNoStep) {
  CollisionMaps f;
  f.table()[2] = CollisionPreset(0, 16, 16);
  f.tiles->Head().changed = false;
  const TileCollisionTable same = f.table();
  f.app.tilesets->SetTileCollisions(*f.tiles, "Collision shape", same, same);
  EXPECT_TRUE(f.tiles->Head().changed);
  EXPECT_TRUE(f.TileSetSteps().empty());

  // The frame's context: a tile's new shapes against the table the frame
  // began with; an empty list erases the entry.
  TileShapesContext context{f.table(), 2, f.tiles};
  f.app.tilesets->SetTileShapes(context, "Remove collision shape", {});
  EXPECT_EQ(f.table().count(2), 0u);
  context = TileShapesContext{f.table(), 4, f.tiles};
  f.app.tilesets->SetTileShapes(context, "Add collision box", CollisionPreset(3, 16, 16));
  EXPECT_EQ(f.table()[4], CollisionPreset(3, 16, 16));
  EXPECT_EQ(f.TileSetSteps(), (std::vector<std::string>{"Remove collision shape", "Add collision box"}));
  f.tiles->undo.Undo();
  f.tiles->undo.Undo();
  EXPECT_EQ(f.table(), same);
}

TEST(TileCollisionLayer, FullCellsMergeAndTheLayerIsOneStepOfObjects) {
  CollisionMaps f;
  ASSERT_TRUE(f.Run("tiles.collision tile=1 preset=full").ok);
  ASSERT_TRUE(f.Run("tiles.collision tile=2 preset=top_half").ok);
  f.Fill({1, 1, 1, 1,  //
          1, 1, 1, 1,  //
          1, 1, -1, 2});
  f.map->map->liveMap.cells[11].flipY = 1;
  const cmd::Result made = f.Run("map.collision_layer");
  ASSERT_TRUE(made.ok) << made.message;
  EXPECT_EQ(made.message, "3 collision objects on layer 1.");
  const MapData& data = *f.map->map;
  ASSERT_EQ(data.layers.size(), 2u);
  EXPECT_EQ(data.activeLayer, 1);
  const MapLayerInfo& layer = data.layers[1];
  EXPECT_EQ(layer.name, "Collision");
  ASSERT_TRUE(layer.IsObjectLayer());
  EXPECT_EQ(layer.ObjectColour(), (Rgb{255, 70, 70}));
  const std::vector<MapObject> objects = layer.ObjectPart()->objects;  // a copy: undo replaces the layers
  ASSERT_EQ(objects.size(), 3u);
  // Two rows of four, then the first two of the third row: not widened.
  EXPECT_EQ(objects[0].w, 64);
  EXPECT_EQ(objects[0].h, 32);
  EXPECT_EQ(objects[1].y, 32);
  EXPECT_EQ(objects[1].w, 32);
  // The flipped half box: a polygon mirrored into the cell's lower half.
  EXPECT_EQ(objects[2].kind, MapObject::kPolygon);
  EXPECT_EQ(objects[2].x, 48);
  EXPECT_EQ(objects[2].y, 32);
  EXPECT_EQ(objects[2].points[0], (MapPoint{0, 16}));
  for (size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(objects[i].id, int32_t(i) + 1);
    EXPECT_EQ(objects[i].className, "collision");
  }
  EXPECT_EQ(f.MapSteps(), (std::vector<std::string>{"New object layer", "Collision objects"}));

  // Undone step by step, then redone: the layer comes back red with its objects.
  f.map->undo.Undo();
  EXPECT_TRUE(f.map->map->layers[1].ObjectPart()->objects.empty());
  f.map->undo.Undo();
  EXPECT_EQ(f.map->map->layers.size(), 1u);
  f.map->undo.Redo();
  f.map->undo.Redo();
  ASSERT_EQ(f.map->map->layers.size(), 2u);
  EXPECT_EQ(f.map->map->layers[1].ObjectPart()->objects, objects);
  EXPECT_EQ(f.map->map->layers[1].ObjectColour(), (Rgb{255, 70, 70}));

  // Ids go on from the largest on the map; an empty name gives "Objects n".
  f.app.maps->SelectMapLayer(*f.map, 0);
  const cmd::Result again = f.Run("map.collision_layer name=\"\"");
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.message, "3 collision objects on layer 1.");
  EXPECT_EQ(f.map->map->layers[1].name, "Objects 2");
  EXPECT_EQ(f.map->map->layers[1].ObjectPart()->objects[0].id, 4);
}

TEST(TileCollisionLayer, Refusals) {
  struct Case {
    const char* what;
    void (*set)(CollisionMaps&);
    const char* message;
  };
  const Case cases[] = {
      {"an object layer active",
       [](CollisionMaps& f) { ASSERT_TRUE(f.app.mapObjects->AddObjectLayer(*f.map, "Things")); },
       "Choose a tile layer first."},
      {"an isometric map", [](CollisionMaps& f) { f.map->map->liveMap.shape.kind = MapShape::kIsometric; },
       "Square maps only, for now."},
      {"no cell with shapes", [](CollisionMaps& f) { f.map->map->liveMap.cells[0].tile = 3; },
       "No cell of this layer has collision shapes (Tiles panel > Collision)."},
      {"sixteen layers",
       [](CollisionMaps& f) {
         EnsureMapLayer(*f.map->map);
         std::vector<MapLayerInfo> layers = f.map->map->GatheredLayers();
         while (layers.size() < 16) layers.push_back(layers[0]);
         SetMapLayers(*f.map->map, std::move(layers), 0);
       },
       "A map has 16 layers at most."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollisionMaps f;
    ASSERT_TRUE(f.Run("tiles.collision tile=1 preset=full").ok);
    f.Fill({1});
    c.set(f);
    const size_t layers = f.map->map->layers.size(), steps = f.MapSteps().size();
    const cmd::Result refused = f.Run("map.collision_layer");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, c.message);
    EXPECT_EQ(f.map->map->layers.size(), layers);
    EXPECT_EQ(f.MapSteps().size(), steps);
  }
}

// The collision of a map of every kind of shape (full cells, halves, slopes,
// a ring, a turned box, a point, flipped and turned cells, a tall tile) as
// outlines, which Shapely must find valid polygons of the expected areas,
// not overlapping, inside the map.
TEST(TileCollisionLayer, ShapelyFindsTheOutlinesValidAndOfTheRightArea) {
  CollisionMaps f;
  ASSERT_TRUE(f.Run("tiles.collision tile=0 preset=full").ok);
  ASSERT_TRUE(f.Run("tiles.collision tile=1 preset=slope_up").ok);
  ASSERT_TRUE(f.Run("tiles.collision tile=2 preset=right_half").ok);
  ASSERT_TRUE(f.Run("tiles.collision tile=3 polygon=\"2,2 14,2 14,14 8,8 2,14\"").ok);
  MapObject ring;
  ring.kind = MapObject::kEllipse;
  ring.x = 6;
  ring.y = 8;
  ring.w = 8;
  ring.h = 6;
  MapObject turned;
  turned.kind = MapObject::kRectangle;
  turned.x = 1;
  turned.y = 0;
  turned.w = 6;
  turned.h = 2;
  turned.rotation = 30;
  f.table()[4] = {ring, turned};
  f.Fill({0, 0, 1, 2,  //
          0, 0, 3, 4,  //
          2, 1, 4, 0});
  TileMap& live = f.map->map->liveMap;
  live.cells[2].flipX = 1;   // the slope the other way
  live.cells[8].turn = 1;    // the right half turned: the bottom half
  live.cells[6].flipY = 1;   // the notched polygon upside down
  live.cells[10].flipX = 1;  // the ring and the turned box mirrored
  live.cells[10].turn = 1;
  const double pi = std::acos(-1.0);
  const double ringArea = 0.5 * 24 * 4 * 3 * std::sin(2 * pi / 24);

  const cmd::Result made = f.Run("map.collision_layer");
  ASSERT_TRUE(made.ok) << made.message;
  const std::vector<MapObject>& objects = f.map->map->layers[size_t(f.map->map->activeLayer)].ObjectPart()->objects;
  std::string json = "{\"width\": 64, \"height\": 48, \"shapes\": [";
  for (size_t i = 0; i < objects.size(); ++i) {
    std::string wkt = "POLYGON((";
    const std::vector<MapPoint> outline = MapObjectOutline(objects[i], 24);
    for (size_t k = 0; k <= outline.size(); ++k) {
      const MapPoint& p = outline[k % outline.size()];
      char number[64];
      std::snprintf(number, sizeof number, "%s%.9g %.9g", k ? ", " : "", p.x, p.y);
      wkt += number;
    }
    wkt += "))";
    json += std::string(i ? ", " : "") + json::QuoteString(wkt);
  }
  double total = 0;
  json += "], \"areas\": [";
  // The objects come as merged rectangles first, then each cell's shapes in
  // reading order: each area is expected in that order.
  const std::vector<double> expected = {
      1024,            // the 2 x 2 block of full cells
      256,             // the full last cell
      128, 128,        // the slope at (2, 0) mirrored, the right half at (3, 0)
      12 * 12 - 36,    // the notched polygon at (2, 1), upside down
      ringArea, 12,    // the ring and the turned box at (3, 1)
      128, 128,        // the right half turned at (0, 2), the slope at (1, 2)
      ringArea, 12};   // the ring and the turned box mirrored and turned at (2, 2)
  for (size_t i = 0; i < expected.size(); ++i) {
    json += std::string(i ? ", " : "") + json::FormatNumber(expected[i]);
    total += expected[i];
  }
  json += "], \"total\": " + json::FormatNumber(total) + "}";
  ASSERT_EQ(objects.size(), expected.size()) << made.message;

  testing::TempFolder folder("collision_shapely");
  const std::string file = (folder / "outlines.json").string();
  std::ofstream(file) << json;
  const std::string script = std::string(QRL_SOURCE_DIR) + "/app/tests/collision_outlines_check.py";
  const int status = std::system(("/usr/bin/python3 '" + script + "' '" + file + "'").c_str());
  EXPECT_EQ(status, 0) << "Shapely refused the outlines in " << json;
}

}  // namespace
}  // namespace qrl
