// Object drags on the App without a window: moves, handles and poses as undo
// steps.
#include "app/strokes/object_drag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/app.h"
#include "app/strokes/strokes_module.h"
#include "app/tests/headless_app.h"
#include "app/shortcut_keys.h"
#include "app/selection/selection_module.h"
#include "document/model_objects.h"
#include "document/object_layers.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// Layer 0 is a plain pixel layer and layer 1 an object layer holding one text, so its object sits
// at layers[1].objects[0] in the tests below. Its box covers x 20..51 and y 30..45.
struct DragCanvas : testing::HeadlessApp {
  DragCanvas() {
    auto doc = testing::BlankPicture(200, 120, 16);
    const int32_t li = doc->AddLayer("Objects");
    doc->layers[size_t(li)].kind = LayerKind::Objects;
    LayerObject text;
    text.text = "ABCD";  // 32 x 16 in Spleen 8 x 16
    text.x = 20;
    text.y = 30;
    doc->layers[size_t(li)].objects.push_back(text);
    // The pixel layer starts active, so a press has to find the object on a layer that is not the
    // current one and switch to it.
    doc->currentLayer = 0;
    Open(std::move(doc));
    app.strokes->tools.tool = Tool::Pointer;
  }
  // Looks the object up afresh on each call. A reference kept from it would dangle once the
  // objects vector is reallocated or replaced.
  LayerObject& Object() { return session->document->layers[1].objects[0]; }
  // Plays one whole gesture: press, one update for each entry of `moves`, release. An empty
  // `moves` is a plain click. `handle` -1 stands for no handle under the pointer, so the press
  // goes to the object itself.
  void Drag(int32_t handle, double x, double y, const std::vector<std::pair<double, double>>& moves,
            bool shift = false, bool alt = false) {
    // Without a window nothing works out the hovered handle, so it has to be in place before
    // BeginStroke reads it.
    app.strokes->tools.objectDrag.hoveredHandle = handle;
    // The exact pointer goes in through the selection's transform and the whole pixel through the
    // call. Both are set before every press and update so that they describe the same position.
    app.selection->transform.pointerX = x;
    app.selection->transform.pointerY = y;
    app.strokes->BeginStroke(view, int32_t(x), int32_t(y), false);
    // The modifiers are written after the press and before the first update, so every frame of the
    // drag works with the same keys.
    app.strokes->tools.objectDrag.shift = shift;
    app.strokes->tools.objectDrag.alt = alt;
    for (auto [mx, my] : moves) {
      app.selection->transform.pointerX = mx;
      app.selection->transform.pointerY = my;
      app.strokes->UpdateStroke(int32_t(mx), int32_t(my));
    }
    app.strokes->EndStroke();
  }
};

TEST(ObjectDrag, MovesAndHandlesAreOneStepPerDrag) {
  DragCanvas canvas;
  ASSERT_EQ(TextLayerBounds(canvas.Object()).Width(), 32);
  // A press on the text picks its layer and moves it; many frames, one step.
  canvas.Drag(-1, 25, 35, {{27, 36}, {30, 40}, {35, 45}});
  EXPECT_EQ(canvas.session->document->currentLayer, 1);
  EXPECT_EQ(canvas.app.strokes->edit.selectedObject, 0);
  // The pointer went from (25, 35) to (35, 45), so the text moves by (10, 10) from (20, 30). Only
  // the last frame counts, as each one starts from the object at the press; adding up the frames
  // would overshoot.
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
  // The text is now at (31, 40), so its right-middle handle is at x + 32 and half its 16 pixels
  // down, at y 48.
  canvas.Drag(5, x + 32, 48, {{x + 40, 48}, {x + 48, 48}});
  EXPECT_EQ(canvas.Object().stretchX, 150);
  // x is the place of the unstretched text, which is stretched about its middle. 32 pixels growing
  // to 48 would spread 8 to each side, so x moves 8 right to hold the left side still.
  EXPECT_EQ(canvas.Object().x, x + 8);
  EXPECT_EQ(canvas.session->undo.UndoList().back().label, "Stretch text");
  EXPECT_EQ(canvas.session->undo.UndoList().size(), 3u);
  // One undo must bring back both the stretch and the shift of x, since the drag changed them in
  // one step.
  canvas.session->undo.Undo();
  EXPECT_EQ(canvas.Object().stretchX, 100);
  EXPECT_EQ(canvas.Object().x, x);
}

