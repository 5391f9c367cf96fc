/*
 * Runs the shared commands as text lines against a small picture held in memory, then checks the
 * answer text, the pixels or colours, and the number of undo steps. A fixture owns the picture,
 * the undo stack and the selection, and hands them to the registry through callbacks, so a test
 * can change that state directly between two lines and the next command sees it. The table-driven
 * tests build a fresh fixture for each case, which makes their step counts absolute. The later
 * tests cover filters, macro replay and the tool schemas, the last by running a Python script on
 * files written to the build folder.
 */
#include "commands/document_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/tool_json.h"

#include "document/document.h"
#include "document/selection.h"
#include "document/undo_stack.h"
#include "document/tests/test_pictures.h"

namespace qrl::cmd {
namespace {

// A registry with the shared commands over one bare picture.
struct Fixture {
  std::unique_ptr<Document> doc;
  UndoStack undo;
  Selection selection;
  // Set to false, this makes the document callback answer null while `doc` itself stays alive, so
  // a test can close and reopen the same picture.
  bool open = true;
  // Counts the calls of the `changed` callback, which shows whether a command reported a change as
  // well as making one.
  int changes = 0;
  Registry registry;

  explicit Fixture(int w = 16, int h = 12, int colours = 16) {
    SystemProfile machine;
    machine.group = "Maker";
    machine.name = "Box";
    doc = MakeDocument(machine, testing::TestMode(w, h, colours, "Standard"));
    // The callbacks capture `this` and look at the members when a command runs, not now. A fixture
    // must therefore stay where it was built: a moved one would leave the registry pointing at the
    // old place. An empty selection is handed over as null, which DocAccess defines as no
    // selection, and `busy` is left empty, which it allows.
    AddDocumentCommands(registry, DocAccess{[this] { return open ? doc.get() : nullptr; },
                                            [this] { return &undo; },
                                            [this] { return selection.Empty() ? nullptr : &selection; },
                                            [this] { ++changes; }, {}});
  }
  Result Run(const std::string& line) { return registry.RunLine(line); }
  // Pixels lie row by row, so At(4, 5) in a picture 16 wide reads index 5 * 16 + 4 = 84. Nothing
  // checks the range, so callers must stay inside the picture.
  uint8_t At(int x, int y) const { return doc->layers[doc->currentLayer].pixels[size_t(y) * doc->width + x]; }
  // Counts the pixels whose number isn't 0. It measures painting only because a new picture starts
  // at 0 throughout; a shape drawn in colour 0 would not be counted.
  int Painted() const {
    int n = 0;
    for (uint8_t p : doc->layers[doc->currentLayer].pixels) n += p != 0;
    return n;
  }
  size_t Steps() const { return undo.UndoList().size(); }
};

// The order is part of what is checked, not just the set of names. No frameDuration command is
// passed by the fixture, so the shared "frame.duration" is the one listed. A new command needs its
// place here and a new tool count in ToolDescriptions.
TEST(DocumentCommands, RegisteredInOrder) {
  Fixture f;
  std::vector<std::string> names;
  for (const Command& c : f.registry.commands) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"draw.pixel", "draw.line", "draw.rect", "draw.ellipse", "draw.fill",
                                             "palette.set", "palette.transparent", "palette.ramp", "layer.select",
                                             "layer.show", "frame.duration", "filter.apply", "info.filters", "layer.flip", "info.picture",
                                             "info.palette", "info.layers"}));
}

