// The Pointer: never paints. A press on a handle of the selection's box
// starts the selection transform; otherwise it picks and drags objects (an
// object's handle, or the topmost object under the point on any shown object
// layer). The drags themselves are the App's (selection transform, object
// drag), which UpdateStroke and EndStroke follow before any tool.
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/strokes/strokes_module.h"
#include "app/tools/canvas_tool.h"
#include "app/selection/selection_module.h"
#include "document/model_objects.h"

namespace qrl {

namespace {

constexpr char kHelpPointer[] =
    "Select and move text (and other objects) on any object layer: click one to pick it (its layer\n"
    "becomes the active one), drag to move it. Never paints.";

bool PressPosePart(const PictureToolReach& r, const ToolEvent& e) {
  Session* session = e.session;
  const Document& d = *session->document;
  const Layer* layer = d.ActiveLayer();
  const int32_t index = r.strokes.edit.selectedObject;
  if (!layer || layer->kind != LayerKind::Objects || index < 0 || size_t(index) >= layer->objects.size()) return false;
  const LayerObject& o = layer->objects[size_t(index)];
  if (o.kind != LayerObject::Model) return false;
  const int64_t col = int64_t(e.point.x) - o.x, row = int64_t(e.point.y) - o.y;
  if (col < 0 || row < 0 || col >= o.width || row >= o.height) return false;
  const std::vector<int32_t> parts = ModelPartMap(d, o);
  const size_t at = size_t(row) * size_t(o.width) + size_t(col);
  if (at >= parts.size() || parts[at] < 0) return false;
  r.strokes.edit.selectedPosePart = parts[at];
  if (!r.strokes.BeginPoseDrag(session, index, parts[at])) return false;
  r.tools.strokeActive = true;
  r.tools.strokeView = e.view;
  r.tools.strokeButton = e.right ? 1 : 0;
  return true;
}

void PressPointer(const PictureToolReach& r, const ToolEvent& e) {
  PaintTools& tools = r.tools;
  SelectionTransform& transform = r.selection.transform;
  Session* session = e.session;
  // A handle of the selection's box: the selection transform.
  const bool transforming = transform.on && transform.session == session;
  if (tools.hoveredHandle >= 0 && e.layer->kind == LayerKind::Pixels &&
      (transforming || (!transform.on && !session->selection.Empty()))) {
    if (!r.selection.BeginSelectionTransform(session)) return;
    r.selection.PressSelectionTransformHandle(tools.hoveredHandle, transform.pointerX, transform.pointerY, tools.doubleClick);
    if (transform.handle >= 0) {
      tools.strokeActive = true;
      tools.strokeView = e.view;
      tools.strokeButton = e.right ? 1 : 0;
    }
    return;
  }
  // With posing on, a press on a part of the selected model object picks
  // that part and drags its pose.
  if (r.strokes.edit.poseOnCanvas && PressPosePart(r, e)) return;
  // An object's handle, or the topmost object under the point.
  if (r.strokes.BeginObjectDrag(session, e.view, e.point.x, e.point.y, true)) {
    tools.strokeActive = true;
    tools.strokeView = e.view;
    tools.strokeButton = e.right ? 1 : 0;
  }
}

}  // namespace

CanvasTool PointerTool(const PictureToolReach& reach) {
  CanvasTool t = ToolActingAtPress(Tool::Pointer, Reaching<PressPointer>(reach));
  t.paints = false;
  t.anyLayer = true;
  t.cursor = ToolCursor::Arrow;
  t.options = ToolOptions::SelectionTransform;
  t.help = kHelpPointer;
  return t;
}

}  // namespace qrl
