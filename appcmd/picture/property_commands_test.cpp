// The custom property and type commands on the App without a window: each
// change is one undo step on the canvas that owns the data, undo puts it back,
// and every refusal leaves the owner and the history as they were.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// The value stays text whatever the kind, so Int("hp", "12") holds "12" and not a number. Fields
// other than these three keep the defaults of a new Property.
Property Prop(std::string name, PropertyKind kind, std::string value) {
  Property p;
  p.name = std::move(name);
  p.kind = kind;
  p.value = std::move(value);
  return p;
}
Property Text(std::string name, std::string value) { return Prop(std::move(name), PropertyKind::String, std::move(value)); }
Property Int(std::string name, std::string value) { return Prop(std::move(name), PropertyKind::Int, std::move(value)); }

// A tile set and a map drawing from it, the map in front. The map has three
// layers: tiles, an object layer holding object 3 and object 5 (a copy of
// template 1), tiles again; layer 1 is the active one.
struct MapFixture : testing::HeadlessApp {
  // Raw pointers to the two sessions that Open returned. The tile set is opened first, and tests
  // rely on that when they pick views.front() to get a picture as the active canvas.
  Session* tiles = nullptr;
  Session* map = nullptr;

  // The data is written straight into the sessions and not through commands, so both histories
  // start empty and a test can count its own steps from zero. The tile set comes first because the
  // map needs its handle.
  MapFixture() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    tiles = Open(testing::BlankPicture(16, 8, 16));
    map = Open(testing::BlankPicture(32, 16, 16));
    map->SetKind(MapContent());
    map->map->tileSet = tiles->tileSetHandle;
    map->map->layers.resize(3);
    // This has to come before Objects() is used below, since Objects() dereferences the object
    // part of layer 1. Layers 0 and 2 keep the content that resize gave them.
    map->map->layers[1].content = ObjectLayerPart{};
    MapObject templ;
    templ.id = 1;
    templ.name = "crate";
    templ.properties = {Text("loot", "coin")};
    map->Head().templates = {templ};
    MapObject plain;
    plain.id = 3;
    // Copying the template gives object 5 the same name and the same loot property. The id and
    // templateId set next make it a separate object linked to template 1, and x = 40 is a value of
    // its own that a later test expects to survive a template change.
    MapObject copy = templ;
    copy.id = 5;
    copy.x = 40;
    copy.templateId = 1;
    Objects() = {plain, copy};
    map->map->activeLayer = 1;
    // The map and layer 2 hold properties with different names, so a lookup that reached the wrong
    // owner would show: "title" must not be found on the layer.
    map->Head().properties = {Text("title", "Cave")};
    map->map->layers[2].properties = {Text("depth", "far")};
  }
  // Takes the whole path a typed line takes, with the registry's own checks on the arguments
  // before the handler runs.
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  // Returns a reference into layer 1, so tests can both read and replace the live objects. It
  // needs that layer to hold an object part.
  std::vector<MapObject>& Objects() { return map->map->layers[1].ObjectPart()->objects; }
  // The list prop.list would show, by owner.
  std::vector<Property> Owner(const std::string& target) {
    // The owners are fixed: layer 2, the second object (id 5), the first template (id 1) and tile
    // 4. The arguments a test passes to the commands must choose the same ones. The list is
    // returned by value, so one taken before a command still shows the old state afterwards.
    if (target == "layer") return map->map->layers[2].properties;
    if (target == "object") return Objects()[1].properties;
    if (target == "template") return map->Head().templates[0].properties;
    if (target == "tile") {
      // Looks the tile up with find because operator[] would add an empty entry just by reading. A
      // tile with no entry counts as having an empty list.
      auto entry = tiles->Head().tileProperties.find(4);
      return entry == tiles->Head().tileProperties.end() ? std::vector<Property>{} : entry->second;
    }
    return map->Head().properties;
  }
  // Adds up both histories, so a step that landed on the wrong canvas is noticed as well.
  size_t Steps() const { return map->undo.UndoList().size() + tiles->undo.UndoList().size(); }
};

