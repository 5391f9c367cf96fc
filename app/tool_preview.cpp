// The tool preview on the canvas, once a frame: what a line, shape, curve,
// polygon or brush stamp would paint, written into the document's preview
// planes through the same paint options instead of into the layer.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/filters/filter_module.h"
#include "app/machines/machine_module.h"
#include "app/tools/canvas_tool.h"
#include "app/selection/selection_module.h"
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

// Measures the square that would hold the picture at any angle: the diagonal rounded up, plus 4. A
// 300 x 400 block has a diagonal of 500, so 504 squared is 254016, under the limit of 262144, and
// it passes. A 400 x 400 block gives 570 squared, 324900, and is refused. The sums are done in
// double, so large sizes cannot overflow, and an empty size passes at once.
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

// Points go through uint32_t so that a negative coordinate mixes as a plain 32-bit number: -1
// becomes 4294967295 and is not extended to 64 bits.
struct PreviewKey {
  uint64_t h = kKeyStart;
  void Mix(uint64_t v) { h = MixKey(h, v); }
  void Mix(Point p) {
    Mix(uint64_t(uint32_t(p.x)));
    Mix(uint64_t(uint32_t(p.y)));
  }
};

}  // namespace

// Works in three steps: pick one kind of preview with its view, hash all that shapes it into a
// key, and redraw the planes when the key or the document has changed. Before that it also settles
// stale input, so it can end a stroke or drop a pending shape.
void App::UpdateToolPreview() {
  // The Fix colour clashes dialog shows its own preview on the canvas meanwhile.
  if (machines->dialogs.fix.open) return;
  // So does the Filter window.
  if (filtering->state.filterOpen) return;
  // A release the canvas did not see (over another window) ends the stroke now.
  if (tools.strokeActive && hooks.mouseButtonHeld && !hooks.mouseButtonHeld(tools.strokeButton)) {
    // EndStroke leaves early on some paths, such as a transform handle, without recording. The
    // second call covers those; after a stroke that was recorded it finds nothing to do.
    EndStroke();
    RecordStroke();
  }
  // A tool change abandons a polygon or a curve under way.
  if (tools.polygon.on && !IsPolygonTool(tools.tool)) tools.polygon = {};
  if (tools.curve.on && !IsCurveTool(tools.tool)) tools.curve.on = false;

  // Compares addresses without following the pointer, because overlayDocument may belong to a
  // session that has been closed. Ask this before using the remembered document.
  auto isOpen = [this](const Document* doc) {
    for (const auto& session : sessions)
      if (session->document.get() == doc) return true;
    return false;
  };
  // The key goes back to 0, a value that no finished key has, so the next preview is drawn afresh.
  auto forget = [&] {
    if (workspace.overlayDocument && isOpen(workspace.overlayDocument)) workspace.overlayDocument->ClearPreview();
    workspace.overlayDocument = nullptr;
    tools.previewKey = 0;
  };
  // Map content gets no preview here, whether the pointer is over it or the running stroke began
  // on it.
  if ((workspace.hoveredView && workspace.hoveredView->session &&
       workspace.hoveredView->session->Kind().Has(ContentPart::Map)) ||
      (tools.strokeActive && tools.strokeView && tools.strokeView->session->Kind().Has(ContentPart::Map))) {
    forget();
    return;
  }

  // The kind, its view and its geometry.
  const PaintSettings s = tools.Settings();
  const CanvasTool& tool = CanvasToolFor(s.tool);
  PreviewKind kind = kNone;
  View* view = nullptr;
  bool right = false;
  PreviewKey key;
  // The order of these cases is the priority: a transform, dragged pixels, a stroke under way, a
  // pending curve, a pending polygon, and last the brush footprint under the pointer.
  if (selection->transform.on && selection->floating.active) {
    kind = kTransform;
    // The transform remembers a session, not a view, so a view showing that session is looked up.
    // If the session is gone, view stays null and the kind falls back to none below.
    for (const auto& open : sessions)
      for (const auto& v : views)
        if (v->session == selection->transform.session && open.get() == selection->transform.session) view = v.get();
    key.Mix(uint64_t(selection->transform.stretchX) << 32 | uint32_t(selection->transform.stretchY));
    key.Mix(uint64_t(uint32_t(selection->transform.angle)) << 1 | uint64_t(selection->transform.clean));
    key.Mix(Point{selection->transform.offsetX, selection->transform.offsetY});
    key.Mix(uint64_t(selection->transform.flipCount));
  } else if (selection->floating.active && selection->floating.dragging && tools.strokeView) {
    kind = kMovedSelection;
    view = tools.strokeView;
    key.Mix(Point{selection->floating.dx, selection->floating.dy});
  } else if (tools.strokeActive && tools.strokeView &&
             (tool.preview == ToolPreview::Shape || tool.preview == ToolPreview::Curve)) {
    kind = tool.preview == ToolPreview::Curve ? kCurveDrawn : kShape;
    view = tools.strokeView;
    right = tools.strokeButton == 1;
    key.Mix(tools.strokeStart);
    key.Mix(tools.strokeCurrent);
  } else if (tools.curve.on) {
    kind = kCurveBending;
    view = canvases->FindView(tools.curve.viewId);
    right = tools.curve.button == 1;
    key.Mix(tools.curve.start);
    key.Mix(tools.curve.end);
    key.Mix(tools.curve.bend);
  } else if (tools.polygon.on) {
    kind = kPolygon;
    view = canvases->FindView(tools.polygon.viewId);
    right = tools.polygon.button == 1;
    for (const Point& p : tools.polygon.points) key.Mix(p);
    key.Mix(tools.polygon.pointer);
  } else if (workspace.hoveredView && workspace.hoveredView->inside && tool.brushFootprint &&
             !(s.brush.width == 1 && s.brush.height == 1 && !s.brush.ownColours) &&
             !(tools.strokeActive && !tool.footprintWhileDrawing)) {
    // A plain 1 x 1 brush shows no footprint, and during a stroke the footprint stays hidden
    // unless the tool asks for it.
    kind = kBrush;
    view = workspace.hoveredView;
    key.Mix(Point{workspace.hoveredView->pointerX, workspace.hoveredView->pointerY});
  }
  Session* session = view ? view->session : nullptr;
  if (!session || !session->document) kind = kNone;
  if (kind == kNone) {
    if (workspace.overlayDocument) forget();
    return;
  }
  Document& doc = *session->document;
  // From here the key takes in whatever else changes the result: the document, its edits and the
  // paint settings. A new setting that alters the painted pixels has to be mixed in too, or the
  // canvas keeps showing the old preview until something else changes.
  key.Mix(uint64_t(kind));
  key.Mix(doc.serial);
  key.Mix(uint64_t(tools.brushVersion));
  key.Mix(session->editCounter);
  key.Mix(session->undo.ChangeCounter());
  key.Mix(uint64_t(ToolNumber(s.tool)));
  key.Mix(uint64_t(right ? s.rightColour : s.leftColour));
  key.Mix(right ? s.rightRgba : s.leftRgba);
  key.Mix(uint64_t(s.rangeFrom) << 16 | uint64_t(s.rangeTo));
  key.Mix(uint64_t(s.fillKind));
  key.Mix(uint64_t(s.gradientKind) << 8 | uint64_t(s.gradientDither));
  key.Mix(uint64_t(s.mode));
  key.Mix(uint64_t(s.symmetryMode) << 8 | uint64_t(s.symmetryCopies));
  key.Mix(uint64_t(s.blendStrength) << 16 | uint64_t(s.smoothEdges));
  key.Mix(uint64_t(s.brushShape) << 16 | uint64_t(s.brushSize));
  key.Mix(uint64_t(s.texture) << 8 | uint64_t(s.coverage));
  key.Mix(uint64_t(session->cellMode));
  // 0 is kept for "no preview", as forget() sets it.
  if (key.h == 0) key.h = 1;
  if (key.h == tools.previewKey && workspace.overlayDocument == &doc) return;

  tools.previewKey = key.h;
  Document*& overlay = workspace.overlayDocument;
  if (overlay && overlay != &doc && isOpen(overlay)) overlay->ClearPreview();
  workspace.overlayDocument = &doc;
  doc.ClearPreview();

  // The lifted pixels go straight into the planes, moved or transformed.
  if (kind == kMovedSelection || kind == kTransform) {
    const IntRect r = selection->floating.bounds;
    int32_t w = int32_t(r.Width()), h = int32_t(r.Height()), ox = 0, oy = 0, dx = selection->floating.dx, dy = selection->floating.dy;
    // Works on a copy, so each move of a handle transforms the pixels as they were lifted and
    // losses do not add up.
    std::vector<int64_t> block = selection->floating.pixels;
    if (kind == kTransform) {
      int32_t nw = 0, nh = 0;
      // The preview follows every move of a handle: a block too big to turn
      // clean quickly is shown turned plainly until the transform is applied.
      const int64_t sw = int64_t(w) * std::max(selection->transform.stretchX, 1) / 100;
      // Stretch is a percentage: 200 pixels at 150 count as 300 in the size test. Values below 1
      // count as 1.
      const int64_t sh = int64_t(h) * std::max(selection->transform.stretchY, 1) / 100;
      // The call also hands back the new size and, in ox and oy, how far the result's corner lies
      // from the old one; both are needed to place the block below.
      block = TransformPixels(selection->floating.pixels, w, h, selection->transform.stretchX, selection->transform.stretchY, selection->transform.angle,
                              selection->transform.clean && PreviewTurnsClean(sw, sh), doc.IsTrueColour(), nw, nh, ox, oy);
      w = nw;
      h = nh;
      dx = selection->transform.offsetX;
      dy = selection->transform.offsetY;
    }
    std::vector<ColourSpan> spans;
    for (size_t i = 0; i < block.size(); ++i)
      if (block[i] >= 0) {
        // The block is stored row by row: with w at 10, index 23 is column 3 of row 2. Negative
        // entries were skipped above, as they hold no pixel.
        const int32_t x = r.x0 + ox + dx + int32_t(i % w), y = r.y0 + oy + dy + int32_t(i / w);
        if (x >= 0 && y >= 0 && x < doc.width && y < doc.height) spans.push_back({y, x, x, int32_t(block[i]), -1, false, 255});
      }
    // Lifted pixels skip the paint options, symmetry and wrapping that the other kinds go through
    // below.
    PreviewColourSpans(doc, spans);
    return;
  }
  std::vector<ColourSpan> spans;
  switch (kind) {
    case kShape:
      ShapeSpans(s, doc, right, tools.strokeStart, tools.strokeCurrent, spans);
      break;
    // While the end is still being dragged there is no bend yet, so the midpoint stands in: from
    // (0,0) to (10,4) it is (5,2).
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
      // The pointer serves as a provisional last corner, left out while it rests on the real one.
      // back() needs a corner to exist; a polygon starts with one, and Backspace drops the polygon
      // instead of emptying it.
      if (!(corners.back() == tools.polygon.pointer)) corners.push_back(tools.polygon.pointer);
      PolygonSpansFor(s, doc, right, corners, s.tool == Tool::FilledPolygon, spans);
      break;
    }
    case kBrush: {
      const StrokeSymmetry symmetry = SymmetryFor(s, doc);
      // The clamp keeps a colour number from a larger palette inside this one, and gives 0 for an
      // empty palette.
      const int32_t value = doc.IsTrueColour() ? -2 : std::clamp(s.leftColour, 0, std::max(0, doc.PaletteSize() - 1));
      for (int32_t k = 0; k < symmetry.Copies(); ++k) {
        const Point q = symmetry.Mirror(k, Point{view->pointerX, view->pointerY});
        s.brush.Stamp(q.x, q.y, value, UsesOwnColours(s, 1), spans);
      }
      break;
    }
    default:
      break;
  }
  if (doc.wrapAround) WrapColourSpans(spans, doc.width, doc.height);
  std::vector<Rgb> palette;
  const PaintOptions options = CurrentPaintOptions(view, right, palette);
  std::vector<ColourSpan> finals;
  // The blended result lands in finals and goes through the cell mode before it reaches the
  // planes, so the preview obeys the same cell rules as CellHook applies to real strokes.
  PaintSpansBlended(doc, spans, options, finals);
  ApplyCellMode(session, finals);
  PreviewColourSpans(doc, finals);
}

}  // namespace qrl
