// Object drags on the App without a window: moves, handles and poses as undo
// steps.
#include "app/object_drag.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A bare headless App with one 200 x 120 picture: a pixel layer at 0 and an object layer at 1 that
// holds a single text. The current layer is put back to 0 so that a press has to find the object
// layer by itself.
struct Canvas {
  App app;
  Session* session = nullptr;
  View* view = nullptr;
  Canvas() {
    app.InitHeadless(App::HeadlessOptions::Bare());
    auto doc = testing::BlankPicture(200, 120, 16);
    const int32_t li = doc->AddLayer("Objects");
    doc->layers[size_t(li)].kind = LayerKind::Objects;
    LayerObject text;
    text.text = "ABCD";  // 32 x 16 in Spleen 8 x 16
    text.x = 20;
    text.y = 30;
    doc->layers[size_t(li)].objects.push_back(text);
    doc->currentLayer = 0;
    session = app.AddSession(std::move(doc));
    view = app.NewView(session);
    app.tools.tool = 19;
  }
  // The App is shut down in the destructor's body, while the `app` member still exists; `session`
  // and `view` must not be used after it.
  ~Canvas() { app.Shutdown(); }
  // Looks the text up afresh at each call, so no reference is held across a drag or an undo that
  // may rebuild the list.
  LayerObject& Object() { return session->document->layers[1].objects[0]; }
  // Plays one whole stroke: a press at (x, y), one UpdateStroke per entry of `moves`, then the
  // release. A `handle` of -1 presses the object itself. The exact pointer position goes into
  // app.transform before each call, because the stroke calls take whole pixels only.
  void Drag(int32_t handle, double x, double y, const std::vector<std::pair<double, double>>& moves,
            bool shift = false, bool alt = false) {
    app.tools.objectDrag.hoveredHandle = handle;
    app.transform.pointerX = x;
    app.transform.pointerY = y;
    app.BeginStroke(view, int32_t(x), int32_t(y), false);
    // The modifiers are set once the stroke has begun, so they are there for the moves and the
    // release.
    app.tools.objectDrag.shift = shift;
    app.tools.objectDrag.alt = alt;
    for (auto [mx, my] : moves) {
      app.transform.pointerX = mx;
      app.transform.pointerY = my;
      app.UpdateStroke(int32_t(mx), int32_t(my));
    }
    app.EndStroke();
  }
};

TEST(ObjectDrag, MovesAndHandlesAreOneStepPerDrag) {
  Canvas canvas;
  ASSERT_EQ(ObjectBounds(canvas.Object()).Width(), 32);
  // A press on the text picks its layer and moves it; many frames, one step.
  canvas.Drag(-1, 25, 35, {{27, 36}, {30, 40}, {35, 45}});
  EXPECT_EQ(canvas.session->document->currentLayer, 1);
  EXPECT_EQ(canvas.app.edit.selectedObject, 0);
  // The pointer went from (25, 35) to (35, 45), 10 pixels each way, so the text goes from (20, 30)
  // to (30, 40). The frames between must not add up.
  EXPECT_EQ(canvas.Object().x, 30);
  EXPECT_EQ(canvas.Object().y, 40);
  ASSERT_EQ(canvas.session->undo.UndoList().size(), 1u);
  EXPECT_EQ(canvas.session->undo.UndoList()[0].label, "Move text");
  // A second drag of the same object is a second step.
  canvas.Drag(-1, 31, 41, {{32, 41}});
  EXPECT_EQ(canvas.session->undo.UndoList().size(), 2u);
  EXPECT_EQ(canvas.Object().x, 31);

  // The right-middle handle 16 pixels right on the 32-wide text.
  const int32_t x = canvas.Object().x;
  // The press is on the middle of the right edge: the text is 32 wide, and 48 is its top at 40
  // plus half its height of 16.
  canvas.Drag(5, x + 32, 48, {{x + 40, 48}, {x + 48, 48}});
  // 32 pixels plus the 16 dragged make 48, which is 150 per cent of the unstretched width.
  EXPECT_EQ(canvas.Object().stretchX, 150);
  // The stretch spreads from the centre, so x moves by half the growth to hold the left edge
  // still: the centre goes to x + 24, and half of 48 to its left is x again.
  EXPECT_EQ(canvas.Object().x, x + 8);
  EXPECT_EQ(canvas.session->undo.UndoList().back().label, "Stretch text");
  EXPECT_EQ(canvas.session->undo.UndoList().size(), 3u);
  // One undo has to take back both the stretch and the shift of x, as they belong to the same
  // step.
  canvas.session->undo.Undo(*canvas.session->document);
  EXPECT_EQ(canvas.Object().stretchX, 100);
  EXPECT_EQ(canvas.Object().x, x);
}

