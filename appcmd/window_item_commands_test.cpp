// The commands the windows' remaining items run, on the App without a
// window: History's branch, the Palette window's marks on unused colours, the
// paint mixer's left colour, the Tools window's look, the References'
// order, the Copper window's Add, the Timeline's buttons, and the script
// console's own commands (which need the console's window). Each does what
// its item did, refuses bad calls with a sentence and changes nothing then,
// and a macro recorded around them plays back to the same result.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/object_edits.h"
#include "app/machines/machine_module.h"
#include "app/models/model_module.h"
#include "app/new_image_dialog.h"
#include "app/paint_tools.h"
#include "app/palettes/copper_lines.h"
#include "app/palettes/copper_window.h"
#include "app/palettes/palette_module.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/scripting/script_module.h"
#include "app/sprites/sprite_module.h"
#include "app/strokes/strokes_module.h"
#include "app/tilesets/terrain_state.h"
#include "app/tilesets/tilesets_module.h"
#include "app/tests/headless_app.h"
#include "app/tests/own_settings_folder.h"
#include "base/rgb.h"
#include "base/tests/outside_tools.h"
#include "commands/command_line.h"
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

// A line run, and what it should come to: one step named `label`, or no
// step and `label` as the refusal, nothing of `part` (what the fixture gives
// of the picture) changed then.
struct LineCase {
  const char* line;
  const char* label;  // its step, or the refusal
  bool ok;
};
template <typename Part>
void RunLineCases(ItemFixture& f, std::initializer_list<LineCase> cases, const std::function<Part()>& part) {
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    const size_t steps = f.UndoLabels().size();
    const Part before = part();
    const cmd::Result r = f.Run(c.line);
    EXPECT_EQ(r.ok, c.ok) << r.message;
    if (c.ok) {
      EXPECT_EQ(f.LastLabel(), c.label);
      EXPECT_EQ(f.UndoLabels().size(), steps + 1);
    } else {
      EXPECT_EQ(r.message, c.label);
      EXPECT_EQ(part(), before);
      EXPECT_EQ(f.UndoLabels().size(), steps);
    }
  }
}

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
         EXPECT_EQ(branch.Head().palettes[0].colours[1], (Rgb{32, 32, 32}));  // the first swap only
         EXPECT_EQ(branch.Head().palettes[0].colours[3], (Rgb{48, 48, 48}));
         EXPECT_EQ(f.app.ActiveSession(), &branch);
         EXPECT_EQ(f.session->undo.UndoList().size(), 2u);  // the original's history as it was
         EXPECT_EQ(f.head().palettes[0].colours[3], (Rgb{64, 64, 64}));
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
      {"console.debug what=run", false, "Run or debug the console's script: the script console isn't open."},
      {"console.file what=new", false, "The console's script file: the script console isn't open."},
      {"console.debug what=fly", false, ""},
      {"console.file", false, ""},
      // The hardware check's Export anyway, with no export waiting.
      {"file.export_anyway", false, "Export anyway: no export is waiting for the hardware check's answer."},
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
  EXPECT_EQ(f.head().copper.changes.size(), 3u);  // lines 2, 4 and 6
  EXPECT_EQ(f.head().copper.changes.back().colour, (Rgb{255, 255, 255}));
  w.waveFrom = 0;
  w.waveTo = 3;
  EXPECT_EQ(CopperWaveLine(w), "copper.wave across=" + std::string(w.waveAcross ? "true" : "false") +
                                           " amplitude=" + std::to_string(w.waveAmplitude) +
                                           " from_line=0 layer=" + std::to_string(w.layer) +
                                           " period=" + std::to_string(w.wavePeriod) +
                                           " phase=" + std::to_string(w.wavePhase) + " to_line=3");
  ASSERT_TRUE(f.Run("edit.undo").ok);
  EXPECT_EQ(f.UndoLabels(), steps);
  EXPECT_TRUE(f.head().copper.changes.empty());
}