// The picture is 16 x 12 with 16 colours, so x=15, y=11 and colour 15 are the last valid values,
// and several cases sit one past them. A pixel outside is an error, but a line that misses the
// picture altogether succeeds and leaves no step. Showing a layer or selecting one adds no undo
// step either.
TEST(DocumentCommands, ResultsAndMessages) {
  struct Case {
    const char* line;
    bool ok;
    const char* message;
    size_t steps;  // undo steps after the line
  } cases[] = {
      {"draw.pixel x=-1 y=0 colour=1", false, "(-1, 0) is outside the picture (16 x 12): nothing was drawn.", 0},
      {"draw.pixel x=16 y=0 colour=1", false, "(16, 0) is outside the picture (16 x 12): nothing was drawn.", 0},
      {"draw.pixel x=15 y=12 colour=1", false, "(15, 12) is outside the picture (16 x 12): nothing was drawn.", 0},
      {"draw.line x0=-50 y0=-50 x1=-10 y1=-40 colour=1", true, "", 0},
      {"draw.pixel x=3 y=4 colour=16", false, "Colour 16 isn't in the palette (it has 16).", 0},
      {"draw.pixel x=3 y=4 colour=15", true, "", 1},
      {"draw.fill x=-1 y=0 colour=2", false, "That point is outside the picture.", 0},
      {"draw.fill x=16 y=0 colour=2", false, "That point is outside the picture.", 0},
      {"palette.transparent index=0", true, "Colour 0 is already the see-through colour.", 0},
      {"palette.transparent index=40", false, "The palette has 16 colours.", 0},
      {"palette.ramp from=4 to=5", false, "A ramp needs at least one colour between its ends.", 0},
      {"layer.select index=5", false, "The picture has 1 layers.", 0},
      {"layer.select index=0", true, "Layer 0: Background", 0},
      {"layer.show index=0 visible=false", true, "", 0},
      {"info.layers", true, "0: Background (active)", 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    Result r = f.Run(c.line);
    EXPECT_EQ(r.ok, c.ok) << c.line;
    EXPECT_EQ(r.message, c.message) << c.line;
    EXPECT_EQ(f.Steps(), c.steps) << c.line;
  }
}

// A refusal by a ready check reads as the command's title, a colon and the reason, so these texts
// change if a title does.
TEST(DocumentCommands, ReadyChecksCarryTheTitle) {
  Fixture f;
  f.open = false;
  EXPECT_EQ(f.Run("info.picture").message, "About the picture: there's no picture open.");
  EXPECT_EQ(f.Run("info.palette").message, "List the palette: there's no picture open.");
  f.open = true;
  f.doc->layers[0].locked = true;
  EXPECT_EQ(f.Run("draw.line x0=0 y0=0 x1=3 y1=3 colour=1").message, "Draw a line: the active layer is locked.");
  // The lock has to come off first, or the next refusal could be about the lock instead of the
  // colour mode.
  f.doc->layers[0].locked = false;
  f.doc->colourMode = ColourMode::TrueColour;
  // A true-colour layer keeps its pixels in `rgba`, so the plane needs the picture's full size
  // before layer.flip works on it below. The flip succeeding shows that only drawing by colour
  // number needs a palette picture.
  f.doc->layers[0].rgba.assign(f.doc->PixelCount(), 0);
  EXPECT_EQ(f.Run("draw.pixel x=0 y=0 colour=1").message,
            "Plot a pixel: drawing by colour number needs a palette picture.");
  EXPECT_TRUE(f.Run("layer.flip axis=x").ok);
}

// The counts follow from the shapes: a 3 x 3 outline leaves out its centre, 9 - 1 = 8, and an
// ellipse with rx=3 and ry=0 is a row of 2 * 3 + 1 = 7. A size 3 pen without a named shape gives a
// plus of 5 pixels, the square one 9. The huge line and ellipse check that far-off coordinates are
// cut to the picture: 16 pixels for one row, 192 for the whole.
TEST(DocumentCommands, ShapesPaintTheirPixelsAsOneStepEach) {
  struct Case {
    const char* line;
    int pixels;
    const char* label;
  } cases[] = {
      {"draw.rect x=0 y=0 w=1 h=1 colour=1", 1, "Rectangle"},
      {"draw.rect x=0 y=0 w=3 h=3 colour=1", 8, "Rectangle"},
      {"draw.rect x=0 y=0 w=3 h=3 colour=1 filled=true", 9, "Filled rectangle"},
      {"draw.ellipse cx=5 cy=5 rx=0 colour=1", 1, "Ellipse"},
      {"draw.ellipse cx=5 cy=5 rx=3 ry=0 colour=1", 7, "Ellipse"},
      {"draw.line x0=2 y0=2 x1=2 y1=2 size=2 pen=round colour=1", 4, "Line"},
      {"draw.line x0=2 y0=2 x1=2 y1=2 size=3 colour=1", 5, "Line"},
      {"draw.line x0=2 y0=2 x1=2 y1=2 size=3 pen=square colour=1", 9, "Line"},
      {"draw.line x0=2 y0=2 x1=6 y1=2 size=1 pen=square colour=1", 5, "Line"},
      {"draw.line x0=-1000000000 y0=0 x1=1000000000 y1=1 colour=1", 16, "Line"},
      {"draw.ellipse cx=8 cy=6 rx=1000000 colour=1 filled=true", 16 * 12, "Filled ellipse"},
      {"draw.fill x=0 y=0 colour=3", 16 * 12, "Fill"},
  };
  for (const Case& c : cases) {
    Fixture f;
    ASSERT_TRUE(f.Run(c.line).ok) << c.line;
    EXPECT_EQ(f.Painted(), c.pixels) << c.line;
    // This has to stop the test on failure, since back() on an empty list below would be
    // undefined.
    ASSERT_EQ(f.Steps(), 1u) << c.line;
    EXPECT_EQ(f.undo.UndoList().back().label, c.label);
    EXPECT_EQ(f.changes, 1);
    ASSERT_TRUE(f.undo.Undo());
    EXPECT_EQ(f.Painted(), 0) << c.line;
  }
}

TEST(DocumentCommands, FillOnItsOwnColourAddsNoStep) {
  Fixture f;
  // A new picture is colour 0 throughout, so this fill finds its whole region already in the
  // wanted colour. It must still answer ok.
  EXPECT_TRUE(f.Run("draw.fill x=1 y=1 colour=0").ok);
  EXPECT_EQ(f.Steps(), 0u);
}

TEST(DocumentCommands, SelectionLimitsEveryDrawCommand) {
  Fixture f;
  // Both corners are included, so this selects columns 4 to 7 and rows 4 to 7, 16 pixels in all.
  // The line along row 5 can keep only 4 of its 16.
  f.selection = Selection::Rectangle(4, 4, 7, 7, 16, 12);
  ASSERT_TRUE(f.Run("draw.line x0=0 y0=5 x1=15 y1=5 colour=2").ok);
  EXPECT_EQ(f.Painted(), 4);
  EXPECT_EQ(f.At(4, 5), 2);
  EXPECT_EQ(f.At(3, 5), 0);
  // The region is found on the whole picture and cut to the selection afterwards. It runs round
  // both ends of the 4-pixel line, so it reaches the 12 selected pixels that are still 0, and 4 +
  // 12 = 16 are painted at the end.
  ASSERT_TRUE(f.Run("draw.fill x=0 y=0 colour=1").ok);  // region found from an unselected pixel
  EXPECT_EQ(f.Painted(), 16);
}

TEST(DocumentCommands, PaletteEditsAndUndo) {
  Fixture f;
  const Rgb old = f.doc->palettes[0].colours[3];
  ASSERT_TRUE(f.Run("palette.set index=3 colour=#FF8800").ok);
  // Setting the colour it already has must succeed without a second step, so the single undo below
  // brings back the first colour.
  ASSERT_TRUE(f.Run("palette.set index=3 colour=#FF8800").ok);
  EXPECT_EQ(f.Steps(), 1u);
  EXPECT_EQ(f.doc->palettes[0].colours[3], (Rgb{255, 136, 0}));
  f.undo.Undo();
  EXPECT_EQ(f.doc->palettes[0].colours[3], old);
  EXPECT_EQ(f.Run("palette.set index=0 colour=#010203").message,
            "Colour 0 is the see-through colour, so pixels in it still show as empty: palette.transparent picks "
            "another see-through colour.");

  Fixture g;
  g.Run("palette.set index=0 colour=#000000");
  g.Run("palette.set index=4 colour=#FFFFFF");
  // The ends are given high to low on purpose: the ramp runs from white at 4 down to black at 0.
  // The steps are quarters of 255 rounded to the nearest whole: 63.75 gives 64, 127.5 gives 128
  // and 191.25 gives 191.
  ASSERT_TRUE(g.Run("palette.ramp from=4 to=0").ok);
  EXPECT_EQ(g.doc->palettes[0].colours[1], (Rgb{64, 64, 64}));
  EXPECT_EQ(g.doc->palettes[0].colours[2], (Rgb{128, 128, 128}));
  EXPECT_EQ(g.doc->palettes[0].colours[3], (Rgb{191, 191, 191}));

  // A set shorter than the main palette answers as palette.ramp does.
  Fixture s;
  s.doc->AddPalette("Short", 0);
  // Colour 9 now exists in the main palette but not in set 1, so a range check made against the
  // main palette would let both lines through.
  s.doc->palettes[1].colours.resize(4);
  for (const char* line : {"palette.set index=9 colour=#FF8800 set=1", "palette.ramp from=1 to=9 set=1"}) {
    SCOPED_TRACE(line);
    const Result r = s.Run(line);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "The palette has 4 colours.");
  }
  EXPECT_EQ(s.Steps(), 0u);
  EXPECT_EQ(s.changes, 0);

  Fixture h;
  EXPECT_EQ(h.Run("palette.transparent index=2").message, "Colour 2 is now see-through; colour 0 is an ordinary colour.");
  EXPECT_EQ(h.doc->seeThrough, 2);
  h.undo.Undo();
  EXPECT_EQ(h.doc->seeThrough, 0);
}

