// The floating selection and the selection transform on the App without a
// window: handle drags, the angle's wrap, apply as one step, cancel.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "app/selection/selection_module.h"
#include "document/tests/test_pictures.h"
#include "paint/pixel_transform.h"
#include "base/tests/wait_until.h"
#include "app/strokes/strokes_module.h"

namespace qrl {
namespace {

struct TransformCanvas : testing::HeadlessApp {
  TransformCanvas() { Open(testing::BlankPicture(64, 48, 16)); }
  std::vector<uint8_t>& pixels() { return doc().layers[0].pixels; }
  size_t Steps() { return session->undo.UndoList().size(); }
  // Selects x0..x1, y0..y1 painted in colour 5, and drags a handle by (dx, dy).
  void Select(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) pixels()[size_t(y) * head().width + x] = 5;
    session->selection = Selection::Rectangle(x0, y0, x1, y1, head().width, head().height);
  }
  void DragHandle(int32_t handle, double fromX, double fromY, double dx, double dy, bool shift = false,
                  bool alt = false) {
    app.strokes->tools.tool = Tool::Pointer;
    app.strokes->tools.hoveredHandle = handle;
    app.selection->transform.pointerX = fromX;
    app.selection->transform.pointerY = fromY;
    app.strokes->BeginStroke(view, int32_t(fromX), int32_t(fromY), false);
    app.selection->transform.shift = shift;
    app.selection->transform.alt = alt;
    app.selection->transform.pointerX = fromX + dx;
    app.selection->transform.pointerY = fromY + dy;
    app.strokes->UpdateStroke(int32_t(fromX + dx), int32_t(fromY + dy));
    app.strokes->EndStroke();
  }
};

TEST(SelectionTransform, HandleDragsFollowThePress) {
  struct Case {
    int32_t width, handle;
    double dx, dy;
    bool shift, alt;
    int32_t stretchX, stretchY, offsetX, offsetY;
  };
  const Case cases[] = {
      {20, 5, 10, 0, false, false, 150, 100, 5, 0},   // the right side: the left side stays put
      {20, 5, 10, 0, false, true, 200, 100, 0, 0},    // Alt: from the centre
      {32, 5, 16, 0, false, false, 150, 100, 8, 0},
      {32, 5, 16, 0, false, true, 200, 100, 0, 0},
      {32, 7, 16, 0, false, false, 50, 100, 8, 0},    // the left side moved in
      {20, 2, 10, 4, true, false, 150, 150, 5, 2},    // Shift keeps proportions; 2.5 rounds to even
      {20, 5, -500, 0, false, false, 5, 100, -10, 0},  // at least 1 pixel wide
      {20, 5, 9000, 0, false, false, 1600, 100, 4500, 0},  // at most 1600 per cent
      {20, 9, 7.4, 2.6, false, false, 100, 100, 7, 3},
      {20, 9, 7.4, 2.6, true, false, 100, 100, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "width " << c.width << " handle " << c.handle << " dx " << c.dx);
    TransformCanvas canvas;
    canvas.Select(10, 10, 10 + c.width - 1, 19);
    canvas.DragHandle(c.handle, 10 + c.width, 15, c.dx, c.dy, c.shift, c.alt);
    const SelectionTransform& t = canvas.app.selection->transform;
    ASSERT_TRUE(t.on);
    EXPECT_EQ(t.stretchX, c.stretchX);
    EXPECT_EQ(t.stretchY, c.stretchY);
    EXPECT_EQ(t.offsetX, c.offsetX);
    EXPECT_EQ(t.offsetY, c.offsetY);
    EXPECT_EQ(t.handle, -1);
  }
}

TEST(SelectionTransform, AnglesWrapAndShiftStepsBy15) {
  TransformCanvas canvas;
  canvas.Select(0, 0, 9, 9);
  ASSERT_TRUE(canvas.app.selection->BeginSelectionTransform(canvas.session));
  const std::pair<int32_t, int32_t> wraps[] = {{1801, -1799}, {-1800, 1800}, {3600, 0}, {-5399, 1801 - 3600}};
  for (auto [given, stored] : wraps) {
    SCOPED_TRACE(given);
    canvas.app.selection->SetSelectionTransformAngle(given);
    EXPECT_EQ(canvas.app.selection->transform.angle, stored);
  }
  canvas.app.selection->SetSelectionTransformAngle(1800);
  canvas.app.selection->SetSelectionTransformAngle(1810);
  canvas.app.selection->transform.handle = 8;
  EXPECT_EQ(canvas.app.selection->SelectionTransformStatus(), "-179.0\xC2\xB0");
  canvas.app.selection->SetSelectionTransformAngle(0);
  // The turn handle, a little over a quarter turn round the centre (5, 5), with Shift.
  canvas.DragHandle(8, 5, -5, 10.5, 9.8, true);
  EXPECT_EQ(canvas.app.selection->transform.angle, 900);
  EXPECT_EQ(canvas.app.shell.status.text, "90.0\xC2\xB0. Enter applies, Escape puts it back.");
}

TEST(SelectionTransform, ApplyIsOneStepAndCancelRestores) {
  TransformCanvas canvas;
  canvas.Select(4, 4, 5, 5);  // a 2 x 2 block of colour 5
  const std::vector<uint8_t> before = canvas.pixels();
  canvas.DragHandle(5, 6, 5, 2, 0);  // twice as wide, the left side still
  canvas.app.strokes->UpdateToolPreview();    // the preview shows what Apply paints
  const std::vector<uint16_t> preview = canvas.doc().preview;
  canvas.app.selection->ApplySelectionTransform();
  for (size_t i = 0; i < preview.size(); ++i) EXPECT_EQ(preview[i] ? preview[i] - 1 : 0, canvas.pixels()[i]) << i;
  EXPECT_EQ(canvas.Steps(), 1u);
  EXPECT_EQ(canvas.session->undo.UndoList().back().label, "Move selection");
  EXPECT_EQ(std::count(canvas.pixels().begin(), canvas.pixels().end(), 5), 8);
  for (int32_t x = 4; x <= 7; ++x) EXPECT_EQ(canvas.pixels()[4 * 64 + x], 5) << x;
  EXPECT_EQ(canvas.session->selection.Count(), 8u);
  EXPECT_EQ(canvas.app.shell.status.text, "Transformed. Undo puts it back.");

  // Cancelled after several drags: the layer exactly as it was, no new step.
  const std::vector<uint8_t> applied = canvas.pixels();
  canvas.DragHandle(9, 5, 5, 20, 3);
  canvas.DragHandle(2, 8, 6, 5, 5);
  canvas.app.strokes->CancelStroke();  // Escape
  EXPECT_FALSE(canvas.app.selection->transform.on);
  EXPECT_EQ(canvas.pixels(), applied);
  EXPECT_EQ(canvas.Steps(), 1u);
  EXPECT_EQ(canvas.app.shell.status.text, "Transform cancelled.");
  canvas.session->undo.Undo();
  EXPECT_EQ(canvas.pixels(), before);
}

TEST(SelectionTransform, RefusalsAndTheDraggedSelection) {
  TransformCanvas canvas;
  EXPECT_FALSE(canvas.app.selection->BeginSelectionTransform(canvas.session));  // nothing selected
  canvas.Select(2, 2, 4, 3);
  canvas.doc().layers[0].name = "Background";
  canvas.doc().layers[0].locked = true;
  EXPECT_FALSE(canvas.app.selection->BeginSelectionTransform(canvas.session));
  EXPECT_EQ(canvas.app.shell.status.text, "\"Background\" is locked.");
  canvas.doc().layers[0].locked = false;

  // Dragging the selection with the select box moves its pixels as one step.
  canvas.app.strokes->tools.tool = Tool::SelectRectangle;
  canvas.app.strokes->BeginStroke(canvas.view, 3, 3, false);
  canvas.app.strokes->UpdateStroke(13, 8);
  canvas.app.strokes->EndStroke();
  EXPECT_EQ(canvas.Steps(), 1u);
  EXPECT_EQ(canvas.session->undo.UndoList().back().label, "Move selection");
  EXPECT_EQ(canvas.pixels()[2 * 64 + 2], 0);
  EXPECT_EQ(canvas.pixels()[7 * 64 + 12], 5);
  EXPECT_TRUE(canvas.session->selection.Selected(14, 8));
  // Escape during such a drag puts everything back and leaves no step.
  const std::vector<uint8_t> moved = canvas.pixels();
  canvas.app.strokes->BeginStroke(canvas.view, 13, 8, false);
  canvas.app.strokes->UpdateStroke(30, 30);
  canvas.app.strokes->CancelStroke();
  canvas.app.strokes->EndStroke();
  EXPECT_EQ(canvas.pixels(), moved);
  EXPECT_EQ(canvas.Steps(), 1u);
}

// Undoing a moved or transformed selection puts its outline back with its
// pixels, and redoing moves both again, still one step each.
TEST(SelectionTransform, UndoPutsTheOutlineBackWithThePixels) {
  TransformCanvas canvas;
  canvas.Select(2, 2, 4, 3);
  const Selection start = canvas.session->selection;
  canvas.app.strokes->tools.tool = Tool::SelectRectangle;
  canvas.app.strokes->BeginStroke(canvas.view, 3, 3, false);
  canvas.app.strokes->UpdateStroke(13, 8);
  canvas.app.strokes->EndStroke();
  const Selection moved = canvas.session->selection;
  ASSERT_TRUE(moved.Selected(14, 8));
  ASSERT_EQ(canvas.Steps(), 1u);
  ASSERT_TRUE(canvas.session->undo.Undo());
  EXPECT_TRUE(canvas.session->selection == start);
  ASSERT_TRUE(canvas.session->undo.Redo());
  EXPECT_TRUE(canvas.session->selection == moved);
  EXPECT_EQ(canvas.pixels()[7 * 64 + 12], 5);

  canvas.DragHandle(5, 15, 9, 3, 0);  // wider: the transform covers more
  canvas.app.selection->ApplySelectionTransform();
  EXPECT_EQ(canvas.Steps(), 2u);
  EXPECT_EQ(canvas.session->undo.UndoList().back().label, "Move selection");
  EXPECT_GT(canvas.session->selection.Count(), moved.Count());
  ASSERT_TRUE(canvas.session->undo.Undo());
  EXPECT_TRUE(canvas.session->selection == moved);
}

TEST(SelectionTransform, PanelRulesKeepProportionsFlipsTurnsAndReset) {
  struct Size {
    int32_t w, h, w2, h2, wantW, wantH;
  } sizes[] = {
      {100, 80, 50, 80, 50, 40},    // the width changed: the height follows
      {1, 1, 1, 3, 3, 3},           // the height changed: the width follows
      {100, 100, 100, 2000, 1600, 2000},  // clamped to 1600 (the typed field clamps its own)
      {100, 3, 50, 3, 50, 2},       // 1.5 rounds away from zero
  };
  for (const Size& c : sizes) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " to " << c.w2 << "x" << c.h2);
    int32_t w2 = c.w2, h2 = c.h2;
    KeepProportions(c.w, c.h, w2, h2);
    EXPECT_EQ(w2, c.wantW);
    EXPECT_EQ(h2, c.wantH);
  }

  TransformCanvas c;
  c.Select(2, 2, 4, 3);
  c.pixels()[2 * 64 + 2] = 9;  // the top-left corner differs
  c.app.selection->transform.keepProportions = true;
  c.app.selection->transform.clean = true;
  c.app.selection->FlipSelectionTransform(c.session, true);
  ASSERT_TRUE(c.app.selection->transform.on);
  EXPECT_TRUE(c.app.selection->transform.keepProportions);  // kept through the start
  EXPECT_TRUE(c.app.selection->transform.clean);
  const std::vector<int64_t> lifted = c.app.selection->floating.pixels;
  ASSERT_EQ(lifted.size(), 6u);
  EXPECT_EQ(lifted[2], 9);  // mirrored across: the corner is at the row's end
  c.app.selection->transform.centreDx = 3;
  c.app.selection->transform.angle = 250;
  c.app.selection->FlipSelectionTransform(c.session, true);
  EXPECT_EQ(c.app.selection->floating.pixels[0], 9);
  EXPECT_EQ(c.app.selection->transform.centreDx, -3);
  EXPECT_EQ(c.app.selection->transform.angle, -250);
  EXPECT_EQ(c.app.selection->transform.flipCount, 2u);
  c.app.selection->FlipSelectionTransform(c.session, false);
  EXPECT_EQ(c.app.selection->floating.pixels[3], 9);  // mirrored down: the bottom row
  c.app.selection->transform.angle = 1800;
  c.app.selection->FlipSelectionTransform(c.session, false);
  EXPECT_EQ(c.app.selection->transform.angle, 1800);
  // A flip with pixels that do not fit the rectangle still counts.
  c.app.selection->floating.pixels.pop_back();
  c.app.selection->FlipSelectionTransform(c.session, true);
  EXPECT_EQ(c.app.selection->transform.flipCount, 5u);

  c.app.selection->transform.angle = 0;
  c.app.selection->transform.centreDx = c.app.selection->transform.centreDy = 0;
  c.app.selection->TurnSelectionTransform(c.session, -900);
  EXPECT_EQ(c.app.selection->transform.angle, -900);
  c.app.selection->SetSelectionTransformAngle(-1799);
  c.app.selection->TurnSelectionTransform(c.session, -900);
  EXPECT_EQ(c.app.selection->transform.angle, 901);

  c.app.selection->transform.stretchX = 30;
  c.app.selection->transform.offsetX = 4;
  c.app.selection->transform.centreDy = 2;
  c.app.selection->ResetSelectionTransform();
  EXPECT_EQ(c.app.selection->transform.stretchX, 100);
  EXPECT_EQ(c.app.selection->transform.offsetX, 0);
  EXPECT_EQ(c.app.selection->transform.angle, 0);
  EXPECT_EQ(c.app.selection->transform.centreDy, 0);
  EXPECT_EQ(c.app.selection->transform.flipCount, 5u);  // flips stay
}