// The Map layers window's x, ^ and v: the active layer deleted or moved, one
// step each under the window's label; at the ends they refuse.
TEST(WindowItemCommands, TheMapLayersWindowsButtonsMoveAndDeleteTheActiveLayer) {
  ItemFixture f;
  f.session->SetKind(MapContent());
  f.session->map->liveMap.Reset(2, 2);
  EXPECT_EQ(f.Run("map.layer_delete").message, "The map's only layer stays.");
  ASSERT_TRUE(f.Run("map.layer_add name=Top").ok);
  EXPECT_EQ(f.Run("map.layer_move to=up").message, "The layer is the top one.");
  const std::vector<std::string> steps = f.UndoLabels();
  ASSERT_TRUE(f.Run("map.layer_move to=down").ok);
  EXPECT_EQ(f.LastLabel(), "Move map layer");
  EXPECT_EQ(f.session->map->activeLayer, 0);
  EXPECT_EQ(f.session->map->layers[0].name, "Top");
  EXPECT_EQ(f.Run("map.layer_move to=down").message, "The layer is the bottom one.");
  ASSERT_TRUE(f.Run("map.layer_delete").ok);
  EXPECT_EQ(f.LastLabel(), "Delete map layer");
  ASSERT_EQ(f.session->map->layers.size(), 1u);
  EXPECT_NE(f.session->map->layers[0].name, "Top");
  ASSERT_TRUE(f.Run("edit.undo").ok);
  ASSERT_TRUE(f.Run("edit.undo").ok);
  EXPECT_EQ(f.UndoLabels(), steps);
  EXPECT_EQ(f.session->map->layers.back().name, "Top");
  f.session->SetKind(PictureContent());
}