TEST(DocumentCommands, FrameDurationUndoFindsTheFrameById) {
  Fixture f;
  f.doc->AddFrame(1, false);
  ASSERT_TRUE(f.Run("frame.duration ms=250").ok);
  // Changes the order of the frames between the command and its undo. An action that remembered a
  // position instead of the frame's id could write the old duration to the wrong frame.
  f.doc->MoveFrame(0, 1);
  f.undo.Undo();
  EXPECT_EQ(f.doc->frames[1].duration, 100);
  f.undo.Redo();
  f.doc->DeleteFrame(1);
  EXPECT_TRUE(f.undo.Undo());  // the frame is gone: nothing to do, nothing breaks
}

TEST(DocumentCommands, FlipTwiceRestoresAndSymmetricLayerRecordsNothing) {
  Fixture f(4, 2);
  // Two rows of four, 1 2 3 4 above 5 6 7 8. axis=x mirrors within each row, and axis=y then swaps
  // the rows, so after both the list reads backwards from end to end.
  f.doc->layers[0].pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(f.Run("layer.flip axis=x").ok);
  EXPECT_EQ(f.doc->layers[0].pixels, (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5}));
  ASSERT_TRUE(f.Run("layer.flip axis=y").ok);
  EXPECT_EQ(f.doc->layers[0].pixels, (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(f.undo.UndoList().back().label, "Flip upside down");
  Fixture g(4, 2);
  // Each row reads the same in both directions, so the mirrored layer equals the old one and no
  // step may be recorded.
  g.doc->layers[0].pixels = {1, 2, 2, 1, 3, 4, 4, 3};
  g.Run("layer.flip axis=x");
  EXPECT_EQ(g.Steps(), 0u);
}

TEST(InfoCommands, Texts) {
  Fixture f(320, 200);
  const std::string base = "320 x 200, 16 colours, 1 layers (active 0: Background), 1 frames (current 0), system Box, mode Standard. ";
  EXPECT_EQ(f.Run("info.picture").message,
            base + "Colour 0 is the see-through (transparent) colour: pixels in it show as empty and export as "
                   "transparent (palette.transparent picks another).");
  // In true colour the sentence on the see-through colour drops out. The text before it ends in a
  // space and the one on reference images begins with one, hence the two spaces in the expected
  // answer.
  f.doc->colourMode = ColourMode::TrueColour;
  f.doc->references.resize(2);
  EXPECT_EQ(f.Run("info.picture").message,
            "320 x 200, true colour, 1 layers (active 0: Background), 1 frames (current 0), system Box, mode Standard. "
            " 2 reference images (not part of the picture; reference.set, reference.remove).");
  Fixture g(4, 4, 3);
  g.doc->palettes[0].colours = {{0, 0, 0}, {255, 255, 255}, {255, 136, 0}};
  g.doc->AddPalette("B", 0);
  g.doc->palettes[1].colours[0] = {1, 2, 3};
  EXPECT_EQ(g.Run("info.palette").message, "0=#000000 1=#FFFFFF 2=#FF8800");
  // Only sets 0 and 1 exist. A set number past the end is not an error here: the answer lists set
  // 1, recognised by its changed colour 0.
  EXPECT_EQ(g.Run("info.palette set=7").message, "0=#010203 1=#FFFFFF 2=#FF8800");
}

TEST(DocumentCommands, MacroReplaysToTheSamePixels) {
  Fixture live;
  live.registry.recording = true;
  std::string script;
  // The pattern repeats after 48 draws: i=0 and i=48 both put colour 0 at (0, 0). Most of the 300
  // draws therefore change nothing, yet they must succeed and be recorded like the others, as the
  // line number checked below depends on it.
  for (int i = 0; i < 300; ++i) {
    std::string line = "draw.pixel x=" + std::to_string(i % 16) + " y=" + std::to_string((i * 7) % 12) +
                       " colour=" + std::to_string(i % 16);
    ASSERT_TRUE(live.Run(line).ok);
  }
  live.Run("draw.line x0=0 y0=0 x1=15 y1=11 colour=5 size=3");
  for (const std::string& l : live.registry.recorded) script += l + "\n";
  Fixture replay;
  Result r = replay.registry.RunText(script);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(replay.doc->layers[0].pixels, live.doc->layers[0].pixels);
  Result bad = replay.registry.RunText(script + "draw.pixel x=0 y=0 colour=99\ndraw.pixel x=1 y=1 colour=1\n");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.message.rfind("Line 302: ", 0), 0u) << bad.message;
}