TEST(ObjectDrag, HandleLimitsAndTurns) {
  ObjectDrag drag;
  // With the four box values below this makes a 32 x 16 box centred on (26, 8), its left side at
  // 10 and its right side at 42.
  drag.press.x = 10;
  drag.halfW = 16;
  drag.halfH = 8;
  drag.boxX = 26;
  drag.boxY = 8;
  // dx and dy are offsets from the press point, not positions. rotation counts tenths of a degree,
  // so 450 is 45 degrees.
  struct Case {
    int32_t handle;
    double dx, dy;
    bool shift, alt;
    int32_t stretchX, x, rotation;
  };
  // In the first row the side moves 16 out, 48 / 32 gives 150 per cent, and x shifts by half the
  // growth, 10 + 8 = 18. With Alt both sides move, 64 / 32 gives 200 per cent, and x stays. In the
  // last row the pointer ends 10 right of and 11 below the centre, about 47.7 degrees, which Shift
  // rounds to 45.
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
    // The press is on the middle of the right side, 26 + 16 = 42, level with the centre. A turn
    // therefore starts from an angle of 0.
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
  // The same pointer path as the last case must leave the flat rotation alone. yaw is in whole
  // degrees where rotation is in tenths, hence 45 and not 450.
  EXPECT_EQ(model.rotation, 0);
  EXPECT_FLOAT_EQ(model.yaw, 45);  // from 0, Shift still held
}

