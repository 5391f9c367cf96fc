// The canvas tools' table and what each tool object does with a press, a
// drag, the release and Escape on a headless App.
#include <gtest/gtest.h>

#include <set>

#include "app/app.h"
#include "app/module_host.h"
#include "app/tools/canvas_tool.h"
#include "document/tests/test_pictures.h"
#include "app/strokes/strokes_module.h"

namespace qrl {
namespace {

struct ToolCanvas {
  App app;
  Session* session = nullptr;
  View* view = nullptr;
  ToolCanvas() {
    app.InitHeadless(App::HeadlessOptions{false, false, true});
    session = app.AddSession(testing::BlankPicture(48, 32, 16));
    view = app.NewView(session);
    app.workspace.activeView = view;
    app.strokes->tools.leftColour = 3;
    app.strokes->tools.rightColour = 0;
  }
  ~ToolCanvas() { app.Shutdown(); }
  ModuleContext& Context() { return ModuleHost::Of(app).Context(); }
  std::vector<std::string> Labels() {
    size_t position = 0;
    std::vector<std::string> labels;
    for (const auto& entry : session->undo.History(position)) labels.push_back(entry.label);
    return labels;
  }
  size_t Painted() const {
    const auto& pixels = session->document->layers[0].pixels;
    return size_t(std::count_if(pixels.begin(), pixels.end(), [](uint8_t p) { return p != 0; }));
  }
};

std::set<int32_t> Numbers(const StrokeModule& strokes, bool (*has)(const CanvasTool&)) {
  std::set<int32_t> numbers;
  for (int32_t n = 0; n < kToolCount; ++n)
    if (has(strokes.CanvasToolFor(*ToolFromNumber(n)))) numbers.insert(n);
  return numbers;
}

TEST(CanvasTools, TheTableHoldsEveryToolByItsNumber) {
  ToolCanvas canvas;
  const StrokeModule& strokes = *canvas.app.strokes;
  for (int32_t n = 0; n < kToolCount; ++n) {
    SCOPED_TRACE(ToolInfo(*ToolFromNumber(n)).name);
    const CanvasTool& tool = strokes.CanvasToolFor(*ToolFromNumber(n));
    EXPECT_EQ(ToolNumber(tool.tool), n);
    EXPECT_TRUE(tool.press && tool.drag && tool.release && tool.cancel);
  }
  // A number from outside the table never reads past it.
  EXPECT_EQ(strokes.CanvasToolFor(Tool(-1)).tool, Tool::Freehand);
  EXPECT_EQ(strokes.CanvasToolFor(Tool(kToolCount)).tool, Tool::Freehand);

  // The groups the stroke code, the preview, the recorder and the canvas ask for.
  using S = std::set<int32_t>;
  const auto numbers = [&strokes](bool (*has)(const CanvasTool&)) { return Numbers(strokes, has); };
  EXPECT_EQ(numbers([](const CanvasTool& t) { return !t.paints; }), (S{14, 15, 16, 17, 19, 20}));
  EXPECT_EQ(numbers([](const CanvasTool& t) { return t.recorded; }),
            (S{0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 13, 15, 16, 17}));
  EXPECT_EQ(numbers([](const CanvasTool& t) { return t.brushFootprint; }), (S{0, 1, 2, 3, 4, 5, 7, 9, 11}));
  EXPECT_EQ(numbers([](const CanvasTool& t) { return t.footprintWhileDrawing; }), (S{0, 2}));
  EXPECT_EQ(numbers([](const CanvasTool& t) { return t.preview == ToolPreview::Shape; }), (S{3, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(numbers([](const CanvasTool& t) { return t.preview == ToolPreview::Curve; }), (S{4}));
  EXPECT_EQ(numbers([](const CanvasTool& t) { return t.preview == ToolPreview::Polygon; }), (S{11, 12}));
  EXPECT_EQ(numbers([](const CanvasTool& t) { return t.cursor == ToolCursor::Arrow; }), (S{19}));
  EXPECT_EQ(numbers([](const CanvasTool& t) { return t.anyLayer; }), (S{19}));
  EXPECT_EQ(numbers([](const CanvasTool& t) { return t.placesOnObjectLayers; }), (S{18}));
  EXPECT_EQ(numbers([](const CanvasTool& t) { return t.help != nullptr; }), (S{16, 17, 19, 20}));
  EXPECT_EQ(strokes.CanvasToolFor(Tool::MagicWand).options, ToolOptions::MagicWand);
  EXPECT_EQ(strokes.CanvasToolFor(Tool::Airbrush).options, ToolOptions::Airbrush);
  EXPECT_EQ(strokes.CanvasToolFor(Tool::Pointer).options, ToolOptions::SelectionTransform);
}

TEST(CanvasTools, EveryToolHasAMapObjectAndTheTableTakesToolsAtRunTime) {
  ToolCanvas canvas;
  const ToolTable& tools = canvas.Context().CanvasTools();
  for (int32_t n = 0; n < kToolCount; ++n) {
    SCOPED_TRACE(ToolInfo(*ToolFromNumber(n)).name);
    const CanvasTool& tool = tools.Find(ToolSurface::Map, *ToolFromNumber(n));
    EXPECT_EQ(ToolNumber(tool.tool), n);
    EXPECT_TRUE(tool.press && tool.drag && tool.release && tool.cancel);
  }
  for (const ToolSurface surface : {ToolSurface::Picture, ToolSurface::Map}) {
    const ToolSurfaceSteps& steps = tools.Steps(surface);
    EXPECT_TRUE(steps.press && steps.drag && steps.release);
  }
  // A table of its own: a surface without a tool's object answers with its
  // Freehand, and a tool added later replaces the one there.
  const auto made = [](Tool tool) { return ToolActingAtPress(tool, [](const ToolEvent&) {}); };
  ToolTable table;
  table.Add(ToolSurface::Picture, made(Tool::Freehand));
  EXPECT_EQ(table.Find(ToolSurface::Picture, Tool::Fill).tool, Tool::Freehand);
  table.Add(ToolSurface::Picture, made(Tool::Fill));
  EXPECT_EQ(table.Find(ToolSurface::Picture, Tool::Fill).tool, Tool::Fill);

  // A tool added through the context after the start, as a plugin adds one,
  // is what a press on a picture runs from then on.
  std::vector<Point> pressed;
  CanvasTool own = ToolActingAtPress(Tool::Fill, [&pressed](const ToolEvent& e) { pressed.push_back(e.point); });
  canvas.Context().AddCanvasTool(ToolSurface::Picture, own);
  canvas.app.strokes->tools.tool = Tool::Fill;
  canvas.app.strokes->PressTool(canvas.view, 5, 6, false);
  canvas.app.strokes->ReleaseTool();
  EXPECT_EQ(pressed, (std::vector<Point>{{5, 6}}));
  EXPECT_EQ(canvas.Painted(), 0u);
  EXPECT_TRUE(canvas.Labels().empty());
}

// Every tool through its press, a drag and its release, and again through
// its press, a drag and Escape: what stays, and that Escape leaves nothing.
TEST(CanvasTools, EveryToolAnswersPressDragReleaseAndEscape) {
  const struct Case {
    Tool tool;
    bool dragsAfterPress;            // the press starts a stroke that follows the pointer
    std::vector<std::string> steps;  // the history after the release
    bool paints;                     // pixels changed after the release
  } cases[] = {
      {Tool::Freehand, true, {"Freehand"}, true},
      {Tool::DottedFreehand, true, {"Dotted freehand"}, true},
      {Tool::Airbrush, true, {"Airbrush"}, true},
      {Tool::Line, true, {"Line"}, true},
      {Tool::Curve, true, {}, false},  // it waits for its bend
      {Tool::Rectangle, true, {"Rectangle"}, true},
      {Tool::FilledRectangle, true, {"Filled rectangle"}, true},
      {Tool::Circle, true, {"Circle"}, true},
      {Tool::FilledCircle, true, {"Filled circle"}, true},
      {Tool::Ellipse, true, {"Ellipse"}, true},
      {Tool::FilledEllipse, true, {"Filled ellipse"}, true},
      {Tool::Polygon, false, {}, false},  // its corners wait for more clicks
      {Tool::FilledPolygon, false, {}, false},
      {Tool::Fill, false, {"Fill"}, true},  // done at the press
      {Tool::PickColour, true, {}, false},
      {Tool::PickUpBrush, true, {}, false},
      {Tool::SelectRectangle, true, {"Select box"}, false},
      {Tool::SelectLasso, true, {"Select lasso"}, false},
      {Tool::Text, false, {}, false},     // asks for the Text dialog
      {Tool::Pointer, false, {}, false},  // nothing to pick on a pixel layer
      {Tool::MagicWand, false, {"Magic wand"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToolInfo(c.tool).name);
    {
      ToolCanvas canvas;
      App& app = canvas.app;
      app.strokes->tools.tool = c.tool;
      app.strokes->BeginStroke(canvas.view, 4, 4, false);
      EXPECT_EQ(app.strokes->tools.strokeActive, c.dragsAfterPress);
      app.strokes->UpdateStroke(20, 12);
      app.strokes->UpdateStroke(6, 20);
      app.strokes->EndStroke();
      EXPECT_FALSE(app.strokes->tools.strokeActive);
      EXPECT_EQ(canvas.Labels(), c.steps);
      EXPECT_EQ(canvas.Painted() > 0, c.paints);
      EXPECT_EQ(app.strokes->tools.curve.on, c.tool == Tool::Curve);
      EXPECT_EQ(app.strokes->tools.polygon.on, IsPolygonTool(c.tool));
      EXPECT_EQ(app.strokes->tools.textSettings.openRequest, c.tool == Tool::Text);
      // The picked-up brush takes the box and hands over to Freehand.
      if (c.tool == Tool::PickUpBrush) {
        EXPECT_EQ(app.strokes->tools.tool, Tool::Freehand);
        EXPECT_EQ(app.strokes->tools.paint.brush.width, 3);
        EXPECT_EQ(app.strokes->tools.paint.brush.height, 17);
      }
    }
    {
      ToolCanvas canvas;
      App& app = canvas.app;
      app.strokes->tools.tool = c.tool;
      app.strokes->BeginStroke(canvas.view, 4, 4, false);
      app.strokes->UpdateStroke(20, 12);
      app.strokes->CancelStroke();
      EXPECT_FALSE(app.strokes->tools.strokeActive);
      EXPECT_EQ(app.strokes->tools.strokeView, nullptr);
      EXPECT_FALSE(app.strokes->tools.curve.on || app.strokes->tools.polygon.on);
      EXPECT_TRUE(app.strokes->tools.lassoPoints.empty());
      // What a press alone does stays (the fill, the wand's selection); a drag leaves nothing.
      const bool atPress = c.tool == Tool::Fill || c.tool == Tool::MagicWand;
      EXPECT_EQ(canvas.Labels(), atPress ? c.steps : std::vector<std::string>{});
      EXPECT_EQ(canvas.Painted() > 0, atPress && c.paints);
      app.strokes->EndStroke();  // the release after Escape does nothing
      EXPECT_EQ(canvas.Labels(), atPress ? c.steps : std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

TEST(CanvasTools, PixelPerfectNotesWhyItDoesNotApply) {
  struct Case {
    const char* what;
    Tool tool;
    PaintMode mode;
    int32_t brushSize;
    bool custom;
    int32_t smooth;
    const char* note;  // null: none
  };
  const char* kSmooth = "(off while smooth edges are on)";
  const char* kOnePixel = "(needs the 1-pixel built-in brush)";
  const Case cases[] = {
      {"applies", Tool::Freehand, PaintMode::Colour, 1, false, 0, nullptr},
      {"smoothed", Tool::Freehand, PaintMode::Colour, 1, false, 30, kSmooth},
      {"smoothed, bigger brush", Tool::Freehand, PaintMode::Colour, 3, false, 30, kSmooth},
      {"smoothed, custom brush", Tool::Freehand, PaintMode::Colour, 1, true, 30, kOnePixel},
      {"bigger brush", Tool::Freehand, PaintMode::Colour, 3, false, 0, kOnePixel},
      {"smear", Tool::Freehand, PaintMode::Smear, 1, false, 0, kOnePixel},
      {"shade, smoothed", Tool::Freehand, PaintMode::Shade, 1, false, 30, nullptr},
      {"another tool", Tool::Line, PaintMode::Colour, 3, false, 30, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaintSettings s;
    s.tool = c.tool;
    s.mode = c.mode;
    s.smoothEdges = c.smooth;
    s.pixelPerfect = true;
    s.brush = c.custom ? Brush::FromPixels(1, 1, {4}) : Brush::BuiltIn(1, c.brushSize);
    const char* note = PixelPerfectNote(s);
    EXPECT_EQ(note ? std::string(note) : std::string(), c.note ? std::string(c.note) : std::string());
    s.pixelPerfect = false;
    EXPECT_EQ(PixelPerfectNote(s), nullptr);
  }
}

}  // namespace
}  // namespace qrl
