// Freehand, Dotted freehand and Airbrush: one undo stroke from the press to
// the release, painted while the pointer moves.
#include <algorithm>

#include "app/machines/machine_module.h"
#include "app/paint_tools.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/session.h"
#include "app/strokes/strokes_module.h"
#include "app/tools/canvas_tool.h"
#include "paint/paint_modes.h"

namespace qrl {

namespace {

// Pixel-perfect freehand applies to a 1 x 1 brush without colours of its own,
// with edges not smoothed or a mode other than Colour.
bool PixelPerfectApplies(const PaintSettings& s) {
  return s.tool == Tool::Freehand && s.pixelPerfect && s.brush.width == 1 && s.brush.height == 1 &&
         !s.brush.ownColours && (s.smoothEdges == 0 || s.mode != PaintMode::Colour);
}

// The undo label of a freehand-family stroke.
std::string FreehandLabel(const PaintSettings& s) {
  if (s.tool == Tool::Freehand && s.mode == PaintMode::Smear) return "Smear";
  return ToolInfo(s.tool).name;
}

void PressFreehand(const PictureToolReach& r, const ToolEvent& e) {
  StartStrokeAt(r.tools, e);
  if (RefusedOnLockedLayer(r, e)) return;
  PaintTools& tools = r.tools;
  Document& doc = *e.doc;
  const PaintSettings s = tools.Settings();
  e.session->undo.BeginStroke(doc, FreehandLabel(s));
  tools.strokeActive = true;
  if (s.tool == Tool::Freehand && s.mode == PaintMode::Smear) return;
  if (PixelPerfectApplies(s)) {
    tools.pixelPerfect.Reset();
    std::vector<Rgb> palette;
    const PaintOptions options = r.strokes.CurrentPaintOptions(e.view, e.right, palette);
    tools.pixelPerfect.Step(doc, e.session->undo, s, options, e.right, e.point, doc.wrapAround,
                            r.machines.CellHook(e.session));
    ++e.session->editCounter;
    return;
  }
  std::vector<ColourSpan> spans;
  if (s.tool == Tool::Airbrush) {
    tools.airbrush.Press(e.point.x, e.point.y);
    tools.strokeTime = e.time;
    tools.airbrush.Spray(s, doc, e.right, e.point, 0.0, spans);
  } else {
    StampCopies(s, doc, e.right, e.point, spans);
  }
  r.strokes.PaintSpans(e.view, spans, e.right, nullptr);
  if (s.tool != Tool::Airbrush) r.pictureExtras.AdvanceAnimBrush();
}

// Freehand: a line from the point painted last, smeared, pixel-perfect or
// with smoothed edges as the options say.
void DragFreehand(const PictureToolReach& r, const ToolEvent& e) {
  PaintTools& tools = r.tools;
  const Point p = e.point;
  if (p == tools.strokePrevious) return;
  Document& doc = *e.doc;
  const PaintSettings s = tools.Settings();
  std::vector<ColourSpan> spans;
  if (s.mode == PaintMode::Smear) {
    const StrokeSymmetry symmetry = SymmetryFor(s, doc);
    for (int32_t k = 0; k < symmetry.Copies(); ++k) {
      Point from = symmetry.Mirror(k, tools.strokePrevious), to = symmetry.Mirror(k, p);
      if (doc.wrapAround) {
        const Point wrapped{WrapInto(to.x, doc.width), WrapInto(to.y, doc.height)};
        from = {from.x + wrapped.x - to.x, from.y + wrapped.y - to.y};
        to = wrapped;
      }
      SmearSpans(doc, s.brush, from, to, spans);
    }
  } else if (PixelPerfectApplies(s)) {
    std::vector<Point> line;
    LinePoints(tools.strokePrevious, p, line);
    std::vector<Rgb> palette;
    const PaintOptions options = r.strokes.CurrentPaintOptions(e.view, e.right, palette);
    for (const Point& q : line)
      tools.pixelPerfect.Step(doc, e.session->undo, s, options, e.right, q, doc.wrapAround,
                              r.machines.CellHook(e.session));
    ++e.session->editCounter;
    tools.strokePrevious = p;
    return;
  } else if (s.smoothEdges == 0 || s.mode != PaintMode::Colour || s.brush.ownColours) {
    StrokeSegmentSpans(s, doc, e.right, tools.strokePrevious, p, 1, spans);
  } else {
    const Point from = tools.strokePrevious;
    SmoothShapeSpans(
        [&](int32_t scale, std::vector<ColourSpan>& list) {
          StrokeSegmentSpans(s, doc, e.right, from, p, scale, list);
        },
        ToolColourIndex(s, doc, e.right), s.smoothEdges, PictureClip(doc, 0), spans);
  }
  r.strokes.PaintSpans(e.view, spans, e.right, nullptr);
  tools.strokePrevious = p;
}

// Dotted freehand: stamps at the points alone.
void DragDotted(const PictureToolReach& r, const ToolEvent& e) {
  PaintTools& tools = r.tools;
  if (e.point == tools.strokePrevious) return;
  std::vector<ColourSpan> spans;
  StampCopies(tools.Settings(), *e.doc, e.right, e.point, spans);
  r.strokes.PaintSpans(e.view, spans, e.right, nullptr);
  r.pictureExtras.AdvanceAnimBrush();
  tools.strokePrevious = e.point;
}

// Airbrush: dots by the time gone since the last frame.
void DragAirbrush(const PictureToolReach& r, const ToolEvent& e) {
  PaintTools& tools = r.tools;
  std::vector<ColourSpan> spans;
  tools.airbrush.Spray(tools.Settings(), *e.doc, e.right, e.point, std::max(0.0, e.time - tools.strokeTime), spans);
  tools.strokeTime = e.time;
  r.strokes.PaintSpans(e.view, spans, e.right, nullptr);
}

// The open stroke becomes one undo step (none when no pixel changed).
bool ReleaseFreehand(const ToolEvent& e) {
  e.session->undo.EndStroke(*e.doc);
  ++e.session->editCounter;
  return true;
}

template <void (*Drag)(const PictureToolReach&, const ToolEvent&)>
CanvasTool Family(const PictureToolReach& reach, Tool tool) {
  CanvasTool t;
  t.tool = tool;
  t.recorded = true;
  t.brushFootprint = true;
  t.press = Reaching<PressFreehand>(reach);
  t.drag = Reaching<Drag>(reach);
  t.release = ReleaseFreehand;
  t.cancel = [] {};  // the open stroke itself is put back by the strokes module
  return t;
}

}  // namespace

// Smear and custom or bigger brushes need the 1-pixel brush; smoothed edges
// in Colour mode are named whenever the brush is a built-in one.
const char* PixelPerfectNote(const PaintSettings& s) {
  if (!s.pixelPerfect || s.tool != Tool::Freehand) return nullptr;
  const bool smoothing = s.smoothEdges > 0 && s.mode == PaintMode::Colour;
  const bool onePixel = s.brush.width == 1 && s.brush.height == 1 && !s.brush.ownColours;
  if (smoothing && !s.brush.ownColours) return "(off while smooth edges are on)";
  if (s.mode == PaintMode::Smear || !onePixel) return "(needs the 1-pixel built-in brush)";
  return nullptr;
}

CanvasTool FreehandTool(const PictureToolReach& reach) {
  CanvasTool t = Family<DragFreehand>(reach, Tool::Freehand);
  t.footprintWhileDrawing = true;
  return t;
}

CanvasTool DottedFreehandTool(const PictureToolReach& reach) { return Family<DragDotted>(reach, Tool::DottedFreehand); }

CanvasTool AirbrushTool(const PictureToolReach& reach) {
  CanvasTool t = Family<DragAirbrush>(reach, Tool::Airbrush);
  t.footprintWhileDrawing = true;
  t.options = ToolOptions::Airbrush;
  return t;
}

}  // namespace qrl