TEST(PropertyCommands, RegisteredWithTheOwnerParametersAndFlags) {
  MapFixture f;
  struct Case {
    const char* name;
    const char* title;
    const char* params;
    bool changesNothing;
  };
  const Case cases[] = {
      {"prop.list", "List properties", "target layer tile object", true},
      {"prop.set", "Set a property", "target name value type layer tile object", false},
      {"prop.remove", "Remove a property", "target name layer tile object", false},
      {"types.enum", "Make an enum", "name values flags attributes", false},
      {"types.class", "Make a class", "name members", false},
      {"types.remove", "Remove an enum or class", "name", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cmd::Command* command = f.app.commands.registry.Find(c.name);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->title, c.title);
    std::string params;
    // Joins the names with spaces in their declared order, so the comparison below checks the
    // order of the parameters as well as their names.
    for (const cmd::Param& p : command->params) params += (params.empty() ? "" : " ") + p.name;
    EXPECT_EQ(params, c.params);
    EXPECT_EQ(command->changes_nothing, c.changesNothing);
    EXPECT_EQ(command->record, !c.changesNothing);
    for (const cmd::Param& p : command->params) {
      SCOPED_TRACE(p.name);
      if (p.name == "target") {
        EXPECT_EQ(p.default_value, "map");
        EXPECT_EQ(p.choices, (std::vector<std::string>{"map", "layer", "tile", "object", "template"}));
      } else if (p.name == "object") {
        EXPECT_EQ(p.help, "target = object: the object's id (left out: the chosen one); target = template: the "
                          "template's.");
        // The range reaches past a signed 32-bit integer (2147483647) but stays within an unsigned
        // one (4294967295). An id such as 4000000000 therefore passes the registry and is left for
        // the handler to look up.
        EXPECT_EQ(p.min, 1);
        EXPECT_EQ(p.max, 4e9);
      } else if (p.name == "layer") {
        EXPECT_EQ(p.max, 255);
      } else if (p.name == "tile") {
        EXPECT_EQ(p.max, 1e9);
      } else if (p.name == "name" || p.name == "values" || p.name == "members") {
        EXPECT_TRUE(p.required);
      } else if (p.name == "flags" || p.name == "attributes") {
        EXPECT_EQ(p.default_value, "false");
      }
      // The reverse of the check above: no parameter outside name, values and members may be
      // required, so target, layer, tile, object, type and value can be left out.
      EXPECT_FALSE(p.required && p.name != "name" && p.name != "values" && p.name != "members");
    }
  }
  // Any canvas will do, a map too; with none, or while drawing, they wait.
  EXPECT_TRUE(f.Run("prop.list").ok);
  // Set by hand to imitate a stroke in progress, and cleared again so that the next refusal comes
  // from the absence of a canvas and not from the stroke.
  f.app.strokes->tools.strokeActive = true;
  EXPECT_EQ(f.Run("types.remove name=x").message, "Remove an enum or class: finish what's being drawn first.");
  f.app.strokes->tools.strokeActive = false;
  // The view isn't put back, so this is the last use of f; the macro check below starts from a new
  // fixture.
  f.app.workspace.activeView = nullptr;
  EXPECT_EQ(f.Run("prop.list").message, "List properties: there's no picture or map open.");
  // prop.list is never written into a macro.
  MapFixture g;
  g.app.commands.registry.recording = true;
  ASSERT_TRUE(g.Run("prop.list").ok);
  ASSERT_TRUE(g.Run("prop.set name=a value=b").ok);
  // Two commands succeeded while recording, yet one line was kept. The size is asserted first
  // because the next line indexes element 0.
  ASSERT_EQ(g.app.commands.registry.recorded.size(), 1u);
  EXPECT_TRUE(g.app.commands.registry.recorded[0].starts_with("prop.set")) << g.app.commands.registry.recorded[0];
}

