// The key table as data: a walk of every binding that finds its command in
// the registry, the keys that run through the registry (so a macro being
// recorded writes them down), and the commands only keys used to reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/content_kind.h"
#include "app/maps/maps_module.h"
#include "app/picture/picture_module.h"
#include "app/selection/selection_module.h"
#include "app/shortcut_keys.h"
#include "app/strokes/strokes_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

struct KeyCanvas : testing::HeadlessApp {
  KeyCanvas() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    Open(testing::PalettePicture(8, 6, {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}}));
  }
  // Makes the canvas a map of one layer.
  void MakeMap() {
    session->SetKind(MapContent());
    std::vector<MapLayerInfo> layers(1);
    layers[0].map.Reset(4, 3);
    app.maps->SetMapLayers(*session, std::move(layers), 0);
  }
  void Select(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    session->selection = Selection::Rectangle(x0, y0, x1, y1, head().width, head().height);
  }
};

// `key` down with the modifiers of `chord` ("ctrl", "shift", "ctrl+shift").
KeyInput Press(int32_t key, const std::string& chord = "") {
  KeyInput k;
  k.ctrl = chord.find("ctrl") != std::string::npos;
  k.shift = chord.find("shift") != std::string::npos;
  k.pressed = [key](int32_t which, bool) { return which == key; };
  return k;
}

// Every binding runs a registered command, or is one of the few steps of
// what is being drawn; every key is one the window side asks about.
TEST(KeyWalk, EveryBindingNamesARegisteredCommand) {
  KeyCanvas c;
  ASSERT_TRUE(c.started);
  const std::span<const int32_t> keys = ShortcutKeyList();
  size_t byCommand = 0, inStroke = 0;
  for (const KeyBinding& b : KeyBindings()) {
    SCOPED_TRACE(b.line + b.menu + "/" + b.label + " key " + std::to_string(b.key));
    for (int32_t key : {b.key, b.alsoKey})
      if (key != 0 && key != kArrowKeys) { EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()); }
    if (b.inStroke) {
      ++inStroke;
      EXPECT_TRUE(b.line.empty() && b.menu.empty());
      continue;
    }
    ++byCommand;
    const std::string name = BindingCommand(c.app, b);
    ASSERT_FALSE(name.empty());
    EXPECT_NE(c.app.commands.registry.Find(name), nullptr) << name;
  }
  EXPECT_GT(byCommand, 90u);
  // The object tool's shapes under way, a drag abandoned, a curve's or a
  // polygon's keys.
  EXPECT_EQ(inStroke, 3u);
}

