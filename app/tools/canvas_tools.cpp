// The table of canvas tools by number, and the steps the tools share.
#include <array>

#include "app/app.h"
#include "app/tools/canvas_tool.h"

namespace qrl {

namespace {

std::array<CanvasTool, kToolCount> MakeTable() {
  return {FreehandTool(),
          DottedFreehandTool(),
          AirbrushTool(),
          LineOrShapeTool(Tool::Line),
          CurveTool(),
          LineOrShapeTool(Tool::Rectangle),
          LineOrShapeTool(Tool::FilledRectangle),
          LineOrShapeTool(Tool::Circle),
          LineOrShapeTool(Tool::FilledCircle),
          LineOrShapeTool(Tool::Ellipse),
          LineOrShapeTool(Tool::FilledEllipse),
          PolygonTool(Tool::Polygon),
          PolygonTool(Tool::FilledPolygon),
          FillTool(),
          PickColourTool(),
          PickUpBrushTool(),
          SelectTool(Tool::SelectRectangle),
          SelectTool(Tool::SelectLasso),
          TextTool(),
          PointerTool(),
          MagicWandTool()};
}

}  // namespace

const CanvasTool& CanvasToolFor(Tool tool) {
  static const std::array<CanvasTool, kToolCount> table = MakeTable();
  const std::optional<Tool> known = ToolFromNumber(ToolNumber(tool));
  return table[size_t(ToolNumber(known.value_or(Tool::Freehand)))];
}

void StartStrokeAt(App& app, const ToolEvent& e) {
  app.tools.strokeView = e.view;
  app.tools.strokeButton = e.right ? 1 : 0;
  app.tools.strokeStart = app.tools.strokePrevious = app.tools.strokeCurrent = e.point;
}

bool RefusedOnLockedLayer(App& app, const ToolEvent& e) {
  if (!e.layer || !e.layer->locked) return false;
  app.SetStatus(Quoted(e.layer->name) + " is locked. Unlock it in the Layers panel to paint on it.");
  app.tools.strokeView = nullptr;
  app.tools.macroStroke.on = false;
  return true;
}

int32_t WrapInto(int32_t v, int32_t size) { return size > 0 ? (size + v % size) % size : v; }

bool PickedPixel(const Document& doc, Point p, Point& out) {
  out = p;
  if (doc.wrapAround) out = {WrapInto(p.x, doc.width), WrapInto(p.y, doc.height)};
  return out.x >= 0 && out.y >= 0 && out.x < doc.width && out.y < doc.height;
}

void StampCopies(const PaintSettings& s, const Document& doc, bool right, Point p, std::vector<ColourSpan>& out) {
  const StrokeSymmetry symmetry = SymmetryFor(s, doc);
  const int32_t value = ToolColourIndex(s, doc, right);
  const bool own = UsesOwnColours(s, 1);
  for (int32_t k = 0; k < symmetry.Copies(); ++k) {
    const Point q = symmetry.Mirror(k, p);
    s.brush.Stamp(q.x, q.y, value, own, out);
  }
}

namespace {
void NothingWhileHeld(App&, const ToolEvent&) {}
bool NothingAtRelease(App&, const ToolEvent&) { return true; }
void NothingToForget(App&) {}
}  // namespace

CanvasTool ToolActingAtPress(Tool tool, void (*press)(App&, const ToolEvent&)) {
  CanvasTool t;
  t.tool = tool;
  t.press = press;
  t.drag = NothingWhileHeld;
  t.release = NothingAtRelease;
  t.cancel = NothingToForget;
  return t;
}

void EndsAtOnce(App& app) {
  if (!app.tools.strokeActive) app.RecordStroke();
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace qrl
