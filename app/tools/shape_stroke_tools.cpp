// Line, the rectangle, circle and ellipse tools and the Curve: a drag from
// the press to the release, previewed meanwhile; the shapes paint at the
// release, the curve then waits for its bending click.
#include <algorithm>

#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/strokes/strokes_module.h"
#include "app/tools/canvas_tool.h"
#include "paint/motion_paths.h"
#include "paint/shape_tools.h"
#include "app/picture_extras/animation_windows.h"
#include "app/picture_extras/picture_extras_module.h"

namespace qrl {

namespace {

void PressShape(const PictureToolReach& r, const ToolEvent& e) {
  StartStrokeAt(r.tools, e);
  if (RefusedOnLockedLayer(r, e)) return;
  r.tools.strokeActive = true;
}

// Lines, shapes, boxes and curves are previewed from the current point.
void KeepPointShape(const ToolEvent&) {}

bool ReleaseShape(const PictureToolReach& r, const ToolEvent& e) {
  PaintTools& tools = r.tools;
  const PaintSettings s = tools.Settings();
  AnimBrush& anim = r.pictureExtras.animation.animBrush;
  // With stamps along lines on, the animated brush walks the line.
  if (s.tool == Tool::Line && anim.alongPath &&
      r.pictureExtras.AnimPaintAlong(*e.session, tools.strokeButton,
                         LinePathPoints(tools.strokeStart.x, tools.strokeStart.y, tools.strokeCurrent.x,
                                        tools.strokeCurrent.y, std::clamp(anim.spacing, 1, 512))))
    return true;
  std::vector<ColourSpan> spans;
  ShapeSpans(s, *e.doc, e.right, tools.strokeStart, tools.strokeCurrent, spans);
  const std::string label = ToolInfo(s.tool).name;
  r.strokes.PaintSpans(e.view, spans, e.right, &label);
  return true;
}

bool ReleaseCurve(const PictureToolReach& r, const ToolEvent& e) {
  PaintTools& tools = r.tools;
  tools.curve = {true, e.view->id, tools.strokeButton, tools.strokeStart, tools.strokeCurrent, tools.strokeCurrent};
  r.context.SetStatus("Move the pointer to bend the curve, then click to draw it. Esc cancels.");
  return true;
}

void NothingKept() {}

void ForgetCurve(const PictureToolReach& r) { r.tools.curve = {}; }

}  // namespace

CanvasTool LineOrShapeTool(const PictureToolReach& reach, Tool tool) {
  CanvasTool t;
  t.tool = tool;
  t.recorded = true;
  t.brushFootprint = tool == Tool::Line || tool == Tool::Rectangle || tool == Tool::Circle || tool == Tool::Ellipse;
  t.preview = ToolPreview::Shape;
  t.press = Reaching<PressShape>(reach);
  t.drag = KeepPointShape;
  t.release = Reaching<ReleaseShape>(reach);
  t.cancel = NothingKept;
  return t;
}

CanvasTool CurveTool(const PictureToolReach& reach) {
  CanvasTool t;
  t.tool = Tool::Curve;
  t.brushFootprint = true;
  t.preview = ToolPreview::Curve;
  t.press = Reaching<PressShape>(reach);
  t.drag = KeepPointShape;
  t.release = Reaching<ReleaseCurve>(reach);
  t.cancel = Reaching<ForgetCurve>(reach);
  return t;
}

}  // namespace qrl
