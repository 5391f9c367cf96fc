// Picture kind, palette lock, clash fixing, conversion to a machine and the
// cell rules while painting, on an App without a window.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/palettes/palette_module.h"
#include "app/content_kind.h"
#include "app/machines/machine_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "machines/builtin_systems.h"
#include "app/palettes/palette_panel.h"
#include "app/strokes/strokes_module.h"

namespace qrl {
namespace {

// The tests run picture conversion, palette locking, clash fixing and machine conversion through
// command lines and direct MachineModule calls, then compare replies, pixels and undo steps.
// FittingFixture registers the commands and opens one document as the canvas under test. Most
// tests walk a table of cases on that single canvas, so a row may depend on what earlier rows left
// behind and their order matters. Some tests write pixels or mode fields directly, which makes no
// undo step. The painting tests go through the strokes module to show the cell rules acting on
// spans.
struct FittingFixture : testing::HeadlessApp {
  explicit FittingFixture(std::unique_ptr<Document> document) {
    app.machines->RegisterPictureKindCommands();
    Open(std::move(document));
  }
};

// Each of the four colours is used by three pixels, so a lock to fewer colours has pixels to move.
std::unique_ptr<Document> FourColours() {
  auto d = testing::PalettePicture(6, 2, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
  d->layers[0].pixels = {0, 1, 2, 3, 1, 2, 3, 3, 2, 1, 0, 0};
  return d;
}

// A Spectrum picture of 16 x 8 (two cells): white with a few blue pixels.
std::unique_ptr<Document> SpectrumPicture() {
  // Colour 1 fills only the top row of the left cell; the right cell stays plain.
  auto d = testing::CellPicture(16, 8);
  for (int32_t x = 0; x < 8; ++x) d->layers[0].pixels[size_t(x)] = 1;
  return d;
}

TEST(PictureKind, CommandsAndUndo) {
  FittingFixture f(FourColours());
  // A copy taken before any command, to compare with after the undo steps.
  const Document original = f.doc();
  // The rows run in order on one canvas: the third makes it true colour, which is why the fourth
  // is refused and the fifth, refused as the first row, now works.
  struct Case {
    const char* line;
    bool ok;
    std::string message;
  } cases[] = {
      {"picture.convert to=palette", false, "Convert true colour / palette: the picture uses a palette already."},
      {"picture.convert to=opened_palette", false,
       "Convert true colour / palette: this picture wasn't opened with a palette (a true-colour file, or a new "
       "picture)."},
      {"picture.convert to=true_colour", true, "True colour."},
      {"picture.convert to=true_colour", false, "Convert true colour / palette: the picture is true colour already."},
      {"picture.convert to=palette", true, "A palette of 256 colours."},  // the mode's number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const cmd::Result r = f.app.RunCommandLine(c.line);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.message);
  }
  // Two of the five rows converted something; the refused ones left no step.
  EXPECT_EQ(f.session->undo.UndoList().size(), 2u);
  // The first undo takes back the return to a palette, so the picture is true colour again; the
  // second takes back the conversion to true colour.
  ASSERT_TRUE(f.session->undo.Undo());
  EXPECT_TRUE(f.head().IsTrueColour());
  ASSERT_TRUE(f.session->undo.Undo());
  EXPECT_FALSE(f.head().IsTrueColour());
  EXPECT_EQ(f.doc().layers[0].pixels, original.layers[0].pixels) << "undo brings the palette picture back exactly";
  EXPECT_EQ(f.head().palettes[0].colours, original.palettes[0].colours);

  // Kept to the opened palette with a dither: every pixel one of its colours.
  f.doc().openedPalette = {{0, 0, 0}, {255, 255, 255}};
  // The picture uses a four-colour palette again by now, and fitting it to the opened one is still
  // allowed.
  const cmd::Result r = f.app.RunCommandLine("picture.convert to=opened_palette dither=Atkinson");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(f.head().palettes[0].colours, f.doc().openedPalette);
  for (uint8_t n : f.doc().layers[0].pixels) EXPECT_LT(n, 2);

  // Only the kind decides the wording of the refusal, so swapping it is enough to get the tile
  // map's sentence.
  f.session->SetKind(MapContent());
  EXPECT_EQ(f.app.RunCommandLine("picture.convert to=palette").message,
            "Convert true colour / palette: a tile map has no pixels of its own to convert.");
  f.session->SetKind(PictureContent());
}

// The last field of a row is the lock expected afterwards, so the refused request for 9 colours
// must leave the lock at 4.
TEST(PaletteLock, CommandCases) {
  FittingFixture f(FourColours());
  struct Case {
    const char* line;
    bool ok;
    std::string message;
    int32_t lock;
  } cases[] = {
      {"palette.lock", true, "Locked to 4 colours.", 4},  // a new picture: the whole palette
      {"palette.lock colours=9", false, "Lock the palette to its colours: the palette has 4 colours.", 4},
      {"palette.lock colours=3", true, "Locked to 3 colours.", 3},
      {"palette.lock colours=3", true, "Locked to 3 colours.", 3},  // the same lock again: no step
      {"palette.lock on=false", true, "Unlocked.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const cmd::Result r = f.app.RunCommandLine(c.line);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(f.doc().lockedColours, c.lock);
  }
  // Locking to 4, locking to 3 and unlocking make the three steps; the refusal and the repeated
  // lock add none.
  EXPECT_EQ(f.session->undo.UndoList().size(), 3u);
  EXPECT_FALSE(f.app.RunCommandLine("palette.lock colours=1").ok) << "below the range";
  // Locking to 3 moved colour 3's pixels to the nearest of the first three.
  ASSERT_TRUE(f.session->undo.Undo());
  // Only the unlocking is undone here, so the lock to 3 and the pixels it moved are still in
  // place.
  EXPECT_EQ(f.doc().lockedColours, 3);
  for (uint8_t n : f.doc().layers[0].pixels) EXPECT_LT(n, 3);
  // Slot 3 lies past the end of the two-colour lock made below, so locking has to pull the drawing
  // colour back.
  f.app.strokes->tools.leftColour = 3;
  f.doc().openedPalette = {{0, 0, 0}, {1, 1, 1}};
  ASSERT_TRUE(f.app.RunCommandLine("palette.lock on=false").ok);
  // Without a number the command takes the size of the opened palette, 2 here; the first row of
  // the table had no opened palette and got all 4 colours.
  ASSERT_TRUE(f.app.RunCommandLine("palette.lock").ok);
  EXPECT_EQ(f.doc().lockedColours, 2) << "the opened palette's size";
  EXPECT_EQ(f.app.strokes->tools.leftColour, 1) << "the drawing colour stays inside the lock";
}

TEST(ColourCells, FixingAndConvertingRefusals) {
  FittingFixture f(SpectrumPicture());
  // Index 9 is in the top row of the right cell, whose other pixels are colour 7. Two colours
  // would fit a Spectrum cell, but 10 is a bright one and 7 isn't, and a cell has a single
  // brightness.
  f.doc().layers[0].pixels[9] = 10;  // bright red beside normal white and blue: a clash
  // Taken with the clash already in place, so the later comparisons expect the clashing picture
  // back.
  const std::vector<uint8_t> before = f.doc().layers[0].pixels;
  ASSERT_EQ(f.session->ClashMap(false).count, 1);
  EXPECT_EQ(f.app.machines->FixColourClashes(f.session, ClashDither{}), "");
  EXPECT_EQ(f.session->ClashMap(false).count, 0);
  // The same step and status line as the Fix colour clashes dialog's Apply.
  EXPECT_EQ(f.session->undo.UndoList().back().label, "Fix clashes");
  EXPECT_EQ(f.app.shell.status.text.rfind("Fixed 1 cells (", 0), 0u) << f.app.shell.status.text;
  ASSERT_TRUE(f.session->undo.Undo());
  EXPECT_EQ(f.doc().layers[0].pixels, before);

  // A cell size of zero makes the mode one without colour cells, so the fix is refused before it
  // looks at the pixels, though the clash is back after the undo.
  f.head().mode.cellWidth = f.head().mode.cellHeight = 0;
  EXPECT_EQ(f.app.machines->FixColourClashes(f.session, ClashDither{}),
            "the screen mode \"Standard screen 256 x 192\" has no colour cells (its cells are 0 x 0), so nothing "
            "clashes.");
  EXPECT_EQ(f.doc().layers[0].pixels, before);

  // Without a group the full name is just "Dark", the name the table looks up. With no colours in
  // its mode, both lookups succeed and the conversion itself has to refuse.
  SystemProfile dark = BuiltInSystems()[0];
  dark.name = "Dark";
  dark.group.clear();
  dark.modes[0].maxColours = 0;
  // Replaces the module's whole list, so these two are the only machines the names below can
  // match.
  f.app.machines->systems = {BuiltInSystems()[1], dark};
  // The rows fail one stage further each time: at the machine's name, at the mode's name, then in
  // the conversion.
  struct Case {
    std::string machine, mode, reason;
  } cases[] = {
      {"Nobody 1000", "Any", "there's no machine called \"Nobody 1000\"."},
      {"Sinclair ZX Spectrum", "Wide", "Sinclair ZX Spectrum has no screen mode called \"Wide\"."},
      {"Dark", dark.modes[0].name,
       "The screen mode \"" + dark.modes[0].name + "\" of Dark shows no colours, so nothing can be converted to it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    EXPECT_EQ(f.app.machines->ConvertToMachine(f.session, c.machine, c.mode, ConvertOptions{}), c.reason);
    // A refused conversion must not open a canvas.
    EXPECT_EQ(f.app.workspace.sessions.size(), 1u);
    EXPECT_EQ(f.doc().layers[0].pixels, before);
  }
  // The source's own mode still has cells of 0 x 0 here, which doesn't keep it from being
  // converted.
  EXPECT_EQ(f.app.machines->ConvertToMachine(f.session, "Sinclair ZX Spectrum", "Standard screen 256 x 192",
                                             ConvertOptions{}),
            "");
  ASSERT_EQ(f.app.workspace.sessions.size(), 2u);
  EXPECT_EQ(f.app.workspace.sessions.back()->name, f.session->DisplayName() + " (Sinclair ZX Spectrum)");
  EXPECT_EQ(f.doc().layers[0].pixels, before) << "the source never changes";
}

// A canvas without pixels of its own (a tile map) is refused by every step,
// each with its kind's sentence, and is left as it was.
TEST(ColourCells, ATileMapIsRefusedByEveryStepWithItsKindsSentence) {
  // The canvas starts as a picture and is then switched to a tile map, which leaves the session
  // without a document, as checked at the end.
  FittingFixture f(SpectrumPicture());
  f.session->SetKind(MapContent());
  const CanvasHead before = f.session->Head();
  MachineModule& machines = *f.app.machines;
  const std::string pixels = "a tile map has no pixels of its own to convert.";
  const std::string palette = "a tile map has no palette of its own.";
  // The steps run while the table is being filled, in the order of its rows; the loop only
  // compares the stored replies. The checks after it therefore see the canvas after all six
  // attempts.
  struct Case {
    const char* step;
    std::string reason, expected;
  } cases[] = {
      {"convert", machines.ChangePictureKind(f.session, 0, 0), pixels},
      {"lock", machines.LockColours(f.session, 2), palette},
      {"fix", machines.FixColourClashes(f.session, ClashDither{}), "a tile map has no colour cells of its own."},
      {"machine",
       machines.ConvertToMachine(f.session, "Sinclair ZX Spectrum", "Standard screen 256 x 192", ConvertOptions{}),
       pixels},
      {"lock command", f.app.RunCommandLine("palette.lock").message, "Lock the palette to its colours: " + palette},
      {"convert command", f.app.RunCommandLine("picture.convert to=true_colour").message,
       "Convert true colour / palette: " + pixels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    EXPECT_EQ(c.reason, c.expected);
  }
  EXPECT_EQ(f.app.workspace.sessions.size(), 1u);
  EXPECT_EQ(f.session->document, nullptr);  // a map holds no picture to convert
  EXPECT_TRUE(f.session->Head() == before);
  EXPECT_TRUE(f.session->undo.UndoList().empty());
}

TEST(ColourCells, PaintingKeepsToTheCellsAndTheMapWaitsForTheStroke) {
  FittingFixture f(SpectrumPicture());
  View* view = f.app.workspace.activeView;
  ASSERT_NE(view, nullptr);
  // One dot of colour 10 in row 4, from x 2 to x 2. In a picture 16 wide that is pixel 4 * 16 + 2
  // = 66, inside the left cell.
  const std::vector<ColourSpan> red = {{4, 2, 2, 10}};
  // The left cell holds 7 and 1, so the dot would be its third colour. Mode 0 paints it anyway and
  // leaves a clash, mode 1 turns the cell's blue pixels into the dot's colour, and mode 2 turns
  // the dot into the cell's blue.
  struct Case {
    int32_t cellMode;
    uint8_t blueAfter, dotAfter;
  } cases[] = {{0, 1, 10}, {1, 10, 10}, {2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cellMode);
    // Each case starts again from the same 16 x 8 = 128 pixels, because the one before has painted
    // on them.
    f.doc().layers[0].pixels.assign(128, 7);
    for (int32_t x = 0; x < 8; ++x) f.doc().layers[0].pixels[size_t(x)] = 1;
    f.session->picture->cellMode = CellPaintMode(c.cellMode);
    const std::string label = "Dot";
    ASSERT_TRUE(f.app.strokes->PaintSpans(view, red, false, &label));
    EXPECT_EQ(f.doc().layers[0].pixels[0], c.blueAfter);
    EXPECT_EQ(f.doc().layers[0].pixels[4 * 16 + 2], c.dotAfter);
    EXPECT_EQ(f.session->ClashMap(false).count, c.cellMode == 0 ? 1 : 0);
  }
  // While a stroke paints, the map stays as it was.
  f.session->picture->cellMode = CellPaintMode::Free;
  f.doc().layers[0].pixels.assign(128, 7);
  // The pixels were written directly, which doesn't change the key of the stored map; raising the
  // counter makes the next call search again.
  ++f.session->editCounter;
  EXPECT_EQ(f.session->ClashMap(false).count, 0);
  f.app.strokes->tools.strokeActive = true;
  // Colours 1 and 10 beside the white 7 put three colours in the left cell. Free painting lets
  // them through unchanged.
  ASSERT_TRUE(f.app.strokes->PaintSpans(view, {{0, 0, 0, 1}, {0, 1, 1, 10}}, false, nullptr));
  // This is still the map found before the stroke, although the clash is already in the pixels.
  EXPECT_EQ(f.session->ClashMap(true).count, 0);
  f.app.strokes->tools.strokeActive = false;
  // The first call after the stroke finds the clash.
  EXPECT_EQ(f.session->ClashMap(false).count, 1);
}

// The cells are judged by the palette a dialog previews on the canvas: a dot
// of bright red (10) kept to the cell's colours is judged as red (2), which
// the picture's own palette puts nearer the blue (1) and the previewed one,
// where red shows as white, nearer the white (7).
TEST(ColourCells, KeepingCellColoursUsesThePreviewedPalette) {
  // Each pass opens its own fixture, so the preview set in one can't reach the other.
  for (const bool previewed : {false, true}) {
    SCOPED_TRACE(previewed);
    FittingFixture f(SpectrumPicture());
    View* view = f.app.workspace.activeView;
    f.session->picture->cellMode = CellPaintMode::KeepColours;
    std::vector<Rgb> shown = f.head().PaletteColours(0);
    // Slots 2, 7 and 10 are all needed below, so the palette must have at least 11 colours.
    ASSERT_GT(shown.size(), 10u);
    shown[2] = shown[7];
    // The preview counts only when it has colours and its view shows this session, so both fields
    // are set.
    if (previewed) {
      f.app.palettes->palettePanel.preview = shown;
      f.app.palettes->palettePanel.previewView = view;
    }
    const std::string label = "Dot";
    ASSERT_TRUE(f.app.strokes->PaintSpans(view, {{4, 2, 2, 10}}, false, &label));
    // Cleared so that the panel doesn't keep pointing at the view once the painting is done.
    f.app.palettes->palettePanel.previewView = nullptr;
    // The same dot ends as 7 or 1 depending only on the palette that judged it; the pixels before
    // it were equal in both passes.
    EXPECT_EQ(f.doc().layers[0].pixels[4 * 16 + 2], previewed ? 7 : 1);
  }
}

}  // namespace
}  // namespace qrl
