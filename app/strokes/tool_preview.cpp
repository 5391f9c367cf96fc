// The tool preview on the canvas, once a frame: what a line, shape, curve,
// polygon or brush stamp would paint, written into the document's preview
// planes through the same paint options instead of into the layer.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/content_kind.h"
#include "app/filters/filter_module.h"
#include "app/machines/machine_module.h"
#include "app/module.h"
#include "app/session.h"
#include "app/selection/selection_module.h"
#include "app/strokes/strokes_module.h"
#include "app/tools/canvas_tool.h"
#include "app/window_hooks.h"
#include "base/hash.h"
#include "base/pixel_scale.h"
#include "paint/paint_modes.h"
#include "paint/pixel_transform.h"
#include "paint/shape_tools.h"

namespace qrl {

namespace {

// The largest padded square (in pixels) the live transform preview turns
// clean: about 40 ms, redone on every move of a handle.
constexpr int64_t kPreviewCleanTurnPixels = int64_t(512) * 512;

}  // namespace

bool PreviewTurnsClean(int64_t width, int64_t height) {
  if (width < 1 || height < 1) return true;
  const double side = std::ceil(std::sqrt(double(width) * double(width) + double(height) * double(height))) + 4;
  return side * side <= double(kPreviewCleanTurnPixels);
}

namespace {

enum PreviewKind : int32_t {
  kNone = 0, kShape = 1, kCurveDrawn = 2, kCurveBending = 3, kPolygon = 4, kBrush = 5, kMovedSelection = 6,
  kTransform = 7
};

struct PreviewKey {
  uint64_t h = kKeyStart;
  void Mix(uint64_t v) { h = MixKey(h, v); }
  void Mix(Point p) {
    Mix(uint64_t(uint32_t(p.x)));
    Mix(uint64_t(uint32_t(p.y)));
  }
};

// What the preview shows this frame: its kind, the view it is drawn in, the
// button whose colour it paints and the key of its geometry.
struct PreviewPlan {
  PreviewKind kind = kNone;
  View* view = nullptr;
  bool right = false;
  PreviewKey key;
};

bool IsOpen(const ModuleContext& context, const Document* doc) {
  for (const auto& session : context.Sessions())
    if (session->document.get() == doc) return true;
  return false;
}

// Clears the preview from the document that shows it (while that is still
// open) and forgets it, so the next preview is drawn afresh.
void ForgetPreview(const ModuleContext& context, PaintTools& tools) {
  Document* overlay = context.OverlayDocument();
  if (overlay && IsOpen(context, overlay)) overlay->ClearPreview();
  context.SetOverlayDocument(nullptr);
  tools.previewKey = 0;
}

// A canvas with tools of its own (a tile map's) under the pointer or under
// the stroke: they draw their own outlines, so no picture preview shows.
bool OwnToolsInTheWay(const ModuleContext& context, const PaintTools& tools) {
  const View* hovered = context.HoveredView();
  return (hovered && hovered->session && SurfaceOf(*hovered->session) != ToolSurface::Picture) ||
         (tools.StrokeSession() && SurfaceOf(*tools.StrokeSession()) != ToolSurface::Picture);
}

// The preview's kind, its view and its geometry: the selection transform or
// the lifted pixels dragged, a shape or curve being drawn, a curve waiting
// for its bend, a polygon under way, or the brush's footprint under the
// pointer.
PreviewPlan PlanPreview(const ModuleContext& context, const PaintTools& tools, const SelectionModule& selection,
                        const PaintSettings& s) {
  const SelectionTransform& transform = selection.transform;
  const FloatingSelection& floating = selection.floating;
  View* hovered = context.HoveredView();
  const CanvasTool& tool = context.CanvasTools().Find(ToolSurface::Picture, s.tool);
  PreviewPlan plan;
  PreviewKey& key = plan.key;
  if (transform.on && floating.active) {
    plan.kind = kTransform;
    for (const auto& open : context.Sessions())
      for (const auto& v : context.Views())
        if (v->session == transform.session && open.get() == transform.session) plan.view = v.get();
    key.Mix(uint64_t(transform.stretchX) << 32 | uint32_t(transform.stretchY));
    key.Mix(uint64_t(uint32_t(transform.angle)) << 1 | uint64_t(transform.clean));
    key.Mix(Point{transform.offsetX, transform.offsetY});
    key.Mix(uint64_t(transform.flipCount));
  } else if (floating.active && floating.dragging && tools.strokeView) {
    plan.kind = kMovedSelection;
    plan.view = tools.strokeView;
    key.Mix(Point{floating.dx, floating.dy});
  } else if (tools.strokeActive && tools.strokeView &&
             (tool.preview == ToolPreview::Shape || tool.preview == ToolPreview::Curve)) {
    plan.kind = tool.preview == ToolPreview::Curve ? kCurveDrawn : kShape;
    plan.view = tools.strokeView;
    plan.right = tools.strokeButton == 1;
    key.Mix(tools.strokeStart);
    key.Mix(tools.strokeCurrent);
  } else if (tools.curve.on) {
    plan.kind = kCurveBending;
    plan.view = context.FindView(tools.curve.viewId);
    plan.right = tools.curve.button == 1;
    key.Mix(tools.curve.start);
    key.Mix(tools.curve.end);
    key.Mix(tools.curve.bend);
  } else if (tools.polygon.on) {
    plan.kind = kPolygon;
    plan.view = context.FindView(tools.polygon.viewId);
    plan.right = tools.polygon.button == 1;
    for (const Point& p : tools.polygon.points) key.Mix(p);
    key.Mix(tools.polygon.pointer);
  } else if (hovered && hovered->inside && tool.brushFootprint &&
             !(s.brush.width == 1 && s.brush.height == 1 && !s.brush.ownColours) &&
             !(tools.strokeActive && !tool.footprintWhileDrawing)) {
    plan.kind = kBrush;
    plan.view = hovered;
    key.Mix(Point{hovered->pointerX, hovered->pointerY});
  }
  const Session* session = plan.view ? plan.view->session : nullptr;
  if (!session || !session->document) plan.kind = kNone;
  return plan;
}

// Mixes into the plan's key everything else the previewed pixels depend on:
// the document and its edits, the brush, the tool, the colour and the paint
// settings. Never 0, which stands for no preview.
void MixPaintKey(PreviewPlan& plan, const Session& session, const PaintTools& tools, const PaintSettings& s) {
  PreviewKey& key = plan.key;
  const Document& doc = *session.document;
  key.Mix(uint64_t(plan.kind));
  key.Mix(doc.serial);
  key.Mix(uint64_t(tools.brushVersion));
  key.Mix(session.editCounter);
  key.Mix(session.undo.ChangeCounter());
  key.Mix(uint64_t(ToolNumber(s.tool)));
  key.Mix(uint64_t(plan.right ? s.rightColour : s.leftColour));
  key.Mix(plan.right ? s.rightRgba : s.leftRgba);
  key.Mix(uint64_t(s.rangeFrom) << 16 | uint64_t(s.rangeTo));
  key.Mix(uint64_t(s.fillKind));
  key.Mix(uint64_t(s.gradientKind) << 8 | uint64_t(s.gradientDither));
  key.Mix(uint64_t(s.mode));
  key.Mix(uint64_t(s.symmetryMode) << 8 | uint64_t(s.symmetryCopies));
  key.Mix(uint64_t(s.blendStrength) << 16 | uint64_t(s.smoothEdges));
  key.Mix(uint64_t(s.brushShape) << 16 | uint64_t(s.brushSize));
  key.Mix(uint64_t(s.texture) << 8 | uint64_t(s.coverage));
  key.Mix(uint64_t(session.picture->cellMode));
  if (key.h == 0) key.h = 1;
}

// The lifted pixels as they would land: moved by the drag, or through the
// selection transform (`transformed`), clipped to the document.
std::vector<ColourSpan> LiftedPixelSpans(const SelectionModule& selection, const Document& doc, bool transformed) {
  const FloatingSelection& floating = selection.floating;
  const SelectionTransform& transform = selection.transform;
  const IntRect r = floating.bounds;
  int32_t w = int32_t(r.Width()), h = int32_t(r.Height()), ox = 0, oy = 0, dx = floating.dx, dy = floating.dy;
  std::vector<int64_t> block = floating.pixels;
  if (transformed) {
    int32_t nw = 0, nh = 0;
    // The preview follows every move of a handle: a block too big to turn
    // clean quickly is shown turned plainly until the transform is applied.
    const int64_t sw = int64_t(w) * std::max(transform.stretchX, 1) / 100;
    const int64_t sh = int64_t(h) * std::max(transform.stretchY, 1) / 100;
    block = TransformPixels(floating.pixels, w, h, transform.stretchX, transform.stretchY, transform.angle,
                            transform.clean && PreviewTurnsClean(sw, sh), doc.IsTrueColour(), nw, nh, ox, oy);
    w = nw;
    h = nh;
    dx = transform.offsetX;
    dy = transform.offsetY;
  }
  std::vector<ColourSpan> spans;
  for (size_t i = 0; i < block.size(); ++i)
    if (block[i] >= 0) {
      const int32_t x = r.x0 + ox + dx + int32_t(i % w), y = r.y0 + oy + dy + int32_t(i / w);
      if (x >= 0 && y >= 0 && x < doc.width && y < doc.height) spans.push_back({y, x, x, int32_t(block[i]), -1, false, 255});
    }
  return spans;
}

// The spans the tool would paint for the plan, before wrapping and blending.
std::vector<ColourSpan> ToolSpans(const PaintTools& tools, const PaintSettings& s, const Document& doc,
                                  const PreviewPlan& plan) {
  std::vector<ColourSpan> spans;
  const bool right = plan.right;
  switch (plan.kind) {
    case kShape:
      ShapeSpans(s, doc, right, tools.strokeStart, tools.strokeCurrent, spans);
      break;
    case kCurveDrawn: {
      const Point a = tools.strokeStart, b = tools.strokeCurrent;
      CurveSpansFor(s, doc, right, a, b, Point{(a.x + b.x) / 2, (a.y + b.y) / 2}, spans);
      break;
    }
    case kCurveBending:
      CurveSpansFor(s, doc, right, tools.curve.start, tools.curve.end, tools.curve.bend, spans);
      break;
    case kPolygon: {
      std::vector<Point> corners = tools.polygon.points;
      if (!(corners.back() == tools.polygon.pointer)) corners.push_back(tools.polygon.pointer);
      PolygonSpansFor(s, doc, right, corners, s.tool == Tool::FilledPolygon, spans);
      break;
    }
    case kBrush: {
      const StrokeSymmetry symmetry = SymmetryFor(s, doc);
      const int32_t value = doc.IsTrueColour() ? -2 : std::clamp(s.leftColour, 0, std::max(0, doc.PaletteSize() - 1));
      for (int32_t k = 0; k < symmetry.Copies(); ++k) {
        const Point q = symmetry.Mirror(k, Point{plan.view->pointerX, plan.view->pointerY});
        s.brush.Stamp(q.x, q.y, value, UsesOwnColours(s, 1), spans);
      }
      break;
    }
    default:
      break;
  }
  return spans;
}

}  // namespace

void StrokeModule::UpdateToolPreview() {
  // The Fix colour clashes dialog shows its own preview on the canvas meanwhile.
  if (machines_->dialogs.fix.open) return;
  // So does the Filter window.
  if (filters_->state.filterOpen) return;
  // A release the canvas did not see (over another window) ends the stroke now.
  const WindowHooks& hooks = context_.Hooks();
  if (tools.strokeActive && hooks.mouseButtonHeld && !hooks.mouseButtonHeld(tools.strokeButton)) {
    EndStroke();
    RecordStroke();
  }
  // A tool change abandons a polygon or a curve under way.
  if (tools.polygon.on && !IsPolygonTool(tools.tool)) tools.polygon = {};
  if (tools.curve.on && !IsCurveTool(tools.tool)) tools.curve.on = false;
  if (OwnToolsInTheWay(context_, tools)) {
    ForgetPreview(context_, tools);
    return;
  }

  const PaintSettings s = tools.Settings();
  PreviewPlan plan = PlanPreview(context_, tools, *selection_, s);
  if (plan.kind == kNone) {
    if (context_.OverlayDocument()) ForgetPreview(context_, tools);
    return;
  }
  Session* session = plan.view->session;
  Document& doc = *session->document;
  MixPaintKey(plan, *session, tools, s);
  Document* overlay = context_.OverlayDocument();
  if (plan.key.h == tools.previewKey && overlay == &doc) return;

  // The preview changed: drawn afresh into this document's planes.
  tools.previewKey = plan.key.h;
  if (overlay && overlay != &doc && IsOpen(context_, overlay)) overlay->ClearPreview();
  context_.SetOverlayDocument(&doc);
  doc.ClearPreview();

  // The lifted pixels go straight into the planes, moved or transformed.
  if (plan.kind == kMovedSelection || plan.kind == kTransform) {
    PreviewColourSpans(doc, LiftedPixelSpans(*selection_, doc, plan.kind == kTransform));
    return;
  }
  std::vector<ColourSpan> spans = ToolSpans(tools, s, doc, plan);
  if (doc.wrapAround) WrapColourSpans(spans, doc.width, doc.height);
  std::vector<Rgb> palette;
  const PaintOptions options = CurrentPaintOptions(plan.view, plan.right, palette);
  std::vector<ColourSpan> finals;
  PaintSpansBlended(doc, spans, options, finals);
  machines_->ApplyCellMode(session, finals);
  PreviewColourSpans(doc, finals);
}

}  // namespace qrl