// A selection dragged onto another picture's canvas becomes a new layer there
// with the grabbed pixel under the pointer; the source keeps its pixels and
// no step. Anywhere else the selection is put down in its own picture.
TEST(FloatingSelection, DropOntoAnotherCanvas) {
  struct Case {
    const char* name;
    int target;  // 0 true colour, 1 palette, 2 tile map, 3 none (over the source itself)
    const char* status;
  } cases[] = {
      {"true colour", 0, "Copied onto the other picture as a new layer."},
      {"palette", 1, "Copied onto the other picture as a new layer, matched to its palette."},
      {"tile map", 2, nullptr},
      {"over the source", 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransformCanvas canvas;
    App& app = canvas.app;
    canvas.Select(10, 10, 13, 11);
    const std::vector<uint8_t> before = canvas.pixels();
    std::unique_ptr<Document> picture = testing::BlankPicture(40, 30, 16);
    if (c.target == 0) {
      picture->colourMode = ColourMode::TrueColour;
      picture->layers[0].rgba.assign(picture->PixelCount(), 0);
    }
    Session* other = app.AddSession(std::move(picture));
    if (c.target == 2) {
      other->SetKind(MapContent());
      other->map->liveMap.Reset(5, 4);
    }
    View* target = app.NewView(other);
    // The source canvas on the left of the screen, the other one on the right,
    // one screen pixel a picture pixel.
    canvas.view->zoom = target->zoom = 4;
    canvas.view->panX = canvas.view->panY = target->panX = target->panY = 0;
    canvas.view->areaX0 = 0, canvas.view->areaY0 = 0, canvas.view->areaX1 = 100, canvas.view->areaY1 = 100;
    target->areaX0 = 100, target->areaY0 = 50, target->areaX1 = 400, target->areaY1 = 300;
    canvas.view->areaFrame = target->areaFrame = app.workspace.canvasFrame;
    app.workspace.activeView = canvas.view;
    app.strokes->tools.tool = Tool::SelectRectangle;
    app.strokes->BeginStroke(canvas.view, 11, 10, false);  // inside the selection: lifts it
    ASSERT_TRUE(app.selection->floating.active);
    app.strokes->UpdateStroke(13, 12);  // two pixels right and down
    app.selection->floating.screenX = c.target == 3 ? 50.5f : 120.5f;  // target pixel (20, 10)
    app.selection->floating.screenY = 60.5f;
    app.strokes->EndStroke();
    EXPECT_FALSE(app.selection->floating.active);
    if (!c.status) {
      ASSERT_EQ(canvas.Steps(), 1u);  // put down two pixels on: one step
      EXPECT_EQ(canvas.session->undo.UndoList().back().label, "Move selection");
      EXPECT_EQ(canvas.pixels()[size_t(13) * 64 + 15], 5);
      EXPECT_TRUE(!other->document || other->document->layers.size() == 1u);  // a map holds no picture
      continue;
    }
    EXPECT_EQ(canvas.pixels(), before);
    EXPECT_EQ(canvas.Steps(), 0u);
    EXPECT_EQ(app.shell.status.text, c.status);
    EXPECT_EQ(app.workspace.activeView, target);
    const Document& d = *other->document;
    ASSERT_EQ(d.layers.size(), 2u);
    const Layer& dropped = d.layers[1];
    EXPECT_EQ(dropped.name, "Dropped");
    ASSERT_EQ(other->undo.UndoList().size(), 1u);
    EXPECT_EQ(other->undo.UndoList().back().label, "Drop selection as a layer");
    // The press was at (11, 10) of the selection (10, 10)-(13, 11): it lands at (20, 10).
    const Rgb five = canvas.head().palettes[0].colours[5];
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        const bool inside = x >= 19 && x <= 22 && y >= 10 && y <= 11;
        const size_t at = size_t(y) * 40 + x;
        if (c.target == 0) {
          EXPECT_EQ(dropped.rgba[at], inside ? PackRgba(five) : 0u) << x << "," << y;
        } else {
          ASSERT_NE(dropped.pixels[at] != d.seeThrough, !inside) << x << "," << y;
          if (inside) { EXPECT_EQ(d.palettes[0].colours[dropped.pixels[at]], five); }
        }
      }
  }
}

