// The table of canvas tools by number, and the steps the tools share.
#include <array>
#include <optional>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/tools/canvas_tool.h"

namespace qrl {

void ToolTable::Add(ToolSurface surface, const CanvasTool& tool) {
  const std::optional<Tool> known = ToolFromNumber(ToolNumber(tool.tool));
  if (known && size_t(surface) < kToolSurfaceCount) tools_[size_t(surface)][size_t(ToolNumber(*known))] = tool;
}

void ToolTable::SetSteps(ToolSurface surface, const ToolSurfaceSteps& steps) {
  if (size_t(surface) < kToolSurfaceCount) steps_[size_t(surface)] = steps;
}

const CanvasTool& ToolTable::Find(ToolSurface surface, Tool tool) const {
  const std::array<CanvasTool, kToolCount>& row = tools_[size_t(surface)];
  const std::optional<Tool> known = ToolFromNumber(ToolNumber(tool));
  const CanvasTool& found = row[size_t(ToolNumber(known.value_or(Tool::Freehand)))];
  return found.press ? found : row[size_t(ToolNumber(Tool::Freehand))];
}

ToolTable& CanvasTools() {
  static ToolTable table = [] {
    ToolTable built;
    RegisterPictureTools(built);
    RegisterMapTools(built);
    return built;
  }();
  return table;
}

void RegisterPictureTools(ToolTable& table) {
  for (const CanvasTool& tool :
       {FreehandTool(), DottedFreehandTool(), AirbrushTool(), LineOrShapeTool(Tool::Line), CurveTool(),
        LineOrShapeTool(Tool::Rectangle), LineOrShapeTool(Tool::FilledRectangle), LineOrShapeTool(Tool::Circle),
        LineOrShapeTool(Tool::FilledCircle), LineOrShapeTool(Tool::Ellipse), LineOrShapeTool(Tool::FilledEllipse),
        PolygonTool(Tool::Polygon), PolygonTool(Tool::FilledPolygon), FillTool(), PickColourTool(),
        PickUpBrushTool(), SelectTool(Tool::SelectRectangle), SelectTool(Tool::SelectLasso), TextTool(),
        PointerTool(), MagicWandTool()})
    table.Add(ToolSurface::Picture, tool);
  // A picture's stroke: the App's shared steps, which hand on to the tool.
  ToolSurfaceSteps steps;
  steps.press = [](App& app, View* view, Point p, bool right) { app.BeginStroke(view, p.x, p.y, right); };
  steps.drag = [](App& app, Point p) { app.UpdateStroke(p.x, p.y); };
  steps.release = [](App& app) {
    app.EndStroke();
    app.RecordStroke();
  };
  table.SetSteps(ToolSurface::Picture, steps);
}

const CanvasTool& CanvasToolFor(ToolSurface surface, Tool tool) { return CanvasTools().Find(surface, tool); }

const CanvasTool& CanvasToolFor(Tool tool) { return CanvasToolFor(ToolSurface::Picture, tool); }

ToolSurface SurfaceOf(const Session& session) { return session.Kind().Has(ContentPart::Map) ? ToolSurface::Map : ToolSurface::Picture; }

void PressTool(App& app, View* view, int32_t x, int32_t y, bool right) {
  if (!view || !view->session) return;
  CanvasTools().Steps(SurfaceOf(*view->session)).press(app, view, {x, y}, right);
}

void DragTool(App& app, int32_t x, int32_t y) {
  const View* view = app.strokes->tools.strokeView;
  if (!app.strokes->tools.strokeActive || !view || !view->session) return;
  CanvasTools().Steps(SurfaceOf(*view->session)).drag(app, {x, y});
}

void ReleaseTool(App& app) {
  const View* view = app.strokes->tools.strokeView;
  if (!app.strokes->tools.strokeActive || !view || !view->session) return;
  CanvasTools().Steps(SurfaceOf(*view->session)).release(app);
}

void StartStrokeAt(App& app, const ToolEvent& e) {
  app.strokes->tools.strokeView = e.view;
  app.strokes->tools.strokeButton = e.right ? 1 : 0;
  app.strokes->tools.strokeStart = app.strokes->tools.strokePrevious = app.strokes->tools.strokeCurrent = e.point;
}

bool RefusedOnLockedLayer(App& app, const ToolEvent& e) {
  if (!e.layer || !e.layer->locked) return false;
  app.SetStatus(Quoted(e.layer->name) + " is locked. Unlock it in the Layers panel to paint on it.");
  app.strokes->tools.strokeView = nullptr;
  app.strokes->tools.macroStroke.on = false;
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
  if (!app.strokes->tools.strokeActive) app.RecordStroke();
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace qrl
