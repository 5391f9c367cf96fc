// The commands the panels' and dialogs' buttons run, on the App without a
// window: each makes the button's change as one undo step under the button's
// label, refuses bad calls with a sentence and changes nothing then, and a
// macro recorded around them plays back to the same picture.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/machines/machine_dialogs.h"
#include "app/paint_tools.h"
#include "app/picture/picture_module.h"
#include "app/selection/selection_module.h"
#include "app/strokes/strokes_module.h"
#include "app/tests/headless_app.h"
#include "document/column_scroll.h"
#include "document/tests/test_pictures.h"
#include "machines/colour_model.h"

namespace qrl {
namespace {

// An 8 x 4 picture of 16 greys whose pixel (x, y) is colour (x + y) % 16, with
// three frames, frame 0 shown, and no undo steps.
struct ButtonFixture : testing::HeadlessApp {
  // The steps run in a fixed order: pixels go in before the picture is opened, frames are added
  // through real commands, and the history is cleared last, so a test's step counts hold none of
  // the fixture's own work.
  ButtonFixture() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    auto d = testing::PalettePicture(8, 4, testing::SixteenGreys());
    // The top row reads 0 to 7 and row 1 reads 1 to 8. The largest sum is 3 + 7 = 10, so at this
    // size the % 16 never wraps and a pixel's value tells which diagonal it came from.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) d->layers[0].pixels[size_t(y) * 8 + x] = uint8_t((x + y) % 16);
    Open(std::move(d));
    Run("frame.add");
    Run("frame.add");
    Run("frame.go index=0");
    session->undo.Clear();
    // Read once the three frames exist. Tests compare this saved order with a fresh FrameIds() to
    // see where frames went.
    ids = FrameIds();
  }
  std::vector<int32_t> ids;  // the frames' ids as made
  cmd::Result Run(const std::string& line) { return app.RunCommandLine(line); }
  // Builds a new list in the document's present order; the local `ids` hides the member of the
  // same name, which stays as the constructor left it.
  std::vector<int32_t> FrameIds() {
    std::vector<int32_t> ids;
    for (const Frame& f : doc().frames) ids.push_back(f.id);
    return ids;
  }
};

// Each case gets a fresh fixture: the setup runs, the step count and a copy of the document are
// taken, then the line must add exactly one step with the expected label. After the case's own
// check, one edit.undo must bring the copied state back.
TEST(ButtonCommands, EachMakesItsChangeAsOneStepUnderTheButtonsLabel) {
  struct Case {
    const char* line;
    // Written as {} in the table when no setup is needed; the loop tests it before calling, since
    // calling an empty std::function throws.
    std::function<void(ButtonFixture&)> before;  // what the button needs first (may be empty)
    const char* label;
    std::function<void(ButtonFixture&)> check;  // the change made
  };
  const Case cases[] = {
      {"picture.resize kind=scale2x", {}, "Resize",
       [](ButtonFixture& f) {
         EXPECT_EQ(f.head().width, 16);
         EXPECT_EQ(f.head().height, 8);
         EXPECT_EQ(f.app.shell.status.text, "Resized to 16 x 8. Undo puts it back.");
       }},
      {"picture.resize kind=nearest width=4 height=2", {}, "Resize",
       [](ButtonFixture& f) {
         // Halving both sides keeps columns 0, 2, 4, 6 of rows 0 and 2. Row 0 gives 0 2 4 6 and
         // row 2 gives 2 4 6 8, by the x + y pattern.
         EXPECT_EQ(f.head().width, 4);
         EXPECT_EQ(f.doc().layers[0].pixels, (std::vector<uint8_t>{0, 2, 4, 6, 2, 4, 6, 8}));
       }},
      {"frame.move by=2", {}, "Move frame",
       [](ButtonFixture& f) {
         // The move trades places rather than shifting: frames 0 1 2 become 2 1 0, where a shift
         // would give 1 2 0. The current frame goes along with the moved one to index 2.
         EXPECT_EQ(f.doc().currentFrame, 2);
         EXPECT_EQ(f.FrameIds(), (std::vector<int32_t>{f.ids[2], f.ids[1], f.ids[0]}));
       }},
      {"layer.object_layer", {}, "New object layer",
       [](ButtonFixture& f) {
         ASSERT_EQ(f.doc().layers.size(), 2u);
         EXPECT_EQ(f.doc().ActiveLayer()->kind, LayerKind::Objects);
         EXPECT_NE(f.app.shell.status.text.find("A new object layer"), std::string::npos);
       }},
      {"layer.object_add kind=ellipse x=2 y=-1", [](ButtonFixture& f) { f.Run("layer.object_layer"); }, "Add text",
       [](ButtonFixture& f) {
         // A shape goes through the same object list as text and its step carries the text label
         // too. The negative y is kept as given, so an object may start above the picture's top
         // edge, and the new object becomes the selected one.
         const std::vector<LayerObject>& objects = f.doc().ActiveLayer()->objects;
         ASSERT_EQ(objects.size(), 1u);
         EXPECT_EQ(objects[0].kind, LayerObject::Shape);
         EXPECT_EQ(objects[0].shape, LayerObject::Ellipse);
         EXPECT_EQ(objects[0].x, 2);
         EXPECT_EQ(objects[0].y, -1);
         EXPECT_EQ(f.app.strokes->edit.selectedObject, 0);
       }},
      {"layer.object_flatten",
       [](ButtonFixture& f) {
         // The flatten needs an object layer in front with something on it. Both commands add undo
         // steps of their own, which the loop leaves out by counting after the setup.
         f.Run("layer.object_layer");
         f.Run("layer.object_add kind=rectangle");
       },
       "Flatten to pixels",
       [](ButtonFixture& f) {
         EXPECT_EQ(f.doc().ActiveLayer()->kind, LayerKind::Pixels);
         EXPECT_EQ(f.app.shell.status.text,
                   "The layer is pixels now: its text is no longer editable (Undo brings it back).");
       }},
      {"palette.add colour=#102030", {}, "Add colour",
       [](ButtonFixture& f) {
         // The 16 greys fill slots 0 to 15, so the added colour lands at index 16, the end of the
         // palette.
         ASSERT_EQ(f.head().PaletteSize(), 17);
         EXPECT_EQ(f.head().palettes[0].colours[16], (Rgb{0x10, 0x20, 0x30}));
       }},
      {"palette.new set=0", {}, "New palette",
       [](ButtonFixture& f) {
         // The new palette starts as a copy of the one named by `set`, here the greys of palette
         // 0.
         ASSERT_EQ(f.head().palettes.size(), 2u);
         EXPECT_EQ(f.head().palettes[1].colours, testing::SixteenGreys());
       }},
      {"palette.delete set=0", [](ButtonFixture& f) { f.Run("palette.new"); f.Run("palette.set index=1 colour=#FF0000 set=1"); },
       "Delete palette",
       [](ButtonFixture& f) {
         // The setup made palette 1 a copy with slot 1 turned red. Finding red in palette 0 proves
         // that the first palette went and the second moved down, not the other way round.
         ASSERT_EQ(f.head().palettes.size(), 1u);
         EXPECT_EQ(f.head().palettes[0].colours[1], (Rgb{255, 0, 0}));
       }},
      {"palette.bank_add", {}, "Add bank colours",
       [](ButtonFixture& f) {
         EXPECT_EQ(f.head().palettes[0].bank, std::vector<Rgb>(16, Rgb{240, 240, 240}));
       }},
      {"palette.bank_remove", [](ButtonFixture& f) { f.Run("palette.bank_add"); f.Run("palette.bank_add"); },
       "Remove bank colours", [](ButtonFixture& f) { EXPECT_EQ(f.head().palettes[0].bank.size(), 16u); }},
      {"palette.snap",
       [](ButtonFixture& f) {
         // The system and the colour are written straight into the document, past the commands, so
         // the setup raises the palette version itself and no undo step is made.
         f.head().system.bits = 4;
         f.head().palettes[0].colours[1] = Rgb{20, 20, 20};
         ++f.head().paletteVersion;
       },
       "Snap the palette",
       [](ButtonFixture& f) {
         // The expected colour comes from the same snapping function. The check that it differs
         // from 20, 20, 20 keeps the case from passing when the command does nothing.
         const Rgb snapped = SnapToSystemColour(f.head().system, Rgb{20, 20, 20});
         EXPECT_NE(snapped, (Rgb{20, 20, 20}));
         EXPECT_EQ(f.head().palettes[0].colours[1], snapped);
       }},
      {"palette.cycle_add kind=range",
       [](ButtonFixture& f) {
         // The left colour is deliberately the higher one: the range 5 and 2 must come out
         // ordered, first slot 2 and last slot 5.
         f.app.strokes->tools.leftColour = 5;
         f.app.strokes->tools.rightColour = 2;
       },
       "Add colour cycle",
       [](ButtonFixture& f) {
         ASSERT_EQ(f.head().palettes[0].cycles.size(), 1u);
         EXPECT_EQ(f.head().palettes[0].cycles[0].firstSlot, 2);
         EXPECT_EQ(f.head().palettes[0].cycles[0].lastSlot, 5);
       }},
      {"palette.cycle_bake",
       [](ButtonFixture& f) {
         f.app.strokes->tools.leftColour = 1;
         f.app.strokes->tools.rightColour = 0;
         f.Run("palette.cycle_add");  // colours 0..1 at 4 steps a second: one step swaps them
         f.view->cycleClock = 0.25;
       },
       "Bake colour cycling",
       [](ButtonFixture& f) {
         // A clock of 0.25 seconds at 4 steps a second is one step, so the two colours have traded
         // places: slot 0 holds grey 16 and slot 1 holds black. Baking also sets the view's clock
         // back to 0.
         EXPECT_EQ(f.head().palettes[0].colours[0], (Rgb{16, 16, 16}));
         EXPECT_EQ(f.head().palettes[0].colours[1], (Rgb{0, 0, 0}));
         EXPECT_EQ(f.view->cycleClock, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ButtonFixture f;
    if (c.before) c.before(f);
    // Taken after the setup, so steps made by the setup's own commands don't count towards the one
    // expected here.
    const size_t steps = f.UndoLabels().size();
    // A whole copy, not a reference: the command and the undo both change the live document, and
    // the checks below need its state from before.
    const Document before = f.doc();
    const cmd::Result r = f.Run(c.line);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(f.UndoLabels().size(), steps + 1);
    EXPECT_EQ(f.LastLabel(), c.label);
    c.check(f);
    ASSERT_TRUE(f.Run("edit.undo").ok);
    EXPECT_EQ(f.head().width, before.width);
    EXPECT_EQ(f.doc().layers.size(), before.layers.size());
    EXPECT_EQ(f.doc().layers[0].pixels, before.layers[0].pixels);
    EXPECT_EQ(f.head().palettes.size(), before.palettes.size());
    EXPECT_EQ(f.head().palettes[0].colours, before.palettes[0].colours);
    EXPECT_EQ(f.head().palettes[0].bank, before.palettes[0].bank);
    EXPECT_EQ(f.head().palettes[0].cycles.size(), before.palettes[0].cycles.size());
    EXPECT_EQ(f.doc().ActiveLayer()->kind, before.ActiveLayer()->kind);
    EXPECT_EQ(f.doc().ActiveLayer()->objects.size(), before.ActiveLayer()->objects.size());
    // Compared with the fixture's list rather than the copy; the two agree because no setup in the
    // table reorders frames.
    EXPECT_EQ(f.FrameIds(), f.ids);
  }
}

// The transform panel's buttons act on the transform under way (started from
// the selection); applying it is the one step.
TEST(ButtonCommands, TransformButtonsChangeTheTransformAppliedAsOneStep) {
  struct Case {
    std::vector<std::string> lines;  // run on the whole top row selected
    std::vector<uint8_t> row;        // the top row after applying
  };
  // The top row starts as 0 to 7. A half turn of a selection one pixel high reverses it just as a
  // flip does, and turns of -90 and 90 cancel out. The last two cases show what a reset covers: it
  // takes back a turn but keeps a flip, so the flipped row stays reversed.
  const Case cases[] = {
      {{"select.transform_flip across=true"}, {7, 6, 5, 4, 3, 2, 1, 0}},
      {{"select.transform_turn degrees=180"}, {7, 6, 5, 4, 3, 2, 1, 0}},
      {{"select.transform_turn degrees=-90", "select.transform_turn degrees=90"}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {{"select.transform_turn degrees=90", "select.transform_reset"}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {{"select.transform_flip across=true", "select.transform_reset"}, {7, 6, 5, 4, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    ButtonFixture f;
    ASSERT_TRUE(f.Run("select.rect x=0 y=0 w=8 h=1").ok);
    // Counted once the selection is made, so the comparisons below see only the transform
    // commands.
    const size_t steps = f.UndoLabels().size();
    for (const std::string& line : c.lines) {
      const cmd::Result r = f.Run(line);
      ASSERT_TRUE(r.ok) << line << ": " << r.message;
    }
    // The buttons alter only the pending transform, so the history must not have grown yet; the
    // apply is what adds the step.
    EXPECT_EQ(f.UndoLabels().size(), steps);
    ASSERT_TRUE(f.Run("select.transform_apply").ok);
    EXPECT_EQ(f.UndoLabels().size(), steps + 1);
    EXPECT_EQ(f.LastLabel(), "Move selection");
    // The picture is 8 pixels wide, so the first 8 entries of the pixel array are the top row.
    const std::vector<uint8_t>& pixels = f.doc().layers[0].pixels;
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 8), c.row);
  }
}

// Every case must fail with its sentence and leave the step count, the size, the palettes and the
// objects as they were after the setup. A refusal that comes too late, after part of the change,
// would show up here.
TEST(ButtonCommands, RefusalsSaySoAndChangeNothing) {
  struct Case {
    const char* line;
    std::function<void(ButtonFixture&)> before;  // may be empty
    const char* message;
  };
  const Case cases[] = {
      {"frame.move by=1", [](ButtonFixture& f) { f.Run("frame.go index=2"); }, "The picture has 3 frames."},
      {"frame.move by=-1", {}, "The picture has 3 frames."},
      {"frame.move by=0", {}, "It's already there."},
      {"picture.resize kind=shrink width=4", {}, "The shrink resize needs a width and a height."},
      {"picture.resize kind=nearest width=5000 height=10", {},
       "The new size would be 5000 x 10: the most is 4096."},
      {"picture.resize kind=scale5x", {}, ""},
      {"picture.resize kind=shrink width=4 height=4 dark_lines=101", {}, ""},
      {"palette.add colour=#000000",
       [](ButtonFixture& f) {
         // The palette starts with 16 colours, so 240 more fill it to exactly 256 and the tested
         // line asks for a 257th. The repeated black also shows that duplicates are accepted.
         for (int i = 0; i < 240; ++i) f.Run("palette.add colour=#000000");
       },
       "The palette can't hold more than 256 colours."},
      {"layer.object_add kind=star", [](ButtonFixture& f) { f.Run("layer.object_layer"); }, ""},
      {"layer.object_flatten", {}, "Flatten to pixels: the active layer isn't an object layer."},
      {"palette.delete", {}, "A picture always keeps at least one palette."},
      {"palette.new set=1", {}, "The picture has 1 palette."},
      {"palette.bank_add set=2", [](ButtonFixture& f) { f.Run("palette.new"); }, "The picture has 2 palettes."},
      {"palette.bank_remove", {}, "The palette has no bank colours."},
      {"palette.cycle_add kind=hue", {}, ""},
      {"palette.cycle_bake set=1", {}, "The picture has 1 palette."},
      {"select.transform_flip", {}, "Flip the transform: there's no selection to transform."},
      {"select.transform_turn degrees=361", [](ButtonFixture& f) { f.Run("select.all"); }, ""},
      {"select.transform_reset", [](ButtonFixture& f) { f.Run("select.all"); },
       "Reset the transform: no selection is being transformed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ButtonFixture f;
    if (c.before) c.before(f);
    const size_t steps = f.UndoLabels().size();
    const Document before = f.doc();
    const cmd::Result r = f.Run(c.line);
    EXPECT_FALSE(r.ok);
    // An empty message here: the registry's own sentence on the argument.
    if (*c.message) {
      EXPECT_EQ(r.message, c.message);
    } else {
      EXPECT_FALSE(r.message.empty());
    }
    EXPECT_EQ(f.UndoLabels().size(), steps);
    // The transform buttons start a transform from the selection when none is under way, so a
    // refused one must not leave it switched on.
    EXPECT_FALSE(f.app.selection->transform.on);
    EXPECT_EQ(f.head().width, before.width);
    EXPECT_EQ(f.FrameIds()[0], before.frames[0].id);
    EXPECT_EQ(f.head().palettes.size(), before.palettes.size());
    EXPECT_EQ(f.head().palettes[0].colours, before.palettes[0].colours);
    EXPECT_EQ(f.doc().ActiveLayer()->objects.size(), before.ActiveLayer()->objects.size());
  }
}

// With no canvas open every one of them refuses before its body, saying why.
TEST(ButtonCommands, WithNoCanvasEachSaysWhyNot) {
  // The plain headless app is used here, since ButtonFixture would open a picture.
  testing::HeadlessApp f(testing::NoSettingsNoCanvas());
  for (const char* line :
       {"picture.resize kind=scale2x", "frame.move by=1", "layer.object_layer", "layer.object_add",
        "layer.object_flatten", "select.transform_flip", "select.transform_turn degrees=90",
        "select.transform_reset", "palette.add colour=#000000", "palette.new", "palette.delete",
        "palette.bank_add", "palette.bank_remove", "palette.snap", "palette.cycle_add", "palette.cycle_bake",
        "map.column_wave", "map.column_slope", "map.column_flat", "map.column_fit"}) {
    SCOPED_TRACE(line);
    const cmd::Result r = f.app.RunCommandLine(line);
    EXPECT_FALSE(r.ok);
    // Only the shape of the answer is checked: the command's title, a colon and the reason, as in
    // "Flip the transform: there's no selection to transform."
    EXPECT_NE(r.message.find(": "), std::string::npos) << r.message;
  }
}

// A 100-pixel-wide map of two tile layers, "Water" active and scrolling by
// columns of 16 pixels (7 columns, all 0), in front.
struct ColumnMap : testing::HeadlessApp {
  // The session and the view are made by hand here, so the base's `session` and `view` have to be
  // set before the helpers that use them can work.
  ColumnMap() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    Session* map = app.AddSession(testing::PalettePicture(100, 16, {{0, 0, 0}}));
    map->SetKind(MapContent());
    map->map->liveMap.Reset(13, 2);
    map->map->layers.resize(2);
    map->map->layers[0].map = map->map->liveMap;
    map->map->SetActiveLayer(1);
    std::string error;
    // 100 pixels hold 6 whole columns of 16 (96 pixels) and a part of a seventh, which counts as a
    // column too. A failure's text in `error` isn't looked at.
    SetColumnScrollOn(map->map->layers[1], true, 100, error);
    session = map;
    view = app.NewView(map);
  }
  // Returns a copy, so a table read before a command can still be compared after it.
  std::vector<int16_t> Columns() {
    const auto& c = session->map->layers[1].columnScrolls;
    return std::vector<int16_t>(c.begin(), c.end());
  }
};

TEST(ButtonCommands, ColumnScrollButtonsShapeTheTableAsOneStep) {
  struct Case {
    const char* line;
    std::function<void(ColumnMap&)> before;  // may be empty
    const char* label;
    std::vector<int16_t> columns;
  };
  // With length 4 each column moves on by 90 degrees; starting at phase 90 the sines are 1, 0, -1,
  // 0 and repeat, times height 4. The slope includes both ends: 12 over the 6 gaps between 7
  // columns is 2 a column. The fit case cuts the table to 3 entries first, and the missing ones
  // come back as 0.
  const Case cases[] = {
      {"map.column_wave height=4 length=4 phase=90", {}, "Column wave", {4, 0, -4, 0, 4, 0, -4}},
      {"map.column_slope from=0 to=12", {}, "Column slope", {0, 2, 4, 6, 8, 10, 12}},
      {"map.column_flat", [](ColumnMap& f) { f.app.RunCommandLine("map.column_slope from=3 to=3"); },
       "Column scroll flat", {0, 0, 0, 0, 0, 0, 0}},
      {"map.column_fit", [](ColumnMap& f) { f.session->map->layers[1].columnScrolls.resize(3); },
       "Column table length", {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ColumnMap f;
    if (c.before) c.before(f);
    const size_t steps = f.UndoLabels().size();
    const std::vector<int16_t> before = f.Columns();
    const cmd::Result r = f.app.RunCommandLine(c.line);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(f.UndoLabels().size(), steps + 1);
    EXPECT_EQ(f.LastLabel(), c.label);
    EXPECT_EQ(f.Columns(), c.columns);
    // Undone on the session's stack directly. For the fit case this must bring back the short
    // table of 3 entries, not a full one of zeros.
    f.session->undo.Undo();
    EXPECT_EQ(f.Columns(), before);
  }
  ColumnMap f;
  // 40000 is beyond what the table's int16_t entries can hold (32767), so it must be refused
  // rather than wrapped.
  const cmd::Result tooHigh = f.app.RunCommandLine("map.column_wave height=40000");
  EXPECT_FALSE(tooHigh.ok);
  // Searching backwards from position 0 finds the name only at the very start, so this asks that
  // the sentence doesn't open with the raw command name.
  EXPECT_EQ(tooHigh.message.rfind("map.column_wave", 0), std::string::npos) << tooHigh.message;
  EXPECT_FALSE(tooHigh.message.empty());
  std::string error;
  SetColumnScrollOn(f.session->map->layers[1], false, 100, error);
  EXPECT_EQ(f.app.RunCommandLine("map.column_flat").message,
            "Column scroll flat: the active map layer doesn't scroll by columns (turn it on in the Map layers "
            "panel).");
  EXPECT_TRUE(f.UndoLabels().empty());
}

// The Resize dialog's line does what the picture module's resize does with
// the dialog's settings, for every kind.
TEST(ButtonCommands, TheResizeDialogsLineResizesAsTheDialogAsks) {
  // Running through the kinds by number takes in a newly added kind as soon as kResizeKinds counts
  // it.
  for (int32_t kind = 0; kind < kResizeKinds; ++kind) {
    SCOPED_TRACE(kind);
    ResizeDialog r;
    r.kind = kind;
    r.width = 5;
    r.height = 3;
    r.darkLines = 20;
    int32_t tw = 0, th = 0;
    // Two equal pictures: one is resized by a direct call, the other by the command line built
    // from the same dialog settings and the same target size.
    ButtonFixture direct, byLine;
    r.Target(direct.head().width, direct.head().height, tw, th);
    // The picture module answers with an empty string on success and with the refusal's text
    // otherwise.
    ASSERT_EQ(direct.app.picture->ResizePicture(ResizeKind(kind), tw, th, r.darkLines), "");
    const cmd::Result result = byLine.Run(ResizeLine(r, tw, th));
    ASSERT_TRUE(result.ok) << ResizeLine(r, tw, th) << ": " << result.message;
    EXPECT_EQ(byLine.head().width, direct.head().width);
    EXPECT_EQ(byLine.head().height, direct.head().height);
    EXPECT_EQ(byLine.doc().layers[0].pixels, direct.doc().layers[0].pixels);
  }
}

// A macro recorded around two button clicks writes both down and plays them
// back on another copy of the picture to the same result.
TEST(ButtonCommands, AMacroRecordsTheButtonsAndPlaysThemBack) {
  ButtonFixture recorded;
  ASSERT_TRUE(recorded.Run("macro.record").ok);
  ASSERT_TRUE(recorded.Run("picture.resize kind=scale2x").ok);
  ASSERT_TRUE(recorded.Run("frame.move by=1").ok);
  ASSERT_TRUE(recorded.Run("palette.add colour=#102030").ok);
  // Copied before macro.stop runs. The list holds the three button lines and not macro.record
  // itself, and the colour comes back in quotes because the recorder writes the values out anew.
  const std::vector<std::string> lines = recorded.app.commands.registry.recorded;
  EXPECT_EQ(lines, (std::vector<std::string>{"picture.resize kind=scale2x", "frame.move by=1",
                                             "palette.add colour=\"#102030\""}));
  ASSERT_TRUE(recorded.Run("macro.stop").ok);

  ButtonFixture played;
  std::string text;
  // RunText takes one command per line, so each recorded line gets its own line break.
  for (const std::string& line : lines) text += line + "\n";
  const cmd::Result r = played.app.commands.registry.RunText(text);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(played.head().width, recorded.head().width);
  // One frame.move by=1 from frame 0 ends on frame 1.
  EXPECT_EQ(played.doc().currentFrame, 1);
  EXPECT_EQ(played.doc().layers[0].pixels, recorded.doc().layers[0].pixels);
  EXPECT_EQ(played.head().palettes[0].colours, recorded.head().palettes[0].colours);
  // Playing back makes the same separate steps under the same labels, so each can be undone by
  // itself as after the clicks.
  EXPECT_EQ(played.UndoLabels(), recorded.UndoLabels());
}

}  // namespace
}  // namespace qrl
