// A canvas window's input without a window: frames of pointer and keys fed
// to HandleCanvasInput, as the canvas window feeds them from Dear ImGui.
#include "app/canvas_input.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A 48 x 32 picture at six screen pixels a picture pixel, its canvas area at
// (100, 50) and the picture at the area's corner.
struct CanvasFixture {
  App app;
  Session* session = nullptr;
  View* view = nullptr;
  CanvasFixture() {
    app.InitHeadless(App::HeadlessOptions::Bare());
    session = app.AddSession(testing::BlankPicture(48, 32, 16));
    view = app.NewView(session);
    app.workspace.activeView = view;
    app.strokes->tools.leftColour = 3;
    view->zoom = 8;
    view->fit = false;
    view->panX = view->panY = 0;
    view->areaX0 = 100;
    view->areaY0 = 50;
    view->areaX1 = 500;
    view->areaY1 = 350;
  }
  ~CanvasFixture() { app.Shutdown(); }
  // The pointer over the middle of picture pixel (x, y).
  static CanvasInput Over(int32_t x, int32_t y) {
    CanvasInput in;
    in.hovered = true;
    in.mouseX = 100 + 6.0f * float(x) + 3;
    in.mouseY = 50 + 6.0f * float(y) + 3;
    return in;
  }
  CanvasInputResult Frame(const CanvasInput& in) {
    app.workspace.hoveredView = nullptr;
    app.strokes->tools.hoveredHandle = -1;
    return HandleCanvasInput(app, *view, in);
  }
  std::vector<std::string> Labels() {
    size_t position = 0;
    std::vector<std::string> labels;
    for (const auto& entry : session->undo.History(position)) labels.push_back(entry.label);
    return labels;
  }
};

TEST(CanvasInput, PressDragAndReleaseMakeOneStroke) {
  CanvasFixture f;
  CanvasInput in = CanvasFixture::Over(2, 3);
  in.down[0] = in.clicked[0] = in.held = true;
  CanvasInputResult out = f.Frame(in);
  EXPECT_EQ(out.pointerX, 2);
  EXPECT_EQ(out.pointerY, 3);
  EXPECT_TRUE(out.onPicture);
  EXPECT_TRUE(f.view->inside);
  EXPECT_EQ(f.app.workspace.hoveredView, f.view);
  EXPECT_TRUE(f.app.strokes->tools.strokeActive);
  EXPECT_EQ(out.cursor, CanvasCursor::Crosshair);

  in = CanvasFixture::Over(20, 3);  // held and moved: the stroke follows
  in.down[0] = in.held = true;
  f.Frame(in);
  EXPECT_EQ(f.app.strokes->tools.strokeCurrent, (Point{20, 3}));
  EXPECT_TRUE(f.Labels().empty());  // the stroke is still open

  in = CanvasFixture::Over(20, 3);  // let go
  f.Frame(in);
  EXPECT_FALSE(f.app.strokes->tools.strokeActive);
  EXPECT_EQ(f.Labels(), std::vector<std::string>{"Freehand"});
  EXPECT_EQ(f.session->document->layers[0].pixels[size_t(3) * 48 + 11], 3);  // on the line between
}

