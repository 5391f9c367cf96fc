// A canvas window's input without the window: see canvas_input.h.
#include "app/canvas_input.h"

#include <cmath>

#include "app/app.h"
#include "app/canvas_view_maths.h"
#include "app/content_kind.h"
#include "app/maps/map_cell_gap.h"
#include "app/tools/canvas_tool.h"
#include "app/selection/selection_module.h"
#include "app/picture_extras/references_panel.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/strokes/strokes_module.h"

namespace qrl {

namespace {

// The selection transform's box on the Pointer, else the selected object's
// box on an object layer; the handles in window coordinates, and the one
// under the pointer.
CanvasHandles FindHandles(App& app, View& view, const CanvasInput& in, float pointerPicX, float pointerPicY) {
  Session* session = view.session;
  const Document* picture = session->document.get();
  PaintTools& tools = app.strokes->tools;
  SelectionTransform& transform = app.selection->transform;
  CanvasHandles handles;
  const PixelScale scale = ViewPixelScale(view);
  double boxX = 0, boxY = 0, halfW = 0, halfH = 0, boxAngle = 0;
  const bool pointer =
      app.strokes->CanvasToolFor(tools.tool).anyLayer && SurfaceOf(*session) == ToolSurface::Picture;
  bool showBox = pointer &&
                 ((transform.on && transform.session == session) || (!transform.on && !session->selection.Empty())) &&
                 app.selection->SelectionTransformBox(session, boxX, boxY, halfW, halfH);
  if (showBox && transform.on) boxAngle = transform.angle;
  bool objectBox = false;
  tools.objectDrag.hoveredHandle = -1;
  tools.objectDrag.shift = in.shift;
  tools.objectDrag.alt = in.alt;
  tools.objectDrag.ctrl = in.ctrl;
  if (!showBox && pointer && app.workspace.activeView == &view) {
    const Layer* layer = picture ? picture->ActiveLayer() : nullptr;
    const int32_t selected = app.strokes->edit.selectedObject;
    if (layer && layer->kind == LayerKind::Objects && selected >= 0 && size_t(selected) < layer->objects.size()) {
      const LayerObject& object = layer->objects[size_t(selected)];
      if (app.strokes->TextLayerRect(object, boxX, boxY, halfW, halfH)) {
        boxAngle = object.kind == LayerObject::Model ? 0 : object.rotation;
        showBox = objectBox = true;
      }
    }
  }
  if (!showBox) return handles;
  handles.shown = true;
  handles.objectBox = objectBox;
  const double a = boxAngle / 10.0 * 3.14159265358979 / 180.0;
  auto place = [&](int i, double bx, double by) {
    const double x = boxX + bx * std::cos(a) - by * std::sin(a), y = boxY + bx * std::sin(a) + by * std::cos(a);
    handles.x[i] = float(view.areaX0 + view.panX + x * scale.x);
    handles.y[i] = float(view.areaY0 + view.panY + y * scale.y);
  };
  for (int i = 0; i < 8; ++i) place(i, kHandleSignX[i] * halfW, kHandleSignY[i] * halfH);
  place(8, 0, -halfH - 20.0 * app.shell.dpiScale / scale.y);
  place(9, 0, 0);
  place(10, transform.on ? transform.centreDx : 0, transform.on ? transform.centreDy : 0);
  if (in.hovered) {
    const float reach = 6.0f * app.shell.dpiScale;
    for (int i : {10, 8, 0, 1, 2, 3, 4, 5, 6, 7})
      if (std::fabs(in.mouseX - handles.x[i]) <= reach && std::fabs(in.mouseY - handles.y[i]) <= reach) {
        tools.hoveredHandle = i;
        break;
      }
    if (objectBox) {
      // Objects have no move or centre handle: a press inside moves the object.
      tools.objectDrag.hoveredHandle = tools.hoveredHandle == 10 ? -1 : tools.hoveredHandle;
      tools.hoveredHandle = -1;
    }
    // Inside the box: the move handle.
    if (tools.hoveredHandle < 0 && !objectBox) {
      const double dx = pointerPicX - boxX, dy = pointerPicY - boxY;
      const double rx = dx * std::cos(-a) - dy * std::sin(-a), ry = dx * std::sin(-a) + dy * std::cos(-a);
      if (std::fabs(rx) <= halfW && std::fabs(ry) <= halfH) tools.hoveredHandle = 9;
    }
  }
  return handles;
}

// The look of the pointer over a handle: corners and sides resize along
// their diagonal or axis, the turning handle shows a hand, the inside and the
// rotation centre move.
CanvasCursor HandleCursor(int32_t handle) {
  switch (handle) {
    case 0: case 2: return CanvasCursor::ResizeNWSE;
    case 1: case 3: return CanvasCursor::ResizeNESW;
    case 4: case 6: return CanvasCursor::ResizeNS;
    case 5: case 7: return CanvasCursor::ResizeEW;
    case 8: return CanvasCursor::Hand;
    case 9: case 10: return CanvasCursor::Move;
    default: return CanvasCursor::Arrow;
  }
}

}  // namespace

CanvasInputResult HandleCanvasInput(App& app, View& view, const CanvasInput& in) {
  CanvasInputResult out;
  Session* session = view.session;
  CanvasHead& document = session->Head();
  PaintTools& tools = app.strokes->tools;
  // The painting tools' canvas (not one whose kind runs tools of its own, a
  // map's): it may wrap around, and its references and selection are dragged.
  const bool pictureTools = SurfaceOf(*session) == ToolSurface::Picture;
  const float mouseX = in.mouseX - view.areaX0, mouseY = in.mouseY - view.areaY0;
  // With cells drawn apart, the pixel under the pointer skips the gaps.
  CanvasPixelUnder(*app.maps, view, mouseX - view.panX, mouseY - view.panY, out.pointerX, out.pointerY);
  const int32_t px = out.pointerX, py = out.pointerY;
  out.onPicture = px >= 0 && py >= 0 && px < document.width && py < document.height;
  view.hovered = in.hovered;
  view.pointerX = px;
  view.pointerY = py;
  view.inside = in.hovered && (out.onPicture || (session->document && session->document->wrapAround && pictureTools));
  if (in.hovered) app.workspace.hoveredView = &view;

  // In order: wheel, pan, press, stroke.
  const bool space = in.spaceKey && !in.textInput;
  if (in.hovered && !tools.strokeActive && in.wheel != 0.0f)
    ZoomViewTo(view, view.zoom + (in.wheel > 0 ? 1 : -1), mouseX, mouseY);
  if (in.held && !tools.strokeActive &&
      ((in.down[2] && !in.clicked[2]) || (space && in.down[0] && !in.clicked[0]))) {
    view.panX += in.deltaX;
    view.panY += in.deltaY;
    view.fit = false;
    out.panning = true;
  }
  // The curve's bend and the polygon's next corner follow the pointer in their view.
  if (in.hovered && tools.curve.on && tools.curve.viewId == view.id) tools.curve.bend = {px, py};
  if (in.hovered && tools.polygon.on && tools.polygon.viewId == view.id) tools.polygon.pointer = {px, py};
  tools.shiftHeld = in.shift;
  tools.altHeld = in.alt;
  // A double-click of the button that presses now (the left one first).
  tools.doubleClick = in.doubleClicked[in.clicked[0] || !in.clicked[1] ? 0 : 1];
  // The pointer as a float picture position, for the transform and object drags.
  const PixelScale scale = ViewPixelScale(view);
  const float pointerPicX = (mouseX - view.panX) / scale.x, pointerPicY = (mouseY - view.panY) / scale.y;
  SelectionTransform& transform = app.selection->transform;
  if (!tools.strokeActive || tools.strokeView == &view) {
    transform.pointerX = pointerPicX;
    transform.pointerY = pointerPicY;
    transform.shift = in.shift;
    transform.alt = in.alt;
  }
  out.handles = FindHandles(app, view, in, pointerPicX, pointerPicY);

  // "Move on the canvas" takes the pointer from the painting tools.
  const bool referenceDrag = !tools.strokeActive && pictureTools &&
                             app.pictureExtras->references.Drag(document, pointerPicX, pointerPicY, in.hovered, in.down[0],
                                                 in.clicked[0], in.spaceKey);
  // Presses, drags and releases go through the tool table to the current
  // tool of what the canvas shows.
  if (in.hovered && !tools.strokeActive && !space && !out.panning && !referenceDrag &&
      (in.clicked[0] || in.clicked[1]))
    app.strokes->PressTool(&view, px, py, !in.clicked[0]);
  if (tools.StrokeOn(view)) {
    // A dragged selection may be let go over another canvas.
    if (app.selection->floating.active && in.mouseValid && pictureTools) {
      app.selection->floating.screenX = in.mouseX;
      app.selection->floating.screenY = in.mouseY;
    }
    // The pointer is followed outside the window too; painting clips.
    if (!in.down[tools.strokeButton])
      app.strokes->ReleaseTool();
    else if (in.mouseValid)
      app.strokes->DragTool(px, py);
  }
  if (in.hovered) {
    // A press with a selection tool inside the selection drags its pixels.
    const bool selectTool = tools.tool == Tool::SelectRectangle || tools.tool == Tool::SelectLasso;
    const bool overSelection = selectTool && pictureTools && out.onPicture && !in.shift &&
                               session->selection.Selected(px, py);
    // The handle being dragged, else the one under the pointer.
    int32_t handle = tools.hoveredHandle >= 0 ? tools.hoveredHandle : tools.objectDrag.hoveredHandle;
    if (tools.strokeActive && app.selection->transform.on && app.selection->transform.handle >= 0) handle = app.selection->transform.handle;
    if (tools.strokeActive && tools.objectDrag.handle >= 0) handle = tools.objectDrag.handle;
    if (out.panning || space || (in.held && in.down[2]) || app.selection->floating.dragging || overSelection)
      out.cursor = CanvasCursor::Move;
    else if (tools.tool == Tool::Pointer && out.handles.shown && handle >= 0)
      out.cursor = HandleCursor(handle);
    else if (app.strokes->CanvasToolFor(tools.tool).cursor == ToolCursor::Crosshair)
      out.cursor = CanvasCursor::Crosshair;
  }
  return out;
}

}  // namespace qrl
