// Text: a press asks the Text dialog to open at that point; the dialog
// paints the text (app/text_brush.cpp).
#include "app/app.h"
#include "app/tools/canvas_tool.h"

namespace qrl {

namespace {

void Press(App& app, const ToolEvent& e) {
  StartStrokeAt(app, e);
  PaintTools& tools = app.tools;
  tools.textViewId = e.view->id;
  tools.textAt = e.point;
  tools.textSettings.openRequest = true;
  tools.strokeView = nullptr;
  EndsAtOnce(app);
}

// The press only asks for the dialog: no stroke follows.
void Drag(App&, const ToolEvent&) {}
bool Release(App&, const ToolEvent&) { return true; }
void Cancel(App&) {}

}  // namespace

CanvasTool TextTool() {
  CanvasTool t;
  t.tool = Tool::Text;
  t.placesOnObjectLayers = true;
  t.press = Press;
  t.drag = Drag;
  t.release = Release;
  t.cancel = Cancel;
  return t;
}

}  // namespace qrl
