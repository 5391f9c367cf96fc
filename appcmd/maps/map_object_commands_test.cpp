// The map-object and template commands on a headless App: their answers and
// refusals, their undo steps, the lists they print, and bad input (too few or
// too many points, numbers that are no coordinates, templates that name
// themselves) refused or taken without losing anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "app/map_objects/map_object_steps.h"
#include "app/map_objects/map_object_tool.h"
#include "app/map_objects/object_templates.h"
#include "app/tests/headless_app.h"
#include "commands/command_line.h"
#include "document/map_layers.h"
#include "mapobjects/property.h"
#include "document/tests/test_pictures.h"
#include "app/maps/maps_module.h"
#include "app/strokes/strokes_module.h"

namespace qrl {
namespace {

// A 64 x 32 tile set of 16 x 16 tiles and a 4 x 3 map drawn from it (the map
// in front), its one layer a tile layer.
struct ObjectMap : testing::HeadlessApp {
  Session* tiles = nullptr;
  Session* map = nullptr;
  ObjectMap() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    tiles = Open(testing::BlankPicture(64, 32, 16));
    TileMap grid;
    grid.tileWidth = grid.tileHeight = 16;
    grid.width = 4;
    grid.height = 3;
    map = app.maps->NewMapSession(*tiles, grid);
    session = map;
  }
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  // Runs a line that must succeed and gives its answer.
  std::string Ok(const std::string& line) {
    const cmd::Result r = Run(line);
    EXPECT_TRUE(r.ok) << line << ": " << r.message;
    return r.message;
  }
  std::vector<std::string> Steps() const {
    std::vector<std::string> labels;
    for (const auto& r : map->undo.UndoList()) labels.push_back(r.label);
    return labels;
  }
  std::vector<MapObject>& Objects(size_t layer) { return map->map->layers[layer].ObjectPart()->objects; }
  std::vector<MapObject>& Templates() { return map->Head().templates; }
};

TEST(MapObjectCommands, TwelveInTheirOrderWithTheirFlagsAndOneReadyCheck) {
  ObjectMap f;
  const std::vector<std::string> names = {"map.object_layer",   "map.image_layer",    "map.object_go",
                                          "map.template_make",  "map.template_place", "map.template_set",
                                          "map.templates",      "map.object_reset",   "map.object_detach",
                                          "map.object",         "map.object_delete",  "map.objects"};
  std::vector<std::string> registered;
  for (const auto& c : f.app.commands.registry.commands)
    if (std::find(names.begin(), names.end(), c.name) != names.end()) registered.push_back(c.name);
  EXPECT_EQ(registered, names);
  for (const std::string& name : names) {
    const cmd::Command* c = f.app.commands.registry.Find(name);
    ASSERT_NE(c, nullptr);
    const bool reads = name == "map.templates" || name == "map.objects";
    EXPECT_EQ(c->record, !reads) << name;
    EXPECT_EQ(c->changes_nothing, reads) << name;
  }
  f.app.strokes->tools.strokeActive = true;
  EXPECT_EQ(f.Run("map.objects").message, "List objects: finish what's being drawn first.");
  f.app.strokes->tools.strokeActive = false;
  f.Open(testing::BlankPicture(8, 8));
  EXPECT_EQ(f.Run("map.object_layer").message, "New object layer: this isn't a tile map.");
  f.app.workspace.activeView = nullptr;
  EXPECT_EQ(f.Run("map.templates").message, "List templates: there's no map open.");
}

TEST(MapObjectCommands, ObjectLayersAreNamedColouredAndLimited) {
  ObjectMap f;
  EXPECT_EQ(f.Ok("map.object_layer colour=#102030"), "Object layer 1, \"Objects 1\".");
  EXPECT_EQ(f.map->map->activeLayer, 1);
  EXPECT_EQ(f.map->map->layers[1].ObjectColour(), (Rgb{0x10, 0x20, 0x30}));
  ASSERT_TRUE(f.undo().Undo());
  ASSERT_TRUE(f.undo().Redo());
  EXPECT_EQ(f.map->map->layers[1].ObjectColour(), (Rgb{0x10, 0x20, 0x30}));  // the step keeps it
  EXPECT_EQ(f.Ok("map.object_layer name=Doors"), "Object layer 2, \"Doors\".");
  EXPECT_EQ(f.Ok("map.object_layer"), "Object layer 3, \"Objects 3\".");
  EXPECT_EQ(f.Steps(), (std::vector<std::string>{"New object layer", "New object layer", "New object layer"}));
  while (f.map->map->layers.size() < 16) f.Ok("map.object_layer");
  EXPECT_EQ(f.Run("map.object_layer").message, "A map has 16 layers at most.");
  EXPECT_EQ(f.Run("map.image_layer picture=x").message, "A map has 16 layers at most.");
  EXPECT_EQ(f.map->map->layers.size(), 16u);
}

// Each line on a map whose layer 1 is an object layer: its answer, or its
// refusal with the map as it was.
TEST(MapObjectCommands, PlacingAnswersAndRefusesAsItShould) {
  std::string many;
  for (int i = 0; i < 100000; ++i) many += std::to_string(i % 997) + "," + std::to_string((i * 31) % 1009) + " ";
  struct Case {
    std::string line;
    bool ok;
    std::string message;  // for a refusal
  };
  const std::vector<Case> cases = {
      {"map.object layer=0", false, "Layer 0 isn't an object layer (map.object_layer makes one)."},
      {"map.object layer=2", false, "The map has 2 layers."},
      {"map.object shape=polygon points=\"0,0 5,5\"", false,
       "A polygon needs points (\"x,y x,y ...\": a polygon 3 or more, a polyline 2)."},
      {"map.object shape=polygon", false, "A polygon needs points (\"x,y x,y ...\": a polygon 3 or more, a polyline 2)."},
      {"map.object shape=polygon points=\"4,4\"", false,
       "A polygon needs points (\"x,y x,y ...\": a polygon 3 or more, a polyline 2)."},
      {"map.object shape=polyline points=\"4,4\"", false,
       "A polyline needs points (\"x,y x,y ...\": a polygon 3 or more, a polyline 2)."},
      {"map.object shape=polygon points=\"0 ,0 5,5 0,5\"", false, "points: \"x,y x,y ...\"."},
      {"map.object shape=polygon points=\"0,0 5,5 0\"", false, "points: \"x,y x,y ...\"."},
      {"map.object shape=polygon points=\"0,0 5,x 0,5\"", false, "points: \"x,y x,y ...\"."},
      {"map.object shape=polygon points=\"0,0 nan,5 0,5\"", false,
       "points: every coordinate must be a number from -1000000000 to 1000000000."},
      {"map.object shape=polygon points=\"0,0 1e300,5 0,5\"", false,
       "points: every coordinate must be a number from -1000000000 to 1000000000."},
      {"map.object shape=polygon points=\"0,0 5,inf 0,5\"", false,
       "points: every coordinate must be a number from -1000000000 to 1000000000."},
      {"map.object id=99", false, "There's no object 99."},
      {"map.object x=nan", false, ""},
      {"map.object x=1e300", false, ""},
      {"map.object shape=polygon points=\"0, 0 5, 5 0, 5\"", true, ""},
      {"map.object shape=polygon points=\"0,0 10,10 10,0 0,10\"", true, ""},  // its sides cross
      {"map.object shape=polygon points=\"" + many + "\"", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 80));
    ObjectMap f;
    f.Ok("map.object_layer");
    const std::vector<std::string> steps = f.Steps();
    const cmd::Result r = f.Run(c.line);
    EXPECT_EQ(r.ok, c.ok) << r.message;
    if (!c.ok) {
      if (!c.message.empty()) { EXPECT_EQ(r.message, c.message); }
      EXPECT_FALSE(r.message.empty());
      EXPECT_TRUE(f.Objects(1).empty());
      EXPECT_EQ(f.Steps(), steps);
    } else {
      EXPECT_EQ(r.message, "1");
      ASSERT_EQ(f.Objects(1).size(), 1u);
      EXPECT_EQ(f.LastLabel(), "New object");
    }
  }
  ObjectMap f;
  f.Ok("map.object_layer");
  f.Ok("map.object shape=polygon points=\"" + many + "\"");
  EXPECT_EQ(f.Objects(1)[0].points.size(), 100000u);
  EXPECT_EQ(f.Objects(1)[0].points[99999], (MapPoint{99999 % 997, (99999 * 31) % 1009}));
}

