// Polygon and Filled polygon: corners collected click by click across
// presses (App::PolygonClick); Enter, a double-click or a click on the first
// corner paints it.
#include "app/app.h"
#include "app/tools/canvas_tool.h"

namespace qrl {

namespace {

void PressPolygon(App& app, const ToolEvent& e) { app.PolygonClick(e.view, e.point.x, e.point.y, e.right); }

// A polygon holds no stroke: its corners wait in `tools.polygon`.
void KeepPointPolygon(App&, const ToolEvent&) {}
bool ReleasePolygon(App&, const ToolEvent&) { return true; }

void ForgetPolygon(App& app) { app.strokes->tools.polygon = {}; }

}  // namespace

CanvasTool PolygonTool(Tool tool) {
  CanvasTool t;
  t.tool = tool;
  t.brushFootprint = tool == Tool::Polygon;
  t.preview = ToolPreview::Polygon;
  t.press = PressPolygon;
  t.drag = KeepPointPolygon;
  t.release = ReleasePolygon;
  t.cancel = ForgetPolygon;
  return t;
}

}  // namespace qrl