TEST(DocumentCommands, ToolDescriptions) {
  Fixture f;
  // The whole JSON is compared, so a reworded description fails here too. Only `colour` carries
  // limits; x and y have none in the schema, since the picture's size decides whether a point is
  // inside.
  EXPECT_EQ(ToolJson(*f.registry.Find("draw.pixel")),
            R"({"name":"draw.pixel","description":"Plot a pixel. Sets one pixel of the active layer to a colour number.","inputSchema":{"type":"object","properties":{"x":{"type":"integer","description":"Across, from the left (0 is the first column)."},"y":{"type":"integer","description":"Down, from the top."},"colour":{"type":"integer","minimum":0,"maximum":255,"description":"The colour number to paint with (the picture's see-through colour, usually 0, paints empty: info.picture says which)."}},"required":["x","y","colour"],"additionalProperties":false}})");
  // Every schema passes a validator that no one here wrote, and real calls fit it.
  const std::filesystem::path dir = std::filesystem::path(QRL_BINARY_DIR) / "document_commands_schemas";
  std::filesystem::create_directories(dir);
  // The unnamed streams are destroyed at the end of their statements, which flushes and closes
  // both files before the script is started.
  std::ofstream(dir / "tools.json") << f.registry.ToolsJson();
  // Each case names a tool, gives its arguments and says whether the schema should accept them.
  // The three refusals cover a missing y1, a pen that isn't one of the choices and an axis that
  // isn't.
  std::ofstream(dir / "cases.json") << R"([
      ["draw.line", {"x0": 1, "y0": 2, "x1": 5, "y1": 5, "colour": 3, "size": 2, "pen": "square"}, true],
      ["draw.line", {"x0": 1, "y0": 2, "x1": 5, "colour": 3}, false],
      ["draw.line", {"x0": 1, "y0": 2, "x1": 5, "y1": 5, "colour": 3, "pen": "oval"}, false],
      ["palette.set", {"index": 3, "colour": "#FF8800"}, true],
      ["layer.flip", {"axis": "z"}, false],
      ["info.picture", {}, true]
    ])";
  const std::string script = std::string(QRL_SOURCE_DIR) + "/commands/tests/check_tool_schemas.py";
  // The single quotes keep paths with spaces in one piece. Error output goes to the report as
  // well, so a script that can't start still leaves its reason in the failure message.
  const std::string command = "/usr/bin/python3 '" + script + "' '" + (dir / "tools.json").string() + "' '" +
                              (dir / "cases.json").string() + "' > '" + (dir / "report.txt").string() + "' 2>&1";
  int status = std::system(command.c_str());
  std::ifstream in(dir / "report.txt");
  std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << report;
  // Besides the exit status, the counts are checked, so a run that read too few tools or cases
  // can't pass. Adding a command or a case means changing them.
  EXPECT_NE(report.find("17 tools, 6 cases, 0 problems"), std::string::npos) << report;
}

}  // namespace
}  // namespace qrl::cmd