TEST(MapObjectCommands, WhatANewObjectBecomesFromWhatIsGiven) {
  ObjectMap f;
  f.Ok("map.object_layer");
  LayerTileMap(*f.map->map, 1).artWidth = 24;  // one tile's picture 24 x 16
  struct Case {
    const char* line;
    uint8_t kind;
    double w, h;
  };
  for (const Case& c : {Case{"map.object", MapObject::kRectangle, 16, 16},
                        Case{"map.object tile=3", MapObject::kTile, 24, 16},
                        Case{"map.object tile=3 w=8", MapObject::kTile, 8, 16},
                        Case{"map.object tile=3 text=Hi", MapObject::kText, 16, 16},
                        Case{"map.object shape=rectangle text=Hi", MapObject::kRectangle, 16, 16},
                        Case{"map.object shape=point x=3 y=4", MapObject::kPoint, 16, 16}}) {
    SCOPED_TRACE(c.line);
    const int32_t id = std::stoi(f.Ok(c.line));
    const MapObject* o = FindMapObjectById(*f.map, id);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->kind, c.kind);
    EXPECT_EQ(o->w, c.w);
    EXPECT_EQ(o->h, c.h);
    EXPECT_EQ(f.map->chosenObject, id);
  }
  // A change keeps what is left out, ignores the layer and makes no step
  // when nothing changes.
  f.Ok("map.object_layer");
  EXPECT_EQ(f.Ok("map.object id=1 layer=0 x=5 name=Door"), "1");
  EXPECT_EQ(f.Objects(1)[0].x, 5);
  EXPECT_EQ(f.Objects(1)[0].w, 16);
  EXPECT_EQ(f.LastLabel(), "Change object");
  const size_t steps = f.Steps().size();
  EXPECT_EQ(f.Ok("map.object id=1 x=5 name=Door"), "1");
  EXPECT_EQ(f.Steps().size(), steps);
  // Ids above 2147483647 are found: they are compared as 32 bits.
  f.Objects(1)[0].id = int32_t(uint32_t(4000000000u));
  EXPECT_EQ(f.Ok("map.object id=4000000000 y=9"), "4000000000");
  EXPECT_EQ(f.Objects(1)[0].y, 9);
  EXPECT_EQ(f.Ok("map.object"), "4000000001");
}

TEST(MapObjectCommands, DeletingAndListing) {
  ObjectMap f;
  f.Ok("map.object_layer");
  f.Ok("map.object name=Box class=Crate x=1.5 y=2 w=8 h=4 rotation=45");
  f.Ok("map.object shape=point x=3 y=4 visible=false");
  f.Ok("map.object shape=polyline points=\"0,0 4,2\" name=Path");
  f.Ok("map.object shape=tile x=0 y=16");
  f.Ok("map.object text=\"Hi there\" x=1 y=1");
  EXPECT_EQ(f.Ok("map.objects"),
            "1 rectangle \"Box\" Crate at 1.5,2 size 8 x 4 turned 45 (layer 1)\n"
            "2 point \"\" at 3,4 (layer 1, hidden)\n"
            "3 polyline \"Path\" at 0,0 points 0,0 4,2 (layer 1)\n"
            "4 tile \"\" at 0,16 size 16 x 16 tile none (layer 1)\n"
            "5 text \"\" at 1,1 size 16 x 16 text \"Hi there\" (layer 1)");
  EXPECT_EQ(f.Ok("map.objects layer=0"), "No objects.");
  EXPECT_EQ(f.Ok("map.objects layer=7"), "No objects.");

  EXPECT_EQ(f.map->chosenObject, 5);
  f.Ok("map.object_delete id=2");
  EXPECT_EQ(f.map->chosenObject, 5);
  f.Ok("map.object_delete id=5");
  EXPECT_EQ(f.map->chosenObject, 0);
  EXPECT_EQ(f.LastLabel(), "Delete object");
  EXPECT_EQ(f.Run("map.object_delete id=5").message, "There's no object 5.");
  ASSERT_TRUE(f.undo().Undo());
  EXPECT_EQ(f.Objects(1).size(), 4u);
  // The chosen id that went with the undo is cleared by whoever reads it.
  f.map->chosenObject = 77;
  EXPECT_EQ(SelectedMapObject(*f.map), nullptr);
  EXPECT_EQ(f.map->chosenObject, 0);
}

// The object editor's "Duplicate" and "To the top": one step each, the
// copy one cell to the right with the next id and chosen, undone in one.
TEST(MapObjectCommands, DuplicatingAndToTheTop) {
  ObjectMap f;
  f.Ok("map.object_layer");
  f.Ok("map.object name=Box x=2 y=3 w=8 h=4");
  f.Ok("map.object name=Ball shape=ellipse x=20 y=5 w=6 h=6");
  struct Refusal {
    const char* line;
    const char* message;
  };
  for (const Refusal& r : {Refusal{"map.object_duplicate id=9", "There's no object 9."},
                           Refusal{"map.object_top id=9", "There's no object 9."}}) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(f.Run(r.line).message, r.message);
  }
  EXPECT_EQ(f.Ok("map.object_duplicate id=1"), "3");
  ASSERT_EQ(f.Objects(1).size(), 3u);
  EXPECT_EQ(f.Objects(1)[2].name, "Box");
  EXPECT_EQ(f.Objects(1)[2].x, 18);
  EXPECT_EQ(f.map->chosenObject, 3);
  EXPECT_EQ(f.LastLabel(), "Duplicate object");
  f.Ok("map.object_top id=1");
  EXPECT_EQ(f.Objects(1).back().id, 1);
  EXPECT_EQ(f.Objects(1).front().id, 2);
  EXPECT_EQ(f.LastLabel(), "Object to the top");
  ASSERT_TRUE(f.undo().Undo());
  ASSERT_TRUE(f.undo().Undo());
  ASSERT_EQ(f.Objects(1).size(), 2u);
  EXPECT_EQ(f.Objects(1)[0].id, 1);
}