// Calls ObjectAfterHandleDrag on a drag filled in by hand, so the arithmetic is checked without an
// App or a stroke.
TEST(ObjectDrag, HandleLimitsAndTurns) {
  ObjectDrag drag;
  drag.press.x = 10;
  // Half the sizes of a 32 x 16 box whose left edge is at 10, which puts its centre at (26, 8).
  drag.halfW = 16;
  drag.halfH = 8;
  drag.boxX = 26;
  drag.boxY = 8;
  struct Case {
    int32_t handle;
    double dx, dy;
    bool shift, alt;
    int32_t stretchX, x, rotation;
  };
  // Without Alt the opposite edge stays, so 16 pixels give 48 / 32 = 150 per cent and x moves by
  // 8. With Alt both sides grow, 64 / 32 = 200 per cent, and x stays. In the turning row the
  // pointer ends at (10, 11) from the centre, about 47.7 degrees, which steps to 45; rotation
  // counts tenths of a degree, hence 450.
  const Case cases[] = {
      {5, 16, 0, false, false, 150, 18, 0},
      {5, 16, 0, false, true, 200, 10, 0},
      {5, -1000, 0, false, false, 10, 10 - 16, 0},  // at least 10 per cent, 1 pixel wide
      {5, 9000, 0, false, false, 800, 10 + 4500, 0},  // at most 800
      {8, -6, 11, true, false, 100, 10, 450},          // 47 degrees round the centre; Shift steps by 15
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "handle " << c.handle << " dx " << c.dx);
    drag.handle = c.handle;
    drag.shift = c.shift;
    drag.alt = c.alt;
    // The press point is the middle of the right edge, 26 + 16 = 42, level with the centre.
    drag.pressX = 42;
    drag.pressY = 8;
    const LayerObject out = ObjectAfterHandleDrag(drag, drag.pressX + c.dx, drag.pressY + c.dy);
    EXPECT_EQ(out.stretchX, c.stretchX);
    EXPECT_EQ(out.x, c.x);
    EXPECT_EQ(out.rotation, c.rotation);
  }
  // A model turns its yaw instead.
  drag.press.kind = LayerObject::Model;
  drag.handle = 8;
  const LayerObject model = ObjectAfterHandleDrag(drag, 42 - 6, 8 + 11);
  EXPECT_EQ(model.rotation, 0);
  // The same pointer path as the last row gives the same 45 degrees, but yaw is in whole degrees
  // where rotation is in tenths.
  EXPECT_FLOAT_EQ(model.yaw, 45);  // from 0, Shift still held
}

