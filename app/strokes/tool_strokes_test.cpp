// Tool strokes on the App without a window: the steps they make, the pixels
// against the painting core's own, Escape, the tool preview and the macro.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/filters/filter_module.h"
#include "app/tests/headless_app.h"
#include "app/shortcut_keys.h"
#include "app/selection/selection_module.h"
#include "document/tests/test_pictures.h"
#include "paint/shape_tools.h"
#include "app/picture_extras/animation_windows.h"
#include "app/strokes/strokes_module.h"

namespace qrl {
namespace {

// A windowless app with one blank picture open and the colours fixed: 3 on the left button, 0 on
// the right. Tests count layer bytes equal to 3 to see what the left button painted, so a test
// that changes leftColour can't rely on that count.
struct StrokeCanvas : testing::HeadlessApp {
  explicit StrokeCanvas(int w = 48, int h = 32, const App::HeadlessOptions& options = testing::NoSettingsNoCanvas())
      : HeadlessApp(options) {
    Open(testing::BlankPicture(w, h, 16));
    app.strokes->tools.leftColour = 3;
    app.strokes->tools.rightColour = 0;
  }
  // Compares well as a whole list: a stroke that leaves one step too many fails a test just as a
  // wrong label does. History also writes a position, which is of no use here.
  std::vector<std::string> Labels() {
    size_t position = 0;
    std::vector<std::string> labels;
    for (const auto& entry : session->undo.History(position)) labels.push_back(entry.label);
    return labels;
  }
  // Presses at the first point and moves through the others but doesn't release, so a test can
  // look at, cancel or close a stroke that is still open. Callers finish with EndStroke
  // themselves. The list must hold at least one point, and a single point is a press without
  // movement.
  void Drag(const std::vector<Point>& points, bool right = false) {
    app.strokes->BeginStroke(view, points[0].x, points[0].y, right);
    for (size_t i = 1; i < points.size(); ++i) app.strokes->UpdateStroke(points[i].x, points[i].y);
  }
};

// Far outside the picture too: painting and the undo capture clip to the picture widened by the brush.
const std::vector<Point> kPath = {{4, 4}, {20, 9}, {-30, 20}, {-2000000, 9}, {30, 28}, {30, 28}, {44, 2}};

// Paints one path twice, through the module's press, move and release and then straight through
// the painting core, and wants identical layer bytes. The history must also show a single step,
// however many points the path has.
TEST(ToolStrokes, FreehandIsOneStepWithTheCoresPixels) {
  for (int32_t size : {1, 3, 6}) {
    SCOPED_TRACE(size);
    StrokeCanvas canvas;
    canvas.app.strokes->tools.paint.brush = Brush::BuiltIn(1, size);
    canvas.Drag(kPath);
    canvas.app.strokes->EndStroke();
    EXPECT_EQ(canvas.Labels(), std::vector<std::string>{"Freehand"});

    // The same stroke painted by the core alone.
    auto expected = testing::BlankPicture(48, 32, 16);
    UndoStack undo;
    // Taken from the canvas after its stroke, so the core paints with the same brush size and
    // settings that the tool had.
    PaintSettings settings = canvas.app.strokes->tools.Settings();
    std::vector<Rgb> palette = expected->PaletteColours(0);
    const PaintOptions options = MakePaintOptions(settings, *expected, false, palette, nullptr, nullptr);
    // The label belongs to the step opened here, so PaintSpans below gets null for its own. Both
    // strokes therefore gather their pixels under one open step until EndStroke.
    undo.BeginStroke(*expected, "Freehand");
    std::vector<ColourSpan> spans;
    // The press stamps the brush once in colour 3 at the first point. The segments then join each
    // point to the one before it.
    settings.brush.Stamp(kPath[0].x, kPath[0].y, 3, false, spans);
    // The repeated point 30,28 adds no segment, so the seven points of kPath give five segments
    // rather than six.
    for (size_t i = 1; i < kPath.size(); ++i)
      if (!(kPath[i] == kPath[i - 1])) StrokeSegmentSpans(settings, *expected, false, kPath[i - 1], kPath[i], 1, spans);
    PaintSpans(*expected, undo, spans, options, false, SpanHook(), nullptr);
    undo.EndStroke(*expected);
    EXPECT_EQ(canvas.doc().layers[0].pixels, expected->layers[0].pixels);
  }
}

// Runs the same three-point drag with each tool in the table and checks the step's label and,
// where the size is plain to work out, the number of pixels painted.
TEST(ToolStrokes, EachToolMakesOneStepWithItsLabel) {
  struct Case {
    Tool tool;
    int32_t symmetry;
    std::string label;
    size_t painted;  // pixels of colour 3 afterwards, 0 for any
  };
  // The rectangle spans the first and last points with both ends included: columns 5 to 15 are 11
  // and rows 5 to 13 are 9. The middle point 9,8 leaves no trace. A fill covers all 48 x 32 pixels
  // because the blank picture is one even area.
  const Case cases[] = {
      {Tool::Line, 0, "Line", 0},
      {Tool::FilledRectangle, 0, "Filled rectangle", 11 * 9},
      {Tool::FilledCircle, 0, "Filled circle", 0},
      {Tool::Fill, 0, "Fill", 48 * 32},
      {Tool::Fill, 3, "Fill", 48 * 32},  // four fills, one step
      {Tool::DottedFreehand, 0, "Dotted freehand", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StrokeCanvas canvas;
    canvas.app.strokes->tools.tool = c.tool;
    canvas.app.strokes->tools.paint.symmetryMode = c.symmetry;
    canvas.Drag({{5, 5}, {9, 8}, {15, 13}});
    canvas.app.strokes->EndStroke();
    EXPECT_EQ(canvas.Labels(), std::vector<std::string>{c.label});
    const auto& pixels = canvas.doc().layers[0].pixels;
    const size_t count = std::count(pixels.begin(), pixels.end(), 3);
    if (c.painted) {
      EXPECT_EQ(count, c.painted);
    }
    // Also holds for the rows whose exact count is left open, so a tool that makes a step without
    // painting fails here.
    EXPECT_GT(count, 0u);
    EXPECT_FALSE(canvas.app.strokes->tools.strokeActive);
  }
}

// Goes through the refusals on one canvas, in order: a locked layer, which stops painting but not
// selecting, and then an adjustment layer. Later parts build on the selection and the history that
// earlier ones left.
TEST(ToolStrokes, RefusalsPaintNothing) {
  StrokeCanvas canvas;
  canvas.doc().layers[0].name = "Background";
  canvas.doc().layers[0].locked = true;
  canvas.app.strokes->tools.tool = Tool::Fill;
  canvas.app.strokes->BeginStroke(canvas.view, 3, 3, false);
  EXPECT_EQ(canvas.app.shell.status.text, "\"Background\" is locked. Unlock it in the Layers panel to paint on it.");
  EXPECT_TRUE(canvas.Labels().empty());
  // Pick colour and the select box still work on a locked layer.
  canvas.app.strokes->tools.tool = Tool::SelectRectangle;
  // Both corners belong to the box: columns 2 to 6 and rows 2 to 5 give 5 x 4 = 20 pixels. The
  // selection is a step in the history of its own, even though no pixel changed.
  canvas.Drag({{2, 2}, {6, 5}});
  canvas.app.strokes->EndStroke();
  EXPECT_EQ(canvas.session->selection.Count(), 5u * 4u);
  EXPECT_EQ(canvas.Labels(), std::vector<std::string>{"Select box"});
  // A shift-click keeps the selection, a plain click clears it.
  canvas.app.strokes->tools.shiftHeld = true;
  // One point followed by the release is a click without movement, which the select box treats
  // differently from a drag.
  canvas.Drag({{9, 9}});
  canvas.app.strokes->EndStroke();
  EXPECT_EQ(canvas.session->selection.Count(), 20u);
  canvas.app.strokes->tools.shiftHeld = false;
  canvas.Drag({{9, 9}});
  canvas.app.strokes->EndStroke();
  EXPECT_TRUE(canvas.session->selection.Empty());

  // Unlocked first, so that the refusal below can come only from the layer's kind. BeginStroke
  // checks that before it hands the press to the tool, and the message quotes the name set at the
  // start.
  canvas.doc().layers[0].locked = false;
  canvas.doc().layers[0].kind = LayerKind::Adjustment;
  canvas.app.strokes->tools.tool = Tool::Freehand;
  canvas.app.strokes->BeginStroke(canvas.view, 3, 3, false);
  EXPECT_EQ(canvas.app.shell.status.text,
            "\"Background\" is an adjustment layer: it has no pixels, it adjusts the layers beneath. Pick a "
            "picture layer to paint.");
  EXPECT_FALSE(canvas.app.strokes->tools.strokeActive);
}

// The refusal stands ahead of any tool's own press, so it covers the select box, which paints
// nothing, as well as the brushes. As strokeActive stays false, the moves and the release that
// follow return at once.
TEST(ToolStrokes, AnOpenFilterPreviewRefusesEveryTool) {
  for (Tool tool : {Tool::Freehand, Tool::Fill, Tool::FilledRectangle, Tool::SelectRectangle}) {
    SCOPED_TRACE(tool);
    StrokeCanvas canvas;
    canvas.app.filtering->OpenFilterWindow(7);  // Blur
    ASSERT_TRUE(canvas.app.filtering->state.filterOpen);
    canvas.app.strokes->tools.tool = tool;
    canvas.Drag({{2, 2}, {9, 7}});
    canvas.app.strokes->EndStroke();
    EXPECT_EQ(canvas.app.shell.status.text, "Apply or cancel the filter first.");
    EXPECT_FALSE(canvas.app.strokes->tools.strokeActive);
    EXPECT_TRUE(canvas.Labels().empty());
    EXPECT_EQ(std::count(canvas.doc().layers[0].pixels.begin(), canvas.doc().layers[0].pixels.end(), 3), 0);
    // Closing the filter lets the tool work again.
    canvas.app.filtering->CloseFilterWindow();
    canvas.Drag({{2, 2}, {9, 7}});
    canvas.app.strokes->EndStroke();
    EXPECT_FALSE(canvas.Labels().empty());
  }
}

// Cancels a drag halfway with tools that work in different ways and wants the bytes and the
// history as they were. The filled rectangle painted first shows that Escape takes back the open
// stroke alone and not the finished step before it.
TEST(ToolStrokes, EscapeMidDragLeavesBytesAndHistory) {
  for (Tool tool : {Tool::Freehand, Tool::DottedFreehand, Tool::Airbrush, Tool::Line, Tool::FilledRectangle, Tool::Curve, Tool::Polygon}) {
    SCOPED_TRACE(tool);
    StrokeCanvas canvas;
    canvas.app.strokes->tools.tool = Tool::FilledRectangle;
    canvas.Drag({{1, 1}, {7, 7}});  // one step already there
    canvas.app.strokes->EndStroke();
    const std::vector<uint8_t> before = canvas.doc().layers[0].pixels;
    canvas.app.strokes->tools.tool = tool;
    canvas.app.strokes->tools.paint.brush = Brush::BuiltIn(1, 4);
    // Left without a release, so the cancel meets an open stroke, a polygon with its first corner
    // set, or a curve whose line isn't finished yet.
    canvas.Drag({{10, 10}, {30, 20}, {-5, 25}});
    canvas.app.strokes->CancelStroke();
    canvas.app.strokes->EndStroke();  // the release after Escape does nothing
    EXPECT_EQ(canvas.doc().layers[0].pixels, before);
    EXPECT_EQ(canvas.Labels(), std::vector<std::string>{"Filled rectangle"});
    EXPECT_FALSE(canvas.session->undo.StrokeOpen());
    EXPECT_FALSE(canvas.app.strokes->tools.curve.on || canvas.app.strokes->tools.polygon.on);
  }
}

// What the user sees while dragging a shape must be what the release paints, pixel for pixel. The
// drag passes through points it doesn't end on, one of them outside the picture, so leftovers of
// an earlier preview would show up as differences.
TEST(ToolStrokes, PreviewPlanesEqualWhatTheReleasePaints) {
  for (Tool tool : {Tool::Line, Tool::Rectangle, Tool::FilledRectangle, Tool::FilledCircle, Tool::FilledEllipse}) {
    for (int32_t fill : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "tool " << tool << " fill " << fill);
      StrokeCanvas canvas;
      canvas.app.strokes->tools.tool = tool;
      canvas.app.strokes->tools.paint.fillKind = fill;
      canvas.app.strokes->tools.paint.brush = Brush::BuiltIn(1, 3);
      canvas.Drag({{6, 5}, {20, 10}, {-4, 40}, {37, 22}});
      canvas.app.strokes->UpdateToolPreview();
      Document& doc = canvas.doc();
      ASSERT_EQ(canvas.app.workspace.overlayDocument, &doc);
      // A copy, because the document goes on to be painted and its preview updated again before
      // the two are compared.
      const std::vector<uint16_t> preview = doc.preview;
      canvas.app.strokes->EndStroke();
      canvas.app.strokes->UpdateToolPreview();
      EXPECT_EQ(canvas.app.workspace.overlayDocument, nullptr);
      ASSERT_EQ(preview.size(), doc.layers[0].pixels.size());
      size_t shown = 0;
      for (size_t i = 0; i < preview.size(); ++i) {
        const int32_t painted = doc.layers[0].pixels[i];
        // The preview holds the colour number plus one, with 0 for no preview: 4 stands for colour
        // 3, and 1 for colour 0. Where nothing is shown the layer must still hold the blank
        // picture's 0.
        ASSERT_EQ(preview[i] ? preview[i] - 1 : 0, painted) << "pixel " << i;
        shown += preview[i] != 0;
      }
      // Without this an empty preview beside an empty layer would pass the comparison.
      EXPECT_GT(shown, 10u);
    }
  }
}

// Shapes that take several presses must still end as one step each. The corners need no release
// here, since the press alone adds a corner, while the curve needs its release before it waits for
// the bend.
TEST(ToolStrokes, PolygonAndCurveFinishAsOneStep) {
  StrokeCanvas canvas;
  canvas.app.strokes->tools.tool = Tool::FilledPolygon;
  for (Point p : std::vector<Point>{{2, 2}, {20, 3}, {12, 18}}) canvas.app.strokes->BeginStroke(canvas.view, p.x, p.y, false);
  canvas.app.strokes->BeginStroke(canvas.view, 2, 2, false);  // the first corner again closes it
  EXPECT_EQ(canvas.Labels(), std::vector<std::string>{"Filled polygon"});
  canvas.app.strokes->tools.tool = Tool::Curve;
  canvas.Drag({{1, 30}, {40, 30}});
  canvas.app.strokes->EndStroke();
  EXPECT_TRUE(canvas.app.strokes->tools.curve.on);
  // The press that gives the bend finishes the curve inside BeginStroke, before the tool's own
  // press is reached, so the step is there without a release.
  canvas.app.strokes->BeginStroke(canvas.view, 20, 20, false);
  EXPECT_EQ(canvas.Labels(), (std::vector<std::string>{"Filled polygon", "Curve"}));
}

TEST(ToolStrokes, RecordsTheStrokeForAMacro) {
  StrokeCanvas canvas;
  canvas.app.commands.registry.recording = true;
  canvas.app.strokes->tools.leftColour = 40;  // recorded as it stood before clamping
  // UpdateStroke leaves out a point equal to the last one captured, so the second 1,2 is missing
  // from the recorded line. The left button isn't written either; only the right one gets an
  // argument.
  canvas.Drag({{1, 2}, {1, 2}, {5, 6}, {-3, 7}});
  canvas.app.strokes->EndStroke();
  ASSERT_EQ(canvas.app.commands.registry.recorded.size(), 1u);
  EXPECT_EQ(canvas.app.commands.registry.recorded[0], "paint.stroke colour=40 points=\"1,2 5,6 -3,7\" shape=round size=1 tool=Freehand");
  canvas.app.strokes->tools.tool = Tool::Pointer;  // the Pointer is not recorded
  canvas.Drag({{1, 2}});
  canvas.app.strokes->EndStroke();
  EXPECT_EQ(canvas.app.commands.registry.recorded.size(), 1u);
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// Gives each of three frames its own mark, picks up a box over it, and checks that every frame's
// pixels arrive in a cel of their own, in frame order.
TEST(ToolStrokes, PickUpAnimatedBrushTakesACelFromEveryFrame) {
  StrokeCanvas canvas;
  Document& d = canvas.doc();
  ASSERT_GE(d.AddFrame(1, true), 0);
  ASSERT_GE(d.AddFrame(2, true), 0);
  for (int32_t f = 0; f < 3; ++f) {
    d.SetCurrentFrame(f);
    // Marks the pixel at column 5, row 5 of the current frame with 1, 2 or 3. The frame has to be
    // made current first, because the active layer is looked up afresh for each one.
    d.ActiveLayer()->pixels[size_t(5) * d.width + 5] = uint8_t(f + 1);
  }
  d.SetCurrentFrame(0);
  ASSERT_TRUE(RunMenuEntry(canvas.app, "Brush", "Pick up animated brush"));
  EXPECT_EQ(canvas.app.strokes->tools.tool, Tool::PickUpBrush);
  canvas.Drag({{4, 4}, {6, 6}});
  canvas.app.strokes->EndStroke();
  const AnimBrush& anim = canvas.app.pictureExtras->animation.animBrush;
  ASSERT_EQ(anim.cels.size(), 3u);
  // Arming lasts for one pick-up, which is why the second one further down takes a plain brush.
  EXPECT_FALSE(anim.armed);
  EXPECT_EQ(canvas.app.shell.status.text,
            "Picked up a 3-frame animated brush (3 x 3). It moves on a frame with each stamp.");
  for (int32_t f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    ASSERT_EQ(anim.cels[size_t(f)].width, 3);
    // The box from 4,4 to 6,6 is 3 x 3, so index 4 (row 1, column 1) is its centre: the marked
    // pixel 5,5.
    EXPECT_EQ(anim.cels[size_t(f)].pixels[4], f + 1);
  }
  // Equal numbers tie the cels to the brush in hand. The plain pick-up below changes brushVersion,
  // and the difference shows that the cels no longer belong to the current brush.
  EXPECT_EQ(anim.generation, canvas.app.strokes->tools.brushVersion);
  EXPECT_EQ(canvas.app.strokes->tools.paint.brush, anim.cels[0]);

  // The plain pick-up after it takes one brush and leaves the list alone.
  canvas.app.strokes->tools.tool = Tool::PickUpBrush;
  canvas.Drag({{4, 4}, {5, 5}});
  canvas.app.strokes->EndStroke();
  EXPECT_EQ(canvas.app.strokes->tools.paint.brush.width, 2);
  EXPECT_NE(anim.generation, canvas.app.strokes->tools.brushVersion);
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// A key going down this frame, through the shortcuts as the window sends it.
bool Press(App& app, int32_t key) {
  // Answers yes for the one key and no for every other, whatever the second argument says. The
  // result is what RunShortcuts returns, which the tests read as whether the key was used.
  KeyInput keys;
  keys.pressed = [key](int32_t asked, bool) { return asked == key; };
  return RunShortcuts(app, keys);
}

// A canvas with every command registered, for the keys that run them.
struct CommandCanvas : StrokeCanvas {
  // Static because the constructor below calls it to build its base, before the object itself
  // exists.
  static App::HeadlessOptions Options() {
    App::HeadlessOptions o = App::HeadlessOptions::Bare();
    o.registerCommands = true;
    return o;
  }
  CommandCanvas() : StrokeCanvas(48, 32, Options()) {}
  void Click(Point p, bool doubleClick = false) {
    // Set before the press, as PolygonClick reads it during BeginStroke, and cleared afterwards so
    // that the next click doesn't finish a polygon by accident.
    app.strokes->tools.doubleClick = doubleClick;
    app.strokes->BeginStroke(view, p.x, p.y, false);
    app.strokes->EndStroke();
    app.strokes->tools.doubleClick = false;
  }
};

// The reach is six screen pixels divided by the zoom, rounded down, but at least one picture
// pixel. At 16 times, 6 / 16 rounds down to 0 and becomes 1; at 1 to 1 it is 6; at half size it is
// 12. Each zoom is tried just inside and just outside, counted per axis.
TEST(PolygonTool, ClosesWithinSixScreenPixelsOfTheFirstCornerAtAnyZoom) {
  struct Case {
    int32_t zoomStep;  // 11: 16 times, 4: 1 to 1, 3: half size
    Point miss;        // the closing click's distance from the first corner
    bool closes;
  } cases[] = {
      {11, {1, 1}, true}, {11, {2, 0}, false}, {4, {6, -6}, true}, {4, {0, 7}, false},
      {3, {12, -12}, true}, {3, {13, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "zoom step " << c.zoomStep << " missed by " << c.miss.x << "," << c.miss.y);
    CommandCanvas canvas;
    canvas.view->zoom = c.zoomStep;
    canvas.app.strokes->tools.tool = Tool::Polygon;
    for (Point p : std::vector<Point>{{14, 14}, {40, 14}, {30, 28}}) canvas.Click(p);
    canvas.Click({14 + c.miss.x, 14 + c.miss.y});
    EXPECT_EQ(canvas.app.strokes->tools.polygon.on, !c.closes);
    if (c.closes) {
      EXPECT_EQ(canvas.Labels(), std::vector<std::string>{"Polygon"});
    } else {
      EXPECT_TRUE(canvas.Labels().empty());
      // A click out of reach is an ordinary corner, the fourth, and the polygon goes on waiting
      // with nothing in the history.
      EXPECT_EQ(canvas.app.strokes->tools.polygon.points.size(), 4u);
    }
  }
}

// The second press of a double-click falls on the corner just placed, so it adds none and only
// finishes. With a single corner, finishing clears the polygon without painting or making a step.
TEST(PolygonTool, DoubleClickAndEnterFinishAndOneCornerPaintsNothing) {
  struct Case {
    const char* name;
    Tool tool;
    std::vector<Point> corners;
    bool doubleClickLast;  // else Enter (main or keypad) finishes
    int32_t key;
    std::vector<std::string> labels;
  } cases[] = {
      {"double-click", Tool::Polygon, {{5, 5}, {25, 5}, {15, 20}, {15, 20}}, true, 0, {"Polygon"}},
      {"Enter", Tool::FilledPolygon, {{5, 5}, {25, 5}, {15, 20}}, false, kKeyEnter, {"Filled polygon"}},
      {"keypad Enter", Tool::Polygon, {{5, 5}, {25, 5}, {15, 20}}, false, kKeyKeypadEnter, {"Polygon"}},
      {"two corners filled: a line", Tool::FilledPolygon, {{5, 5}, {25, 5}}, false, kKeyEnter, {"Filled polygon"}},
      {"one corner", Tool::Polygon, {{5, 5}}, false, kKeyEnter, {}},
      {"one corner double-clicked", Tool::Polygon, {{5, 5}, {5, 5}}, true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandCanvas canvas;
    canvas.app.strokes->tools.tool = c.tool;
    for (size_t i = 0; i < c.corners.size(); ++i)
      canvas.Click(c.corners[i], c.doubleClickLast && i + 1 == c.corners.size());
    // A key of 0 marks the rows that finish by double-click. For the others the polygon must still
    // be waiting, which shows that the clicks alone didn't end it.
    if (c.key) {
      EXPECT_TRUE(canvas.app.strokes->tools.polygon.on);
      // Enter counts as used even when one corner is too few to paint, so it doesn't go on to
      // another shortcut.
      EXPECT_TRUE(Press(canvas.app, c.key));
    }
    EXPECT_FALSE(canvas.app.strokes->tools.polygon.on);
    EXPECT_EQ(canvas.Labels(), c.labels);
    const auto& pixels = canvas.doc().layers[0].pixels;
    const size_t painted = size_t(std::count(pixels.begin(), pixels.end(), 3));
    if (c.labels.empty()) {
      EXPECT_EQ(painted, 0u);
    } else {
      // The top side runs from column 5 to 25 with both ends included, which is 21 pixels. The
      // check after it reads that side's right end, at row 5 of a picture 48 wide.
      EXPECT_GE(painted, 21u);  // at least the top side
      EXPECT_EQ(pixels[size_t(5) * 48 + 25], 3);
    }
  }
}

// While a polygon or curve waits, Backspace and Escape belong to it, even though a selection is
// there that the same keys could act on.
TEST(PolygonTool, BackspaceAndEscapeTakeCornersNotTheSelection) {
  CommandCanvas canvas;
  Document& d = canvas.doc();
  // Filled with 5, written directly and so without a history step, to make the deletion at the end
  // visible in the bytes.
  std::fill(d.layers[0].pixels.begin(), d.layers[0].pixels.end(), 5);
  canvas.session->selection = Selection::Rectangle(0, 0, 9, 9, d.width, d.height);
  const std::vector<uint8_t> pixels = d.layers[0].pixels;
  canvas.app.strokes->tools.tool = Tool::Polygon;
  for (Point p : std::vector<Point>{{20, 4}, {40, 4}, {30, 20}}) canvas.Click(p);
  // Three corners take three presses: the first two remove a corner each, and the third, with one
  // corner left, drops the whole polygon.
  for (size_t left : {2u, 1u, 0u}) {
    SCOPED_TRACE(left);
    EXPECT_TRUE(Press(canvas.app, kKeyBackspace));
    EXPECT_EQ(canvas.app.strokes->tools.polygon.on, left > 0);
    EXPECT_EQ(canvas.app.strokes->tools.polygon.points.size(), left);
  }
  for (Point p : std::vector<Point>{{20, 4}, {40, 4}}) canvas.Click(p);
  EXPECT_TRUE(Press(canvas.app, kKeyEscape));
  EXPECT_FALSE(canvas.app.strokes->tools.polygon.on);
  // A curve waiting for its bend takes Escape too.
  canvas.app.strokes->tools.tool = Tool::Curve;
  canvas.Drag({{20, 20}, {40, 20}});
  canvas.app.strokes->EndStroke();
  ASSERT_TRUE(canvas.app.strokes->tools.curve.on);
  EXPECT_TRUE(Press(canvas.app, kKeyEscape));
  EXPECT_FALSE(canvas.app.strokes->tools.curve.on);

  EXPECT_EQ(d.layers[0].pixels, pixels);
  EXPECT_EQ(canvas.session->selection.Count(), 100u);
  EXPECT_TRUE(canvas.Labels().empty());
  // With nothing under way the keys are the selection's again.
  EXPECT_TRUE(Press(canvas.app, kKeyBackspace));
  EXPECT_EQ(canvas.Labels(), std::vector<std::string>{"Delete selection"});
  EXPECT_NE(d.layers[0].pixels, pixels);
}

// The lock is looked at when a polygon starts and again when a pending shape finishes, since the
// layer may be locked in between. A refusal at the finish also drops the pending shape, so
// unlocking the layer doesn't bring it back.
TEST(PolygonTool, ALockedLayerRefusesThePolygonAndTheCurvesBend) {
  CommandCanvas canvas;
  Layer& layer = canvas.doc().layers[0];
  // At the polygon's first corner.
  layer.locked = true;
  canvas.app.strokes->tools.tool = Tool::Polygon;
  canvas.Click({5, 5});
  EXPECT_EQ(canvas.app.shell.status.text, "This layer is locked.");
  EXPECT_FALSE(canvas.app.strokes->tools.polygon.on);
  // At its finish, locked meanwhile.
  layer.locked = false;
  for (Point p : std::vector<Point>{{5, 5}, {25, 5}, {15, 20}}) canvas.Click(p);
  layer.locked = true;
  // Emptied so that the message from the first refusal can't pass for the one expected next.
  canvas.app.shell.status.text.clear();
  EXPECT_TRUE(Press(canvas.app, kKeyEnter));
  EXPECT_EQ(canvas.app.shell.status.text, "This layer is locked.");
  EXPECT_FALSE(canvas.app.strokes->tools.polygon.on);
  // At the curve's bend, locked after its line was drawn.
  layer.locked = false;
  canvas.app.strokes->tools.tool = Tool::Curve;
  canvas.Drag({{2, 20}, {40, 20}});
  canvas.app.strokes->EndStroke();
  ASSERT_TRUE(canvas.app.strokes->tools.curve.on);
  layer.locked = true;
  canvas.app.shell.status.text.clear();
  canvas.Click({20, 5});
  EXPECT_EQ(canvas.app.shell.status.text, "This layer is locked.");
  EXPECT_FALSE(canvas.app.strokes->tools.curve.on);

  EXPECT_TRUE(canvas.Labels().empty());
  EXPECT_EQ(std::count(layer.pixels.begin(), layer.pixels.end(), 3), 0);
}

// Pending curves and polygons outlast the release, so closing their canvas has to end them. Each
// case leaves one waiting, or a text placement, closes the view and then works on a second
// picture.
TEST(ToolStrokes, AClosedCanvasLeavesNothingPointingAtIt) {
  struct Case {
    const char* name;
    Tool tool;
  } cases[] = {{"curve waiting for its bend", Tool::Curve}, {"polygon under way", Tool::Polygon}, {"text placement", Tool::Text}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StrokeCanvas canvas;
    View* other = canvas.app.NewView(canvas.app.AddSession(testing::BlankPicture(40, 30, 16)));
    canvas.app.strokes->tools.tool = c.tool;
    canvas.Drag({{4, 4}, {30, 20}});
    canvas.app.strokes->EndStroke();
    canvas.head().changed = false;  // closes without asking
    canvas.app.CloseView(canvas.view);
    ASSERT_EQ(canvas.app.workspace.views.size(), 1u);
    EXPECT_FALSE(canvas.app.strokes->tools.curve.on);
    EXPECT_FALSE(canvas.app.strokes->tools.polygon.on);
    EXPECT_EQ(canvas.app.selection->OpenTextView(), nullptr);
    // The preview of the next frames reads nothing of the closed canvas.
    canvas.app.workspace.activeView = canvas.app.workspace.hoveredView = other;
    canvas.app.strokes->UpdateToolPreview();
    EXPECT_EQ(canvas.app.workspace.overlayDocument, nullptr);
    // A later click on the other canvas starts afresh there.
    canvas.app.strokes->BeginStroke(other, 5, 5, false);
    canvas.app.strokes->EndStroke();
    // A single click starts a new polygon only with the polygon tool. For the other two tools the
    // flag must stay off.
    EXPECT_EQ(canvas.app.strokes->tools.polygon.on, c.tool == Tool::Polygon);
  }
}

// Closes a view in the middle of a freehand stroke, whose pixels are already in the layer, and
// expects the open step to be rolled back with them.
TEST(ToolStrokes, ClosingTheViewOfAStrokePutsItsPixelsBack) {
  StrokeCanvas canvas;
  // A second view of the same session keeps the picture open after the first one closes, so its
  // pixels and history can still be read below.
  View* second = canvas.app.NewView(canvas.session, canvas.view);
  const std::vector<uint8_t> before = canvas.doc().layers[0].pixels;
  canvas.Drag({{4, 4}, {30, 20}});
  ASSERT_TRUE(canvas.session->undo.StrokeOpen());
  canvas.app.CloseView(canvas.view);
  EXPECT_FALSE(canvas.app.strokes->tools.strokeActive);
  EXPECT_FALSE(canvas.session->undo.StrokeOpen());
  EXPECT_EQ(canvas.doc().layers[0].pixels, before);
  // The canvas's other view paints a whole stroke afterwards.
  canvas.app.strokes->BeginStroke(second, 2, 2, false);
  canvas.app.strokes->UpdateStroke(20, 2);
  canvas.app.strokes->EndStroke();
  // One label only: the abandoned stroke left no step, and it didn't stop the next stroke from
  // opening its own.
  EXPECT_EQ(canvas.Labels(), std::vector<std::string>{"Freehand"});
}

}  // namespace
}  // namespace qrl