TEST(MapObjectCommands, GoingToAnObjectChoosesItsLayerAndCentresTheViews) {
  ObjectMap f;
  f.Ok("map.object_layer");
  f.Ok("map.object name=Door x=40 y=20 w=8 h=4");
  f.Ok("map.object_layer");
  f.map->chosenObject = 0;
  View* view = f.app.workspace.activeView;
  view->areaX0 = 0;
  view->areaX1 = 200;
  view->areaY0 = 0;
  view->areaY1 = 100;
  view->zoom = 4;  // one screen pixel a picture pixel
  f.Ok("map.object_go id=1");
  EXPECT_EQ(f.map->map->activeLayer, 1);
  EXPECT_EQ(f.map->chosenObject, 1);
  EXPECT_EQ(f.app.shell.status.text, "Object 1 \"Door\".");
  EXPECT_FLOAT_EQ(view->panX, 100 - 44);
  EXPECT_FLOAT_EQ(view->panY, 50 - 22);
  EXPECT_EQ(f.Run("map.object_go id=3").message, "There's no object 3.");
  f.map->map->activeLayer = 2;
  f.app.strokes->tools.strokeActive = true;  // a drag under way: the layer stays
  EXPECT_TRUE(f.app.mapObjects->GoToObject(*f.map, 1));
  EXPECT_EQ(f.map->map->activeLayer, 2);
  f.app.strokes->tools.strokeActive = false;
  EXPECT_FALSE(f.app.mapObjects->GoToObject(*f.map, 3));
  EXPECT_EQ(f.app.shell.status.text, "There's no object 3 on this map.");
  // An object 1e300 pixels away is chosen; the views stay where they are.
  f.Objects(1)[0].x = 1e300;
  const float panX = view->panX;
  EXPECT_TRUE(f.app.mapObjects->GoToObject(*f.map, 1));
  EXPECT_EQ(view->panX, panX);
  EXPECT_EQ(f.app.shell.status.text, "Object 1 \"Door\".");
}

// The Templates list's "Delete the template": the template goes in one
// step, its copies stay as ordinary objects, undo brings it back.
TEST(TemplateCommands, DeletingATemplateKeepsItsCopies) {
  ObjectMap f;
  f.Ok("map.object_layer");
  f.Ok("map.object name=Crate x=2 y=3 w=8 h=4");
  const std::string made = f.Ok("map.template_make object=1");
  EXPECT_EQ(f.Run("map.template_delete template=99").message, "There's no template 99.");
  f.Ok("map.template_delete template=" + made);
  EXPECT_TRUE(f.Templates().empty());
  ASSERT_EQ(f.Objects(1).size(), 1u);
  EXPECT_EQ(f.Objects(1)[0].templateId, 0);
  EXPECT_EQ(f.Objects(1)[0].name, "Crate");
  EXPECT_EQ(f.LastLabel(), "Delete template");
  ASSERT_TRUE(f.undo().Undo());
  EXPECT_EQ(f.Templates().size(), 1u);
  EXPECT_NE(f.Objects(1)[0].templateId, 0);
}

TEST(TemplateCommands, MakingPlacingAndChangingTemplates) {
  ObjectMap f;
  f.Ok("map.object_layer");
  f.Ok("map.object name=Crate class=Box x=40 y=72 w=8 h=8");
  f.Ok("map.object name=Barrel x=1 y=1");
  EXPECT_EQ(f.Ok("map.template_make object=1"), "1");
  EXPECT_EQ(f.LastLabel(), "Make a template");
  EXPECT_EQ(f.app.mapObjects->objectTool.currentTemplate, 1);
  ASSERT_EQ(f.Templates().size(), 1u);
  EXPECT_EQ(f.Templates()[0].x, 0);
  EXPECT_EQ(f.Templates()[0].y, 0);
  EXPECT_EQ(f.Objects(1)[0].x, 40);
  EXPECT_EQ(f.Objects(1)[0].templateId, 1);
  EXPECT_EQ(f.Objects(1)[0].overrides, 0u);
  EXPECT_EQ(f.Run("map.template_make object=1").message,
            "It's a copy of a template already (cut it loose first: map.object_detach).");
  EXPECT_EQ(f.Run("map.template_make object=9").message, "There's no object 9.");
  // Another name than the object's: the copy keeps its own.
  EXPECT_EQ(f.Ok("map.template_make object=2 name=Keg"), "2");
  EXPECT_EQ(f.Objects(1)[1].overrides, MapObject::kOverrideName);
  EXPECT_EQ(f.Templates()[1].name, "Keg");

  EXPECT_EQ(f.Ok("map.template_place template=1"), "3");
  EXPECT_EQ(f.map->chosenObject, 3);
  EXPECT_EQ(f.Objects(1)[2].x, 0);
  EXPECT_EQ(f.Objects(1)[2].className, "Box");
  EXPECT_EQ(f.Ok("map.template_place template=1 x=100 y=50"), "4");
  EXPECT_EQ(f.LastLabel(), "Place a template's copy");
  EXPECT_EQ(f.Run("map.template_place template=1 layer=0").message, "That isn't an object layer.");
  EXPECT_EQ(f.Run("map.template_place template=9 layer=0").message, "That isn't an object layer.");
  EXPECT_EQ(f.Run("map.template_place template=9").message, "There's no template 9.");

  // A copy that made its class its own keeps it.
  f.Ok("map.object id=4 class=Chest");
  EXPECT_EQ(f.Objects(1)[3].overrides, MapObject::kOverrideClass);
  EXPECT_EQ(f.Ok("map.template_set template=1 class=Tub w=12"), "3 copies brought up to date.");
  EXPECT_EQ(f.LastLabel(), "Change template");
  for (size_t i : {0u, 2u}) {
    EXPECT_EQ(f.Objects(1)[i].className, "Tub");
    EXPECT_EQ(f.Objects(1)[i].w, 12);
  }
  EXPECT_EQ(f.Objects(1)[3].className, "Chest");
  EXPECT_EQ(f.Objects(1)[3].w, 12);
  EXPECT_EQ(f.Objects(1)[3].x, 100);
  EXPECT_EQ(f.Ok("map.template_set template=2 name=Cask"), "1 copy brought up to date.");
  EXPECT_EQ(f.Objects(1)[1].name, "Barrel");

  EXPECT_EQ(f.Ok("map.templates"), "1 rectangle \"Crate\" Tub size 12 x 8, 3 copies\n"
                                   "2 rectangle \"Cask\" size 16 x 16, 1 copy");
  EXPECT_NE(f.Ok("map.objects").find("4 rectangle \"Crate\" Chest at 100,50 size 12 x 8 copy of template 1 (layer 1)"),
            std::string::npos);

  // Back to the template, then cut loose: the template no longer reaches it.
  f.Ok("map.object_reset id=4");
  EXPECT_EQ(f.LastLabel(), "Back to the template");
  EXPECT_EQ(f.Objects(1)[3].className, "Tub");
  EXPECT_EQ(f.Objects(1)[3].x, 100);
  f.Ok("map.object_detach id=4");
  EXPECT_EQ(f.LastLabel(), "Cut loose from the template");
  EXPECT_EQ(f.Objects(1)[3].templateId, 0);
  f.Ok("map.template_set template=1 class=Vat");
  EXPECT_EQ(f.Objects(1)[3].className, "Tub");
  EXPECT_EQ(f.Ok("map.objects").find("4 rectangle \"Crate\" Tub at 100,50 size 12 x 8 copy"), std::string::npos);
  EXPECT_EQ(f.Run("map.object_reset id=4").message, "It isn't a template's copy.");
  EXPECT_EQ(f.Run("map.object_detach id=4").message, "It isn't a template's copy.");
  EXPECT_EQ(f.Run("map.object_detach id=40").message, "There's no object 40.");
  EXPECT_EQ(f.Ok("map.template_make object=4"), "3");

  // Undo takes back the templates and the links together.
  const std::vector<MapObject> objects = f.Objects(1);
  ASSERT_TRUE(f.undo().Undo());
  EXPECT_EQ(f.Templates().size(), 2u);
  EXPECT_EQ(f.Objects(1)[3].templateId, 0);
  ASSERT_TRUE(f.undo().Redo());
  EXPECT_EQ(f.Objects(1), objects);
}

