// Text: a press asks the Text dialog to open at that point; the dialog
// paints the text (app/selection/text_brush.cpp).
#include "app/app.h"
#include "app/tools/canvas_tool.h"

namespace qrl {

namespace {

void PressText(App& app, const ToolEvent& e) {
  StartStrokeAt(app, e);
  PaintTools& tools = app.strokes->tools;
  tools.textViewId = e.view->id;
  tools.textAt = e.point;
  tools.textSettings.openRequest = true;
  tools.strokeView = nullptr;
  EndsAtOnce(app);
}

}  // namespace

CanvasTool TextTool() {
  CanvasTool t = ToolActingAtPress(Tool::Text, PressText);
  t.placesOnObjectLayers = true;
  return t;
}

}  // namespace qrl