// Each owner takes a property and gives one up as one step on the canvas that
// holds it, and undo brings back the list it had.
TEST(PropertyCommands, EachOwnerChangesInOneStepThatUndoes) {
  struct Case {
    const char* target;
    const char* args;  // what chooses the owner
    // A pointer to member lets the table name a session before any fixture exists; each row builds
    // its own fixture and resolves the pointer against it.
    Session* MapFixture::*canvas;  // where the step lands
  };
  const Case cases[] = {
      {"map", "", &MapFixture::map},
      {"layer", " layer=2", &MapFixture::map},
      {"object", " object=5", &MapFixture::map},
      {"template", " object=1", &MapFixture::map},
      {"tile", " tile=4", &MapFixture::tiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    MapFixture f;
    const std::string owner = std::string("target=") + c.target + c.args;
    // What the owner starts with depends on the row: title for the map, depth for the layer, loot
    // for the object and the template, and nothing for the tile.
    const std::vector<Property> before = f.Owner(c.target);
    // The quotes carry the spaces through the line parser. Both the message and the stored value
    // are then expected to be "12", so the number is tidied before it is kept.
    const cmd::Result set = f.Run("prop.set " + owner + " name=hp type=int value=\" 12 \"");
    ASSERT_TRUE(set.ok) << set.message;
    EXPECT_EQ(set.message, "hp (int) = 12");
    std::vector<Property> after = before;
    // A new property goes at the end of the list, behind those the owner already had.
    after.push_back(Int("hp", "12"));
    EXPECT_EQ(f.Owner(c.target), after);
    Session& canvas = *(f.*c.canvas);
    // One step here and one in total mean the other canvas got none. In the template row that
    // single step also has to cover object 5, the copy that follows the template.
    ASSERT_EQ(canvas.undo.UndoList().size(), 1u);
    EXPECT_EQ(canvas.undo.UndoList().back().label, "Set property");
    EXPECT_EQ(f.Steps(), 1u);
    EXPECT_TRUE(canvas.Head().changed);

    const cmd::Result listed = f.Run("prop.list " + owner);
    std::string lines;
    // Builds the expected listing from FormatProperty, one property to a line with no newline at
    // the end.
    for (const Property& p : after) lines += (lines.empty() ? "" : "\n") + FormatProperty(p);
    EXPECT_EQ(listed.message, lines);

    ASSERT_TRUE(f.Run("prop.remove " + owner + " name=hp").ok);
    EXPECT_EQ(f.Owner(c.target), before);
    EXPECT_EQ(canvas.undo.UndoList().back().label, "Remove property");
    // Walks back through the two steps one at a time: the first undo returns hp, the second takes
    // it away again and leaves the starting list.
    ASSERT_TRUE(canvas.undo.Undo());
    EXPECT_EQ(f.Owner(c.target), after);
    ASSERT_TRUE(canvas.undo.Undo());
    EXPECT_EQ(f.Owner(c.target), before);
    // Two runs never join into one step.
    ASSERT_TRUE(f.Run("prop.set " + owner + " name=hp value=1").ok);
    ASSERT_TRUE(f.Run("prop.set " + owner + " name=hp value=2").ok);
    // The two undos above emptied the undo list, so these two steps come from the last two runs,
    // even though both set the same property on the same owner.
    EXPECT_EQ(canvas.undo.UndoList().size(), 2u);
  }
}

TEST(PropertyCommands, RefusalsSayWhyAndChangeNothing) {
  struct Case {
    bool onMap;
    const char* line;
    const char* message;
  };
  // Some rows turn on small details. With values=, the split leaves no value at all. A class can't
  // have itself as a member, because Spawn isn't a known type while its members are being read. On
  // a picture, target=tile is a valid owner, so what is refused there is the absent tile number
  // and not the target.
  const Case cases[] = {
      {false, "prop.set target=layer name=a", "Pictures have no map layers: use target = map."},
      {false, "prop.list target=template", "Pictures have no object templates."},
      {false, "prop.remove target=object name=a object=3", "Pictures have no map objects."},
      {false, "prop.list target=tile", "Give tile, the tile's number."},
      {true, "prop.set target=layer layer=7 name=a", "The map has 3 layers."},
      {true, "prop.list target=tile", "Give tile, the tile's number."},
      {true, "prop.list target=object", "There's no such object (give object, its id)."},
      {true, "prop.list target=object object=4", "There's no such object (give object, its id)."},
      {true, "prop.list target=object object=4000000000", "There's no such object (give object, its id)."},
      {true, "prop.list target=template", "There's no such template (give object, its id)."},
      {true, "prop.set target=template object=2 name=a", "There's no such template (give object, its id)."},
      {true, "prop.set name=title.x value=1", "\"title\" isn't a class property here."},
      {true, "prop.set name=none.x value=1", "\"none\" isn't a class property here."},
      {true, "prop.set name=a type=Nope",
       "There's no type called \"Nope\" (bool, int, float, string, color, file, or an enum or class)."},
      {true, "prop.set name=title type=int value=abc", "\"abc\" isn't a int."},
      {true, "prop.set name=a type=color value=\"#12\"", "\"#12\" isn't a color."},
      {true, "prop.remove name=missing", "There's no property called \"missing\"."},
      {true, "prop.remove target=layer layer=2 name=title", "There's no property called \"title\"."},
      {true, "types.enum name=Kind values=,", "Give a name and at least one value."},
      {true, "types.enum name=Bits values=a attributes=true", "Only a flags enum can name the attribute bits (flags = true)."},
      {true, "types.class name=Spawn members=\"n:int; next:Spawn\"", "There's no type called \"Spawn\"."},
      {true, "types.class name=Spawn members=\"n:int=x\"", "\"x\" isn't a int."},
      {true, "types.class name=Spawn members=\"n:whatever=1\"", "There's no type called \"whatever\"."},
      {true, "types.remove name=none", "There's no enum or class called \"none\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new fixture for each row keeps one row's outcome from affecting the next.
    MapFixture f;
    if (!c.onMap) f.app.workspace.activeView = f.app.workspace.views.front().get();  // the tile set, a picture
    // Both canvases are recorded, since a command run on the map can write to the tile set when
    // its target is a tile.
    const DocProperties picture = f.tiles->Head().TakeProperties();
    const DocProperties map = f.map->Head().TakeProperties();
    const std::vector<MapObject> templates = f.map->Head().templates;
    // Copies the map data itself. Keeping just the pointer would compare the data with itself at
    // the end and could never fail.
    const MapData mapData = *f.map->map;
    const cmd::Result r = f.Run(c.line);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.message);
    // Counting steps catches a change that was made and then reverted, which the comparisons of
    // the data alone would miss.
    EXPECT_EQ(f.Steps(), 0u);
    EXPECT_EQ(f.map->Head().TakeProperties(), map);
    EXPECT_EQ(f.tiles->Head().TakeProperties(), picture);
    EXPECT_EQ(f.map->Head().templates, templates);
    EXPECT_EQ(*f.map->map, mapData);
  }
}

// The registry refuses an empty name before the handler runs; called
// directly, the handlers still refuse it, after what the members say.
TEST(PropertyCommands, EmptyTypeNamesAreRefusedAfterTheMembers) {
  MapFixture f;
  // Calls the handler directly, past the registry's checks. The values and the list of given names
  // are therefore filled in by hand, and each value passed counts as given.
  const auto call = [&f](const char* command, cmd::ArgMap values) {
    cmd::Args args;
    args.values = std::move(values);
    for (const auto& [name, value] : args.values) args.given.push_back(name);
    return f.app.commands.registry.Find(command)->handler(args);
  };
  EXPECT_EQ(call("types.enum", {{"name", ""}, {"values", "a"}, {"flags", "false"}, {"attributes", "false"}}).message,
            "Give a name and at least one value.");
  // The name is empty in this call and the next. Here the bad default "x" is reported first; with
  // n:int=2 the members pass, and only then does the handler get to the name.
  EXPECT_EQ(call("types.class", {{"name", ""}, {"members", "n:int=x"}}).message, "\"x\" isn't a int.");
  EXPECT_EQ(call("types.class", {{"name", ""}, {"members", "n:int=2"}}).message, "Give the class a name.");
  // The same empty name sent through the registry gets the registry's own message, which starts
  // with the command's name instead of the handler's wording.
  EXPECT_EQ(f.Run("types.class name=\"\" members=n").message, "types.class: name can't be empty.");
  EXPECT_EQ(f.Steps(), 0u);
}

TEST(PropertyCommands, ATileNeedsItsTileSetOpen) {
  MapFixture f;
  // A layer's own tile set is tried before the map's. Layer 1 is the active layer and its handle
  // is consulted even though it holds objects. Tile 0 is a real tile number, so the refusal is
  // about the tile set alone.
  f.map->map->layers[1].tileSet = TileSetHandle(999);  // a tile set of its own, not open
  EXPECT_EQ(f.Run("prop.list target=tile tile=0").message, "The active layer's tile set isn't open.");
  f.map->map->layers[1].tileSet = TileSetHandle();  // the map's
  const cmd::Result none = f.Run("prop.list target=tile tile=0");
  // An owner without properties is a successful listing with its own text, not a refusal.
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.message, "No properties.");
  // On a picture, the picture is the tile set.
  f.app.workspace.activeView = f.app.workspace.views.front().get();
  ASSERT_TRUE(f.Run("prop.set target=tile tile=2 name=solid type=bool value=yes").ok);
  // The typed "yes" is stored as "true", the one spelling used for a set bool.
  EXPECT_EQ(f.tiles->Head().tileProperties.at(2),
            std::vector<Property>{Prop("solid", PropertyKind::Bool, "true")});
  ASSERT_TRUE(f.Run("prop.remove target=tile tile=2 name=solid").ok);
  EXPECT_FALSE(f.tiles->Head().tileProperties.contains(2));  // an empty list leaves no entry
  // One step for the set and one for the removal; the listings added none.
  EXPECT_EQ(f.tiles->undo.UndoList().size(), 2u);
}