// The Properties window's template section: map.template_property sets one
// property (as prop.set does, a class's member by "wave.count") or takes one
// out, each copy following; one step each under the window's old label, a
// change of the same property again joining it, a refusal changing nothing.
TEST(TemplateCommands, ATemplatesPropertiesOneAtATime) {
  ObjectMap f;
  f.Ok("map.object_layer");
  f.Ok("map.object name=Crate");
  f.Ok("map.template_make object=1");
  f.Ok("map.template_place template=1 x=30");
  f.Ok("types.enum name=Kind values=Enemy,Door");
  f.Ok("types.class name=Spawn members=\"count:int=3; kind:Kind=Door\"");
  const auto props = [&f] { return f.Templates()[0].properties; };
  struct Case {
    const char* line;
    const char* answer;  // the property as prop.set writes it, or the refusal
    bool ok;
  };
  const Case cases[] = {
      {"map.template_property template=1 name=hp type=int value=12", "hp (int) = 12", true},
      {"map.template_property template=1 name=hp value=14", "hp (int) = 14", true},
      {"map.template_property template=1 name=who type=Kind", "who (Kind) = Enemy", true},
      {"map.template_property template=1 name=wave type=Spawn", "wave (Spawn) { count (int) = 3; kind (Kind) = Door }",
       true},
      {"map.template_property template=1 name=wave.count value=5", "count (int) = 5", true},
      {"map.template_property template=1 name=note", "note (string) = \"\"", true},
      {"map.template_property template=1 name=note remove=true", "", true},
      {"map.template_property template=1 name=hp value=many", "\"many\" isn't a int.", false},
      {"map.template_property template=1 name=hp type=Nothing",
       "There's no type called \"Nothing\" (bool, int, float, string, color, file, or an enum or class).", false},
      {"map.template_property template=1 name=hp.x value=1", "\"hp\" isn't a class property here.", false},
      {"map.template_property template=1 name=note remove=true", "There's no property called \"note\".", false},
      {"map.template_property template=7 name=hp value=1", "There's no template 7.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<Property> before = props();
    const size_t steps = f.Steps().size();
    const cmd::Result r = f.Run(c.line);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.answer);
    if (c.ok) {
      EXPECT_EQ(f.LastLabel(), "Template properties");
      f.map->undo.EndMerging();  // each a step of its own here
    } else {
      EXPECT_EQ(props(), before);
      EXPECT_EQ(f.Steps().size(), steps);
    }
  }
  ASSERT_EQ(props().size(), 3u);
  EXPECT_EQ(FormatProperty(props()[0]), "hp (int) = 14");
  EXPECT_EQ(FormatProperty(props()[2]), "wave (Spawn) { count (int) = 5; kind (Kind) = Door }");
  EXPECT_EQ(f.Objects(1)[1].properties, props());  // the copy follows

  // The same property changed again at once joins its step; another is a
  // step of its own.
  const size_t steps = f.Steps().size();
  f.Ok("map.template_property template=1 name=hp value=15");
  f.Ok("map.template_property template=1 name=hp value=16");
  EXPECT_EQ(f.Steps().size(), steps + 1);
  f.Ok("map.template_property template=1 name=who value=Door");
  EXPECT_EQ(f.Steps().size(), steps + 2);
  ASSERT_TRUE(f.undo().Undo());
  ASSERT_TRUE(f.undo().Undo());
  EXPECT_EQ(FormatProperty(props()[0]), "hp (int) = 14");
  EXPECT_EQ(f.Objects(1)[1].properties, props());
  ASSERT_TRUE(f.undo().Redo());
  EXPECT_EQ(FormatProperty(props()[0]), "hp (int) = 16");
}

// A macro recorded around a template's property changes plays them back on
// another copy of the map to the same templates and copies; undone, they go.
TEST(TemplateCommands, AMacroPlaysATemplatesPropertiesBack) {
  const auto start = [](ObjectMap& f) {
    f.Ok("map.object_layer");
    f.Ok("map.object name=Crate");
    f.Ok("map.template_make object=1");
    f.Ok("types.class name=Spawn members=\"count:int=3\"");
  };
  ObjectMap recorded;
  start(recorded);
  ASSERT_TRUE(recorded.Run("macro.record").ok);
  for (const char* line : {"map.template_property template=1 name=wave type=Spawn",
                           "map.template_property template=1 name=wave.count value=8",
                           "map.template_property template=1 name=tag type=string value=\"two words\"",
                           "map.template_property template=1 name=tag remove=true",
                           "map.template_property template=1 name=speed type=float value=1.5"})
    recorded.Ok(line);
  std::string text;
  for (const std::string& line : recorded.app.commands.registry.recorded) text += line + "\n";
  EXPECT_EQ(recorded.app.commands.registry.recorded.size(), 5u);
  ASSERT_TRUE(recorded.Run("macro.stop").ok);

  ObjectMap played;
  start(played);
  const size_t steps = played.Steps().size();
  const cmd::Result r = played.app.commands.registry.RunText(text);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(played.Templates(), recorded.Templates());
  EXPECT_EQ(played.Objects(1), recorded.Objects(1));
  ASSERT_EQ(played.Templates()[0].properties.size(), 2u);
  while (played.Steps().size() > steps) ASSERT_TRUE(played.undo().Undo());
  EXPECT_TRUE(played.Templates()[0].properties.empty());
  EXPECT_TRUE(played.Objects(1)[0].properties.empty());
}