// Checks the pose arithmetic alone. The 1.5 degrees a pixel hold in both directions: 100 pixels
// across turn 150, 20 down tip 30, and 40 across with Ctrl roll 60.
TEST(ObjectDrag, PoseDragsTurnTipRollScaleAndMove) {
  LayerObject model;
  model.kind = LayerObject::Model;
  model.width = 120;
  model.height = 80;  // 1.5 degrees a pixel
  const float none[3] = {0, 0, 0}, step[3] = {0.5f, -0.25f, 1};
  struct Case {
    int32_t part;
    double dx, dy;
    bool shift, ctrl, alt;
    PosePart want;
  };
  // The scale grows by a factor of e for each 50 pixels upwards, so -50 gives 2.718; -500 would
  // give e to the tenth and meets the limit of 20.
  const Case cases[] = {
      {0, 100, 0, false, false, false, {0, 0, 0, 150, 0, 0, 1, 0}},
      {0, 100, 20, false, false, false, {0, 0, 0, 150, 30, 0, 1, 0}},
      {1, 160, 0, false, false, false, {0, 0, 0, -120, 0, 0, 1, 0}},  // 240 wraps to -120
      {0, 40, 0, false, true, false, {0, 0, 0, 0, 0, 60, 1, 0}},
      {0, 0, -50, false, false, true, {0, 0, 0, 0, 0, 0, 2.7182817f, 0}},
      {0, 0, -500, false, false, true, {0, 0, 0, 0, 0, 0, 20, 0}},  // the scale stops at 20
      {2, 30, 30, true, false, false, {0.5f, -0.25f, 1, 0, 0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "part " << c.part << " dx " << c.dx << " dy " << c.dy);
    // The move for a Shift drag is handed in ready made, so its row must come back as exactly
    // `step`, with dx and dy of 30 leaving the angles alone.
    const LayerObject out = ObjectAfterPoseDrag(model, c.part, c.dx, c.dy, c.shift, c.ctrl, c.alt, c.shift ? step : none);
    // The parts list grows just as far as the dragged part, and the parts filled in below it must
    // be identities, so posing part 2 leaves 0 and 1 as they were.
    ASSERT_EQ(out.parts.size(), size_t(c.part) + 1);
    for (int32_t i = 0; i < c.part; ++i) EXPECT_TRUE(out.parts[size_t(i)].IsIdentity());
    const PosePart& p = out.parts[size_t(c.part)];
    EXPECT_FLOAT_EQ(p.x, c.want.x);
    EXPECT_FLOAT_EQ(p.y, c.want.y);
    EXPECT_FLOAT_EQ(p.z, c.want.z);
    EXPECT_NEAR(p.yaw, c.want.yaw, 1e-4);
    EXPECT_NEAR(p.pitch, c.want.pitch, 1e-4);
    EXPECT_NEAR(p.roll, c.want.roll, 1e-4);
    EXPECT_NEAR(p.scale, c.want.scale, 1e-5);
  }
}

// Runs pose drags through BeginPoseDrag and UpdateObjectDrag directly. The model is object 1,
// above the fixture's text, and its part 1 is the one dragged.
TEST(ObjectDrag, APoseDragIsOneStepAndAStillOneNone) {
  Canvas canvas;
  Document& d = *canvas.session->document;
  LayerObject model;
  model.kind = LayerObject::Model;
  model.width = 120;
  model.height = 80;
  model.parts.resize(2);
  d.layers[1].objects.push_back(model);
  d.currentLayer = 1;
  // Each call is one drag pressed at (50, 40). A failed ASSERT inside the lambda leaves only the
  // lambda, not the test.
  auto drag = [&](std::vector<std::pair<double, double>> moves) {
    canvas.app.transform.pointerX = 50;
    canvas.app.transform.pointerY = 40;
    EXPECT_FALSE(canvas.app.BeginPoseDrag(canvas.session, 0, 1)) << "a text has no parts";
    ASSERT_TRUE(canvas.app.BeginPoseDrag(canvas.session, 1, 1));
    // BeginStroke and EndStroke are not called here, so the test sets the stroke's view itself and
    // clears the `pose` flag when the moves are done.
    canvas.app.tools.strokeView = canvas.view;
    for (auto [x, y] : moves) {
      canvas.app.transform.pointerX = x;
      canvas.app.transform.pointerY = y;
      canvas.app.UpdateObjectDrag(int32_t(x), int32_t(y));
    }
    canvas.app.tools.objectDrag.pose = false;
  };
  drag({{50, 40}, {50, 40}});  // the pointer never leaves the press point
  EXPECT_TRUE(canvas.session->undo.UndoList().empty());
  drag({{60, 40}, {80, 40}, {150, 40}});
  ASSERT_EQ(canvas.session->undo.UndoList().size(), 1u);
  EXPECT_EQ(canvas.session->undo.UndoList()[0].label, "Pose part");
  // The turn is measured from the press: 150 - 50 = 100 pixels at 1.5 degrees. Adding up the three
  // frames' distances of 10, 30 and 100 would give 210 instead.
  EXPECT_NEAR(d.layers[1].objects[1].parts[1].yaw, 150, 1e-4);
  EXPECT_EQ(canvas.app.statusText,
            "Part 2: turn 150, tip 0, roll 0, scale 1.00 (Shift moves, Ctrl rolls, Alt scales)");
  // 20 pixels down tip the part by 30 degrees on top of its turn, so the undo must clear the pitch
  // and keep the yaw of 150.
  drag({{50, 60}});
  EXPECT_EQ(canvas.session->undo.UndoList().size(), 2u) << "a second drag is a second step";
  canvas.session->undo.Undo(d);
  EXPECT_NEAR(d.layers[1].objects[1].parts[1].yaw, 150, 1e-4);
  EXPECT_EQ(d.layers[1].objects[1].parts[1].pitch, 0);
}

}  // namespace
}  // namespace qrl