TEST(PropertyCommands, ATileSetWithoutTypesTakesTheMapsInTheSameStep) {
  MapFixture f;
  // The map is the active canvas, so the enum goes to the map and the tile set still has no types.
  ASSERT_TRUE(f.Run("types.enum name=Ground values=grass,rock").ok);
  // A copy, because the map's own Ground is redefined further down and the tile set must still
  // match this earlier state.
  const PropertyTypes mapTypes = f.map->Head().propertyTypes;
  // Ground is known to the map alone at this point, yet the property is stored on the tile set.
  // The types go along with it, so the property's type is defined where the property lives.
  ASSERT_TRUE(f.Run("prop.set target=tile tile=4 name=ground type=Ground value=rock").ok);
  EXPECT_EQ(f.tiles->Head().propertyTypes, mapTypes);
  ASSERT_EQ(f.tiles->undo.UndoList().size(), 1u);
  ASSERT_TRUE(f.tiles->undo.Undo());
  // One undo takes away both the tile's property and the types that came with it, which shows they
  // were a single step.
  EXPECT_TRUE(f.tiles->Head().propertyTypes.Empty());
  EXPECT_TRUE(f.tiles->Head().tileProperties.empty());
  // Brings the types back to the tile set, so that the second half starts with a tile set that has
  // types of its own.
  ASSERT_TRUE(f.tiles->undo.Redo());
  // A tile set with types of its own keeps them.
  ASSERT_TRUE(f.Run("types.enum name=Ground values=sand").ok);
  ASSERT_TRUE(f.Run("prop.set target=tile tile=5 name=ground type=Ground value=sand").ok);
  // The two canvases now disagree about Ground: grass and rock in the tile set, sand in the map.
  // The second set leaves the tile set's definition alone.
  EXPECT_EQ(f.tiles->Head().propertyTypes, mapTypes);
  EXPECT_EQ(f.tiles->Head().tileProperties.at(5)[0].value, "sand");  // read with the map's types
}

