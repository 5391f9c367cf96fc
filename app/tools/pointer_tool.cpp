// The Pointer: never paints. A press on a handle of the selection's box
// starts the selection transform; otherwise it picks and drags objects (an
// object's handle, or the topmost object under the point on any shown object
// layer). The drags themselves are the App's (selection transform, object
// drag), which UpdateStroke and EndStroke follow before any tool.
#include "app/app.h"
#include "app/tools/canvas_tool.h"

namespace qrl {

namespace {

constexpr char kHelpPointer[] =
    "Select and move text (and other objects) on any object layer: click one to pick it (its layer\n"
    "becomes the active one), drag to move it. Never paints.";

void PressPointer(App& app, const ToolEvent& e) {
  PaintTools& tools = app.tools;
  SelectionTransform& transform = app.transform;
  Session* session = e.session;
  // A handle of the selection's box: the selection transform.
  const bool transforming = transform.on && transform.session == session;
  if (tools.hoveredHandle >= 0 && e.layer->kind == LayerKind::Pixels &&
      (transforming || (!transform.on && !session->selection.Empty()))) {
    if (!app.BeginSelectionTransform(session)) return;
    app.PressSelectionTransformHandle(tools.hoveredHandle, transform.pointerX, transform.pointerY, tools.doubleClick);
    if (transform.handle >= 0) {
      tools.strokeActive = true;
      tools.strokeView = e.view;
      tools.strokeButton = e.right ? 1 : 0;
    }
    return;
  }
  // An object's handle, or the topmost object under the point.
  if (app.BeginObjectDrag(session, e.view, e.point.x, e.point.y, true)) {
    tools.strokeActive = true;
    tools.strokeView = e.view;
    tools.strokeButton = e.right ? 1 : 0;
  }
}

}  // namespace

CanvasTool PointerTool() {
  CanvasTool t = ToolActingAtPress(Tool::Pointer, PressPointer);
  t.paints = false;
  t.anyLayer = true;
  t.cursor = ToolCursor::Arrow;
  t.options = ToolOptions::SelectionTransform;
  t.help = kHelpPointer;
  return t;
}

}  // namespace qrl