TEST(ObjectDrag, PoseDragsTurnTipRollScaleAndMove) {
  LayerObject model;
  model.kind = LayerObject::Model;
  model.width = 120;
  model.height = 80;  // 1.5 degrees a pixel
  // `step` is the ready-made move in the model's space. Its three values differ in size and sign,
  // so swapped axes would show.
  const float none[3] = {0, 0, 0}, step[3] = {0.5f, -0.25f, 1};
  struct Case {
    int32_t part;
    double dx, dy;
    bool shift, ctrl, alt;
    PosePart want;
  };
  // The rate is 120 / 80 = 1.5 degrees a pixel, so 100 across turns 150, 20 down tips 30, and 40
  // across with Ctrl rolls 60. Scaling is exponential: 50 pixels up multiply by e, and 500 up
  // would give e to the 10th, far beyond the limit of 20.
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
    // The model starts with no parts at all, so each case also checks that the list is grown.
    const LayerObject out = ObjectAfterPoseDrag(model, c.part, c.dx, c.dy, c.shift, c.ctrl, c.alt, c.shift ? step : none);
    // The list grows just far enough: posing part 2 leaves three entries, and the two before it
    // must stay unposed.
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

TEST(ObjectDrag, APoseDragIsOneStepAndAStillOneNone) {
  DragCanvas canvas;
  Document& d = *canvas.session->document;
  LayerObject model;
  model.kind = LayerObject::Model;
  model.width = 120;
  model.height = 80;
  model.parts.resize(2);
  d.layers[1].objects.push_back(model);
  d.currentLayer = 1;
  // A pose drag starts through BeginPoseDrag instead of a canvas press, so this plays the gesture
  // by hand. An ASSERT failing in here leaves only the lambda, and the test carries on.
  auto drag = [&](std::vector<std::pair<double, double>> moves) {
    canvas.app.selection->transform.pointerX = 50;
    canvas.app.selection->transform.pointerY = 40;
    // Object 0 is the text of DragCanvas, object 1 the model added above. The refused call must
    // leave nothing started.
    EXPECT_FALSE(canvas.app.strokes->BeginPoseDrag(canvas.session, 0, 1)) << "a text has no parts";
    ASSERT_TRUE(canvas.app.strokes->BeginPoseDrag(canvas.session, 1, 1));
    // BeginStroke normally comes with the view; it is skipped here, so the view is filled in
    // before the first update.
    canvas.app.strokes->tools.strokeView = canvas.view;
    for (auto [x, y] : moves) {
      canvas.app.selection->transform.pointerX = x;
      canvas.app.selection->transform.pointerY = y;
      canvas.app.strokes->UpdateObjectDrag(int32_t(x), int32_t(y));
    }
    // Stands in for the release, so that the next call begins a new drag.
    canvas.app.strokes->tools.objectDrag.pose = false;
  };
  drag({{50, 40}, {50, 40}});  // the pointer never leaves the press point
  EXPECT_TRUE(canvas.session->undo.UndoList().empty());
  drag({{60, 40}, {80, 40}, {150, 40}});
  ASSERT_EQ(canvas.session->undo.UndoList().size(), 1u);
  EXPECT_EQ(canvas.session->undo.UndoList()[0].label, "Pose part");
  // The pointer ends 100 pixels right of the press at 1.5 degrees a pixel, which makes 150. The
  // frames between must not add to it.
  EXPECT_NEAR(d.layers[1].objects[1].parts[1].yaw, 150, 1e-4);
  // Part index 1 is shown as "Part 2", counted from one.
  EXPECT_EQ(canvas.app.shell.status.text,
            "Part 2: turn 150, tip 0, roll 0, scale 1.00 (Shift moves, Ctrl rolls, Alt scales)");
  drag({{50, 60}});
  EXPECT_EQ(canvas.session->undo.UndoList().size(), 2u) << "a second drag is a second step";
  canvas.session->undo.Undo();
  // Undoing the second drag, 20 pixels down for a tip of 30 degrees, must keep the turn from the
  // first.
  EXPECT_NEAR(d.layers[1].objects[1].parts[1].yaw, 150, 1e-4);
  EXPECT_EQ(d.layers[1].objects[1].parts[1].pitch, 0);
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

TEST(ObjectDrag, EscapeAbandonsTheDragAndTheNextStrokePaintsWhole) {
  // The text's centre is (36, 38). The stretch is pressed on the middle of its right side, and the
  // turn straight above the centre, ending level with it on the right, a quarter turn.
  struct Case {
    const char* name;
    int32_t handle;  // -1: a move
    double pressX, pressY;
    std::vector<std::pair<double, double>> moves;
  } cases[] = {
      {"move", -1, 25, 35, {{27, 36}, {40, 50}}},
      {"stretch", 5, 52, 38, {{60, 38}, {70, 40}}},
      {"turn", 8, 36, 10, {{50, 20}, {60, 38}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DragCanvas canvas;
    Document& d = *canvas.session->document;
    // Handles belong to the selected object of the active layer, so those cases select it first.
    // The move case leaves that to the press.
    if (c.handle >= 0) {
      d.currentLayer = 1;
      canvas.app.strokes->edit.selectedObject = 0;
    }
    // Both are copies taken before the press, so they can be compared once the drag has changed
    // the document.
    const LayerObject object = canvas.Object();
    const std::vector<uint8_t> pixels = d.layers[1].pixels;
    // Pressed and dragged, and Escape before the release.
    canvas.app.strokes->tools.objectDrag.hoveredHandle = c.handle;
    canvas.app.selection->transform.pointerX = c.pressX;
    canvas.app.selection->transform.pointerY = c.pressY;
    canvas.app.strokes->BeginStroke(canvas.view, int32_t(c.pressX), int32_t(c.pressY), false);
    for (auto [x, y] : c.moves) {
      canvas.app.selection->transform.pointerX = x;
      canvas.app.selection->transform.pointerY = y;
      canvas.app.strokes->UpdateStroke(int32_t(x), int32_t(y));
    }
    // Without these two checks the comparisons after Escape would also pass for a drag that did
    // nothing.
    ASSERT_FALSE(canvas.Object() == object) << "the drag changed nothing";
    ASSERT_NE(d.layers[1].pixels, pixels) << "the object's pixels did not follow it";
    KeyInput keys;
    keys.pressed = [](int32_t key, bool) { return key == kKeyEscape; };
    EXPECT_TRUE(RunShortcuts(canvas.app, keys));
    // The button is still down when Escape arrives, so a release follows. It must find no drag to
    // finish and add no step.
    canvas.app.strokes->EndStroke();  // the release after Escape
    EXPECT_TRUE(canvas.Object() == object);
    EXPECT_EQ(d.layers[1].pixels, pixels);
    EXPECT_TRUE(canvas.session->undo.UndoList().empty());
    // The step is dropped, not undone: a redo entry would let the abandoned drag come back.
    EXPECT_TRUE(canvas.session->undo.RedoList().empty());
    EXPECT_FALSE(canvas.app.strokes->tools.strokeActive);
    EXPECT_EQ(canvas.app.strokes->tools.objectDrag.handle, -1);
    EXPECT_FALSE(canvas.app.strokes->tools.objectDrag.moving);

    // A freehand stroke on the pixel layer afterwards is one whole step.
    d.currentLayer = 0;
    canvas.app.strokes->tools.tool = Tool::Freehand;
    canvas.app.strokes->tools.leftColour = 3;
    canvas.app.strokes->tools.paint.brush = Brush::BuiltIn(1, 1);
    canvas.app.strokes->tools.objectDrag.hoveredHandle = -1;
    canvas.app.strokes->BeginStroke(canvas.view, 5, 100, false);
    canvas.app.strokes->UpdateStroke(60, 100);
    canvas.app.strokes->EndStroke();
    EXPECT_FALSE(canvas.session->undo.StrokeOpen());
    ASSERT_EQ(canvas.session->undo.UndoList().size(), 1u);
    EXPECT_EQ(canvas.session->undo.UndoList()[0].label, "Freehand");
    // A one-pixel brush from x 5 to x 60 covers both ends, 60 - 5 + 1 = 56 pixels. A smaller count
    // would mean part of the stroke was lost.
    EXPECT_EQ(std::count(d.layers[0].pixels.begin(), d.layers[0].pixels.end(), 3), 56);
  }
}

// The pixel of the object's drawn mask that is first from the left (else
// from the top), in picture pixels.
Point FirstDrawnPixel(const LayerObject& o, bool fromLeft) {
  int32_t w = 0, h = 0, dx = 0, dy = 0;
  const std::vector<uint8_t> mask = RenderTextLayer(o, w, h, dx, dy);
  // Stays at INT32_MAX when the mask is empty, so callers check first that the object draws
  // something.
  Point best{INT32_MAX, INT32_MAX};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (!mask[size_t(y) * w + x]) continue;
      const Point p{o.x + dx + x, o.y + dy + y};
      // The strict comparison keeps the first hit of a row by row scan: the topmost pixel of the
      // leftmost column, or the leftmost one of the top row.
      if (fromLeft ? p.x < best.x : p.y < best.y) best = p;
    }
  return best;
}

TEST(ObjectDrag, ObjectsArePickedAndBoxedWhereTheyAreDrawn) {
  LayerObject system;  // a text in a system font
  system.pixelFont = -1;
  system.fontName = "DejaVu Sans";
  system.fontSize = 24;
  system.text = "Hxg";
  system.x = 120;
  system.y = 60;
  // The unstretched text covers x 40..71 with its middle at 56, so the drawn one covers about
  // 32..79. A pick by the unstretched box would miss its outer letters.
  LayerObject stretched;  // "ABCD" 32 x 16, drawn 48 wide about its middle
  stretched.text = "ABCD";
  stretched.x = 40;
  stretched.y = 20;
  stretched.stretchX = 150;
  LayerObject turned = stretched;  // and a quarter turn
  // Tenths of a degree: 900 is a quarter turn, and the 300 below is 30 degrees.
  turned.rotation = 900;
  turned.x = 60;
  turned.y = 70;
  LayerObject slanted = stretched;  // a twelfth of a turn
  slanted.rotation = 300;
  slanted.cleanRotation = false;
  struct Case {
    const char* name;
    LayerObject object;
    bool fromLeft;
  } cases[] = {{"system font", system, true},
               {"stretched", stretched, true},
               {"turned", turned, false},
               {"slanted", slanted, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DragCanvas canvas;
    Document& d = *canvas.session->document;
    d.layers[1].objects = {c.object};
    const IntRect drawn = TextLayerBounds(c.object);
    ASSERT_FALSE(drawn.Empty()) << "the text draws nothing";  // no case may draw nothing
    // A press on its outermost drawn pixel picks it; a press beside its drawn
    // box picks nothing.
    const Point at = FirstDrawnPixel(c.object, c.fromLeft);
    canvas.Drag(-1, at.x, at.y, {});
    EXPECT_EQ(canvas.app.strokes->edit.selectedObject, 0);
    EXPECT_EQ(d.currentLayer, 1);
    // x1 is the last column inside the box, so x1 + 1 is the first one outside it.
    canvas.Drag(-1, drawn.x1 + 1, drawn.y1, {});
    EXPECT_EQ(canvas.app.strokes->edit.selectedObject, -1);

    // The handle box turned by the object's angle has its corners on the
    // edges of the drawn box.
    canvas.app.strokes->edit.selectedObject = 0;
    // The hovered handle alone decides what is grabbed, so the press need not lie on the corner.
    // This press is only there to have the box worked out.
    canvas.app.strokes->tools.objectDrag.hoveredHandle = 2;
    canvas.app.strokes->BeginStroke(canvas.view, at.x, at.y, false);
    // A reference to the live drag state, so it is read before EndStroke.
    const ObjectDrag& box = canvas.app.strokes->tools.objectDrag;
    EXPECT_EQ(box.handle, 2);
    // EXPECT_EQ does not stop the case, and without a started drag the box values would mean
    // nothing.
    if (box.handle != 2) continue;
    const double a = c.object.rotation / 10.0 * 3.14159265358979 / 180.0;
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    // The first four handles are the corners. Each is turned about the box centre, and the extent
    // of all four should match the upright box around the drawn pixels.
    for (int i = 0; i < 4; ++i) {
      const double bx = kHandleSignX[i] * box.halfW, by = kHandleSignY[i] * box.halfH;
      const double x = box.boxX + bx * std::cos(a) - by * std::sin(a);
      const double y = box.boxY + bx * std::sin(a) + by * std::cos(a);
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
    EXPECT_NEAR(x0, drawn.x0, 1.5);
    EXPECT_NEAR(y0, drawn.y0, 1.5);
    // The corners are edge positions while x1 and y1 are the last pixels inside, hence the + 1.
    // The tolerance leaves room for rounding to whole pixels.
    EXPECT_NEAR(x1, drawn.x1 + 1, 1.5);
    EXPECT_NEAR(y1, drawn.y1 + 1, 1.5);
    canvas.app.strokes->EndStroke();
  }
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// A shape's handles keep the opposite side where it is drawn, upright or
// turned, and with Alt grow it about its middle.
TEST(ObjectDrag, StretchingAShapeKeepsTheOppositeSideWhereItIsDrawn) {
  struct Case {
    const char* name;
    int32_t rotation;
    bool alt;
    // Corners are inclusive, hence the - 1. 32 wide plus 16 is 48 with x 20 kept; with Alt 16 goes
    // on each side, giving 64 from x 4. The turned case does not use this box.
    IntRect want;  // the drawn box after the drag
  } cases[] = {
      {"upright", 0, false, {20, 30, 20 + 48 - 1, 30 + 24 - 1}},
      {"upright with Alt", 0, true, {4, 30, 4 + 64 - 1, 30 + 24 - 1}},
      // A quarter turn: the right-middle handle points down and the top side stays.
      {"turned", 900, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DragCanvas canvas;
    Document& d = *canvas.session->document;
    LayerObject shape;
    shape.kind = LayerObject::Shape;
    shape.x = 20;
    shape.y = 30;
    shape.width = 32;
    shape.height = 24;
    shape.rotation = c.rotation;
    d.layers[1].objects = {shape};
    d.currentLayer = 1;
    canvas.app.strokes->edit.selectedObject = 0;
    const IntRect before = TextLayerBounds(shape);
    // Handle 5, the middle of the right side, 16 pixels outwards.
    const double a = c.rotation / 10.0 * 3.14159265358979 / 180.0;
    // The centre is (20 + 16, 30 + 12) = (36, 42) and the handle lies 16 from it along the turned
    // x axis: (52, 42) upright, (36, 58) after a quarter turn. The drag goes 16 further the same
    // way.
    const double hx = 36 + 16 * std::cos(a), hy = 42 + 16 * std::sin(a);
    canvas.Drag(5, hx, hy, {{hx + 16 * std::cos(a), hy + 16 * std::sin(a)}}, false, c.alt);
    const LayerObject& after = d.layers[1].objects[0];
    EXPECT_EQ(after.width, c.alt ? 64 : 48);
    const IntRect drawn = TextLayerBounds(after);
    if (c.rotation == 0) {
      EXPECT_EQ(drawn, c.want);
    } else {
      // After a quarter turn the shape's width runs down the picture, so 16 more of it moves only
      // the bottom edge.
      EXPECT_NEAR(drawn.y0, before.y0, 1);  // the top (the turned left side) stays
      EXPECT_NEAR(drawn.y1, before.y1 + 16, 1);
      EXPECT_NEAR(drawn.x0, before.x0, 1);
      EXPECT_NEAR(drawn.x1, before.x1, 1);
    }
  }
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

TEST(ObjectDrag, PosingOnTheCanvasPicksThePartUnderThePointer) {
  DragCanvas canvas;
  Document& d = *canvas.session->document;
  // Two side-by-side squares, parts "Left" and "Right".
  const std::string obj =
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 3 0 0\nv 3 1 0\nv 2 1 0\n"
      "o Left\nf 1 2 3\nf 1 3 4\no Right\nf 5 6 7\nf 5 7 8\n";
  // The asset holds the OBJ text as its file bytes, and the model finds it by the id. The squares
  // span x 0..1 and 2..3, so a gap separates the two parts.
  ModelAsset asset;
  asset.id = 1;
  asset.name = "pair";
  asset.extension = ".obj";
  asset.data.assign(obj.begin(), obj.end());
  d.modelAssets.push_back(asset);
  LayerObject model;
  model.kind = LayerObject::Model;
  model.modelId = 1;
  model.x = 40;
  model.y = 20;
  model.width = 80;
  model.height = 40;
  model.pitch = 0;
  d.layers[1].objects.push_back(model);
  d.currentLayer = 1;
  canvas.app.strokes->edit.selectedObject = 1;
  canvas.app.strokes->edit.poseOnCanvas = true;
  // One part index for each pixel of the model's 80 x 40 box, row by row, negative where no part
  // is drawn.
  const std::vector<int32_t> parts = ModelPartMap(d, model);
  // The rightmost column drawn belongs to the right part.
  int32_t column = -1;
  // Scans the middle row, 20, from the right. The model's top is at y 20, so this row is picture
  // row 40, where the press below goes.
  for (int32_t x = 79; x >= 0 && column < 0; --x)
    if (parts[size_t(20 * 80 + x)] >= 0) column = x;
  ASSERT_GE(column, 0);
  canvas.Drag(-1, 40 + column, 40, {{40 + column + 30, 40}});
  EXPECT_EQ(canvas.app.strokes->edit.selectedPosePart, 1);
  ASSERT_EQ(d.layers[1].objects[1].parts.size(), 2u);
  // 30 pixels right at 120 / 40 = 3 degrees a pixel turn the part to the right; the other part
  // only has to exist.
  EXPECT_GT(d.layers[1].objects[1].parts[1].yaw, 0);
  EXPECT_EQ(canvas.session->undo.UndoList().back().label, "Pose part");
  // Off the model's parts the Pointer drags the object as ever.
  canvas.Drag(-1, 41, 21, {{45, 25}});
  // (41, 21) is just inside the model's box corner, clear of its parts and of the text. Posing is
  // still on, yet the object moves by the pointer's 4 pixels, 40 to 44.
  EXPECT_EQ(d.layers[1].objects[1].x, 44);
}

}  // namespace
}  // namespace qrl
