// Fill: the area joined to the pressed pixel, at every symmetry copy, as one
// "Fill" step at the press.
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/strokes/strokes_module.h"
#include "app/tools/canvas_tool.h"
#include "base/shape_spans.h"

namespace qrl {

namespace {

// Floods from the pressed pixel and from each of its symmetry copies, gathers the resulting spans
// in one list and paints that list once. No copy is painted before the loop ends, so each flood
// reads the picture as it was before the press. The colour is likewise worked out once, ahead of
// the loop.
void PressFill(const PictureToolReach& r, const ToolEvent& e) {
  StartStrokeAt(r.tools, e);
  if (RefusedOnLockedLayer(r, e)) return;
  const Document& doc = *e.doc;
  const PaintSettings s = r.tools.Settings();
  const StrokeSymmetry symmetry = SymmetryFor(s, doc);
  const int32_t value = ToolColourIndex(s, doc, e.right);
  std::vector<ColourSpan> list;
  for (int32_t k = 0; k < symmetry.Copies(); ++k) {
    Point q = symmetry.Mirror(k, e.point);
    // With wrap-around on, a copy beyond one edge comes back in at the opposite one; otherwise the
    // next test drops it, since a flood must start inside the pixel data.
    if (doc.wrapAround) q = {WrapInto(q.x, doc.width), WrapInto(q.y, doc.height)};
    if (q.x < 0 || q.y < 0 || q.x >= doc.width || q.y >= doc.height) continue;
    std::vector<Span> area;
    if (doc.IsTrueColour())
      FloodFillSpans(e.layer->rgba.data(), doc.width, doc.height, q.x, q.y, area);
    else
      FloodFillSpans(e.layer->pixels.data(), doc.width, doc.height, q.x, q.y, area);
    FillSpans(s, doc, area, q, value, list);
  }
  // When no copy gave spans, nothing is painted under the "Fill" label.
  if (!list.empty()) {
    const std::string label = "Fill";
    r.strokes.PaintSpans(e.view, list, e.right, &label);
  }
  r.tools.strokeView = nullptr;
  EndsAtOnce(r);
}

}  // namespace

CanvasTool FillTool(const PictureToolReach& reach) {
  CanvasTool t = ToolActingAtPress(Tool::Fill, Reaching<PressFill>(reach));
  t.recorded = true;
  return t;
}

}  // namespace qrl
