// Polygon and Filled polygon: corners collected click by click across
// presses (StrokeModule::PolygonClick); Enter, a double-click or a click on
// the first corner paints it.
#include "app/paint_tools.h"
#include "app/strokes/strokes_module.h"
#include "app/tools/canvas_tool.h"

namespace qrl {

namespace {

void PressPolygon(const PictureToolReach& r, const ToolEvent& e) {
  r.strokes.PolygonClick(e.view, e.point.x, e.point.y, e.right);
}

// A polygon holds no stroke: its corners wait in `tools.polygon`.
void KeepPointPolygon(const ToolEvent&) {}
bool ReleasePolygon(const ToolEvent&) { return true; }

void ForgetPolygon(const PictureToolReach& r) { r.tools.polygon = {}; }

}  // namespace

CanvasTool PolygonTool(const PictureToolReach& reach, Tool tool) {
  CanvasTool t;
  t.tool = tool;
  t.brushFootprint = tool == Tool::Polygon;
  t.preview = ToolPreview::Polygon;
  t.press = Reaching<PressPolygon>(reach);
  t.drag = KeepPointPolygon;
  t.release = ReleasePolygon;
  t.cancel = Reaching<ForgetPolygon>(reach);
  return t;
}

}  // namespace qrl