TEST(PropertyCommands, SettingFollowsTypesAndClassMembers) {
  MapFixture f;
  ASSERT_TRUE(f.Run("types.enum name=Kind values=\"Enemy, Friend\"").ok);
  // Kind has to exist before a class can use it. The default Friend is deliberately not the enum's
  // first value, so a class default can be told apart from the enum's own default, Enemy.
  ASSERT_TRUE(f.Run("types.class name=Wave members=\"count:int=3; kind:Kind=Friend\"").ok);
  struct Case {
    const char* line;
    const char* message;
  };
  // The rows run in order on one fixture and build on each other. For example, pal is Friend when
  // value=0 arrives and becomes Enemy, the value at index 0. Without a type, a new property is a
  // string and an existing one keeps its type. The wave row must come before those that reach into
  // its members.
  const Case cases[] = {
      {"prop.set name=note", "note (string) = \"\""},
      {"prop.set name=foe type=Kind", "foe (Kind) = Enemy"},
      {"prop.set name=pal type=Kind value=Friend", "pal (Kind) = Friend"},
      {"prop.set name=pal value=0", "pal (Kind) = Enemy"},  // a value's number
      {"prop.set name=pal type=Kind", "pal (Kind) = Enemy"},  // the same type keeps its value
      {"prop.set name=title type=int", "title (int) = 0"},  // another type starts from its default
      {"prop.set name=wave type=Wave value=ignored", "wave (Wave) { count (int) = 3; kind (Kind) = Friend }"},
      {"prop.set name=wave.count value=7", "count (int) = 7"},
      {"prop.set name=wave.kind type=int", "kind (int) = 0"},
      {"prop.set name=wave.extra value=x", "extra (string) = \"x\""},
      {"prop.set name=wave. value=y", " (string) = \"y\""},  // a trailing full stop: an empty member name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const cmd::Result r = f.Run(c.line);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, c.message);
  }
  // Properties stay in the order they were first set, and a change of type keeps the place: title
  // is still first although it is now an int. Members added by path follow those the class
  // defined.
  EXPECT_EQ(f.Run("prop.list").message,
            "title (int) = 0\nnote (string) = \"\"\nfoe (Kind) = Enemy\npal (Kind) = Enemy\n"
            "wave (Wave) { count (int) = 7; kind (int) = 0; extra (string) = \"x\";  (string) = \"y\" }");
  // A value that doesn't fit leaves the owner as it was, even after the type
  // changed in the same call.
  const std::vector<Property> before = f.map->Head().properties;
  const size_t steps = f.map->undo.UndoList().size();
  // The type alone would be accepted, but the value is not, so neither is applied and note stays a
  // string.
  EXPECT_EQ(f.Run("prop.set name=note type=float value=abc").message, "\"abc\" isn't a float.");
  EXPECT_EQ(f.Run("prop.set name=wave.count value=many").message, "\"many\" isn't a int.");
  EXPECT_EQ(f.map->Head().properties, before);
  EXPECT_EQ(f.map->undo.UndoList().size(), steps);
  // prop.remove doesn't follow a member path.
  EXPECT_EQ(f.Run("prop.remove name=wave.count").message, "There's no property called \"wave.count\".");
}