// A large picture with a patterned square selected (x0..x1 both ways), set
// up for a clean turn by `tenths` of a degree.
struct LargeTurn {
  App app;
  Session* session = nullptr;
  std::vector<uint8_t> before, lifted;
  LargeTurn(int32_t x0, int32_t x1, int32_t tenths) {
    app.InitHeadless(App::HeadlessOptions::Bare());
    session = app.AddSession(testing::BlankPicture(640, 640, 16));
    app.NewView(session);
    Document& doc = *session->document;
    for (int32_t y = x0; y <= x1; ++y)
      for (int32_t x = x0; x <= x1; ++x)
        doc.layers[0].pixels[size_t(y) * doc.width + x] = uint8_t(1 + (x / 3 + y / 5) % 4);
    session->selection = Selection::Rectangle(x0, x0, x1, x1, doc.width, doc.height);
    before = doc.layers[0].pixels;
    app.selection->transform.clean = true;
    app.selection->TurnSelectionTransform(session, tenths);
    lifted = doc.layers[0].pixels;
  }
  ~LargeTurn() { app.Shutdown(); }
  std::vector<uint8_t>& pixels() { return session->document->layers[0].pixels; }
  // The layer as the turn worked out here directly puts it in.
  std::vector<uint8_t> Expected(bool clean) {
    const IntRect r = app.selection->floating.bounds;
    int32_t nw = 0, nh = 0, ox = 0, oy = 0;
    const std::vector<int64_t> block =
        TransformPixels(app.selection->floating.pixels, int32_t(r.Width()), int32_t(r.Height()), 100, 100,
                        app.selection->transform.angle, clean, false, nw, nh, ox, oy);
    std::vector<uint8_t> out = lifted;
    const int32_t width = session->Head().width, height = session->Head().height;
    for (int32_t y = 0; y < nh; ++y)
      for (int32_t x = 0; x < nw; ++x) {
        const int32_t px = r.x0 + app.selection->transform.offsetX + ox + x,
                      py = r.y0 + app.selection->transform.offsetY + oy + y;
        if (block[size_t(y) * nw + x] >= 0 && px >= 0 && py >= 0 && px < width && py < height)
          out[size_t(py) * width + px] = uint8_t(block[size_t(y) * nw + x]);
      }
    return out;
  }
  bool WaitForJob() {
    return testing::WaitUntil([&] { return app.lifeCycle->jobs.FinishJob(app); }, std::chrono::milliseconds(25));
  }
};