// The keys that once acted on their own now run their command lines through
// the registry, each with the arguments the canvas and the keys give.
TEST(KeyWalk, KeysRunTheirCommandLines) {
  struct Case {
    const char* what;
    KeyInput keys;
    void (*before)(KeyCanvas&);
    std::vector<std::string> recorded;
  };
  auto none = [](KeyCanvas&) {};
  auto select = [](KeyCanvas& c) { c.Select(1, 1, 2, 2); };
  auto transform = [](KeyCanvas& c) {
    c.Select(1, 1, 2, 2);
    ASSERT_TRUE(c.app.RunCommandLine("select.nudge dx=1").ok);
  };
  auto frames = [](KeyCanvas& c) {
    c.doc().AddFrame(1, true);
    c.doc().SetCurrentFrame(0);
  };
  auto map = [](KeyCanvas& c) { c.MakeMap(); };
  auto mapWithStamp = [](KeyCanvas& c) {
    c.MakeMap();
    ASSERT_TRUE(c.app.RunCommandLine("tiles.quick_stamp slot=3").ok);
  };
  KeyInput leftAndUp = Press(kKeyLeft, "shift");
  leftAndUp.pressed = [](int32_t which, bool) { return which == kKeyLeft || which == kKeyUp; };
  KeyInput rightAndLeft = Press(kKeyRight, "shift");
  rightAndLeft.pressed = [](int32_t which, bool) { return which == kKeyRight || which == kKeyLeft; };
  const std::vector<Case> cases = {
      {"ctrl+t", Press('t', "ctrl"), none, {"window.new_view"}},
      {"ctrl+w", Press('w', "ctrl"), none, {"file.close"}},
      {"ctrl+g", Press('g', "ctrl"), none, {"map.grid_preset_next"}},
      {"ctrl+h on a map", Press('h', "ctrl"), map, {"map.focus on=true"}},
      {"j", Press('j'), none, {"window.spare_page"}},
      {"4", Press('4'), frames, {"frame.play_toggle"}},
      {"2 with frames", Press('2'), frames, {"frame.go index=1"}},
      {"1 with frames", Press('1'), frames, {"frame.go index=1"}},
      {"3 on a map", Press('3'), mapWithStamp, {"tiles.quick_stamp slot=3 use=true"}},
      {"shift+g", Press('g', "shift"), none, {"view.canvas_grid"}},
      {"shift+n", Press('n', "shift"), none, {"view.toggle what=tile_numbers"}},
      {"[", Press('['), none, {"colour.step_left delta=-1"}},
      {"]", Press(']'), none, {"colour.step_left delta=1"}},
      {"shift+left+up on a selection", leftAndUp, select, {"select.nudge dx=-8 dy=-8"}},
      {"shift+right+left in a transform", rightAndLeft, transform, {"select.nudge dx=10 dy=0"}},
      {"enter in a transform", Press(kKeyEnter), transform, {"select.transform_apply"}},
      {"keypad enter in a transform", Press(kKeyKeypadEnter), transform, {"select.transform_apply"}},
      {"escape in a transform", Press(kKeyEscape), transform, {"select.transform_cancel"}},
      {"ctrl+escape in a transform", Press(kKeyEscape, "ctrl"), transform, {"select.transform_cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyCanvas k;
    ASSERT_TRUE(k.started);
    c.before(k);
    k.app.commands.registry.recording = true;
    k.app.commands.registry.recorded.clear();
    RunShortcuts(k.app, c.keys);
    EXPECT_EQ(k.app.commands.registry.recorded, c.recorded);
  }
}

// What the keys' own commands do, refuse, and leave in the history.
TEST(KeyCommands, DoTheirWorkAndRefuseWhenThereIsNothingToDo) {
  KeyCanvas c;
  ASSERT_TRUE(c.started);
  auto run = [&c](const std::string& line) { return c.app.RunCommandLine(line); };
  struct Refusal {
    const char* line;
    const char* message;
  };
  for (const Refusal& r : std::vector<Refusal>{
           {"select.nudge dx=1", "Move the selected pixels: there's no selection to move."},
           {"select.transform_apply", "Apply the transform: no selection is being transformed."},
           {"select.transform_cancel", "Cancel the transform: no selection is being transformed."},
       }) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(run(r.line).message, r.message);
  }

  // The selected pixel moves while the transform is under way, lands as one
  // undo step when applied, and nothing is left of it when cancelled.
  c.doc().layers[0].pixels[size_t(1 * 8 + 1)] = 2;
  c.Select(1, 1, 1, 1);
  const size_t steps = c.undo().UndoList().size();
  c.app.strokes->tools.strokeActive = true;
  EXPECT_EQ(run("select.nudge dx=2 dy=-1").message, "Move the selected pixels: finish what's being drawn first.");
  c.app.strokes->tools.strokeActive = false;
  ASSERT_TRUE(run("select.nudge dx=2 dy=-1").ok);
  ASSERT_TRUE(run("select.nudge dx=1").ok);
  EXPECT_TRUE(c.app.selection->transform.on);
  EXPECT_EQ(c.app.selection->transform.offsetX, 3);
  EXPECT_EQ(c.app.selection->transform.offsetY, -1);
  ASSERT_TRUE(run("select.transform_apply").ok);
  EXPECT_FALSE(c.app.selection->transform.on);
  EXPECT_EQ(c.doc().layers[0].pixels[size_t(0 * 8 + 4)], 2);
  EXPECT_EQ(c.doc().layers[0].pixels[size_t(1 * 8 + 1)], 0);
  EXPECT_EQ(c.undo().UndoList().size(), steps + 1);

  const auto applied = c.doc().layers[0].pixels;
  c.Select(4, 0, 4, 0);
  ASSERT_TRUE(run("select.nudge dx=-1").ok);
  EXPECT_TRUE(c.app.selection->transform.on);
  ASSERT_TRUE(run("select.transform_cancel").ok);
  EXPECT_FALSE(c.app.selection->transform.on);
  EXPECT_EQ(c.doc().layers[0].pixels, applied);
  EXPECT_EQ(c.undo().UndoList().size(), steps + 1);

  // The left colour steps round the palette of three, the colour editor with it.
  c.app.strokes->tools.leftColour = 0;
  ASSERT_TRUE(run("colour.step_left delta=-1").ok);
  EXPECT_EQ(c.app.strokes->tools.leftColour, 2);
  ASSERT_TRUE(run("colour.step_left delta=2").ok);
  EXPECT_EQ(c.app.strokes->tools.leftColour, 1);
  EXPECT_EQ(c.app.strokes->tools.editSlot, 1);
  // The 32-bit colour follows, as a click on the palette sets it.
  EXPECT_EQ(c.app.strokes->tools.leftRgba, PackRgba(c.head().PaletteColours(0)[1]));

  // One frame: nothing to play, and the status says so; two: it plays and stops.
  ASSERT_TRUE(run("frame.play_toggle").ok);
  EXPECT_FALSE(c.app.picture->playback.playing);
  EXPECT_EQ(c.app.shell.status.text, "Add frames to play an animation (Frames panel, or the + buttons).");
  c.doc().AddFrame(1, true);
  ASSERT_TRUE(run("frame.play_toggle").ok);
  EXPECT_TRUE(c.app.picture->playback.playing);
  ASSERT_TRUE(run("frame.play_toggle").ok);
  EXPECT_FALSE(c.app.picture->playback.playing);

  // The canvas's grid: a picture's own, then on a map the active layer's.
  ASSERT_TRUE(run("view.canvas_grid").ok);
  EXPECT_TRUE(c.session->gridShown);
  EXPECT_EQ(c.undo().UndoList().size(), steps + 1);  // display and tools only: no history
  c.MakeMap();
  const bool layerGrid = c.session->map->layers[0].showGrid;
  ASSERT_TRUE(run("view.canvas_grid").ok);
  EXPECT_NE(c.session->map->layers[0].showGrid, layerGrid);
  EXPECT_TRUE(c.session->gridShown);

  c.app.workspace.activeView = nullptr;
  EXPECT_EQ(run("view.canvas_grid").message, "Grid on this canvas: there's no picture or map open.");
}

}  // namespace
}  // namespace qrl