TEST(PropertyCommands, ObjectsAndTemplatesDefaultToTheChosenOnes) {
  MapFixture f;
  // Stands in for the object argument, which the next command leaves out.
  f.map->chosenObject = 5;
  ASSERT_TRUE(f.Run("prop.set target=object name=loot value=gem").ok);
  // A template's copy keeps what it was given as its own.
  EXPECT_EQ(f.Objects()[1].properties, std::vector<Property>{Text("loot", "gem")});
  // The name recorded here marks loot as the copy's own, which is what protects "gem" when the
  // template changes below.
  EXPECT_EQ(f.Objects()[1].ownProps, std::vector<std::string>{"loot"});
  // The chosen template is kept by the app's object tool, unlike the chosen object, which belongs
  // to the session.
  f.app.mapObjects->objectTool.currentTemplate = 1;
  ASSERT_TRUE(f.Run("prop.set target=template name=hp type=int value=4").ok);
  const std::vector<Property> templ = {Text("loot", "coin"), Int("hp", "4")};
  EXPECT_EQ(f.map->Head().templates[0].properties, templ);
  // The copy follows the template but for its own value.
  EXPECT_EQ(f.Objects()[1].properties,
            (std::vector<Property>{Text("loot", "gem"), Int("hp", "4")}));
  // The template's change passes on properties and leaves the copy's position alone.
  EXPECT_EQ(f.Objects()[1].x, 40);
  // Undo of the template's step puts the copy back too.
  ASSERT_TRUE(f.Run("edit.undo").ok);
  EXPECT_EQ(f.map->Head().templates[0].properties, std::vector<Property>{Text("loot", "coin")});
  // Only hp disappears from the copy. The gem value came from an earlier step, so this undo
  // doesn't reach it.
  EXPECT_EQ(f.Objects()[1].properties, std::vector<Property>{Text("loot", "gem")});
  // A chosen id that has gone is no object.
  f.map->chosenObject = 8;
  // Id 8 belongs to neither object, and the answer is the same as when none is chosen.
  EXPECT_EQ(f.Run("prop.list target=object").message, "There's no such object (give object, its id).");
  // Setting what an object already has changes nothing and makes no step.
  const size_t steps = f.map->undo.UndoList().size();
  // The command still reports success, so a caller can't take ok to mean that a step was added.
  ASSERT_TRUE(f.Run("prop.set target=object object=5 name=loot value=gem").ok);
  EXPECT_EQ(f.map->undo.UndoList().size(), steps);
}