// The Properties window's layer and object sections: map.layer_property and
// map.object_property set one property (as prop.set does) or take one out,
// one step each under the window's labels, a change of the same property
// again joining it; a refusal changes nothing and makes no step; undone and
// redone, the lists come and go; a macro of them plays back alike.
TEST(MapPropertyCommands, ALayersAndAnObjectsPropertiesOneAtATime) {
  const auto start = [](ObjectMap& f) {
    f.Ok("map.object_layer");
    f.Ok("map.object name=Crate");
    f.Ok("map.template_make object=1");
    f.Ok("map.template_place template=1 x=30");  // object 2, a copy
    f.Ok("types.enum name=Kind values=Enemy,Door");
  };
  ObjectMap f;
  start(f);
  const auto layerProps = [&f](size_t layer) { return f.map->map->layers[layer].properties; };
  struct Case {
    const char* line;
    const char* answer;  // the property as prop.set writes it, or the refusal
    bool ok;
    const char* label;
  };
  const Case cases[] = {
      {"map.layer_property layer=0 name=hp type=int value=12", "hp (int) = 12", true, "Layer properties"},
      {"map.layer_property name=who type=Kind", "who (Kind) = Enemy", true, "Layer properties"},
      {"map.layer_property layer=0 name=hp remove=true", "", true, "Layer properties"},
      {"map.object_property id=2 name=speed type=float value=1.5", "speed (float) = 1.5", true, "Object properties"},
      {"map.object_property id=1 name=tag value=\"two words\"", "tag (string) = \"two words\"", true,
       "Object properties"},
      {"map.layer_property layer=5 name=hp value=1", "There's no layer 5.", false, ""},
      {"map.layer_property layer=0 name=hp remove=true", "There's no property called \"hp\".", false, ""},
      {"map.layer_property layer=1 name=who value=Nobody", "\"Nobody\" isn't a Kind.", false, ""},
      {"map.object_property id=9 name=hp value=1", "There's no object 9.", false, ""},
      {"map.object_property id=2 name=speed value=fast", "\"fast\" isn't a float.", false, ""},
      {"map.object_property id=2 name=hp type=Nothing",
       "There's no type called \"Nothing\" (bool, int, float, string, color, file, or an enum or class).", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto layers = f.map->map->layers;
    const size_t steps = f.Steps().size();
    const cmd::Result r = f.Run(c.line);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.answer);
    if (c.ok) {
      EXPECT_EQ(f.LastLabel(), c.label);
      EXPECT_EQ(f.Steps().size(), steps + 1);
      f.map->undo.EndMerging();  // each a step of its own here
    } else {
      EXPECT_EQ(f.map->map->layers, layers);
      EXPECT_EQ(f.Steps().size(), steps);
    }
  }
  EXPECT_EQ(layerProps(0).size(), 0u);
  ASSERT_EQ(layerProps(1).size(), 1u);  // the active layer's
  // A copy of a template keeps the property it was given as its own.
  EXPECT_EQ(f.Objects(1)[1].ownProps, std::vector<std::string>{"speed"});

  // The same property again joins its step; another property is a step of its own.
  const size_t steps = f.Steps().size();
  f.Ok("map.layer_property layer=0 name=n type=int value=1");
  f.Ok("map.layer_property layer=0 name=n value=2");
  f.Ok("map.object_property id=1 name=n type=int value=1");
  f.Ok("map.object_property id=1 name=n value=2");
  EXPECT_EQ(f.Steps().size(), steps + 2);
  ASSERT_TRUE(f.undo().Undo());
  ASSERT_TRUE(f.undo().Undo());
  EXPECT_TRUE(layerProps(0).empty());
  EXPECT_EQ(f.Objects(1)[0].properties.size(), 1u);
  ASSERT_TRUE(f.undo().Redo());
  ASSERT_EQ(layerProps(0).size(), 1u);
  EXPECT_EQ(FormatProperty(layerProps(0)[0]), "n (int) = 2");

  // Recorded and played on another copy of the map: the same lists.
  ObjectMap recorded, played;
  start(recorded);
  start(played);
  ASSERT_TRUE(recorded.Run("macro.record").ok);
  for (const char* line : {"map.layer_property layer=0 name=hp type=int value=12", "map.layer_property layer=1 name=x",
                           "map.object_property id=2 name=who type=Kind value=Door",
                           "map.object_property id=1 name=tag value=\"two words\"", "map.layer_property layer=1 name=x remove=true"})
    recorded.Ok(line);
  std::string text;
  for (const std::string& line : recorded.app.commands.registry.recorded) text += line + "\n";
  EXPECT_EQ(recorded.app.commands.registry.recorded.size(), 5u);
  ASSERT_TRUE(recorded.Run("macro.stop").ok);
  const cmd::Result r = played.app.commands.registry.RunText(text);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(played.map->map->layers, recorded.map->map->layers);
}

TEST(TemplateCommands, NumbersNamesAndCounts) {
  ObjectMap f;
  f.Ok("map.object_layer");
  f.Ok("map.object name=Crate");
  f.Ok("map.object name=Keg");
  MapObject one, four;
  one.id = 1;
  four.id = 4;
  f.Templates() = {one, four};
  // A name equal to the object's own is no name of its own.
  EXPECT_EQ(f.Ok("map.template_make object=1 name=Crate"), "5");
  EXPECT_EQ(f.Objects(1)[0].overrides, 0u);
  EXPECT_EQ(f.Ok("map.template_set template=4 class=Box"), "0 copies brought up to date.");
  EXPECT_EQ(f.Ok("map.templates"), "1 rectangle \"\" size 0 x 0, 0 copies\n"
                                   "4 rectangle \"\" Box size 0 x 0, 0 copies\n"
                                   "5 rectangle \"Crate\" size 16 x 16, 1 copy");
  EXPECT_EQ(TemplateDisplayName(f.Templates()[0]), "Template 1");
  EXPECT_EQ(TemplateRowLabel(f.Templates()[1], 1), "Template 4 (Rectangle, Box), 1 copy");
  EXPECT_EQ(TemplateRowLabel(f.Templates()[2], 2), "Crate (Rectangle), 2 copies");
  // Template numbers are worked out afresh: the largest one deleted is given again.
  DeleteTemplate(*f.app.mapObjects, *f.map, 5);
  EXPECT_EQ(f.Ok("map.template_make object=2"), "5");
}

