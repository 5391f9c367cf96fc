// The undo steps the registry makes for the commands that name what they
// change (cmd::UndoScope), on a headless App: one step of the scope, named
// as before, that undo takes back and redo makes again; none for a refusal;
// a run of the same edit merged into one step.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "mapobjects/map_layer.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "filters/filter_settings.h"

namespace qrl {
namespace {

// A 64 x 64 picture of 16 colours (16 tiles of 16 x 16) with a sprite, and
// with `map` a 4 x 4 map drawing from it, in front.
struct ScopedApp : testing::HeadlessApp {
  Session* tiles = nullptr;
  // Null when the fixture is built without a map. The `blocks` and `objects` states read through
  // it unchecked, so a case using them must set `onMap`.
  Session* map = nullptr;
  explicit ScopedApp(bool withMap) : HeadlessApp(testing::NoSettingsNoCanvas()) {
    tiles = Open(testing::BlankPicture(64, 64, 16));
    // Put straight into the document rather than by a command, so no command's step counts for it;
    // `poses` reads sprites[0] and needs it there.
    tiles->document->sprites.AddSprite();
    if (!withMap) return;
    TileMap grid;
    grid.tileWidth = grid.tileHeight = 16;
    grid.width = grid.height = 4;
    map = app.maps->NewMapSession(*tiles, grid);
    // Tiles run 0, 1, 2, 0 along the first row and 1, 2, 0, 1 along the second, since cell 4 gives
    // 4 % 3 = 1. Written to the live map directly, outside the registry.
    for (size_t i = 0; i < map->map->liveMap.cells.size(); ++i) map->map->liveMap.cells[i].tile = int32_t(i % 3);
  }
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
};

// Takes every case through the same path: setup, a refused run, the real run, one undo and one
// redo. The case's state is read as text at each stage, so plain string equality shows whether
// undo and redo landed exactly where they should.
TEST(UndoByTheRegistry, EachMovedCommandMakesOneStepOfItsScope) {
  using State = std::function<std::string(ScopedApp&)>;
  const State terrainSets = [](ScopedApp& t) { return std::to_string(t.tiles->document->wangSets.size()); };
  const State animations = [](ScopedApp& t) { return std::to_string(t.tiles->document->tileAnimations.size()); };
  // Only the table's size is read, so the remove case depends on its setup giving tile 1 a single
  // box: taking that one away has to change the size. Changing a shape in place would not show
  // here.
  const State collisions = [](ScopedApp& t) { return std::to_string(t.tiles->document->tileCollisions.size()); };
  const State blocks = [](ScopedApp& t) {
    const auto layers = t.map->map->GatheredLayers();
    return std::to_string(layers[size_t(t.map->map->activeLayer)].blocks.blocks.size());
  };
  // The selection belongs to the session, not the document, so this state covers an undo step that
  // has to restore something outside the picture itself.
  const State selected = [](ScopedApp& t) { return std::to_string(t.tiles->selection.Count()); };
  const State layers = [](ScopedApp& t) { return std::to_string(t.tiles->document->layers.size()); };
  const State timing = [](ScopedApp& t) { return std::to_string(t.tiles->document->frames[0].duration); };
  const State poses = [](ScopedApp& t) {
    return std::to_string(t.tiles->document->sprites.sprites[0].poses.size());
  };
  const State copper = [](ScopedApp& t) { return std::to_string(t.tiles->document->copper.changes.size()); };
  // Name, blend and opacity of each layer in one text, so the rename and blend cases share it and
  // a step that restored one setting but upset another would show.
  const State settings = [](ScopedApp& t) {
    std::string text;
    for (const Layer& l : t.tiles->document->layers)
      text += l.name + "/" + std::to_string(int(l.blend)) + "/" + std::to_string(l.opacity) + " ";
    return text;
  };
  // Ids in list order, not names or counts, so a move shows even though the number of layers stays
  // the same. The active layer and current frame are included because an undo must bring those
  // back along with the order.
  const State order = [](ScopedApp& t) {
    const Document& d = *t.tiles->document;
    std::string text = "layers";
    for (const Layer& l : d.layers) text += " " + std::to_string(l.id);
    text += " active " + std::to_string(d.currentLayer) + " frames";
    for (const Frame& f : d.frames) text += " " + std::to_string(f.id);
    return text + " current " + std::to_string(d.currentFrame);
  };
  // The flag prints as 0 or 1, followed by the locked count, so converting and locking both alter
  // the one text.
  const State kind = [](ScopedApp& t) {
    const Document& d = *t.tiles->document;
    return std::to_string(d.IsTrueColour()) + " locked " + std::to_string(d.lockedColours);
  };
  // The number of templates, then each object's name and its x with any fraction cut off: a Door
  // at x 8 adds " Door@8". A change of y alone would not show, so a case needs to move x, add or
  // remove an object, or make a template.
  const State objects = [](ScopedApp& t) {
    std::string text = std::to_string(t.map->Head().templates.size());
    for (const MapLayerInfo& layer : t.map->map->layers)
      for (const MapObject& o : MapLayerObjects(layer)) text += " " + o.name + "@" + std::to_string(int(o.x));
    return text;
  };
  // The kind's number comes from the enum, so this refused line still names the same kind if the
  // enum is reordered.
  const std::string lut = "layer.adjustment kind=" + std::to_string(int(FilterKind::ColourLookUp));
  struct Case {
    std::string line;
    bool onMap;      // run with the map in front, else the picture
    bool tileSets;   // the step is the tile set's, else the canvas in front's
    const char* label;
    std::string refused;  // a run the command refuses
    State state;          // what it changes
    std::string setup = {};  // run first (its steps are not counted)
  } cases[] = {
      {"terrain.new terrains=Grass", true, true, "New terrain set", "terrain.new terrains=\" \"", terrainSets},
      {"tiles.animate tile=0 count=2", true, true, "Animate tile", "tiles.animate tile=0", animations},
      {"tiles.collision tile=1 boxes=\"0, 0, 4, 4\"", true, true, "Collision shape", "tiles.collision tile=1",
       collisions},
      {"tiles.collision_remove tile=1 shape=0", true, true, "Remove collision shape",
       "tiles.collision_remove tile=1 shape=5", collisions, "tiles.collision tile=1 boxes=\"0, 0, 4, 4\""},
      {"tiles.collision_paste tile=2", true, true, "Paste collision", "tiles.collision_paste tile=2000000", collisions,
       "tiles.collision tile=1 boxes=\"0, 0, 4, 4\"\ntiles.collision_copy tile=1"},
      {"block.make w=2 h=2", true, false, "Make block map", "block.make w=0", blocks},
      {"select.rect x=0 y=0 w=2 h=2", false, false, "Select rectangle", "select.rect x=500 y=500 w=1 h=1", selected},
      {"layer.adjustment kind=0", false, false, "New adjustment layer", lut, layers},
      {"frame.duration ms=250", false, false, "Frame timing", "frame.duration ms=0", timing},
      {"sprite.pose_new", false, false, "New pose", "sprite.pose_new sprite=5", poses},
      {"copper.colour line=3 index=1 colour=#ff0000", false, false, "Copper colour", "copper.colour line=3 index=1",
       copper},
      {"layer.rename name=Sky", false, false, "Rename layer", "layer.rename name=Sky index=9", settings},
      {"layer.blend mode=screen opacity=50", false, false, "Layer blend", "layer.blend index=9", settings},
      {"layer.down", false, false, "Move layer down", "layer.up", order, "layer.add"},
      {"layer.move_to from=0 to=2", false, false, "Move layer", "layer.move_to from=0 to=7", order,
       "layer.add\nlayer.add"},
      {"frame.move by=2", false, false, "Move frame", "frame.move by=5", order,
       "frame.add\nframe.add\nframe.go index=0"},
      {"layer.add", false, false, "New layer", "layer.add nope=1", order},
      {"layer.duplicate", false, false, "Duplicate layer", "layer.duplicate nope=1", order, "layer.add"},
      {"layer.delete", false, false, "Delete layer", "layer.delete nope=1", order, "layer.add\nlayer.add\nlayer.down"},
      {"frame.delete", false, false, "Delete frame", "frame.delete nope=1", order,
       "frame.add\nframe.add\nframe.go index=1"},
      {"frame.add copy=false", false, false, "New frame", "frame.add copy=maybe", order},
      {"frame.add", false, false, "New frame (copy)", "frame.add copy=maybe", order, "frame.add"},
      {"picture.convert to=true_colour", false, false, "Convert to true colour", "picture.convert to=palette", kind},
      {"palette.lock colours=4", false, false, "Lock the palette", "palette.lock colours=100", kind},
      {"palette.lock on=false", false, false, "Unlock the palette", "palette.lock colours=100", kind,
       "palette.lock colours=4"},
      {"map.object name=Door x=8 y=8", true, false, "New object", "map.object shape=polygon", objects,
       "map.object_layer"},
      {"map.object id=1 x=40", true, false, "Change object", "map.object id=9 x=40", objects,
       "map.object_layer\nmap.object name=Door x=8 y=8"},
      {"map.object_delete id=1", true, false, "Delete object", "map.object_delete id=9", objects,
       "map.object_layer\nmap.object name=Door x=8 y=8"},
      {"map.template_make object=1 name=Doors", true, false, "Make a template", "map.template_make object=9", objects,
       "map.object_layer\nmap.object name=Door x=8 y=8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A fresh App for each case, so no steps, selection or objects carry over. The object cases
    // need this: they name id 1, the object their own setup has just made.
    ScopedApp t(c.onMap);
    // The commands act on what is in front, so a wrong front canvas would make the rest of the
    // case test the wrong history.
    ASSERT_EQ(t.app.ActiveSession(), c.onMap ? t.map : t.tiles);
    // Setups may hold several commands parted by newlines, hence RunText here where the case's own
    // line goes through RunLine.
    if (!c.setup.empty()) ASSERT_TRUE(t.app.commands.registry.RunText(c.setup).ok);
    // The map's history is used only for a case on the map whose step isn't the tile set's. With
    // terrain.new, for example, the map is in front but the step belongs to the picture the tiles
    // come from.
    UndoStack& history = (c.tileSets || !c.onMap ? t.tiles : t.map)->undo;
    // For a case on the picture this is the same stack as `history`, which is why it is compared
    // further down only when `onMap` is set.
    UndoStack& other = (c.tileSets ? t.map : t.tiles)->undo;
    // Counted after the setup, so the setup's own steps drop out of the comparison.
    const size_t steps = history.UndoList().size(), otherSteps = other.UndoList().size();
    const std::string before = c.state(t);
    // Refused before the real run, so that `before` still describes the starting point when the
    // real line runs.
    EXPECT_FALSE(t.Run(c.refused).ok);
    EXPECT_EQ(history.UndoList().size(), steps) << "a refusal makes no step";
    EXPECT_EQ(c.state(t), before);

    ASSERT_TRUE(t.Run(c.line).ok);
    const std::string after = c.state(t);
    // Guards the checks after it: if the state didn't move, comparing it after undo and redo would
    // pass without proving anything.
    EXPECT_NE(after, before);
    // An assertion that ends the test, since the next line reads the last step and needs one to be
    // there.
    ASSERT_EQ(history.UndoList().size(), steps + 1);
    EXPECT_EQ(history.UndoList().back().label, c.label);
    if (c.onMap) EXPECT_EQ(other.UndoList().size(), otherSteps) << "nothing on the other canvas";
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(c.state(t), before);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(c.state(t), after);
  }
}

// A run of one frame's time is one step, as the timing drag always was, and
// a run of copper colours; the same time again makes no step, and another
// edit (every frame's time) is a step of its own.
TEST(UndoByTheRegistry, TheSameEditAgainMergesIntoItsStep) {
  ScopedApp t(false);
  // The whole undo list as bracketed labels, oldest first, so one comparison checks the number of
  // steps, their names and their order.
  const auto labels = [&t] {
    std::string text;
    for (const auto& step : t.undo().UndoList()) text += "[" + step.label + "]";
    return text;
  };
  const int32_t first = t.doc().frames[0].duration;
  for (const char* ms : {"150", "200", "250"}) ASSERT_TRUE(t.Run(std::string("frame.duration ms=") + ms).ok);
  EXPECT_EQ(labels(), "[Frame timing]");
  // The command still succeeds when the time is already 250; only the step is left out.
  EXPECT_TRUE(t.Run("frame.duration ms=250").ok);
  EXPECT_EQ(labels(), "[Frame timing]") << "no change, no step";
  // Follows straight after a frame.duration run yet must not merge into it. Undoing it alone
  // brings frame 0 from 300 back to 250, and the next undo goes past 150 and 200 to `first`.
  ASSERT_TRUE(t.Run("frame.duration ms=300 all=true").ok);
  EXPECT_EQ(labels(), "[Frame timing][Timing of all frames]");
  ASSERT_TRUE(t.undo().Undo());
  EXPECT_EQ(t.doc().frames[0].duration, 250);
  ASSERT_TRUE(t.undo().Undo());
  EXPECT_EQ(t.doc().frames[0].duration, first) << "the merged step goes back to before the first run";

  t.undo().Clear();
  // Different lines and different indexes, yet still one run: the second colour joins the first
  // one's step.
  for (const char* line : {"copper.colour line=2 index=1 colour=#102030", "copper.colour line=9 index=2 colour=#405060"})
    ASSERT_TRUE(t.Run(line).ok);
  ASSERT_TRUE(t.Run("copper.show on=true").ok);
  EXPECT_EQ(labels(), "[Copper colour][Copper on]");
  ASSERT_TRUE(t.undo().Undo());
  // Taking back "Copper on" leaves both colours in place, which shows that step was kept apart
  // from theirs.
  EXPECT_EQ(t.head().copper.changes.size(), 2u);
  ASSERT_TRUE(t.undo().Undo());
  EXPECT_EQ(t.head().copper.changes.size(), 0u) << "both colours were one step";
}

// A body that changed the picture and then failed leaves it as it was, and
// no step: the scope puts back what it kept. One that changed nothing and
// failed leaves what was changed meanwhile by no one else untouched.
TEST(UndoByTheRegistry, AFailedRunPutsBackWhatItsScopeKept) {
  ScopedApp t(false);
  struct Case {
    const char* name;
    bool changes;  // the body paints a pixel, grows the palette and renames the layer before it fails
  } cases[] = {{"changes then fails", true}, {"fails at once", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The body captures `c` by reference and stays in the registry after this turn; `c` is an
    // element of `cases`, so it lives until the test ends.
    cmd::Command command = cmd::MakeCommand("test.fail_late", "Fail late", "Changes the picture, then fails.", {},
                                            [&t, &c](const cmd::Args&) {
                                              if (c.changes) {
                                                Document& d = t.doc();
                                                d.layers[0].pixels[0] = 7;
                                                d.layers[0].name = "Changed";
                                                d.palettes[0].colours.push_back(d.palettes[0].colours[0]);
                                                // Raised by hand, since the writes above go straight
                                                // into the document and nothing else in the body
                                                // counts them as an edit.
                                                ++t.session->editCounter;
                                              }
                                              return cmd::Result::Fail("It went wrong halfway.");
                                            });
    // This flag is what has the registry's hook keep the document before the body and put it back
    // after a failure. It must be set before the command is moved into the registry.
    command.changes = cmd::UndoScope::Document;
    t.app.commands.registry.Add(std::move(command));
    // A full copy, taken before the run, so the body's writes can't reach what the results are
    // compared with.
    const Document before = t.doc();
    const size_t steps = t.undo().UndoList().size();
    const cmd::Result r = t.Run("test.fail_late");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "It went wrong halfway.");
    EXPECT_EQ(t.undo().UndoList().size(), steps) << "a failure makes no step";
    EXPECT_EQ(t.doc().layers[0].pixels, before.layers[0].pixels);
    EXPECT_EQ(t.doc().layers[0].name, before.layers[0].name);
    EXPECT_EQ(t.doc().PaletteSize(), before.PaletteSize());
    // The document's changed mark must return to its earlier value as well, not just the contents.
    EXPECT_EQ(t.doc().changed, before.changed);
  }
}

}  // namespace
}  // namespace qrl