TEST(SelectionTransform, LargeCleanTurnAppliesAsAJob) {
  {
    // A small clean turn is put in at once.
    LargeTurn small(100, 199, 150);
    const std::vector<uint8_t> expected = small.Expected(true);
    small.app.selection->ApplySelectionTransform();
    EXPECT_FALSE(small.app.lifeCycle->jobs.Busy());
    EXPECT_FALSE(small.app.selection->transform.on);
    EXPECT_EQ(small.pixels(), expected);
  }
  LargeTurn big(20, 619, 150);  // 600 x 600 turned 15 degrees
  ASSERT_GT(TransformWork(600, 600, big.app.selection->transform), kTransformJobWork);
  const std::vector<uint8_t> expected = big.Expected(true);
  ASSERT_NE(expected, big.Expected(false));
  big.app.selection->ApplySelectionTransform();
  EXPECT_TRUE(big.app.lifeCycle->jobs.Busy());
  // Nothing changes until the job ends.
  EXPECT_TRUE(big.app.selection->transform.on);
  EXPECT_TRUE(big.app.selection->floating.active);
  EXPECT_EQ(big.pixels(), big.lifted);
  EXPECT_TRUE(big.session->undo.UndoList().empty());
  ASSERT_TRUE(big.WaitForJob());
  EXPECT_FALSE(big.app.selection->transform.on);
  EXPECT_FALSE(big.app.selection->floating.active);
  EXPECT_EQ(big.pixels(), expected);
  ASSERT_EQ(big.session->undo.UndoList().size(), 1u);
  EXPECT_EQ(big.app.shell.status.text, "Transformed. Undo puts it back.");
  big.session->undo.Undo();
  EXPECT_EQ(big.pixels(), big.before);
}