// The Map layers window's "New map layer" dialog's Make: a layer drawing
// from another open picture's tiles at its own size, one step; an unknown
// picture is refused.
TEST(WindowItemCommands, TheNewMapLayerDialogsMakeAddsALayerWithAnotherTileSet) {
  ItemFixture f;
  Session* other = f.app.AddSession(testing::PalettePicture(32, 32, testing::SixteenGreys()));
  other->name = "Bricks";
  f.session->SetKind(MapContent());
  f.session->map->liveMap.Reset(2, 2);
  const std::vector<std::string> steps = f.UndoLabels();
  EXPECT_EQ(f.Run("map.layer_add_tiles tiles=Stones tile_w=8 tile_h=8 w=4 h=4").message,
            "There's no open picture called \"Stones\".");
  EXPECT_EQ(f.UndoLabels(), steps);
  ASSERT_TRUE(f.Run("map.layer_add_tiles tiles=Bricks tile_w=16 tile_h=8 w=3 h=5").ok);
  EXPECT_EQ(f.LastLabel(), "New map layer");
  ASSERT_EQ(f.session->map->layers.size(), 2u);
  const MapLayerInfo& made = f.session->map->layers[size_t(f.session->map->activeLayer)];
  EXPECT_EQ(made.tileSet, other->tileSetHandle);
  EXPECT_EQ(f.session->map->liveMap.tileWidth, 16);
  EXPECT_EQ(f.session->map->liveMap.width, 3);
  EXPECT_EQ(f.session->map->liveMap.height, 5);
  ASSERT_TRUE(f.Run("edit.undo").ok);
  EXPECT_EQ(f.session->map->layers.size(), 1u);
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

// The picture's extras the newer buttons work on: reference images "a" and
// "b" (in that order), and a sprite "Ship" of two cels whose animation
// "Idle" has two steps (cels 0 and 1), the second moving a piece.
void GiveExtras(ItemFixture& f) {
  for (const char* name : {"a", "b"}) {
    ReferenceImage reference;
    reference.name = name;
    f.head().references.push_back(reference);
  }
  Sprite ship = Sprite::MakeNew("Ship");
  ship.cels.resize(2);
  for (int32_t cel = 0; cel < 2; ++cel) {
    AnimationStep step;
    step.cel = cel;
    ship.animations[0].steps.push_back(step);
  }
  ship.animations[0].steps[1].moves.push_back(PieceMove{});
  f.doc().sprites.sprites.push_back(ship);
}

std::vector<std::string> ReferenceNames(ItemFixture& f) {
  std::vector<std::string> names;
  for (const ReferenceImage& r : f.head().references) names.push_back(r.name);
  return names;
}

// The References window's Up and Down, the Copper window's Add and the
// Timeline window's buttons: each does what its button did, the picture's
// edits one step under the window's label (the reference images' order none:
// they aren't part of the picture), undone as one.
TEST(WindowItemCommands, TheReferencesCopperAndTimelineButtonsLines) {
  struct Case {
    const char* line;
    const char* label;  // the step it makes, or empty
    std::function<void(ItemFixture&)> check;
  };
  const auto ship = [](ItemFixture& f) -> Sprite& { return f.doc().sprites.sprites[0]; };
  const auto idle = [ship](ItemFixture& f) -> Animation& { return ship(f).animations[0]; };
  const Case cases[] = {
      {"reference.move index=0 to=up", "",
       [](ItemFixture& f) {
         EXPECT_EQ(ReferenceNames(f), (std::vector<std::string>{"b", "a"}));
         EXPECT_TRUE(f.head().changed);
       }},
      {"reference.move index=1 to=down", "",
       [](ItemFixture& f) { EXPECT_EQ(ReferenceNames(f), (std::vector<std::string>{"b", "a"})); }},
      {"copper.add line=5 kind=scroll_down layer=1 value=-3", "Add copper change",
       [](ItemFixture& f) {
         ASSERT_EQ(f.head().copper.changes.size(), 1u);
         EXPECT_EQ(f.head().copper.changes[0], CopperChange::LayerChange(5, CopperKind::ScrollDown, 1, -3));
       }},
      {"copper.add line=2 index=4 colour=#102030", "Add copper change",
       [](ItemFixture& f) {
         ASSERT_EQ(f.head().copper.changes.size(), 1u);
         EXPECT_EQ(f.head().copper.changes[0], CopperChange::ColourChange(2, 4, Rgb{0x10, 0x20, 0x30}));
       }},
      {"copper.add line=7 kind=show layer=2", "Add copper change",
       [](ItemFixture& f) {
         ASSERT_EQ(f.head().copper.changes.size(), 1u);
         EXPECT_EQ(f.head().copper.changes[0], CopperChange::LayerChange(7, CopperKind::Hide, 2, 0));
       }},
      {"sprite.animation_add sprite=0", "New animation",
       [ship](ItemFixture& f) {
         EXPECT_EQ(ship(f).animations.size(), 2u);
         EXPECT_EQ(f.app.sprites->edits.chosenAnimation, 1);
       }},
      {"sprite.step_add animation=0 cel=1", "Add step",
       [idle](ItemFixture& f) {
         ASSERT_EQ(idle(f).steps.size(), 3u);
         EXPECT_EQ(idle(f).steps[2].cel, 1);
         EXPECT_EQ(f.app.sprites->edits.chosenStep, 2);
       }},
      {"sprite.step_duplicate step=0", "Duplicate step",
       [idle](ItemFixture& f) {
         ASSERT_EQ(idle(f).steps.size(), 3u);
         EXPECT_EQ(idle(f).steps[1].cel, 0);
         EXPECT_EQ(f.app.sprites->edits.chosenStep, 1);
       }},
      {"sprite.step_delete sprite=0 animation=0 step=0", "Delete step",
       [idle](ItemFixture& f) {
         ASSERT_EQ(idle(f).steps.size(), 1u);
         EXPECT_EQ(idle(f).steps[0].cel, 1);
       }},
      {"sprite.step_clear_moves step=1", "Clear piece moves",
       [idle](ItemFixture& f) { EXPECT_TRUE(idle(f).steps[1].moves.empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ItemFixture f;
    GiveExtras(f);
    const Document before = f.doc();
    std::vector<std::string> steps = f.UndoLabels();
    const cmd::Result r = f.Run(c.line);
    ASSERT_TRUE(r.ok) << r.message;
    c.check(f);
    if (*c.label) steps.push_back(c.label);
    EXPECT_EQ(f.UndoLabels(), steps);
    if (!*c.label) continue;
    ASSERT_TRUE(f.Run("edit.undo").ok);
    EXPECT_EQ(f.head().copper, before.copper);
    EXPECT_EQ(f.doc().sprites, before.sprites);
  }
  // A sprite's second animation deleted: the first is chosen.
  ItemFixture f;
  GiveExtras(f);
  ASSERT_TRUE(f.Run("sprite.animation_add").ok);
  ASSERT_TRUE(f.Run("sprite.animation_delete animation=1").ok);
  EXPECT_EQ(f.LastLabel(), "Delete animation");
  EXPECT_EQ(ship(f).animations.size(), 1u);
  EXPECT_EQ(f.app.sprites->edits.chosenAnimation, 0);
}

TEST(WindowItemCommands, TheNewerButtonsLinesRefuseWithASentence) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"reference.move index=1 to=up", "Reference image 1 is on top already."},
      {"reference.move index=0 to=down", "Reference image 0 is at the bottom already."},
      {"reference.move index=2 to=up", "There are 2 reference images."},
      {"reference.move index=0", ""},
      {"sprite.animation_delete", "Ship's only animation stays."},
      {"sprite.animation_add sprite=1", "The picture has 1 sprite."},
      {"sprite.step_add cel=2", "Ship has 2 cels."},
      {"sprite.step_delete step=2", "Idle has 2 steps."},
      {"sprite.step_duplicate animation=1", "Ship has 1 animation."},
      {"copper.add line=1 kind=shade", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ItemFixture f;
    GiveExtras(f);
    const Document before = f.doc();
    const std::vector<std::string> steps = f.UndoLabels();
    const cmd::Result r = f.Run(c.line);
    EXPECT_FALSE(r.ok);
    if (*c.message) {
      EXPECT_EQ(r.message, c.message);
    } else {
      EXPECT_FALSE(r.message.empty());
    }
    EXPECT_EQ(f.UndoLabels(), steps);
    EXPECT_EQ(ReferenceNames(f), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(f.doc().sprites, before.sprites);
    EXPECT_EQ(f.head().copper, before.copper);
  }
  // Without sprites the Timeline's commands aren't ready.
  ItemFixture bare;
  const cmd::Result r = bare.Run("sprite.step_add");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Add step: the picture in front has no sprites.");
}

// The Copper window's Add: its add row as the line.
TEST(WindowItemCommands, TheCopperWindowsAddCarriesItsRow) {
  CopperWindow w;
  w.line = 12;
  w.colourIndex = 3;
  w.newColour = Rgb{255, 0, 16};
  EXPECT_EQ(CopperAddLine(w), "copper.add colour=\"#FF0010\" index=3 kind=colour line=12");
  w.kind = 1;
  w.layer = 2;
  w.scroll = -5;
  EXPECT_EQ(CopperAddLine(w), "copper.add kind=scroll_across layer=2 line=12 value=-5");
  w.kind = 3;
  EXPECT_EQ(CopperAddLine(w), "copper.add kind=hide layer=2 line=12");
  ItemFixture f;
  ASSERT_TRUE(f.Run(CopperAddLine(w)).ok);
  ASSERT_EQ(f.head().copper.changes.size(), 1u);
  EXPECT_EQ(f.head().copper.changes[0], w.NewChange());
}

// The Copper window's rows (a row's fields, its "x") and the machine's
// limit: one step each under the window's old label, refused with a
// sentence for a row that isn't there or a field its kind hasn't; a macro
// of them plays back to the same list.
TEST(WindowItemCommands, TheCopperWindowsRowsAndLimitAreLines) {
  ItemFixture recorded;
  ASSERT_TRUE(recorded.Run("copper.add line=2 index=4 colour=#102030").ok);
  ASSERT_TRUE(recorded.Run("copper.add line=5 kind=scroll_down layer=1 value=-3").ok);
  ASSERT_TRUE(recorded.Run("macro.record").ok);
  RunLineCases<CopperList>(
      recorded,
      {
          {"copper.edit row=0 line=9 colour=#405060", "Edit copper change", true},
          // The rows in line order again: the scroll's line 5, then the colour's 9.
          {"copper.edit row=1 value=4", "Row 1 has no scroll value.", false},
          {"copper.edit row=0 index=3", "Row 0 changes a layer, not a colour.", false},
          {"copper.edit row=2 line=1", "The copper has 2 changes.", false},
          {"copper.limit per_line=3", "Copper limit", true},
          {"copper.remove row=1", "Remove copper change", true},
          {"copper.remove row=1", "The copper has 1 change.", false},
      },
      [&recorded] { return recorded.head().copper; });
  // The edited row went below the scroll's line, then was removed.
  ASSERT_EQ(recorded.head().copper.changes.size(), 1u);
  EXPECT_EQ(recorded.head().copper.changes[0], CopperChange::LayerChange(5, CopperKind::ScrollDown, 1, -3));
  EXPECT_EQ(recorded.head().copper.maxPerLine, 3);
  std::string text;
  for (const std::string& line : recorded.app.commands.registry.recorded) text += line + "\n";
  ASSERT_TRUE(recorded.Run("macro.stop").ok);
  ItemFixture played;
  ASSERT_TRUE(played.Run("copper.add line=2 index=4 colour=#102030").ok);
  ASSERT_TRUE(played.Run("copper.add line=5 kind=scroll_down layer=1 value=-3").ok);
  const cmd::Result r = played.app.commands.registry.RunText(text);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(played.head().copper, recorded.head().copper);
}

// The New image dialog's Create: file.new_image with the machine, the mode
// and the fields customised, as the dialog made it; an unknown machine or
// mode is refused and makes nothing.
TEST(WindowItemCommands, TheNewImageDialogsCreateIsFileNewImage) {
  ItemFixture f;
  const SystemProfile* machine = nullptr;
  for (const SystemProfile& s : f.app.machines->systems)
    if (s.modes.size() >= 2 && s.model == ColourModel::Table && s.table.size() >= 4) machine = &s;
  ASSERT_NE(machine, nullptr);
  NewImageDialog& dialog = f.app.shell.newImage;
  dialog.system = int32_t(machine - f.app.machines->systems.data());
  dialog.ChooseMode(f.app, 1);
  const ScreenMode mode = machine->modes[1];
  dialog.working.height = mode.height + 8;
  dialog.working.maxColours = 2;
  dialog.trueColour = false;
  EXPECT_EQ(dialog.Line(f.app), cmd::FormatLine("file.new_image", {{"system", machine->FullName()},
                                                             {"mode", mode.name},
                                                             {"height", std::to_string(mode.height + 8)},
                                                             {"colours", "2"},
                                                             {"true_colour", "false"}}));
  const std::string line = dialog.Line(f.app);
  ASSERT_TRUE(f.Run("macro.record").ok);
  Session* made = dialog.Create(f.app);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(f.app.commands.registry.recorded, std::vector<std::string>{line});
  ASSERT_TRUE(f.Run("macro.stop").ok);
  EXPECT_EQ(f.app.ActiveSession(), made);
  EXPECT_EQ(made->Head().width, mode.width);
  EXPECT_EQ(made->Head().height, mode.height + 8);
  EXPECT_EQ(made->Head().mode.name, mode.name + " (customised)");
  EXPECT_EQ(made->Head().system.FullName(), machine->FullName());
  EXPECT_TRUE(made->isStartCanvas);
  EXPECT_EQ(f.app.settings.last_system, machine->FullName());
  EXPECT_EQ(f.app.settings.last_mode, mode.name);
  // The mode as it is, in true colour: not customised.
  const cmd::Result r = f.Run(cmd::FormatLine("file.new_image", {{"system", machine->FullName()}, {"mode", mode.name},
                                                          {"true_colour", "true"}}));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(f.app.ActiveSession()->Head().mode.name, mode.name);
  EXPECT_TRUE(f.app.ActiveSession()->Head().IsTrueColour());
  const size_t sessions = f.Sessions();
  EXPECT_EQ(f.Run("file.new_image system=Abacus").message, "There's no machine called Abacus.");
  EXPECT_EQ(f.Run(cmd::FormatLine("file.new_image", {{"system", machine->FullName()}, {"mode", "Sideways"}})).message,
            machine->FullName() + " has no screen mode Sideways.");
  EXPECT_EQ(f.Sessions(), sessions);
}

// The Layers window's drop of an object on another object layer, the canvas's
// drop of a new object (layer.object_add where it was let go) and the Frames
// window's "Make the brush still": one step each for the picture's changes,
// refused with a sentence where they can't be.
TEST(WindowItemCommands, TheDropsAndTheStillBrushAreLines) {
  ItemFixture f;
  for (const char* line : {"layer.object_layer", "layer.object_add kind=text", "layer.object_layer"})
    ASSERT_TRUE(f.Run(line).ok) << line;
  RunLineCases<size_t>(
      f,
      {
          {"layer.object_to_layer from=0 index=0 to=2", "Layer 0 isn't an object layer.", false},
          {"layer.object_to_layer from=1 index=1 to=2", "Layer 1 has 1 object.", false},
          {"layer.object_to_layer from=1 index=0 to=1", "The object is on that layer already.", false},
          {"layer.object_to_layer from=1 index=0 to=5", "The picture has 3 layers.", false},
          {"layer.object_to_layer from=1 index=0 to=2", "Move object to layer", true},
          {"layer.object_add kind=ellipse x=3 y=1", "Add text", true},
      },
      [&f] { return f.doc().layers[2].objects.size(); });
  EXPECT_TRUE(f.doc().layers[1].objects.empty());
  ASSERT_EQ(f.doc().layers[2].objects.size(), 2u);
  EXPECT_EQ(f.doc().layers[2].objects[1].x, 3);
  // The canvas's drop of a new rectangle at pixel (20, 10): centred there.
  const std::string dropped = NewObjectDropLine(*f.app.picture, 0, 20, 10);
  EXPECT_EQ(dropped.rfind("layer.object_add kind=rectangle ", 0), 0u) << dropped;
  ASSERT_TRUE(f.Run(dropped).ok);
  const LayerObject& made = f.doc().layers[2].objects.back();
  EXPECT_EQ(made.x + made.width / 2, 20);
  EXPECT_EQ(made.y + made.height / 2, 10);
  f.Run("edit.undo");
  EXPECT_EQ(f.doc().currentLayer, 2);
  f.doc().layers[1].locked = true;
  EXPECT_EQ(f.Run("layer.object_to_layer from=2 index=0 to=1").message, "One of those layers is locked.");

  EXPECT_EQ(f.Run("brush.still").message, "The brush isn't animated.");
  f.app.pictureExtras->animation.animBrush.cels.resize(2);
  const std::vector<std::string> steps = f.UndoLabels();
  const cmd::Result still = f.Run("brush.still");
  ASSERT_TRUE(still.ok) << still.message;
  EXPECT_EQ(f.app.shell.status.text, "The brush is still now.");
  EXPECT_TRUE(f.app.pictureExtras->animation.animBrush.cels.empty());
  EXPECT_EQ(f.UndoLabels(), steps);
}

// The Sprites window's fields (a sprite's name and origin, a piece's cel and
// place, a 9-patch's borders): one step each under the field's old label;
// a field dragged over frames and let go is its line's one step, recorded
// by a macro.
TEST(WindowItemCommands, TheSpriteFieldsAreLines) {
  ItemFixture f;
  GiveExtras(f);
  Sprite& ship = f.doc().sprites.sprites[0];
  ship.poses.emplace_back().pieces = {PosePiece{0, 0, 0}};
  ship.cels[1].w = ship.cels[1].h = 8;
  ship.cels[1].nineLeft = ship.cels[1].nineTop = ship.cels[1].nineRight = ship.cels[1].nineBottom = 2;
  RunLineCases<SpriteSet>(
      f,
      {
          {"sprite.set name=Boat", "Rename sprite", true},
          {"sprite.set origin_x=3 origin_y=-2", "Move origin", true},
          {"sprite.pose_piece pose=0 piece=0 cel=1", "Change piece", true},
          {"sprite.pose_piece pose=0 piece=0 x=5 y=6", "Move piece", true},
          {"sprite.pose_piece pose=0 piece=0 cel=4", "Boat has 2 cels.", false},
          {"sprite.pose_piece pose=0 piece=2 x=1", "The pose has 1 piece.", false},
          {"sprite.nine_borders cel=1 left=3", "9-patch borders", true},
          {"sprite.nine_borders cel=0 left=3", "That cel isn't a 9-patch.", false},
          {"sprite.nine_borders_all cel=1", "9-patch borders", true},
          {"sprite.nine_borders_all cel=2", "Boat has 2 cels.", false},
          {"sprite.pose_rename pose=0 name=Jump", "Rename pose", true},
          {"sprite.pose_rename pose=1 name=Run", "Boat has 1 pose.", false},
          // The Timeline's fields of an animation and its step.
          {"sprite.animation_rename animation=0 name=Walk", "Rename animation", true},
          {"sprite.step_set animation=0 step=1 frames=9", "Change duration", true},
          {"sprite.step_set animation=0 step=0 cel=1", "Change cel", true},
          {"sprite.step_set animation=0 step=0 offset_x=2 offset_y=-3", "Move step", true},
          {"sprite.step_set animation=0 step=4 frames=2", "Walk has 2 steps.", false},
          {"sprite.step_set animation=0 step=0 cel=9", "Boat has 2 cels.", false},
      },
      [&f] { return f.doc().sprites; });
  EXPECT_EQ(f.doc().sprites.sprites[0].cels[0].nineLeft, 3);  // cel 1's borders on every cel
  // "Save as Android .9.png...": the cel written where the line says.
  testing::TempFolder folder("window_item_nine");
  const std::string nine = (folder / "boat.9.png").string();
  const cmd::Result saved = f.Run(cmd::FormatLine("sprite.save_nine_patch", {{"cel", "1"}, {"path", nine}}));
  ASSERT_TRUE(saved.ok) << saved.message;
  EXPECT_EQ(saved.message, "Saved boat.9.png: the cel with a 1-pixel border marking where it stretches.");
  EXPECT_TRUE(std::filesystem::exists(nine));
  EXPECT_EQ(f.Run(cmd::FormatLine("sprite.save_nine_patch", {{"cel", "1"}, {"path", (folder / "no" / "b.9.png").string()}}))
                .ok,
            false);
  const Sprite& boat = f.doc().sprites.sprites[0];
  EXPECT_EQ(boat.name, "Boat");
  EXPECT_EQ(boat.originX, 3);
  EXPECT_EQ(boat.originY, -2);
  EXPECT_EQ(boat.poses[0].pieces[0], (PosePiece{1, 5, 6}));
  EXPECT_EQ(boat.cels[1].nineLeft, 3);
  EXPECT_EQ(boat.poses[0].name, "Jump");
  const Animation& walk = boat.animations[0];
  EXPECT_EQ(walk.name, "Walk");
  EXPECT_EQ(walk.steps[1].frames, 9);
  EXPECT_EQ(walk.steps[0].cel, 1);
  EXPECT_EQ(walk.steps[0].offsetX, 2);
  EXPECT_EQ(walk.steps[0].offsetY, -3);

  // The origin dragged over two frames and let go: the line's one step.
  ASSERT_TRUE(f.Run("macro.record").ok);
  SpriteModule& sprites = *f.app.sprites;
  const size_t steps = f.UndoLabels().size();
  TrackedWidget widget;
  sprites.edits.lastWidget = [&widget] { return widget; };
  const auto frame = [&](bool activated, bool released, int32_t x) {
    widget = TrackedWidget{activated, released};
    f.doc().sprites.sprites[0].originX = x;
    sprites.TrackSpriteEdit("Move origin", "sprite.set sprite=0 origin_x=" + std::to_string(x) + " origin_y=-2");
  };
  frame(true, false, 4);
  frame(false, false, 5);
  EXPECT_EQ(f.UndoLabels().size(), steps);
  frame(false, true, 6);
  EXPECT_EQ(f.UndoLabels().size(), steps + 1);
  EXPECT_EQ(f.LastLabel(), "Move origin");
  EXPECT_EQ(f.doc().sprites.sprites[0].originX, 6);
  EXPECT_EQ(f.app.commands.registry.recorded,
            (std::vector<std::string>{"sprite.set origin_x=6 origin_y=-2 sprite=0"}));
  ASSERT_TRUE(f.Run("macro.stop").ok);
  ASSERT_TRUE(f.Run("edit.undo").ok);
  EXPECT_EQ(f.doc().sprites.sprites[0].originX, 3);
}

// The Copper window's two exports and the 3D model window's two saves: each
// writes its file through its line (a macro or an outside client gives the
// file; a button asks for it), and refuses with a sentence when there's
// nothing to write.
TEST(WindowItemCommands, TheCopperExportsAndTheModelSavesWriteTheirFiles) {
  ItemFixture f;
  testing::TempFolder folder("window_item_files");
  const std::string table = (folder / "copper.bin").string(), amiga = (folder / "copper.s").string();
  EXPECT_EQ(f.Run(cmd::FormatLine("copper.export", {{"path", table}})).message,
            "Copper: export it: the copper has no changes.");
  ASSERT_TRUE(f.Run("copper.add line=2 index=4 colour=#102030").ok);
  ASSERT_TRUE(f.Run("copper.add line=5 index=1 colour=#FFFFFF").ok);
  ASSERT_TRUE(f.Run(cmd::FormatLine("copper.export", {{"path", table}})).ok);
  EXPECT_EQ(std::filesystem::file_size(table), 16u);  // 8 bytes a change
  ASSERT_TRUE(f.Run(cmd::FormatLine("copper.export", {{"form", "amiga"}, {"path", amiga}})).ok);
  EXPECT_GT(std::filesystem::file_size(amiga), 0u);

  const std::string stl = (folder / "pair.stl").string(), obj = (folder / "pair.obj").string();
  EXPECT_EQ(f.Run(cmd::FormatLine("model.save", {{"path", stl}})).message,
            "Save the 3D model: no 3D model is open (model.open first).");
  const char pair[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\no Square\nf 1 2 3\n";
  std::string error;
  ASSERT_TRUE(f.app.models->LoadModel3DData({pair, pair + sizeof pair - 1}, ".obj", "pair", {}, error)) << error;
  const cmd::Result saved = f.Run(cmd::FormatLine("model.save", {{"path", stl}}));
  ASSERT_TRUE(saved.ok) << saved.message;
  EXPECT_EQ(saved.message, "Saved pair.stl.");
  EXPECT_EQ(std::filesystem::file_size(stl), 84u + 50u);  // binary STL: a header, a count, one triangle
  ASSERT_TRUE(f.Run(cmd::FormatLine("model.save", {{"format", "obj"}, {"path", obj}})).ok);
  EXPECT_TRUE(std::filesystem::exists(folder / "pair.mtl"));
  EXPECT_FALSE(f.Run(cmd::FormatLine("model.save", {{"path", (folder / "no" / "pair.stl").string()}})).ok);
}

// The Terrains window's "+ Add terrain" and a terrain's "x", on the picture
// in front as the tile set: a set "Ground" of Grass over Water laid out on
// tiles 0 to 15 (tile 15 all Grass at its corners, tile 0 all Water).
TEST(WindowItemCommands, TheTerrainsWindowsAddAndTakeOutTerrains) {
  ItemFixture f;
  for (const char* line : {"terrain.new name=Ground terrains=\"Grass,Water\"", "terrain.layout a=Grass b=Water"})
    ASSERT_TRUE(f.Run(line).ok) << line;
  const auto set = [&f]() -> const WangSet& { return f.doc().wangSets.at(0); };
  const auto names = [&set] {
    std::vector<std::string> out;
    for (const WangColour& c : set().colours) out.push_back(c.name);
    return out;
  };
  const size_t steps = f.UndoLabels().size();
  cmd::Result r = f.Run("terrain.terrain_add name=Sand");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "3");
  ASSERT_TRUE(f.Run("terrain.terrain_add set=Ground").ok);
  EXPECT_EQ(names(), (std::vector<std::string>{"Grass", "Water", "Sand", "Terrain 4"}));
  EXPECT_NE(set().colours[2].colour, set().colours[3].colour);
  EXPECT_EQ(f.LastLabel(), "Terrain set");
  f.app.tilesets->terrain.terrainPaint = 4;  // painting the last one, which goes
  ASSERT_TRUE(f.Run("terrain.terrain_remove terrain=Grass").ok);
  ASSERT_TRUE(f.Run("terrain.terrain_remove terrain=3").ok);
  EXPECT_EQ(names(), (std::vector<std::string>{"Water", "Sand"}));
  EXPECT_EQ(f.app.tilesets->terrain.terrainPaint, -1);
  EXPECT_EQ(set().wangIds.at(15), (WangId{0, 0, 0, 0, 0, 0, 0, 0}));  // Grass's places are none
  EXPECT_EQ(set().wangIds.at(0), (WangId{0, 1, 0, 1, 0, 1, 0, 1}));   // Water is terrain 1 now
  EXPECT_EQ(f.UndoLabels().size(), steps + 4);

  const struct {
    const char* line;
    const char* message;
  } refusals[] = {
      {"terrain.terrain_remove terrain=Mud", "There's no terrain \"Mud\" in the set."},
      {"terrain.terrain_remove terrain=0", "There's no terrain \"0\" in the set."},
      {"terrain.terrain_add set=Sky", "There's no terrain set called \"Sky\"."},
      {"terrain.terrain_remove", ""},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.line);
    r = f.Run(c.line);
    EXPECT_FALSE(r.ok);
    if (*c.message) EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(names(), (std::vector<std::string>{"Water", "Sand"}));
    EXPECT_EQ(f.UndoLabels().size(), steps + 4);
  }
  ItemFixture bare;
  EXPECT_EQ(bare.Run("terrain.terrain_add").message, "The tile set has no terrain sets (terrain.new makes one).");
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

// The console's File and Debug menus: their words, and the file or the
// example's title, handed on to its window.
TEST(WindowItemCommands, TheConsolesFileAndDebugItemsGoToItsWindow) {
  ItemFixture f;
  std::vector<std::string> asked;
  f.app.scripts->consoleOpen = true;
  f.app.scripts->consoleUi = [&asked](const std::string& action, const std::string& what, const std::string& to) {
    asked.push_back(action + " " + what + " " + to);
    return what == "example" && to == "Nothing" ? std::string("There's no example \"Nothing\".") : std::string();
  };
  for (const char* line : {"console.file what=new", "console.file what=open path=/scripts/a.luau",
                           "console.file what=example name=\"Draw a frame\"", "console.debug what=run",
                           "console.debug what=clear_breakpoints"})
    EXPECT_TRUE(f.Run(line).ok) << line;
  EXPECT_EQ(f.Run("console.file what=example name=Nothing").message, "There's no example \"Nothing\".");
  EXPECT_EQ(asked, (std::vector<std::string>{"file new ", "file open /scripts/a.luau", "file example Draw a frame",
                                             "debug run ", "debug clear_breakpoints ", "file example Nothing"}));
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

// The newer buttons' lines recorded and played back on another copy.
TEST(WindowItemCommands, AMacroPlaysTheNewerButtonsBack) {
  ItemFixture recorded;
  GiveExtras(recorded);
  ASSERT_TRUE(recorded.Run("terrain.new terrains=\"Grass,Water\"").ok);
  ASSERT_TRUE(recorded.Run("macro.record").ok);
  const std::vector<std::string> lines = {"terrain.terrain_add name=Sand", "terrain.terrain_remove terrain=Water",
                                          "reference.move index=0 to=up", "copper.add line=3 index=2 colour=#FF0000",
                                          "sprite.animation_add sprite=0", "sprite.step_add sprite=0 animation=1 cel=1",
                                          "sprite.step_duplicate sprite=0 animation=0 step=1"};
  for (const std::string& line : lines) ASSERT_TRUE(recorded.Run(line).ok) << line;
  ASSERT_EQ(recorded.app.commands.registry.recorded.size(), lines.size());
  std::string text;
  for (const std::string& line : recorded.app.commands.registry.recorded) text += line + "\n";
  ASSERT_TRUE(recorded.Run("macro.stop").ok);

  ItemFixture played;
  GiveExtras(played);
  ASSERT_TRUE(played.Run("terrain.new terrains=\"Grass,Water\"").ok);
  const cmd::Result r = played.app.commands.registry.RunText(text);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(ReferenceNames(played), ReferenceNames(recorded));
  EXPECT_EQ(played.head().copper, recorded.head().copper);
  EXPECT_EQ(played.doc().sprites, recorded.doc().sprites);
  EXPECT_EQ(played.doc().wangSets, recorded.doc().wangSets);
  EXPECT_EQ(played.doc().wangSets.at(0).colours.size(), 2u);
  EXPECT_EQ(played.doc().sprites.sprites[0].animations[1].steps.size(), 1u);
  EXPECT_EQ(played.doc().sprites.sprites[0].animations[0].steps.size(), 3u);
}

}  // namespace
}  // namespace qrl
