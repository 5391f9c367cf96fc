// The table of canvas tools by number, and the steps the tools share.
#include <array>
#include <optional>
#include <utility>

#include "app/content_kind.h"
#include "app/kind_edit_steps.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/strokes/strokes_module.h"
#include "app/tools/canvas_tool.h"
#include "base/shape_spans.h"

namespace qrl {

// The slot comes from the tool's own number, so callers can register in whatever order they like.
// A tool number or surface outside the table is dropped without a message.
void ToolTable::Add(ToolSurface surface, const CanvasTool& tool) {
  const std::optional<Tool> known = ToolFromNumber(ToolNumber(tool.tool));
  if (known && size_t(surface) < kToolSurfaceCount) tools_[size_t(surface)][size_t(ToolNumber(*known))] = tool;
}

void ToolTable::SetSteps(ToolSurface surface, const ToolSurfaceSteps& steps) {
  if (size_t(surface) < kToolSurfaceCount) steps_[size_t(surface)] = steps;
}

// An empty press marks a slot nobody registered, which is why Freehand answers for it. If the
// surface has no Freehand either, the object returned has an empty press. The surface indexes the
// table directly, so it must be Picture or Map. The reference points into the table: a later Add
// to that slot changes what it shows.
const CanvasTool& ToolTable::Find(ToolSurface surface, Tool tool) const {
  const std::array<CanvasTool, kToolCount>& row = tools_[size_t(surface)];
  const std::optional<Tool> known = ToolFromNumber(ToolNumber(tool));
  const CanvasTool& found = row[size_t(ToolNumber(known.value_or(Tool::Freehand)))];
  return found.press ? found : row[size_t(ToolNumber(Tool::Freehand))];
}

void RegisterPictureTools(ModuleContext& context, const PictureToolReach& reach) {
  const PictureToolReach& r = reach;
  for (const CanvasTool& tool :
       {FreehandTool(r), DottedFreehandTool(r), AirbrushTool(r), LineOrShapeTool(r, Tool::Line), CurveTool(r),
        LineOrShapeTool(r, Tool::Rectangle), LineOrShapeTool(r, Tool::FilledRectangle),
        LineOrShapeTool(r, Tool::Circle), LineOrShapeTool(r, Tool::FilledCircle), LineOrShapeTool(r, Tool::Ellipse),
        LineOrShapeTool(r, Tool::FilledEllipse), PolygonTool(r, Tool::Polygon), PolygonTool(r, Tool::FilledPolygon),
        FillTool(r), PickColourTool(r), PickUpBrushTool(r), SelectTool(r, Tool::SelectRectangle),
        SelectTool(r, Tool::SelectLasso), TextTool(r), PointerTool(r), MagicWandTool(r)})
    context.AddCanvasTool(ToolSurface::Picture, tool);
  // A picture's stroke: the strokes module's shared steps, which hand on to
  // the tool.
  StrokeModule& strokes = reach.strokes;
  // The steps hold the strokes module by reference, so it must outlive them.
  ToolSurfaceSteps steps;
  steps.press = [&strokes](View* view, Point p, bool right) { strokes.BeginStroke(view, p.x, p.y, right); };
  steps.drag = [&strokes](Point p) { strokes.UpdateStroke(p.x, p.y); };
  // The stroke ends before it is recorded, so the tool's release has already had its say.
  steps.release = [&strokes] {
    strokes.EndStroke();
    strokes.RecordStroke();
  };
  context.SetToolSurfaceSteps(ToolSurface::Picture, std::move(steps));
}

ToolSurface SurfaceOf(const Session& session) { return EditStepsOf(session.Kind()).surface; }

void StartStrokeAt(PaintTools& tools, const ToolEvent& e) {
  tools.strokeView = e.view;
  tools.strokeButton = e.right ? 1 : 0;
  // All three points start equal, so nothing of an earlier stroke's position carries into this
  // one.
  tools.strokeStart = tools.strokePrevious = tools.strokeCurrent = e.point;
}

// An event without a layer is never refused.
bool RefusedOnLockedLayer(const PictureToolReach& reach, const ToolEvent& e) {
  if (!e.layer || !e.layer->locked) return false;
  reach.context.SetStatus(Quoted(e.layer->name) + " is locked. Unlock it in the Layers panel to paint on it.");
  reach.tools.strokeView = nullptr;
  reach.tools.macroStroke.on = false;
  return true;
}

// The remainder of a negative number is negative in C++, hence the added size: with size 48, -1
// gives 47, 48 gives 0 and 50 gives 2. A size of zero or less returns v unchanged, avoiding a
// division by zero.
int32_t WrapInto(int32_t v, int32_t size) { return size > 0 ? (size + v % size) % size : v; }

// `out` is written even when the result is false, so callers must check the result first.
bool PickedPixel(const Document& doc, Point p, Point& out) {
  out = p;
  if (doc.wrapAround) out = {WrapInto(p.x, doc.width), WrapInto(p.y, doc.height)};
  return out.x >= 0 && out.y >= 0 && out.x < doc.width && out.y < doc.height;
}

// Colour is worked out once, so every copy is stamped with the same value.
void StampCopies(const PaintSettings& s, const Document& doc, bool right, Point p, std::vector<ColourSpan>& out) {
  const StrokeSymmetry symmetry = SymmetryFor(s, doc);
  const int32_t value = ToolColourIndex(s, doc, right);
  const bool own = UsesOwnColours(s, 1);
  for (int32_t k = 0; k < symmetry.Copies(); ++k) {
    const Point q = symmetry.Mirror(k, p);
    s.brush.Stamp(q.x, q.y, value, own, out);
  }
}

// The idle moments are empty functions rather than unset ones, since calling an unset
// std::function throws. Flags such as `paints` keep their defaults until the caller changes them.
CanvasTool ToolActingAtPress(Tool tool, std::function<void(const ToolEvent&)> press) {
  CanvasTool t;
  t.tool = tool;
  t.press = std::move(press);
  t.drag = [](const ToolEvent&) {};
  t.release = [](const ToolEvent&) { return true; };
  t.cancel = [] {};
  return t;
}

// Call it after the press has settled `strokeActive`: a stroke still under way is left for the
// release step to record.
void EndsAtOnce(const PictureToolReach& reach) {
  if (!reach.tools.strokeActive) reach.strokes.RecordStroke();
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace qrl
