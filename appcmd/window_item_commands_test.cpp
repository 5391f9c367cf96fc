// The commands the windows' remaining items run, on the App without a
// window: History's branch, the Palette window's marks on unused colours, the
// paint mixer's left colour, the Tools window's look, and the script
// console's own commands (which need the console's window). Each does what
// its item did, refuses bad calls with a sentence and changes nothing then,
// and a macro recorded around them plays back to the same result.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/paint_tools.h"
#include "app/palettes/copper_lines.h"
#include "app/palettes/copper_window.h"
#include "app/palettes/palette_module.h"
#include "app/scripting/script_module.h"
#include "app/sprites/sprite_module.h"
#include "app/strokes/strokes_module.h"
#include "app/tests/headless_app.h"
#include "app/tests/own_settings_folder.h"
#include "base/rgb.h"
#include "document/tests/test_pictures.h"
#include "paint/tool_table.h"

namespace qrl {
namespace {

// An 8 x 4 picture of 16 greys whose pixel (x, y) is colour (x + y) % 16,
// with two steps in its history (colours 1 and 2 swapped, then 3 and 4); or
// a true-colour photo of that size with none.
// The settings the view toggles save go to a folder of the test's own.
struct ItemFixture : testing::OwnSettingsFolder, testing::HeadlessApp {
  explicit ItemFixture(bool trueColour = false)
      : OwnSettingsFolder("quorel_window_items"), HeadlessApp(testing::NoSettingsNoCanvas()) {
    auto d = trueColour ? testing::PhotoPicture(8, 4) : testing::PalettePicture(8, 4, testing::SixteenGreys());
    if (!trueColour)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) d->layers[0].pixels[size_t(y) * 8 + x] = uint8_t((x + y) % 16);
    Open(std::move(d));
    if (!trueColour) {
      Run("palette.swap left=1 right=2");
      Run("palette.swap left=3 right=4");
    }
  }
  cmd::Result Run(const std::string& line) { return app.RunCommandLine(line); }
  size_t Sessions() const { return app.workspace.sessions.size(); }
};

TEST(WindowItemCommands, EachDoesWhatItsItemDid) {
  struct Case {
    const char* line;
    bool trueColour;
    std::function<void(ItemFixture&)> check;
  };
  const Case cases[] = {
      {"history.branch step=1", false,
       [](ItemFixture& f) {
         ASSERT_EQ(f.Sessions(), 2u);
         const Session& branch = *f.app.workspace.sessions.back();
         EXPECT_EQ(branch.document->palettes[0].colours[1], (Rgb{32, 32, 32}));  // the first swap only
         EXPECT_EQ(branch.document->palettes[0].colours[3], (Rgb{48, 48, 48}));
         EXPECT_EQ(f.app.ActiveSession(), &branch);
         EXPECT_EQ(f.session->undo.UndoList().size(), 2u);  // the original's history as it was
         EXPECT_EQ(f.doc().palettes[0].colours[3], (Rgb{64, 64, 64}));
         EXPECT_EQ(f.app.shell.status.text,
                   "Opened \"" + branch.name +
                       "\": the picture as it was then, as a new picture. The original and its history are as they "
                       "were.");
       }},
      {"view.toggle what=unused_colours", false,
       [](ItemFixture& f) { EXPECT_TRUE(f.app.palettes->palettePanel.markUnused); }},
      {"palette.mixed_left colour=#102030", true,
       [](ItemFixture& f) { EXPECT_EQ(f.app.strokes->tools.leftRgba, PackRgba(0x10, 0x20, 0x30, 255)); }},
      {"view.toggle what=tool_icons on=false", false, [](ItemFixture& f) { EXPECT_FALSE(f.app.settings.toolicons); }},
      {"view.toggle what=colours_under_tools on=true", false,
       [](ItemFixture& f) { EXPECT_TRUE(f.app.settings.colourwellbottom); }},
      {"tool.set name=Fill", false, [](ItemFixture& f) { EXPECT_EQ(f.app.strokes->tools.tool, Tool::Fill); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ItemFixture f(c.trueColour);
    const std::vector<std::string> steps = f.UndoLabels();
    const cmd::Result r = f.Run(c.line);
    ASSERT_TRUE(r.ok) << r.message;
    c.check(f);
    EXPECT_EQ(f.UndoLabels(), steps);  // none of them is a step of the picture's
  }
}

TEST(WindowItemCommands, RefusalsSaySoAndChangeNothing) {
  struct Case {
    const char* line;
    bool trueColour;
    const char* message;  // empty: the registry's or the ready check's own sentence
  };
  const Case cases[] = {
      {"history.branch step=3", false, "The history has 2 steps."},
      {"history.branch", false, ""},
      {"palette.mixed_left colour=#102030", false,
       "A palette picture's left colour is one of its colours: put the mixed colour in first."},
      {"palette.mixed_left", true, ""},
      {"view.toggle what=unused", false, ""},
      {"console.edit what=undo", false, "Edit the console's script: the script console isn't open."},
      {"console.edit what=shout", false, ""},
      {"console.window what=output to=below", false,
       "Arrange the console's windows: the script console isn't open."},
      {"console.window what=editor to=hide", false, ""},
      {"console.reset_layout", false, "Reset the console's layout: the script console isn't open."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ItemFixture f(c.trueColour);
    f.app.scripts->consoleOpen = true;  // open, but no window draws it
    const std::vector<std::string> steps = f.UndoLabels();
    const uint32_t left = f.app.strokes->tools.leftRgba;
    const cmd::Result r = f.Run(c.line);
    EXPECT_FALSE(r.ok);
    if (*c.message) {
      EXPECT_EQ(r.message, c.message);
    } else {
      EXPECT_FALSE(r.message.empty());
    }
    EXPECT_EQ(f.UndoLabels(), steps);
    EXPECT_EQ(f.Sessions(), 1u);
    EXPECT_EQ(f.app.strokes->tools.leftRgba, left);
  }
}

// The Copper window's Make gradient and Make wave: the window's settings as
// the line, one step under the window's old label.
TEST(WindowItemCommands, TheCopperWindowsLinesCarryItsSettings) {
  ItemFixture f;
  CopperWindow w;
  w.gradientFrom = 2;
  w.gradientTo = 6;
  w.colourIndex = 5;
  w.gradientFromColour = Rgb{0, 0, 0};
  w.gradientToColour = Rgb{255, 255, 255};
  w.gradientEvery = 2;
  w.snapToMachine = false;
  EXPECT_EQ(CopperGradientLine(w),
            "copper.gradient every=2 from=\"#000000\" from_line=2 index=5 snap=false to=\"#FFFFFF\" to_line=6");
  const std::vector<std::string> steps = f.UndoLabels();
  ASSERT_TRUE(f.Run(CopperGradientLine(w)).ok);
  EXPECT_EQ(f.LastLabel(), "Copper gradient");
  EXPECT_EQ(f.doc().copper.changes.size(), 3u);  // lines 2, 4 and 6
  EXPECT_EQ(f.doc().copper.changes.back().colour, (Rgb{255, 255, 255}));
  w.waveFrom = 0;
  w.waveTo = 3;
  EXPECT_EQ(CopperWaveLine(w), "copper.wave across=" + std::string(w.waveAcross ? "true" : "false") +
                                           " amplitude=" + std::to_string(w.waveAmplitude) +
                                           " from_line=0 layer=" + std::to_string(w.layer) +
                                           " period=" + std::to_string(w.wavePeriod) +
                                           " phase=" + std::to_string(w.wavePhase) + " to_line=3");
  ASSERT_TRUE(f.Run("edit.undo").ok);
  EXPECT_EQ(f.UndoLabels(), steps);
  EXPECT_TRUE(f.doc().copper.changes.empty());
}

// The Map layers window's x, ^ and v: the active layer deleted or moved, one
// step each under the window's label; at the ends they refuse.
TEST(WindowItemCommands, TheMapLayersWindowsButtonsMoveAndDeleteTheActiveLayer) {
  ItemFixture f;
  f.session->SetKind(MapContent());
  f.session->map.liveMap.Reset(2, 2);
  EXPECT_EQ(f.Run("map.layer_delete").message, "The map's only layer stays.");
  ASSERT_TRUE(f.Run("map.layer_add name=Top").ok);
  EXPECT_EQ(f.Run("map.layer_move to=up").message, "The layer is the top one.");
  const std::vector<std::string> steps = f.UndoLabels();
  ASSERT_TRUE(f.Run("map.layer_move to=down").ok);
  EXPECT_EQ(f.LastLabel(), "Move map layer");
  EXPECT_EQ(f.session->map.activeLayer, 0);
  EXPECT_EQ(f.session->map.layers[0].name, "Top");
  EXPECT_EQ(f.Run("map.layer_move to=down").message, "The layer is the bottom one.");
  ASSERT_TRUE(f.Run("map.layer_delete").ok);
  EXPECT_EQ(f.LastLabel(), "Delete map layer");
  ASSERT_EQ(f.session->map.layers.size(), 1u);
  EXPECT_NE(f.session->map.layers[0].name, "Top");
  ASSERT_TRUE(f.Run("edit.undo").ok);
  ASSERT_TRUE(f.Run("edit.undo").ok);
  EXPECT_EQ(f.UndoLabels(), steps);
  EXPECT_EQ(f.session->map.layers.back().name, "Top");
  f.session->SetKind(PictureContent());
}

// The Sprites window's cel buttons: cels from a grid (its size becoming the
// window's), from each frame or from the selection, and the chosen one
// removed; one step each under the button's old label.
TEST(WindowItemCommands, TheSpritesWindowsCelButtonsAddAndRemoveCels) {
  ItemFixture f;
  f.doc().sprites.sprites.push_back(Sprite::MakeNew("Ship"));
  const auto cels = [&f] { return f.doc().sprites.sprites[0].cels.size(); };
  const struct {
    const char* line;
    size_t cels;        // after it
    const char* label;  // its step, or the refusal
    bool ok;
  } cases[] = {
      {"sprite.cels_add from=grid cel_w=4 cel_h=4 skip_empty=false", 2, "Add cels", true},
      {"sprite.cels_add from=frames", 3, "Add cels", true},
      {"sprite.cels_add from=selection", 3, "The picture in front has no selection.", false},
      {"sprite.cel_remove cel=5", 3, "Ship has 3 cels.", false},
      {"sprite.cel_remove cel=0", 2, "Remove cel", true},
      {"sprite.cels_add sprite=2", 2, "The picture has 1 sprite.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const size_t steps = f.UndoLabels().size();
    const cmd::Result r = f.Run(c.line);
    EXPECT_EQ(r.ok, c.ok) << r.message;
    EXPECT_EQ(cels(), c.cels);
    if (c.ok) {
      EXPECT_EQ(f.LastLabel(), c.label);
      EXPECT_EQ(f.UndoLabels().size(), steps + 1);
    } else {
      EXPECT_EQ(r.message, c.label);
      EXPECT_EQ(f.UndoLabels().size(), steps);
    }
  }
  EXPECT_EQ(f.app.sprites->edits.gridCelWidth, 4);
  ASSERT_TRUE(f.Run("select.rect x=1 y=1 w=3 h=2").ok);
  ASSERT_TRUE(f.Run("sprite.cels_add from=selection").ok);
  EXPECT_EQ(f.LastLabel(), "Add cel");
  EXPECT_EQ(f.doc().sprites.sprites[0].cels.back().w, 3);
}

// The console's commands reach its window through the script module's hook:
// each is handed on with its words, and the window's refusal comes back.
TEST(WindowItemCommands, TheConsolesCommandsGoToItsWindow) {
  ItemFixture f;
  std::vector<std::string> asked;
  f.app.scripts->consoleOpen = true;
  f.app.scripts->consoleUi = [&asked](const std::string& action, const std::string& what, const std::string& to) {
    asked.push_back(action + " " + what + " " + to);
    return what == "undo" ? std::string("There's nothing in the script to undo.") : std::string();
  };
  EXPECT_TRUE(f.Run("console.edit what=indent").ok);
  EXPECT_TRUE(f.Run("console.window what=call_stack to=above").ok);
  EXPECT_TRUE(f.Run("console.reset_layout").ok);
  EXPECT_EQ(f.Run("console.edit what=undo").message, "There's nothing in the script to undo.");
  EXPECT_EQ(asked, (std::vector<std::string>{"edit indent ", "window call_stack above", "reset  ", "edit undo "}));
  f.app.scripts->consoleOpen = false;
  EXPECT_EQ(f.Run("console.edit what=copy").message, "Edit the console's script: the script console isn't open.");
  EXPECT_EQ(asked.size(), 4u);
}

// A macro recorded around the items writes each down and plays them back on
// another copy of the picture to the same result.
TEST(WindowItemCommands, AMacroRecordsTheItemsAndPlaysThemBack) {
  ItemFixture recorded(true);
  ASSERT_TRUE(recorded.Run("macro.record").ok);
  const std::vector<std::string> lines = {"palette.mixed_left colour=#405060",
                                          "view.toggle what=unused_colours on=true",
                                          "view.toggle what=tool_group_names on=false", "tool.set name=Line"};
  for (const std::string& line : lines) ASSERT_TRUE(recorded.Run(line).ok) << line;
  EXPECT_EQ(recorded.app.commands.registry.recorded.size(), lines.size());
  std::string text;
  for (const std::string& line : recorded.app.commands.registry.recorded) text += line + "\n";
  ASSERT_TRUE(recorded.Run("macro.stop").ok);

  ItemFixture played(true);
  played.app.settings.toolgroupnames = true;
  const cmd::Result r = played.app.commands.registry.RunText(text);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(played.app.strokes->tools.leftRgba, PackRgba(0x40, 0x50, 0x60, 255));
  EXPECT_TRUE(played.app.palettes->palettePanel.markUnused);
  EXPECT_FALSE(played.app.settings.toolgroupnames);
  EXPECT_EQ(played.app.strokes->tools.tool, Tool::Line);
}

}  // namespace
}  // namespace qrl
