// Text: a press asks the Text dialog to open at that point; the dialog
// paints the text (app/selection/text_brush.cpp).
#include "app/paint_tools.h"
#include "app/tools/canvas_tool.h"
#include "app/session.h"

namespace qrl {

namespace {

void PressText(const PictureToolReach& r, const ToolEvent& e) {
  PaintTools& tools = r.tools;
  StartStrokeAt(tools, e);
  tools.textViewId = e.view->id;
  tools.textAt = e.point;
  tools.textSettings.openRequest = true;
  tools.strokeView = nullptr;
  EndsAtOnce(r);
}

}  // namespace

CanvasTool TextTool(const PictureToolReach& reach) {
  CanvasTool t = ToolActingAtPress(Tool::Text, Reaching<PressText>(reach));
  t.placesOnObjectLayers = true;
  return t;
}

}  // namespace qrl