TEST(TemplateCommands, ACopyWhoseTemplateIsGoneOrTemplatesThatNameThemselves) {
  ObjectMap f;
  f.Ok("map.object_layer");
  f.Ok("map.object name=A");
  f.Ok("map.template_make object=1");
  // Deleting the template leaves the copy as an ordinary object; undo brings
  // the template and the link back.
  DeleteTemplate(*f.app.mapObjects, *f.map, 1);
  EXPECT_EQ(f.LastLabel(), "Delete template");
  EXPECT_TRUE(f.Templates().empty());
  EXPECT_EQ(f.Objects(1)[0].templateId, 0);
  EXPECT_EQ(f.app.mapObjects->objectTool.currentTemplate, 0);
  ASSERT_TRUE(f.undo().Undo());
  EXPECT_EQ(f.Templates().size(), 1u);
  EXPECT_EQ(f.Objects(1)[0].templateId, 1);
  // A copy whose template went by other means is reset to nothing.
  f.Templates().clear();
  const MapObject was = f.Objects(1)[0];
  EXPECT_TRUE(f.Run("map.object_reset id=1").ok);
  EXPECT_EQ(f.Objects(1)[0], was);
  EXPECT_EQ(f.Ok("map.templates"), "No templates.");

  // A template read from a file that says it is a copy of itself, and of
  // another: placing, changing and listing treat it as a template only.
  MapObject self;
  self.id = 5;
  self.name = "Loop";
  self.templateId = 5;
  self.overrides = 0xff;
  f.Templates() = {self};
  EXPECT_EQ(f.Ok("map.template_place template=5 x=3"), "2");
  EXPECT_EQ(f.Ok("map.template_set template=5 name=Ring"), "1 copy brought up to date.");
  EXPECT_EQ(f.Templates()[0].templateId, 0);
  EXPECT_EQ(f.Objects(1)[1].name, "Ring");
  EXPECT_EQ(f.Objects(1)[1].x, 3);
  EXPECT_EQ(f.Ok("map.templates"), "5 rectangle \"Ring\" size 0 x 0, 1 copy");
  EXPECT_EQ(f.Run("map.template_make object=1").message,
            "It's a copy of a template already (cut it loose first: map.object_detach).");
  f.Ok("map.object_detach id=1");
  EXPECT_EQ(f.Ok("map.template_make object=1"), "6");
}

TEST(MapObjectCommands, ImageLayersFromAnOpenPictureOrAFile) {
  ObjectMap f;
  Session* sky = f.app.AddSession(testing::BlankPicture(40, 30, 16));
  sky->name = "sky";
  f.app.workspace.activeView = f.app.workspace.views.front().get();
  for (const auto& v : f.app.workspace.views)
    if (v->session == f.map) f.app.workspace.activeView = v.get();
  EXPECT_EQ(f.Run("map.image_layer").message, "Give picture (an open one's name) or path.");
  EXPECT_EQ(f.Run("map.image_layer picture=cloud").message, "There's no open picture called \"cloud\".");
  EXPECT_EQ(f.Run("map.image_layer picture=\"" + f.map->DisplayName() + "\"").message,
            "There's no open picture called \"" + f.map->DisplayName() + "\".");
  EXPECT_EQ(f.Ok("map.image_layer picture=sky path=/nowhere.png"), "Image layer 1, 40 x 30.");
  const MapLayerInfo& layer = f.map->map->layers[1];
  EXPECT_TRUE(layer.IsImageLayer());
  EXPECT_EQ(layer.name, "sky");
  EXPECT_FALSE(layer.wrap);
  EXPECT_EQ(layer.wrapAxes, 3);
  EXPECT_EQ(layer.tileSet, sky->tileSetHandle);
  EXPECT_TRUE(layer.ownColours);
  EXPECT_FALSE(layer.showGrid);
  EXPECT_EQ(f.LastLabel(), "New image layer");
  f.Ok("map.image_layer picture=sky repeat_x=true name=Back");
  EXPECT_EQ(f.map->map->layers[2].name, "Back");
  EXPECT_TRUE(f.map->map->layers[2].wrap);
  EXPECT_EQ(f.map->map->layers[2].wrapAxes, 1);

  // A true-colour picture gets a 256-colour copy; the map stays in front.
  Session* photo = f.app.AddSession(testing::PhotoPicture(20, 10));
  photo->name = "photo";
  const size_t sessions = f.app.workspace.sessions.size();
  EXPECT_EQ(f.Ok("map.image_layer picture=photo"), "Image layer 3, 20 x 10.");
  ASSERT_EQ(f.app.workspace.sessions.size(), sessions + 1);
  Session* copy = f.app.workspace.sessions.back().get();
  EXPECT_EQ(copy->name, "photo (256 colours)");
  EXPECT_FALSE(copy->Head().IsTrueColour());
  EXPECT_EQ(f.map->map->layers[3].tileSet, copy->tileSetHandle);
  EXPECT_EQ(f.map->map->layers[3].name, "photo (256 colours)");
  EXPECT_EQ(f.app.ActiveSession(), f.map);
}