TEST(SelectionTransform, CancelledTransformJobChangesNothing) {
  LargeTurn big(20, 619, 150);
  const int32_t angle = big.app.selection->transform.angle;
  big.app.selection->ApplySelectionTransform();
  ASSERT_TRUE(big.app.lifeCycle->jobs.job);
  big.app.lifeCycle->jobs.AskStop();  // the Working window's Cancel
  ASSERT_TRUE(big.WaitForJob());
  EXPECT_EQ(big.app.shell.status.text, "Cancelled.");
  EXPECT_TRUE(big.app.selection->transform.on);
  EXPECT_EQ(big.app.selection->transform.angle, angle);
  EXPECT_TRUE(big.app.selection->floating.active);
  EXPECT_EQ(big.pixels(), big.lifted);
  EXPECT_TRUE(big.session->undo.UndoList().empty());
  big.app.selection->CancelSelectionTransform();
  EXPECT_EQ(big.pixels(), big.before);
}

TEST(SelectionTransform, PreviewTurnsCleanOnlySmallBlocks) {
  EXPECT_TRUE(PreviewTurnsClean(100, 100));
  EXPECT_TRUE(PreviewTurnsClean(350, 350));
  EXPECT_FALSE(PreviewTurnsClean(400, 400));
  EXPECT_FALSE(PreviewTurnsClean(1024, 1024));
  // A block past the limit is previewed with the plain turn.
  for (const int32_t last : {199, 419}) {
    SCOPED_TRACE(last);
    LargeTurn turn(20, last, 150);
    turn.app.strokes->UpdateToolPreview();
    const std::vector<uint8_t> shown = turn.Expected(last == 199);
    ASSERT_NE(turn.Expected(true), turn.Expected(false));
    const std::vector<uint16_t>& preview = turn.session->document->preview;
    ASSERT_EQ(preview.size(), shown.size());
    size_t painted = 0, differ = 0;
    for (size_t i = 0; i < preview.size(); ++i) {
      painted += preview[i] != 0;
      differ += preview[i] && preview[i] - 1 != shown[i];
    }
    EXPECT_GT(painted, 0u);
    EXPECT_EQ(differ, 0u);
  }
}

