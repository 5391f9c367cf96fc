// Select rectangle and Select lasso: a box or a lasso combined with the
// selection (Shift adds, Alt takes away, both keep the overlap) as one step;
// a press inside the selection drags its pixels instead (a copy with Alt).
#include <cstdio>

#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/tools/canvas_tool.h"
#include "app/selection/selection_module.h"

namespace qrl {

namespace {

// A press either lifts the selected pixels for moving or starts a new area, and the release
// combines that area with the session's selection. The press fixes the combining mode and seeds
// the lasso points, the drag extends them for the lasso only, and both release and cancel empty
// them.
constexpr char kHelpSelect[] =
    "Drag inside a selection to move its pixels, Alt+drag to copy them.\nArrow keys nudge it (Shift: 8 pixels).";

void PressSelect(const PictureToolReach& r, const ToolEvent& e) {
  PaintTools& tools = r.tools;
  StartStrokeAt(tools, e);
  // Shift rules out moving, so a Shift press inside the selection still adds. Alt alone inside
  // copies pixels, so taking an area away has to start outside the selection.
  if (!tools.shiftHeld && e.session->selection.Selected(e.point.x, e.point.y)) {
    // Only moving is refused on a locked layer; a new area can still be selected there.
    if (e.layer->locked) {
      r.context.SetStatus(Quoted(e.layer->name) + " is locked.");
      tools.strokeView = nullptr;
      return;
    }
    r.selection.LiftSelection(e.session, tools.altHeld);
    r.selection.floating.dragging = true;
    tools.macroStroke.on = false;
    tools.strokeActive = true;
    return;
  }
  // Shift counts 1 and Alt 2, so both give 3, the overlap. The release reads this value, so keys
  // let go during the drag make no difference.
  tools.selectMode = (tools.shiftHeld ? 1 : 0) + (tools.altHeld ? 2 : 0);
  // The box gets this point too. DragLasso calls back() on the list, which therefore must not be
  // empty.
  tools.lassoPoints = {e.point};
  tools.strokeActive = true;
}

void DragBox(const ToolEvent&) {}

void DragLasso(const PictureToolReach& r, const ToolEvent& e) {
  if (!(r.tools.lassoPoints.back() == e.point)) r.tools.lassoPoints.push_back(e.point);
}

// A click without a drag clears the selection in replace mode and changes
// nothing in the others.
bool ReleaseSelect(const PictureToolReach& r, const ToolEvent& e) {
  PaintTools& tools = r.tools;
  Session* session = e.session;
  const Document& doc = *e.doc;
  const bool box = tools.tool == Tool::SelectRectangle;
  // A lasso that ends where it began has more than one point and is no click. A box dragged back
  // to its start is one, as its list stays at one point.
  const bool click = tools.strokeCurrent == tools.strokeStart && tools.lassoPoints.size() <= 1;
  Selection next;
  if (!click) {
    next = box ? Selection::Rectangle(tools.strokeStart.x, tools.strokeStart.y, tools.strokeCurrent.x,
                                      tools.strokeCurrent.y, doc.width, doc.height)
               : Selection::FromPolygon(tools.lassoPoints, doc.width, doc.height);
  }
  // For a click in replace mode `next` is still empty, and that is what clears the selection.
  if (!click || tools.selectMode == 0) {
    Selection result = session->selection;
    switch (tools.selectMode) {
      case 1: result.Add(next); break;
      case 2: result.Subtract(next); break;
      case 3: result.Intersect(next); break;
      default: result = next; break;
    }
    // An unchanged selection makes no undo step and leaves the status line alone.
    if (!(session->selection == result)) {
      // `result` is captured by reference, so the change has to run before this call returns.
      r.context.UndoAround(cmd::UndoScope::Selection, session, box ? "Select box" : "Select lasso", {},
                           [session, &result] { session->selection = result; });
      // The size shown is that of the bounds, so a lasso reports its enclosing box.
      char text[120];
      if (result.Empty())
        std::snprintf(text, sizeof text, "Nothing selected.");
      else
        std::snprintf(text, sizeof text, "Selected %lld x %lld pixels.", (long long)result.bounds.Width(),
                      (long long)result.bounds.Height());
      r.context.SetStatus(text);
    }
  }
  tools.lassoPoints.clear();
  return true;
}

void CancelSelect(const PictureToolReach& r) { r.tools.lassoPoints.clear(); }

}  // namespace

CanvasTool SelectTool(const PictureToolReach& reach, Tool tool) {
  CanvasTool t;
  t.tool = tool;
  t.paints = false;
  t.recorded = true;
  t.help = kHelpSelect;
  t.press = Reaching<PressSelect>(reach);
  if (tool == Tool::SelectLasso)
    t.drag = Reaching<DragLasso>(reach);
  else
    t.drag = DragBox;
  t.release = Reaching<ReleaseSelect>(reach);
  t.cancel = Reaching<CancelSelect>(reach);
  return t;
}

}  // namespace qrl
