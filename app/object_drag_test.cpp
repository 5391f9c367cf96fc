// Object drags on the App without a window: moves and handles as undo steps.
#include "app/object_drag.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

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
  ~Canvas() { app.Shutdown(); }
  LayerObject& Object() { return session->document->layers[1].objects[0]; }
  void Drag(int32_t handle, double x, double y, const std::vector<std::pair<double, double>>& moves,
            bool shift = false, bool alt = false) {
    app.tools.objectDrag.hoveredHandle = handle;
    app.transform.pointerX = x;
    app.transform.pointerY = y;
    app.BeginStroke(view, int32_t(x), int32_t(y), false);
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
  EXPECT_EQ(canvas.Object().x, 30);
  EXPECT_EQ(canvas.Object().y, 40);
  ASSERT_EQ(canvas.session->undo.undoList.size(), 1u);
  EXPECT_EQ(canvas.session->undo.undoList[0].label, "Move text");
  // A second drag of the same object is a second step.
  canvas.Drag(-1, 31, 41, {{32, 41}});
  EXPECT_EQ(canvas.session->undo.undoList.size(), 2u);
  EXPECT_EQ(canvas.Object().x, 31);

  // The right-middle handle 16 pixels right on the 32-wide text.
  const int32_t x = canvas.Object().x;
  canvas.Drag(5, x + 32, 48, {{x + 40, 48}, {x + 48, 48}});
  EXPECT_EQ(canvas.Object().stretchX, 150);
  EXPECT_EQ(canvas.Object().x, x + 8);
  EXPECT_EQ(canvas.session->undo.undoList.back().label, "Stretch text");
  EXPECT_EQ(canvas.session->undo.undoList.size(), 3u);
  canvas.session->undo.Undo(*canvas.session->document);
  EXPECT_EQ(canvas.Object().stretchX, 100);
  EXPECT_EQ(canvas.Object().x, x);
}

TEST(ObjectDrag, HandleLimitsAndTurns) {
  ObjectDrag drag;
  drag.press.x = 10;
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
  EXPECT_FLOAT_EQ(model.yaw, 45);  // from 0, Shift still held
}

}  // namespace
}  // namespace qrl