namespace qrl::cmd {
namespace {

// The layer is empty, so pixel filters that run answer "nothing to change", and only the change to
// the palette leaves a step. Kinds are numbered from 0 to 38, which makes kind=39 the first one
// out of range. A look-up table path is checked even when `name` picks a filter that has no use
// for it, as the Sepia case shows.
TEST(FilterCommands, AnswersAndUndoSteps) {
  struct Case {
    const char* line;
    bool ok;
    const char* message;
    size_t steps;
  } cases[] = {
      {"filter.apply name=Blur to=palette", false, "Blur works on pixels, not the palette.", 0},
      {"filter.apply name=Invert settings=a=5", true, "Invert: nothing to change.", 0},  // the kind from name
      {"filter.apply name=Invert settings=kind=39", false, "Those settings couldn't be read.", 0},
      {"filter.apply name=Invert mix=0", true, "Invert: nothing to change.", 0},
      {"filter.apply name=Sharpness", false,
       "filter.apply: name should be one of Brightness and contrast, Hue and saturation, Colour balance, Posterise, Invert, Greyscale, Fit to palette, Blur, Sharpen, Noise, Pixelate, Outline, Drop shadow, Clean up stray pixels, Grow or shrink, Levels, Curves, Replace colours, Gradient map, Rotate, Auto-shade, Exposure, White balance, Vibrance, Shadows and highlights, Split toning, Sepia, Duotone, Selective colour, Colour look-up (.cube), Film grain, Vignette, Smooth, keeping edges, Oil paint, Toon (cel shading), Pencil or ink sketch, Halftone, Posterise smoothly, Punch for few colours (it was \"Sharpness\")."
       "",
       0},
      {"filter.apply name=Blur a=nan", false, "filter.apply: a should be a number (it was \"nan\").", 0},
      {"filter.apply name=blur", true, "Blur: nothing to change.", 0},
      {"filter.apply name=Invert to=palette", true, "Invert: 15 palette colours changed.", 1},
      {"filter.apply name=Sepia settings=\"kind=29 a=3 lut=/etc/passwd\"", false,
       "The look-up table \"/etc/passwd\" wasn't read: settings may only name a .cube file you chose or one in the "
       "look-up-table folder.",
       0},
      {"filter.apply name=\"Colour look-up (.cube)\" settings=\"kind=29 lut=../../x.cube\"", false,
       "The look-up table \"../../x.cube\" wasn't read: settings may only name a .cube file you chose or one in the "
       "look-up-table folder.",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Fixture f;
    // A copy taken before the command, so that a case without an undo step can be shown to have
    // left the colours alone too.
    const std::vector<Rgb> palette = f.doc->palettes[0].colours;
    Result r = f.Run(c.line);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(f.Steps(), c.steps);
    if (c.steps == 0) {
      EXPECT_EQ(f.doc->palettes[0].colours, palette);
    }
  }
}

TEST(FilterCommands, PixelsChangeInsideTheSelectionAsOneStepThatUndoes) {
  Fixture f;
  ASSERT_TRUE(f.Run("draw.rect x=0 y=0 w=16 h=12 colour=3 filled=true").ok);
  const std::vector<uint8_t> before = f.doc->layers[0].pixels;
  // A span is a row followed by its first and last column, both included: two rows of columns 4 to
  // 6 make the 6 pixels the answer reports. At(5, 2) below lies inside and At(3, 2) just outside
  // the left edge.
  f.selection.SetFromSpans({Span{2, 4, 6}, Span{3, 4, 6}}, f.doc->width, f.doc->height);
  Result r = f.Run("filter.apply name=Invert");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "Invert: 6 pixels changed.");
  EXPECT_EQ(f.Steps(), 2u);
  EXPECT_EQ(f.Painted(), 16 * 12);
  EXPECT_NE(f.At(5, 2), 3);
  EXPECT_EQ(f.At(3, 2), 3);
  f.undo.Undo();
  EXPECT_EQ(f.doc->layers[0].pixels, before);

  f.doc->colourMode = ColourMode::TrueColour;
  // The selection is still in place, so the true-colour run also changes 6 pixels. Inverting takes
  // each channel from 255, so 10, 20, 30 becomes 245, 235, 225, and the alpha of 255 stays.
  f.doc->layers[0].rgba.assign(f.doc->PixelCount(), PackRgba(10, 20, 30, 255));
  EXPECT_EQ(f.Run("filter.apply name=Outline").message, "Outline works on colour numbers: it needs a palette picture.");
  EXPECT_EQ(f.Run("filter.apply name=Invert to=palette").message,
            "A true-colour picture has no palette to adjust: use to=pixels.");
  r = f.Run("filter.apply name=Invert");
  EXPECT_EQ(r.message, "Invert: 6 pixels changed.");
  EXPECT_EQ(f.doc->layers[0].rgba[size_t(2 * 16 + 5)], PackRgba(245, 235, 225, 255));
}

TEST(FilterCommands, InfoFiltersListsEveryKindWithNoPicture) {
  Fixture f;
  f.open = false;
  Result r = f.Run("info.filters");
  ASSERT_TRUE(r.ok);
  // Line breaks stand between the entries and not after the last, so 38 of them mean 39 filters.
  EXPECT_EQ(std::count(r.message.begin(), r.message.end(), '\n'), 38);
  EXPECT_EQ(r.message.substr(0, r.message.find('\n')),
            "Brightness and contrast: a = brightness -100..100, b = contrast -100..100, c = gamma 0.2..5.");
}

}  // namespace
}  // namespace qrl::cmd