// A picture file opened for an image layer: the map's window stays in front
// and keeps the focus; a file that opens no picture is refused.
TEST(MapObjectCommands, AnImageLayerFromAFileKeepsTheMapInFront) {
  ObjectMap f;
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("quorel_sky_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".png");
  ASSERT_EQ(std::system(("convert -size 24x12 xc:'#3060c0' '" + file.string() + "'").c_str()), 0);
  EXPECT_EQ(f.Ok("map.image_layer path=\"" + file.string() + "\""), "Image layer 1, 24 x 12.");
  std::filesystem::remove(file);
  EXPECT_EQ(f.app.ActiveSession(), f.map);
  EXPECT_EQ(f.app.workspace.focusView, f.app.workspace.activeView);
  EXPECT_EQ(f.app.workspace.focusFrames, 4);
  for (const auto& v : f.app.workspace.views)
    if (v->session != f.map && v->session != f.tiles) { EXPECT_FALSE(v->focus); }
  const Session* picture = FindTileSetSession(f.app.workspace.sessions, f.map->map->layers[1].tileSet);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Head().width, 24);
  EXPECT_EQ(f.Run("map.image_layer path=/nowhere/none.png").message, "That picture couldn't be opened.");
  EXPECT_EQ(f.map->map->layers.size(), 2u);
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// The object tool's gestures as commands: each refusal changes nothing and
// makes no step; each change is one step under the tool's label, undone and
// redone; the lines recorded play back on another copy of the map alike.
TEST(ObjectGestureCommands, RefuseChangeUndoAndPlayBack) {
  const auto start = [](ObjectMap& f) {
    f.Ok("map.object_layer");
    f.Ok("map.object name=Box x=10 y=10 w=20 h=10");          // 1
    f.Ok("map.object shape=point x=3 y=3");                   // 2
    f.Ok("map.object_path points=\"0,0 40,0 0,30\"");          // 3
    f.Ok("map.object_path shape=polyline points=\"0,0 10,0\"");  // 4
  };
  ObjectMap f;
  start(f);
  EXPECT_EQ(f.Objects(1)[2].kind, MapObject::kPolygon);
  EXPECT_EQ(f.Objects(1)[3].kind, MapObject::kPolyline);
  struct Refusal {
    const char* line;
    const char* message;
  };
  const Refusal refusals[] = {
      {"map.object_move id=9 x=1 y=1", "There's no object 9."},
      {"map.object_size id=2 w=5 h=5", "Points, polygons and polylines have no size to change."},
      {"map.object_turn id=2 rotation=10", "A point doesn't turn."},
      {"map.object_point id=1 point=0 x=1 y=1", "Only polygons and polylines have points."},
      {"map.object_point id=3 point=3 x=1 y=1", "It has 3 points (0 to 2)."},
      {"map.object_point id=3 point=0", "Give x and y, the point's place."},
      {"map.object_point id=3 point=0 remove=true", "It needs at least 3 points."},
      {"map.object_point id=4 point=1 remove=true", "It needs at least 2 points."},
      {"map.object_point id=3 point=0 x=1 y=1 insert=true remove=true", "Give insert or remove, not both."},
      {"map.object_path points=\"0,0 5,5\"", "A polygon needs 3 points or more."},
      {"map.object_path shape=polyline points=\"4,4\"", "A polyline needs 2 points or more."},
      {"map.object_path points=\"0,0 x\"", "points: \"x,y x,y ...\"."},
      {"map.object_path layer=0 points=\"0,0 5,5 0,5\"", "Layer 0 isn't an object layer (map.object_layer makes one)."},
      {"map.object template=7", "There's no template 7."},
      {"map.object id=1 template=1", "A template's copy is a new object: leave id out."},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.line);
    const std::vector<MapObject> objects = f.Objects(1);
    const std::vector<std::string> steps = f.Steps();
    const cmd::Result r = f.Run(c.line);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(f.Objects(1), objects);
    EXPECT_EQ(f.Steps(), steps);
  }
  struct Change {
    const char* line;
    const char* label;
  };
  const Change changes[] = {
      {"map.object_move id=1 x=30 y=40", "Move object"},
      {"map.object_size id=1 w=8 h=6", "Size object"},
      {"map.object_turn id=1 rotation=90", "Turn object"},
      {"map.object_point id=3 point=1 x=50 y=2", "Move a point"},
      {"map.object_point id=3 point=3 x=-6 y=15 insert=true", "Move a point"},
      {"map.object_point id=3 point=0 remove=true", "Take a point away"},
      {"map.object_path shape=polyline points=\"5,5 15,5 15,25\"", "New polyline"},
      {"map.object_path points=\"1,1 9,1 9,9\"", "New polygon"},
  };
  ObjectMap recorded;
  start(recorded);
  ASSERT_TRUE(recorded.Run("macro.record").ok);
  for (const Change& c : changes) {
    SCOPED_TRACE(c.line);
    const size_t steps = f.Steps().size();
    f.Ok(c.line);
    recorded.Ok(c.line);
    EXPECT_EQ(f.Steps().size(), steps + 1);
    EXPECT_EQ(f.LastLabel(), c.label);
  }
  std::string text;
  for (const std::string& line : recorded.app.commands.registry.recorded) text += line + "\n";
  EXPECT_EQ(recorded.app.commands.registry.recorded.size(), std::size(changes));
  ASSERT_TRUE(recorded.Run("macro.stop").ok);
  const MapObject& box = f.Objects(1)[0];
  EXPECT_EQ(box.w, 8);
  EXPECT_EQ(box.rotation, 90);
  const MapPoint middle = ObjectToLayer(box, 4, 3);  // turned about its middle (34, 43)
  EXPECT_NEAR(middle.x, 34, 1e-9);
  EXPECT_NEAR(middle.y, 43, 1e-9);
  EXPECT_EQ(f.Objects(1)[2].points, (std::vector<MapPoint>{{50, 2}, {0, 30}, {-6, 15}}));
  EXPECT_EQ(f.Objects(1)[4].points, (std::vector<MapPoint>{{0, 0}, {10, 0}, {10, 20}}));
  EXPECT_EQ(f.Objects(1)[4].x, 5);
  EXPECT_EQ(f.map->chosenObject, 6);

  const std::vector<MapObject> done = f.Objects(1);
  for (size_t i = 0; i < std::size(changes); ++i) ASSERT_TRUE(f.undo().Undo());
  EXPECT_EQ(f.Objects(1).size(), 4u);
  EXPECT_EQ(f.Objects(1)[0].x, 10);
  for (size_t i = 0; i < std::size(changes); ++i) ASSERT_TRUE(f.undo().Redo());
  EXPECT_EQ(f.Objects(1), done);

  ObjectMap played;
  start(played);
  const cmd::Result r = played.app.commands.registry.RunText(text);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(played.Objects(1), done);
}