// A 32 x 24 picture with every command, its pixels (4, 4) to (11, 9) selected
// and lifted into a transform by select.nudge.
struct TransformUnderWay : testing::HeadlessApp {
  TransformUnderWay() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    Open(testing::PalettePicture(32, 24, {{0, 0, 0}, {255, 255, 255}}));
    for (size_t i = 0; i < doc().layers[0].pixels.size(); ++i) doc().layers[0].pixels[i] = uint8_t(i % 2);
    session->selection = Selection::Rectangle(4, 4, 11, 9, head().width, head().height);
    const cmd::Result r = Run("select.nudge dx=2 dy=1");
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(app.selection->transform.on);
  }
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
};

// While a transform holds the canvas's history open, commands that would
// change the picture are refused (their changes would have no undo step);
// the transform's own commands still run, and the others once it is applied.
TEST(SelectionTransform, OtherChangesWaitForTheTransform) {
  TransformUnderWay c;
  const struct {
    const char* line;
    const char* message;
  } refused[] = {
      {"layer.add", "New layer: apply or cancel the transform first."},
      {"frame.add", "New frame: apply or cancel the transform first."},
      {"edit.undo", "Undo: apply or cancel the transform first."},
      {"select.all", "Select all: apply or cancel the transform first."},
      {"picture.convert to=true_colour", "Convert true colour / palette: apply or cancel the transform first."},
      {"palette.set index=1 colour=#102030", "Set a palette colour: apply or cancel the transform first."},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(c.Run(r.line).message, r.message);
  }
  EXPECT_EQ(c.doc().layers.size(), 1u);
  EXPECT_EQ(c.head().palettes[0].colours[1], (Rgb{255, 255, 255}));
  EXPECT_TRUE(c.app.selection->transform.on);
  ASSERT_TRUE(c.Run("select.transform_apply").ok);
  EXPECT_EQ(c.UndoLabels(), std::vector<std::string>{"Move selection"});
  ASSERT_TRUE(c.Run("layer.add").ok);
  EXPECT_EQ(c.UndoLabels().size(), 2u);
}

// Closing the canvas ends its transform: nothing is left pointing at it.
TEST(SelectionTransform, ClosingTheCanvasEndsItsTransform) {
  TransformUnderWay c;
  c.app.canvases->CloseViewWithoutAsking(c.view);
  EXPECT_TRUE(c.app.workspace.sessions.empty());
  EXPECT_FALSE(c.app.selection->transform.on);
  EXPECT_FALSE(c.app.selection->floating.active);
  c.Open(testing::BlankPicture(16, 16, 16));
  EXPECT_TRUE(c.Run("layer.add").ok);
}

}  // namespace
}  // namespace qrl
