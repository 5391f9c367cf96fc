// Line, the rectangle, circle and ellipse tools and the Curve: a drag from
// the press to the release, previewed meanwhile; the shapes paint at the
// release, the curve then waits for its bending click.
#include <algorithm>

#include "app/app.h"
#include "app/tools/canvas_tool.h"
#include "paint/motion_paths.h"
#include "paint/shape_tools.h"
#include "app/picture_extras/animation_windows.h"
#include "app/picture_extras/picture_extras_module.h"

namespace qrl {

namespace {

void PressShape(App& app, const ToolEvent& e) {
  StartStrokeAt(app, e);
  if (RefusedOnLockedLayer(app, e)) return;
  app.strokes->tools.strokeActive = true;
}

// Lines, shapes, boxes and curves are previewed from the current point.
void KeepPointShape(App&, const ToolEvent&) {}

bool ReleaseShape(App& app, const ToolEvent& e) {
  PaintTools& tools = app.strokes->tools;
  const PaintSettings s = tools.Settings();
  AnimBrush& anim = app.pictureExtras->animation.animBrush;
  // With stamps along lines on, the animated brush walks the line.
  if (s.tool == Tool::Line && anim.alongPath &&
      app.AnimPaintAlong(*e.session, tools.strokeButton,
                         LinePathPoints(tools.strokeStart.x, tools.strokeStart.y, tools.strokeCurrent.x,
                                        tools.strokeCurrent.y, std::clamp(anim.spacing, 1, 512))))
    return true;
  std::vector<ColourSpan> spans;
  ShapeSpans(s, *e.doc, e.right, tools.strokeStart, tools.strokeCurrent, spans);
  const std::string label = ToolInfo(s.tool).name;
  app.PaintSpans(e.view, spans, e.right, &label);
  return true;
}

bool ReleaseCurve(App& app, const ToolEvent& e) {
  PaintTools& tools = app.strokes->tools;
  tools.curve = {true, e.view->id, tools.strokeButton, tools.strokeStart, tools.strokeCurrent, tools.strokeCurrent};
  app.SetStatus("Move the pointer to bend the curve, then click to draw it. Esc cancels.");
  return true;
}

void NothingKept(App&) {}

void ForgetCurve(App& app) { app.strokes->tools.curve = {}; }

}  // namespace

CanvasTool LineOrShapeTool(Tool tool) {
  CanvasTool t;
  t.tool = tool;
  t.recorded = true;
  t.brushFootprint = tool == Tool::Line || tool == Tool::Rectangle || tool == Tool::Circle || tool == Tool::Ellipse;
  t.preview = ToolPreview::Shape;
  t.press = PressShape;
  t.drag = KeepPointShape;
  t.release = ReleaseShape;
  t.cancel = NothingKept;
  return t;
}

CanvasTool CurveTool() {
  CanvasTool t;
  t.tool = Tool::Curve;
  t.brushFootprint = true;
  t.preview = ToolPreview::Curve;
  t.press = PressShape;
  t.drag = KeepPointShape;
  t.release = ReleaseCurve;
  t.cancel = ForgetCurve;
  return t;
}

}  // namespace qrl