// A new object as a template's copy: the template's fields and properties,
// its place, and what else is given its own; one step "New object".
TEST(ObjectGestureCommands, ANewObjectAsATemplatesCopy) {
  ObjectMap f;
  f.Ok("map.object_layer");
  f.Ok("map.object name=Crate w=20 h=10");
  f.Ok("map.template_make object=1");
  EXPECT_EQ(f.Ok("map.object template=1 x=30 y=31"), "2");
  EXPECT_EQ(f.LastLabel(), "New object");
  const MapObject& copy = f.Objects(1)[1];
  EXPECT_EQ(copy.templateId, 1);
  EXPECT_EQ(copy.name, "Crate");
  EXPECT_EQ(copy.w, 20);
  EXPECT_EQ(copy.x, 30);
  EXPECT_EQ(copy.overrides, 0u);
  EXPECT_EQ(f.Ok("map.object template=1 name=Keg"), "3");
  EXPECT_EQ(f.Objects(1)[2].name, "Keg");
  EXPECT_NE(f.Objects(1)[2].overrides & MapObject::kOverrideName, 0u);
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// The object editor's and the Templates list's edits as lines: the line made
// from the field as it was and as edited, run, gives the edited object (or
// template); the same fields typed again join one step, another field is a
// step of its own.
TEST(ObjectEditorLines, EachEditIsALineThatMakesIt) {
  ObjectMap f;
  f.Ok("map.object_layer");
  f.Ok("map.object name=Sign text=Hi w=40 h=12");
  f.Ok("map.object tile=3");
  f.Ok("map.template_make object=1");
  f.Ok("map.object name=Note text=Hi w=40 h=12");  // 3, no template's copy
  struct Case {
    const char* what;
    int32_t id;  // the object edited; 0: template 1
    std::function<void(MapObject&)> edit;
  };
  const Case cases[] = {
      {"a name", 3, [](MapObject& o) { o.name = "Door sign"; }},
      {"a place and size", 3, [](MapObject& o) { o.x = 12.5; o.y = -3; o.w = 64; o.h = 20; }},
      {"turned and hidden", 3, [](MapObject& o) { o.rotation = 22.5; o.visible = false; }},
      {"the text's look", 3,
       [](MapObject& o) {
         o.text = "Two words";
         o.textSize = 20;
         o.colourR = 0x12;
         o.colourG = 0xab;
         o.colourB = 0xef;
         o.wrap = true;
         o.bold = true;
         o.alignH = 1;
         o.alignV = 2;
       }},
      {"a tile mirrored", 2, [](MapObject& o) { o.tile = 7; o.flipX = true; o.flipY = true; }},
      {"made a polygon", 2, [](MapObject& o) { ChooseObjectKind(o, MapObject::kPolygon); }},
      {"a template's class and size", 0, [](MapObject& o) { o.className = "Crate"; o.w = 30; }},
      {"a template's shape and look", 0,
       [](MapObject& o) {
         ChooseObjectKind(o, MapObject::kPolyline);
         o.bold = true;
         o.alignV = 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapObject& target = c.id ? *FindMapObjectById(*f.map, c.id) : f.Templates()[0];
    MapObject edited = target;
    c.edit(edited);
    cmd::ArgMap args = MapObjectChangeArgs(target, edited);
    const size_t steps = f.Steps().size();
    if (c.id == 0) {
      args.erase("id");
      args["template"] = "1";
      f.Ok(cmd::FormatLine("map.template_set", args));
      EXPECT_EQ(f.Templates()[0], edited);
      EXPECT_EQ(f.LastLabel(), "Change template");
    } else {
      f.Ok(cmd::FormatLine("map.object", args));
      EXPECT_EQ(*FindMapObjectById(*f.map, c.id), edited);
      EXPECT_EQ(f.LastLabel(), "Change object");
    }
    EXPECT_EQ(f.Steps().size(), steps + 1);
  }
  // A name typed letter by letter: one step; then another field: its own.
  const size_t steps = f.Steps().size();
  for (const char* name : {"D", "Do", "Door"}) f.Ok(std::string("map.object id=1 name=") + name);
  EXPECT_EQ(f.Steps().size(), steps + 1);
  f.Ok("map.object id=1 w=50");
  EXPECT_EQ(f.Steps().size(), steps + 2);
  for (const char* name : {"C", "Cr"}) f.Ok(std::string("map.template_set template=1 name=") + name);
  EXPECT_EQ(f.Steps().size(), steps + 3);
  ASSERT_TRUE(f.undo().Undo());
  ASSERT_TRUE(f.undo().Undo());
  ASSERT_TRUE(f.undo().Undo());
  EXPECT_EQ(FindMapObjectById(*f.map, 1)->name, "Sign");
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// A map layer's eye, grid and following of another map as commands: each
// refusal says why and changes nothing; each switch is saved with the map
// (no undo step, as the lock's); a macro of them plays back alike.
TEST(MapLayerSwitches, ShowGridAndOwnRefuseAndPlayBack) {
  struct Refusal {
    const char* line;
    const char* message;
  };
  const Refusal refusals[] = {
      {"map.layer_show layer=9", "There's no layer 9."},
      {"map.layer_grid layer=9 on=false", "There's no layer 9."},
      {"map.layer_own", "Layer 0 shows no other map."},
  };
  ObjectMap f;
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.line);
    const auto layers = f.map->map->layers;
    const cmd::Result r = f.Run(c.line);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(f.map->map->layers, layers);
  }
  f.Open(testing::BlankPicture(8, 8));
  EXPECT_EQ(f.Run("map.layer_show").message, "Put a tile map in front.");

  const auto start = [](ObjectMap& m) {
    m.Ok("map.object_layer");
    m.map->map->layers[0].shownMapId = 77;  // shows another map
  };
  ObjectMap recorded, played;
  start(recorded);
  start(played);
  ASSERT_TRUE(recorded.Run("macro.record").ok);
  for (const char* line : {"map.layer_show layer=1 shown=false", "map.layer_grid layer=0", "map.layer_own layer=0"})
    recorded.Ok(line);
  std::string text;
  for (const std::string& line : recorded.app.commands.registry.recorded) text += line + "\n";
  EXPECT_EQ(recorded.app.commands.registry.recorded.size(), 3u);
  ASSERT_TRUE(recorded.Run("macro.stop").ok);
  const MapData& m = *recorded.map->map;
  EXPECT_FALSE(m.layers[1].visible);
  EXPECT_TRUE(m.layers[0].showGrid);
  EXPECT_EQ(m.layers[0].shownMapId, 0);
  EXPECT_TRUE(recorded.head().changed);
  const cmd::Result r = played.app.commands.registry.RunText(text);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(played.map->map->layers, m.layers);
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// The Tiles panel's Clear as a command: the brush keeps its size and holds
// clear cells, in a macro played back too; it never refuses.
TEST(MapBrushClear, KeepsTheSizeAndErasesInAMacroToo) {
  const auto start = [](ObjectMap& m) {
    m.map->map->liveMap.Set(0, 0, TileCell{2});
    m.map->map->liveMap.Set(1, 0, TileCell{3});
    m.Ok("map.brush x=0 y=0 w=2 h=1");
  };
  ObjectMap recorded, played;
  start(recorded);
  start(played);
  ASSERT_TRUE(recorded.Run("macro.record").ok);
  recorded.Ok("map.brush_clear");
  ASSERT_EQ(recorded.app.commands.registry.recorded, std::vector<std::string>{"map.brush_clear"});
  ASSERT_TRUE(recorded.Run("macro.stop").ok);
  const TileBrush& brush = recorded.app.strokes->edit.tileBrush;
  EXPECT_EQ(brush.width, 2);
  EXPECT_EQ(brush.height, 1);
  for (const TileCell& c : brush.cells) EXPECT_TRUE(c.IsEmpty());
  ASSERT_TRUE(played.app.commands.registry.RunText("map.brush_clear\n").ok);
  EXPECT_EQ(played.app.strokes->edit.tileBrush.cells, brush.cells);
  EXPECT_EQ(played.app.strokes->edit.tileBrush.width, 2);
  recorded.Open(testing::BlankPicture(8, 8));  // no map in front: still a clear brush
  EXPECT_TRUE(recorded.Run("map.brush_clear").ok);
}

}  // namespace
}  // namespace qrl