TEST(CanvasInput, WheelZoomsAndPanningTakesThePointerFromTheTools) {
  const struct Case {
    const char* name;
    int button;  // held past its click: 2 the middle button, 0 the left with Space
    bool space;
  } cases[] = {{"middle button", 2, false}, {"space and left button", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasFixture f;
    CanvasInput in = CanvasFixture::Over(10, 10);
    in.wheel = 1;
    f.Frame(in);
    EXPECT_EQ(f.view->zoom, 9);

    in = CanvasFixture::Over(10, 10);
    in.spaceKey = c.space;
    in.down[c.button] = in.clicked[c.button] = in.held = true;
    CanvasInputResult out = f.Frame(in);
    EXPECT_FALSE(out.panning);  // the click itself does not move the picture
    EXPECT_FALSE(f.app.strokes->tools.strokeActive);
    const float panX = f.view->panX, panY = f.view->panY;
    in.clicked[c.button] = false;
    in.deltaX = 7;
    in.deltaY = -4;
    out = f.Frame(in);
    EXPECT_TRUE(out.panning);
    EXPECT_EQ(out.cursor, CanvasCursor::Move);
    EXPECT_EQ(f.view->panX, panX + 7);
    EXPECT_EQ(f.view->panY, panY - 4);
    EXPECT_FALSE(f.view->fit);
    EXPECT_FALSE(f.app.strokes->tools.strokeActive);
    EXPECT_TRUE(f.Labels().empty());
  }
}

TEST(CanvasInput, ThePointerFindsTheSelectionsHandles) {
  CanvasFixture f;
  f.app.strokes->tools.tool = Tool::Pointer;
  f.session->selection = Selection::Rectangle(10, 10, 19, 19, 48, 32);
  // Away from the box: no handle, the arrow pointer.
  CanvasInputResult out = f.Frame(CanvasFixture::Over(40, 2));
  EXPECT_TRUE(out.handles.shown);
  EXPECT_FALSE(out.handles.objectBox);
  EXPECT_EQ(f.app.strokes->tools.hoveredHandle, -1);
  EXPECT_EQ(out.cursor, CanvasCursor::Arrow);
  // On the top-left corner handle, and inside the box (the move handle).
  CanvasInput in;
  in.hovered = true;
  in.mouseX = out.handles.x[0];
  in.mouseY = out.handles.y[0];
  f.Frame(in);
  EXPECT_EQ(f.app.strokes->tools.hoveredHandle, 0);
  f.Frame(CanvasFixture::Over(15, 15));
  EXPECT_EQ(f.app.strokes->tools.hoveredHandle, 10);  // the rotation centre, in the middle
  f.Frame(CanvasFixture::Over(12, 17));
  EXPECT_EQ(f.app.strokes->tools.hoveredHandle, 9);
  // Another tool shows no box.
  f.app.strokes->tools.tool = Tool::Freehand;
  EXPECT_FALSE(f.Frame(CanvasFixture::Over(15, 15)).handles.shown);
}

TEST(CanvasInput, ThePointerShowsWhatAPressWouldDo) {
  CanvasFixture f;
  f.session->selection = Selection::Rectangle(10, 10, 19, 19, 48, 32);
  // A selection tool over the selection drags its pixels; beside it, or with
  // Shift (which adds to it), it selects.
  for (Tool tool : {Tool::SelectRectangle, Tool::SelectLasso}) {
    SCOPED_TRACE(ToolInfo(tool).name);
    f.app.strokes->tools.tool = tool;
    EXPECT_EQ(f.Frame(CanvasFixture::Over(12, 12)).cursor, CanvasCursor::Move);
    EXPECT_EQ(f.Frame(CanvasFixture::Over(30, 12)).cursor, CanvasCursor::Crosshair);
    CanvasInput shift = CanvasFixture::Over(12, 12);
    shift.shift = true;
    EXPECT_EQ(f.Frame(shift).cursor, CanvasCursor::Crosshair);
  }
  // The Pointer over the box's handles.
  f.app.strokes->tools.tool = Tool::Pointer;
  const CanvasHandles handles = f.Frame(CanvasFixture::Over(40, 2)).handles;
  const struct {
    int handle;
    CanvasCursor cursor;
  } cases[] = {{0, CanvasCursor::ResizeNWSE}, {1, CanvasCursor::ResizeNESW}, {2, CanvasCursor::ResizeNWSE},
               {3, CanvasCursor::ResizeNESW}, {4, CanvasCursor::ResizeNS},   {5, CanvasCursor::ResizeEW},
               {6, CanvasCursor::ResizeNS},   {7, CanvasCursor::ResizeEW},   {8, CanvasCursor::Hand},
               {10, CanvasCursor::Move}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handle);
    CanvasInput in;
    in.hovered = true;
    in.mouseX = handles.x[c.handle];
    in.mouseY = handles.y[c.handle];
    EXPECT_EQ(f.Frame(in).cursor, c.cursor);
    EXPECT_EQ(f.app.strokes->tools.hoveredHandle, c.handle);
  }
  EXPECT_EQ(f.Frame(CanvasFixture::Over(12, 17)).cursor, CanvasCursor::Move);  // inside: the move handle
  EXPECT_EQ(f.Frame(CanvasFixture::Over(40, 2)).cursor, CanvasCursor::Arrow);
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// With a map's cells drawn apart, the pointer's canvas pixel skips the gaps:
// over a gap it is the last pixel of the cell before, past a gap the cell
// after it, as the picture is drawn; without a gap (or zoomed out) it is the
// plain zoom arithmetic.
TEST(CanvasInput, PointerOverAGappedMapFindsThePixelDrawnThere) {
  CanvasFixture f;
  f.session->SetKind(MapContent());
  TileMap& grid = f.session->map->liveMap;
  grid.tileWidth = grid.tileHeight = 16;
  grid.Reset(3, 2);
  struct Case {
    int32_t gap, zoom;
    float sx, sy;  // screen offset from the picture's corner
    int32_t x, y;
  };
  // Six screen pixels a canvas pixel (zoom 8), or 1/2 (zoom 3); a gap of 12
  // puts canvas column 16 at 6 x 16 + 12 = 108 and row 32 (past two
  // boundaries) below 6 x 32 + 24 = 216.
  const Case cases[] = {
      {12, 8, 110, 217, 16, 32},  // just past the gaps: the first pixels of the next cells
      {12, 8, 100, 200, 15, 31},  // in the gaps: the last pixels of the cells before them
      {12, 8, 50, 20, 8, 3},      // before any gap: as without one
      {0, 8, 110, 217, 18, 36},   // no gap: plain arithmetic
      {12, 3, 21, 9, 42, 18},     // zoomed out: the gap does not show
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "gap " << c.gap << " zoom " << c.zoom << " at " << c.sx << "," << c.sy);
    f.app.maps->grid.settings.gap = c.gap;
    f.view->zoom = c.zoom;
    CanvasInput in;
    in.hovered = true;
    in.mouseX = 100 + c.sx;
    in.mouseY = 50 + c.sy;
    const CanvasInputResult out = f.Frame(in);
    EXPECT_EQ(out.pointerX, c.x);
    EXPECT_EQ(out.pointerY, c.y);
    EXPECT_EQ(f.view->pointerX, c.x);
    EXPECT_EQ(f.view->pointerY, c.y);
  }
}

}  // namespace
}  // namespace qrl
