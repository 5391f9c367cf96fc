// Tool strokes on a picture canvas: a press, every frame the button stays
// held, the release, Escape, and the stroke handed to the macro recorder; the
// picture tools registered, and the mouse on any canvas handed to the tool
// table.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/brush_actions.h"
#include "app/canvas_view_maths.h"
#include "app/content_kind.h"
#include "app/filters/filter_module.h"
#include "app/machines/machine_module.h"
#include "app/module.h"
#include "app/session.h"
#include "app/shortcut_keys.h"
#include "app/strokes/strokes_module.h"
#include "app/tools/canvas_tool.h"
#include "app/selection/selection_module.h"
#include "base/shape_spans.h"
#include "commands/command_line.h"
#include "commands/registry.h"
#include "paint/motion_paths.h"
#include "paint/paint_modes.h"
#include "paint/shape_tools.h"
#include "app/picture_extras/animation_windows.h"
#include "app/picture_extras/picture_extras_module.h"

namespace qrl {

namespace {

constexpr char kLayerLocked[] = "This layer is locked.";

bool ActiveLayerLocked(const Session& session) {
  const Layer* layer = session.document ? session.document->ActiveLayer() : nullptr;
  return layer && layer->locked;
}

Session* SessionOf(const View* view) { return view ? view->session : nullptr; }

bool IsPicture(const Session* session) {
  return WithPart(session, ContentPart::Pixels) && session->document;
}

// The picture a polygon or curve that waited in `view` ends on: null when it
// is off, its view or picture went, or its layer is locked (said in the
// status line).
Session* PendingShapeTarget(const ModuleContext& context, const View* view, bool on) {
  Session* session = SessionOf(view);
  if (!on || !IsPicture(session)) return nullptr;
  if (ActiveLayerLocked(*session)) {
    context.SetStatus(kLayerLocked);
    return nullptr;
  }
  return session;
}

}  // namespace

void StrokeModule::Connect(PictureModule& picture, SelectionModule& selection, FilterModule& filters,
                           PictureExtrasModule& pictureExtras, MachineModule& machines) {
  picture_ = &picture;
  selection_ = &selection;
  filters_ = &filters;
  pictureExtras_ = &pictureExtras;
  machines_ = &machines;
}

void StrokeModule::RegisterTools(ModuleContext& context) {
  RegisterPictureTools(context, {context_, *this, tools, *selection_, *pictureExtras_, *machines_});
}

const CanvasTool& StrokeModule::CanvasToolFor(Tool tool) const {
  return context_.CanvasTools().Find(ToolSurface::Picture, tool);
}

void StrokeModule::PressTool(View* view, int32_t x, int32_t y, bool right) {
  if (!view || !view->session) return;
  context_.CanvasTools().Steps(SurfaceOf(*view->session)).press(view, {x, y}, right);
}

void StrokeModule::DragTool(int32_t x, int32_t y) {
  const Session* session = tools.StrokeSession();
  if (!session) return;
  context_.CanvasTools().Steps(SurfaceOf(*session)).drag({x, y});
}

void StrokeModule::ReleaseTool() {
  const Session* session = tools.StrokeSession();
  if (!session) return;
  context_.CanvasTools().Steps(SurfaceOf(*session)).release();
}

PaintOptions StrokeModule::CurrentPaintOptions(const View* view, bool rightButton, std::vector<Rgb>& palette) const {
  const Session* session = SessionOf(view);
  palette = context_.ShownPalette(view);
  const uint8_t* stencil = nullptr;
  static thread_local std::array<uint8_t, 256> stencilBytes;
  if (session->picture->stencilOn) {
    for (size_t i = 0; i < 256; ++i) stencilBytes[i] = session->picture->stencil[i] ? 1 : 0;
    stencil = stencilBytes.data();
  }
  return MakePaintOptions(tools.Settings(), *session->document, rightButton, palette, stencil,
                          session->selection.Empty() ? nullptr : &session->selection);
}

bool StrokeModule::PaintSpans(View* view, const std::vector<ColourSpan>& spans, bool rightButton,
                              const std::string* label) {
  Session* session = SessionOf(view);
  if (!IsPicture(session)) return false;
  std::vector<Rgb> palette;
  const PaintOptions options = CurrentPaintOptions(view, rightButton, palette);
  Document& doc = *session->document;
  const bool ok =
      qrl::PaintSpans(doc, session->undo, spans, options, doc.wrapAround, machines_->CellHook(session), label);
  ++session->editCounter;
  return ok;
}

void StrokeModule::BeginStroke(View* view, int32_t x, int32_t y, bool rightButton) {
  Session* session = SessionOf(view);
  if (!session || !session->document) return;
  // The filter window shows its preview over the canvas; painting under it
  // would be hidden and then filtered along with the rest.
  if (filters_->state.filterOpen) {
    context_.SetStatus("Apply or cancel the filter first.");
    return;
  }
  Document& doc = *session->document;
  const int32_t button = rightButton ? 1 : 0;
  const Point p{x, y};
  const CanvasTool& tool = CanvasToolFor(tools.tool);
  // A canvas of another surface (a map's) runs tools of its own.
  const bool pictureTools = SurfaceOf(*session) == ToolSurface::Picture;

  // Capture for a macro: the colour as it stands before clamping.
  tools.macroStroke.on = false;
  if (context_.Registry().recording && !tools.replayingStroke && pictureTools && tool.recorded)
    tools.macroStroke = {true, tools.tool, button, rightButton ? tools.rightColour : tools.leftColour, {p}};
  // A press starts afresh: no drag of an earlier press goes on.
  tools.objectDrag.handle = -1;
  tools.objectDrag.moving = false;
  tools.objectDrag.pose = false;

  // Palette pictures clamp the colour numbers into the first palette.
  if (!doc.IsTrueColour()) {
    const int32_t last = std::max(0, doc.PaletteSize() - 1);
    tools.leftColour = std::clamp(tools.leftColour, 0, last);
    tools.rightColour = std::clamp(tools.rightColour, 0, last);
  }
  // A picture stroke starts below.
  if (!pictureTools) return;
  const Layer* layer = doc.ActiveLayer();
  if (!layer) return;
  const ToolEvent press{view, session, &doc, layer, p, rightButton, context_.UiTime()};
  if (tool.anyLayer) {
    tool.press(press);
    return;
  }
  // Adjustment and object layers have no pixels to paint: the painting
  // tools move objects there or ask what to do; the others work on.
  if (layer->kind == LayerKind::Adjustment && tool.paints) {
    context_.SetStatus(Quoted(layer->name) +
                       " is an adjustment layer: it has no pixels, it adjusts the layers beneath. Pick a picture "
                       "layer to paint.");
    return;
  }
  if (layer->kind == LayerKind::Objects && tool.paints && BeginObjectDrag(session, view, x, y, false)) {
    tools.strokeActive = true;
    tools.strokeView = view;
    tools.strokeButton = button;
    return;
  }
  if (layer->kind == LayerKind::Objects && tool.paints && !tool.placesOnObjectLayers) {
    // The Layers panel offers the choices (a new layer above, to pixels, flatten).
    tools.objectPaintChoice = true;
    return;
  }
  // A curve waiting for its bend takes the press, whatever the tool.
  if (tools.curve.on) {
    const bool same = tools.curve.viewId == view->id;
    if (same) FinishCurve(p);
    tools.curve.on = false;
    return;
  }
  tool.press(press);
}

void StrokeModule::UpdateStroke(int32_t x, int32_t y) {
  if (!tools.strokeActive || !tools.strokeView) return;
  // The macro's capture takes every point, also of an object that a painting
  // tool drags, so that the recorded line drags it the same way.
  const Point p{x, y};
  if (tools.macroStroke.on && tools.macroStroke.points.size() < PaintTools::kMacroPointLimit &&
      !(tools.macroStroke.points.back() == p))
    tools.macroStroke.points.push_back(p);
  if (selection_->transform.on && selection_->transform.handle >= 0) {
    selection_->UpdateSelectionTransform();
    return;
  }
  if (tools.objectDrag.handle >= 0 || tools.objectDrag.moving || tools.objectDrag.pose) {
    UpdateObjectDrag(x, y);
    return;
  }
  View* view = tools.strokeView;
  Session* session = SessionOf(view);
  if (!IsPicture(session)) return;
  Document& doc = *session->document;
  tools.strokeCurrent = p;
  if (selection_->floating.active && selection_->floating.dragging) {
    selection_->floating.dx = x - tools.strokeStart.x;
    selection_->floating.dy = y - tools.strokeStart.y;
    return;
  }
  // A command's stroke runs within one frame: its clock moves on a frame
  // (1/60 s) a point, so the airbrush sprays as it would under the mouse.
  const double now = tools.replayingStroke ? tools.strokeTime + 1.0 / 60 : context_.UiTime();
  CanvasToolFor(tools.tool).drag({view, session, &doc, doc.ActiveLayer(), p, tools.strokeButton == 1, now});
}

void StrokeModule::EndStroke() {
  if (!tools.strokeActive) return;
  tools.strokeActive = false;
  if (selection_->transform.on && selection_->transform.handle >= 0) {
    context_.SetStatus(selection_->transform.handle == 10
                       ? "The rotation centre moved: turning now goes round it (double-click it to "
                         "put it back in the middle)."
                       : selection_->SelectionTransformStatus() + ". Enter applies, Escape puts it back.");
    selection_->transform.handle = -1;
    tools.strokeView = nullptr;
    return;
  }
  View* view = tools.strokeView;
  tools.strokeView = nullptr;
  Session* session = SessionOf(view);
  if (!IsPicture(session)) return;
  Document& doc = *session->document;
  if (tools.objectDrag.handle >= 0 || tools.objectDrag.moving || tools.objectDrag.pose) {
    if (tools.objectDrag.handle >= 0) session->undo.EndMerging();
    tools.objectDrag.handle = -1;
    tools.objectDrag.moving = false;
    tools.objectDrag.pose = false;
    tools.objectDrag.stepKey.clear();
  } else if (selection_->floating.active && selection_->floating.dragging && selection_->floating.session == session) {
    if (!selection_->DropSelectionOnPicture(view)) selection_->PutDownSelection(session);
  } else if (!CanvasToolFor(tools.tool).release({view, session, &doc, doc.ActiveLayer(), tools.strokeCurrent,
                                                  tools.strokeButton == 1, context_.UiTime()})) {
    tools.macroStroke.on = false;
    return;
  }
  // A click that stamped the animated brush may move on to the next frame.
  AnimBrush& anim = pictureExtras_->animation.animBrush;
  if (anim.stampedThisStroke) {
    anim.stampedThisStroke = false;
    if (anim.clickNextFrame && anim.cels.size() >= 2 && doc.FrameCount() >= 2 && !tools.strokeActive) {
      doc.SetCurrentFrame((doc.currentFrame + 1) % doc.FrameCount());
      ++session->editCounter;
    }
  }
  RecordStroke();
}

void StrokeModule::CancelStroke() {
  if (selection_->transform.on) {
    selection_->CancelSelectionTransform();
  } else if (selection_->floating.active && selection_->floating.dragging) {
    Session* session = selection_->floating.session;
    if (IsPicture(session) && session->undo.StrokeOpen()) session->undo.CancelStroke();
    selection_->floating = {};
  }
  AbandonStroke();
  CanvasToolFor(tools.tool).cancel();
  // A curve or polygon left from a tool no longer current goes too.
  tools.curve = {};
  tools.polygon = {};
  tools.macroStroke.on = false;
}

void StrokeModule::AbandonStroke() {
  // A surface that puts its strokes back itself (a map its cells) does so.
  if (const Session* held = tools.StrokeSession()) {
    const ToolSurfaceSteps& steps = context_.CanvasTools().Steps(SurfaceOf(*held));
    if (steps.abandon) steps.abandon();
  }
  if (tools.strokeActive) {
    Session* session = SessionOf(tools.strokeView);
    const ObjectDrag& drag = tools.objectDrag;
    if (drag.handle >= 0 || drag.moving || drag.pose) {
      AbandonObjectDrag(session);
    } else if (IsPicture(session) && session->undo.StrokeOpen()) {
      session->undo.CancelStroke();
      ++session->editCounter;
    }
    if (selection_->floating.active && selection_->floating.dragging && selection_->floating.session == session) selection_->floating = {};
    if (selection_->transform.on) selection_->transform.handle = -1;
  }
  tools.strokeActive = false;
  tools.strokeView = nullptr;
  tools.lassoPoints.clear();
}

bool StrokeModule::PendingShapeKey(int32_t key) {
  PaintTools::PendingPolygon& polygon = tools.polygon;
  if (key == kKeyEscape && (tools.curve.on || polygon.on)) {
    CancelStroke();
    return true;
  }
  if (!polygon.on) return false;
  if (key == kKeyEnter || key == kKeyKeypadEnter) {
    FinishPolygon();
    return true;
  }
  if (key == kKeyBackspace) {
    if (polygon.points.size() < 2)
      polygon = {};
    else
      polygon.points.pop_back();
    return true;
  }
  return false;
}

void StrokeModule::PolygonClick(View* view, int32_t x, int32_t y, bool rightButton) {
  PaintTools::PendingPolygon& polygon = tools.polygon;
  const Point p{x, y};
  if (polygon.on && polygon.viewId != view->id) polygon = {};
  if (!polygon.on) {
    Session* session = SessionOf(view);
    if (session && ActiveLayerLocked(*session)) {
      context_.SetStatus(kLayerLocked);
      return;
    }
    polygon = {true, view->id, rightButton ? 1 : 0, {p}, p};
    context_.SetStatus(
        "Click to add corners. Click the first corner, double-click or press Enter to finish. Backspace "
        "removes a corner.");
    return;
  }
  // Six screen pixels of the first corner close a polygon of three corners
  // or more, whatever the zoom.
  const PixelScale scale = ViewPixelScale(*view);
  const int32_t reach = std::max(
      1, int32_t(std::min(1e6, std::floor(6.0 * context_.DpiScale() / std::max(double(scale.x), 1.0 / 64)))));
  const Point first = polygon.points.front();
  const bool closes =
      polygon.points.size() >= 3 && std::abs(int64_t(x) - first.x) <= reach && std::abs(int64_t(y) - first.y) <= reach;
  if (closes) {
    FinishPolygon();
    return;
  }
  if (!(p == polygon.points.back())) {
    if (polygon.points.size() < kMaxPolygonCorners)
      polygon.points.push_back(p);
    else
      context_.SetStatus(PolygonLimitMessage());
  }
  if (tools.doubleClick) FinishPolygon();
}

void StrokeModule::FinishPolygon() {
  PaintTools::PendingPolygon polygon = std::move(tools.polygon);
  tools.polygon = {};
  View* view = context_.FindView(polygon.viewId);
  Session* session = PendingShapeTarget(context_, view, polygon.on);
  if (!session) return;
  if (polygon.points.size() < 2) return;  // one corner paints nothing
  const PaintSettings s = tools.Settings();
  std::vector<ColourSpan> spans;
  if (!PolygonSpansFor(s, *session->document, polygon.button == 1, polygon.points, s.tool == Tool::FilledPolygon, spans)) {
    context_.SetStatus(PolygonLimitMessage());
    return;
  }
  const std::string label = ToolInfo(s.tool).name;
  PaintSpans(view, spans, polygon.button == 1, &label);
}

void StrokeModule::FinishCurve(Point bend) {
  PaintTools::PendingCurve curve = tools.curve;
  tools.curve = {};
  View* view = context_.FindView(curve.viewId);
  Session* session = PendingShapeTarget(context_, view, curve.on);
  if (!session) return;
  // With stamps along lines and curves on, the animated brush walks the
  // curve a stamp every so many pixels, as it walks a line.
  if (pictureExtras_->animation.animBrush.alongPath &&
      pictureExtras_->AnimPaintAlong(*session, curve.button,
                                     ResamplePath(CurvePathPoints(curve.start, curve.end, bend),
                                                  std::clamp(pictureExtras_->animation.animBrush.spacing, 1, 512))))
    return;
  std::vector<ColourSpan> spans;
  CurveSpansFor(tools.Settings(), *session->document, curve.button == 1, curve.start, curve.end, bend, spans);
  const std::string label = "Curve";
  PaintSpans(view, spans, curve.button == 1, &label);
}

// One "paint.stroke" line for the macro being recorded, which replays the
// stroke to the same pixels: the tool by name, the points as "x,y" pairs
// joined by blanks, the button when it was the right one, and what the
// stroke's look depends on that the line can say (the colour number on a
// palette picture, a built-in brush's size and shape, pixel-perfect freehand).
void StrokeModule::RecordStroke() {
  if (!tools.macroStroke.on) return;
  PaintTools::MacroStroke stroke = std::move(tools.macroStroke);
  tools.macroStroke = {};
  if (stroke.points.empty()) return;

  std::string points;
  for (const Point& p : stroke.points) {
    if (!points.empty()) points += ' ';
    points += std::to_string(p.x) + "," + std::to_string(p.y);
  }
  cmd::ArgMap args{{"tool", ToolInfo(stroke.tool).name}, {"points", std::move(points)}};
  if (stroke.button == 1) args["button"] = "right";
  const Session* session = context_.ActiveSession();
  if (IsPicture(session) && !session->Head().IsTrueColour())
    args["colour"] = std::to_string(stroke.colour);
  const PaintSettings& paint = tools.paint;
  const bool builtIn = BrushIsBuiltIn(tools);
  if (builtIn) {
    args["size"] = std::to_string(paint.brushSize);
    args["shape"] = paint.brushShape == 1 ? "round" : "square";
  }
  const bool smoothing = paint.smoothEdges != 0 && paint.mode == PaintMode::Colour;
  if (stroke.tool == Tool::Freehand && tools.tool == Tool::Freehand && paint.pixelPerfect &&
      paint.mode != PaintMode::Smear && builtIn && paint.brush.width == 1 && paint.brush.height == 1 && !smoothing)
    args["perfect"] = "true";

  const std::string line = cmd::FormatLine("paint.stroke", args);
  if (context_.Registry().recording && context_.Registry().depth == 0 && !line.empty()) context_.Registry().recorded.push_back(line);
}

}  // namespace qrl