TEST(PropertyCommands, TypesAreMadeChangedAndRemovedAsOneStepEach) {
  MapFixture f;
  CanvasHead& d = f.map->Head();
  // Values are split at commas, trimmed, and dropped when blank, so this untidy list yields just
  // Enemy and Friend.
  ASSERT_TRUE(f.Run("types.enum name=Kind values=\" Enemy , ,  Friend,\"").ok);
  EXPECT_EQ(d.propertyTypes.enums, (std::vector<PropertyEnum>{{"Kind", {"Enemy", "Friend"}, false}}));
  ASSERT_TRUE(f.Run("types.enum name=Kind values=Boss flags=true").ok);  // changed in place
  EXPECT_EQ(d.propertyTypes.enums, (std::vector<PropertyEnum>{{"Kind", {"Boss"}, true}}));
  // Being a flags enum isn't enough to name the attribute bits; that takes attributes=true, as
  // with Bits below.
  EXPECT_EQ(d.attributeEnum, "");
  ASSERT_TRUE(f.Run("types.enum name=Bits values=solid,water flags=true attributes=true").ok);
  EXPECT_EQ(d.attributeEnum, "Bits");
  ASSERT_TRUE(f.Run("types.enum name=Bits values=solid,water,lava flags=true").ok);
  EXPECT_EQ(d.attributeEnum, "Bits");  // an earlier naming stays

  // Members are split at semicolons and blank pieces are dropped. A member without a type is a
  // string, so "at = 3" becomes the text "3"; spaces around the colon and the equals sign don't
  // matter.
  ASSERT_TRUE(f.Run("types.class name=Spawn members=\"  ; at = 3 ;kind:Kind;count : int = -2\"").ok);
  // Uses Spawn and Bits, so both have to exist already. "integer" is accepted as another word for
  // int, and flags given as water,solid come back in the enum's order, solid,water.
  ASSERT_TRUE(f.Run("types.class name=Wave members=\"first:Spawn; n:integer=5; bits:Bits=water,solid\"").ok);
  const PropertyClass* wave = d.propertyTypes.FindClass("Wave");
  ASSERT_NE(wave, nullptr);
  ASSERT_EQ(wave->members.size(), 3u);
  // Kind was redefined as a flags enum, and its default is no flags at all, so nothing follows the
  // equals sign. An enum without flags would start from its first value.
  EXPECT_EQ(FormatProperty(wave->members[0]),
            "first (Spawn) { at (string) = \"3\"; kind (Kind) = ; count (int) = -2 }");
  EXPECT_EQ(FormatProperty(wave->members[1]), "n (int) = 5");
  EXPECT_EQ(FormatProperty(wave->members[2]), "bits (Bits) = solid,water");
  ASSERT_TRUE(f.Run("types.class name=Wave members=n:float").ok);  // changed in place
  EXPECT_EQ(d.propertyTypes.classes.size(), 2u);
  // Looks Wave up again instead of using the wave pointer from before the redefinition, which may
  // no longer point at the current class.
  EXPECT_EQ(d.propertyTypes.FindClass("Wave")->members.size(), 1u);

  // Properties of a removed type keep what they have.
  ASSERT_TRUE(f.Run("prop.set name=b type=Bits value=lava").ok);
  ASSERT_TRUE(f.Run("types.remove name=Bits").ok);
  EXPECT_EQ(d.propertyTypes.FindEnum("Bits"), nullptr);
  // The attribute naming goes with the enum it names, so it can't refer to a type that no longer
  // exists.
  EXPECT_EQ(d.attributeEnum, "");
  EXPECT_EQ(FormatProperty(d.properties.back()), "b (Bits) = lava");
  EXPECT_EQ(f.map->undo.UndoList().back().label, "Property types");
  // One undo restores both the enum and its role as the attribute enum, so the removal recorded
  // the two together.
  ASSERT_TRUE(f.Run("edit.undo").ok);
  EXPECT_NE(d.propertyTypes.FindEnum("Bits"), nullptr);
  EXPECT_EQ(d.attributeEnum, "Bits");
  for (const auto& step : f.map->undo.UndoList()) {
    if (step.label != "Set property") {
      EXPECT_EQ(step.label, "Property types");
    }
  }
  // Four enum runs, three class runs, one property and one removal make nine steps; the undo above
  // took back the removal, which leaves eight.
  EXPECT_EQ(f.map->undo.UndoList().size(), 8u);
}

}  // namespace
}  // namespace qrl
