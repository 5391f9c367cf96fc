// Tool strokes on a picture canvas: a press, every frame the button stays
// held, the release, Escape, and the stroke handed to the macro recorder.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "app/canvas_view_maths.h"
#include "app/shortcut_keys.h"
#include "base/shape_spans.h"
#include "commands/command_line.h"
#include "paint/motion_paths.h"
#include "paint/paint_modes.h"
#include "paint/shape_tools.h"

namespace qrl {

namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

constexpr char kLayerLocked[] = "This layer is locked.";

// A session without a document or an active layer counts as unlocked, so callers that paint check
// for a picture themselves.
bool ActiveLayerLocked(const Session& session) {
  const Layer* layer = session.document ? session.document->ActiveLayer() : nullptr;
  return layer && layer->locked;
}

Session* SessionOf(const View* view) { return view ? view->session : nullptr; }

// A tile map has a document too, but strokes must not paint on it as a picture.
bool IsPicture(const Session* session) { return session && session->document && !session->isTileMap; }

// The wrap of a coordinate into 0..size-1.
int32_t WrapInto(int32_t v, int32_t size) { return size > 0 ? (size + v % size) % size : v; }

// Pixel-perfect freehand applies to a 1 x 1 brush without colours of its own,
// with edges not smoothed or a mode other than Colour.
bool PixelPerfectApplies(const PaintSettings& s) {
  return s.tool == Tool::Freehand && s.pixelPerfect && s.brush.width == 1 && s.brush.height == 1 && !s.brush.ownColours &&
         (s.smoothEdges == 0 || s.mode != PaintMode::Colour);
}

// The undo label of a freehand-family stroke.
std::string FreehandLabel(const PaintSettings& s) {
  if (s.tool == Tool::Freehand && s.mode == PaintMode::Smear) return "Smear";
  return ToolInfo(s.tool).name;
}

// The brush stamped at every symmetry copy of a point.
void StampCopies(const PaintSettings& s, const Document& doc, bool right, Point p, std::vector<ColourSpan>& out) {
  // The symmetry, colour index and own-colours choice are worked out once, so all copies of one
  // stamp share them.
  const StrokeSymmetry symmetry = SymmetryFor(s, doc);
  const int32_t value = ToolColourIndex(s, doc, right);
  const bool own = UsesOwnColours(s, 1);
  for (int32_t k = 0; k < symmetry.Copies(); ++k) {
    const Point q = symmetry.Mirror(k, p);
    s.brush.Stamp(q.x, q.y, value, own, out);
  }
}

}  // namespace

// The hook holds the bare session pointer, so it may be used only while that session is open. The
// callers here pass it straight into a paint call and do not keep it.
SpanHook App::CellHook(Session* session) {
  return [this, session](std::vector<ColourSpan>& spans) { ApplyCellMode(session, spans); };
}

// The view must show a session with a document, since both are used without a check. The caller
// supplies the palette vector, which is filled here and lives on in the caller's scope beside the
// options.
PaintOptions App::CurrentPaintOptions(const View* view, bool rightButton, std::vector<Rgb>& palette) const {
  const Session* session = SessionOf(view);
  palette = ShownPalette(view);
  const uint8_t* stencil = nullptr;
  static thread_local std::array<uint8_t, 256> stencilBytes;
  if (session->stencilOn) {
    // The stencil is turned into bytes of 0 or 1 in a buffer that outlives this call. The next
    // call on the same thread with a stencil overwrites it, so options from two sessions should
    // not be held side by side.
    for (size_t i = 0; i < 256; ++i) stencilBytes[i] = session->stencil[i] ? 1 : 0;
    stencil = stencilBytes.data();
  }
  // An empty selection is passed as null, so it means "no selection" and not "nothing may be
  // painted".
  return MakePaintOptions(tools.Settings(), *session->document, rightButton, palette, stencil,
                          session->selection.Empty() ? nullptr : &session->selection);
}

// The common way for spans to reach the layer. Freehand strokes pass no label, because they paint
// inside the undo step that BeginStroke opened; fills, shapes, polygons and curves pass one and
// stand as their own step.
bool App::PaintSpans(View* view, const std::vector<ColourSpan>& spans, bool rightButton, const std::string* label) {
  Session* session = SessionOf(view);
  if (!IsPicture(session)) return false;
  std::vector<Rgb> palette;
  const PaintOptions options = CurrentPaintOptions(view, rightButton, palette);
  Document& doc = *session->document;
  // The qualifier is needed: inside the class the plain name would find this member and not the
  // free function.
  const bool ok = qrl::PaintSpans(doc, session->undo, spans, options, doc.wrapAround, CellHook(session), label);
  // Raised even when painting fails. The tool preview has this counter in its key, so a change
  // here makes it redraw.
  ++session->editCounter;
  return ok;
}

// Handles a press by trying the cases in a fixed order: pointer and object drags, a pending curve
// or polygon, then the tools. Work that lasts until the release sets strokeActive, which
// UpdateStroke and EndStroke test first; tools that finish within the press leave it false.
void App::BeginStroke(View* view, int32_t x, int32_t y, bool rightButton) {
  Session* session = SessionOf(view);
  if (!session || !session->document) return;
  Document& doc = *session->document;
  const int32_t button = rightButton ? 1 : 0;
  const Point p{x, y};

  // Capture for a macro: the colour as it stands before clamping.
  tools.macroStroke.on = false;
  // A stroke being replayed is not captured, or playing a macro while recording would record it
  // again.
  if (registry.recording && !tools.replayingStroke) {
    const Tool t = tools.tool;
    // These ranges depend on the order of the Tool enumerators. A tool inserted between two ends
    // becomes recordable without any change here.
    const bool picturePaints = (t >= Tool::Freehand && t <= Tool::Line) || (t >= Tool::Rectangle && t <= Tool::FilledEllipse) ||
                               t == Tool::Fill || (t >= Tool::PickUpBrush && t <= Tool::SelectLasso);
    if (!session->isTileMap && picturePaints) {
      tools.macroStroke = {true, t, button, rightButton ? tools.rightColour : tools.leftColour, {p}};
    }
  }
  // A tool that finishes in the press gets no release through EndStroke, so its capture is handed
  // over here.
  auto endsAtOnce = [&] {
    if (!tools.strokeActive) RecordStroke();
  };
  // A press starts afresh: no drag of an earlier press goes on.
  tools.objectDrag.handle = -1;
  tools.objectDrag.moving = false;
  tools.objectDrag.pose = false;

  // Palette pictures clamp the colour numbers into the first palette.
  if (!doc.IsTrueColour()) {
    // With 16 colours the last number is 15, so a colour of 200 becomes 15. An empty palette gives
    // 0 and keeps the clamp's bounds in order.
    const int32_t last = std::max(0, doc.PaletteSize() - 1);
    tools.leftColour = std::clamp(tools.leftColour, 0, last);
    tools.rightColour = std::clamp(tools.rightColour, 0, last);
  }
  // Map tools, the Pointer's drags and the object layers' choices are the
  // map canvas's and the objects' own; a picture stroke starts below.
  if (session->isTileMap) return;
  const Tool tool = tools.tool;
  const Layer* layer = doc.ActiveLayer();
  if (!layer) return;
  if (IsPointerTool(tool)) {
    // A handle of the selection's box: the selection transform.
    const bool transforming = transform.on && transform.session == session;
    // A handle counts on a pixel layer alone, and then if this session is already being
    // transformed, or if no transform is on anywhere and there is a selection to start one from.
    if (tools.hoveredHandle >= 0 && layer->kind == LayerKind::Pixels &&
        (transforming || (!transform.on && !session->selection.Empty()))) {
      if (!BeginSelectionTransform(session)) return;
      PressSelectionTransformHandle(tools.hoveredHandle, transform.pointerX, transform.pointerY, tools.doubleClick);
      // Without a handle taken there is nothing to drag, so no stroke starts and the release has
      // nothing to end.
      if (transform.handle >= 0) {
        tools.strokeActive = true;
        tools.strokeView = view;
        tools.strokeButton = button;
      }
      return;
    }
    // An object's handle, or the topmost object under the point.
    if (BeginObjectDrag(session, view, x, y, true)) {
      tools.strokeActive = true;
      tools.strokeView = view;
      tools.strokeButton = button;
    }
    return;
  }
  if (layer->kind == LayerKind::Adjustment && !IsNonPaintingTool(tool)) {
    SetStatus(Quoted(layer->name) +
              " is an adjustment layer: it has no pixels, it adjusts the layers beneath. Pick a picture layer to "
              "paint.");
    return;
  }
  // On an object layer a painting tool first tries to take hold of an object. If none takes the
  // press, the choice below comes up, except for the text tool, which goes on to its own case.
  if (layer->kind == LayerKind::Objects && !IsNonPaintingTool(tool) && BeginObjectDrag(session, view, x, y, false)) {
    tools.strokeActive = true;
    tools.strokeView = view;
    tools.strokeButton = button;
    return;
  }
  if (layer->kind == LayerKind::Objects && !IsNonPaintingTool(tool) && !IsTextTool(tool)) {
    // The Layers panel offers the choices (a new layer above, to pixels, flatten).
    tools.objectPaintChoice = true;
    return;
  }
  // This press sets the bend of the curve drawn before. In another view it drops the curve
  // instead. Either way the press is used up and starts no new stroke.
  if (tools.curve.on) {
    const bool same = tools.curve.viewId == view->id;
    if (same) FinishCurve(p);
    tools.curve.on = false;
    return;
  }
  // Polygons grow by clicks, not by a held button, so strokeActive stays false and the corners
  // wait in tools.polygon.
  if (IsPolygonTool(tool)) {
    PolygonClick(view, x, y, rightButton);
    return;
  }

  // The view is set before it is known whether the tool needs a release. Cases below that end
  // without a stroke must set it back to null.
  tools.strokeView = view;
  tools.strokeButton = button;
  // The three points part ways later: strokeStart stays at the press, strokePrevious is where
  // painting last got to, and strokeCurrent follows the pointer.
  tools.strokeStart = tools.strokePrevious = tools.strokeCurrent = p;
  const PaintSettings s = tools.Settings();

  if (tool == Tool::PickColour && PickFromReferences(*session, x, y, rightButton)) {  // a reference image shows there
    tools.strokeActive = true;
    return;
  }
  if (tool == Tool::PickColour) {  // Pick colour
    int32_t px = x, py = y;
    if (doc.wrapAround) {
      px = WrapInto(x, doc.width);
      py = WrapInto(y, doc.height);
    }
    if (px >= 0 && py >= 0 && px < doc.width && py < doc.height) {
      const uint32_t mask = ViewLayerMask(view);
      int32_t& number = rightButton ? tools.rightColour : tools.leftColour;
      if (doc.IsTrueColour()) {
        // Flattens the whole frame to read one pixel. Only the press does this; dragging on
        // updates the colour number and leaves the full colour as picked here.
        const uint32_t colour = doc.FlattenCurrentFrameRgba(mask)[size_t(py) * doc.width + px];
        (rightButton ? tools.rightRgba : tools.leftRgba) = colour;
        const std::vector<Rgb> shown = ShownPalette(view);
        // Finds the palette entry nearest to the picked colour by squared distance; -1 means none
        // seen yet. For a picked red of 250, an entry of 255 scores 25 and one of 200 scores 2500,
        // other channels being equal. The first of equal entries wins, and an empty palette leaves
        // the number alone.
        int64_t best = -1;
        for (size_t i = 0; i < shown.size(); ++i) {
          const int64_t dr = int64_t(shown[i].r) - (colour & 0xFF), dg = int64_t(shown[i].g) - ((colour >> 8) & 0xFF),
                        db = int64_t(shown[i].b) - ((colour >> 16) & 0xFF);
          const int64_t d = dr * dr + dg * dg + db * db;
          if (best < 0 || d < best) {
            best = d;
            number = int32_t(i);
          }
        }
      } else {
        number = doc.ColourAt(px, py, mask);
      }
      tools.editSlot = number;
    }
    // Set even if the press fell outside the picture, so dragging into it starts picking.
    tools.strokeActive = true;
    return;
  }
  if (tool == Tool::PickUpBrush) {  // Pick up brush: the box is taken at the release
    tools.strokeActive = true;
    return;
  }
  if (IsTextTool(tool)) {
    tools.textViewId = view->id;
    tools.textAt = p;
    tools.textSettings.openRequest = true;
    tools.strokeView = nullptr;
    endsAtOnce();
    return;
  }
  if (tool == Tool::MagicWand) {  // Magic wand
    const bool shift = tools.shiftHeld, alt = tools.altHeld;
    // Shift adds, Alt takes away, both together overlap and neither replaces, the same meanings as
    // selectMode has for the box and the lasso.
    cmd::ArgMap args{{"x", std::to_string(x)},
                     {"y", std::to_string(y)},
                     {"tolerance", std::to_string(tools.wandTolerance)},
                     {"joined", tools.wandJoined ? "true" : "false"},
                     {"layers", tools.wandAllLayers ? "visible" : "active"},
                     {"mode", shift && alt ? "overlap" : shift ? "add" : alt ? "take away" : "replace"}};
    const cmd::Result result = registry.RunLine(cmd::FormatLine("select.wand", args));
    if (!result.message.empty()) SetStatus(result.message);
    tools.strokeView = nullptr;
    return;
  }
  // Shift is left out so that an addition can begin inside the selection. Alt is not: there it
  // drags a copy, so taking away has to begin outside.
  if ((tool == Tool::SelectRectangle || tool == Tool::SelectLasso) && !tools.shiftHeld && session->selection.Selected(x, y)) {
    // A press inside the selection drags its pixels (a copy with Alt).
    if (layer->locked) {
      SetStatus(Quoted(layer->name) + " is locked.");
      tools.strokeView = nullptr;
      return;
    }
    LiftSelection(session, tools.altHeld);
    floating.dragging = true;
    // The capture is dropped, because these points move pixels and do not outline a new selection.
    tools.macroStroke.on = false;
    tools.strokeActive = true;
    return;
  }
  if (tool == Tool::SelectRectangle || tool == Tool::SelectLasso) {  // Select rectangle, Select lasso
    // 0 replaces, 1 adds, 2 takes away and 3 overlaps. It is fixed at the press, so letting go of
    // a key during the drag does not change it.
    tools.selectMode = (tools.shiftHeld ? 1 : 0) + (tools.altHeld ? 2 : 0);
    // Starting with the press point keeps the list from being empty, which UpdateStroke relies on
    // when it looks at the last point.
    tools.lassoPoints = {p};
    tools.strokeActive = true;
    return;
  }
  // This check comes after picking colours, picking up a brush and selecting, which stay allowed
  // on a locked layer because they leave its pixels alone.
  if (layer->locked) {
    SetStatus(Quoted(layer->name) + " is locked. Unlock it in the Layers panel to paint on it.");
    tools.strokeView = nullptr;
    tools.macroStroke.on = false;
    return;
  }
  if (tool == Tool::Fill) {  // Fill: one step for every symmetry copy
    const StrokeSymmetry symmetry = SymmetryFor(s, doc);
    const int32_t value = ToolColourIndex(s, doc, rightButton);
    std::vector<ColourSpan> list;
    // Every copy's area is found on the layer as it was before the fill, since the painting waits
    // until all spans are gathered. Copies outside the picture are skipped unless it wraps around.
    for (int32_t k = 0; k < symmetry.Copies(); ++k) {
      Point q = symmetry.Mirror(k, p);
      if (doc.wrapAround) q = {WrapInto(q.x, doc.width), WrapInto(q.y, doc.height)};
      if (q.x < 0 || q.y < 0 || q.x >= doc.width || q.y >= doc.height) continue;
      std::vector<Span> area;
      if (doc.IsTrueColour())
        FloodFillSpans(layer->rgba.data(), doc.width, doc.height, q.x, q.y, area);
      else
        FloodFillSpans(layer->pixels.data(), doc.width, doc.height, q.x, q.y, area);
      FillSpans(s, doc, area, q, value, list);
    }
    if (!list.empty()) {
      const std::string label = "Fill";
      PaintSpans(view, list, rightButton, &label);
    }
    tools.strokeView = nullptr;
    endsAtOnce();
    return;
  }
  if (IsFreehandTool(tool)) {
    // Opens the undo step that EndStroke closes or AbandonStroke cancels. What is painted in
    // between belongs to it.
    session->undo.BeginStroke(doc, FreehandLabel(s));
    tools.strokeActive = true;
    // Smearing needs a movement from one point to another, so the press alone paints nothing.
    if (tool == Tool::Freehand && s.mode == PaintMode::Smear) return;
    if (PixelPerfectApplies(s)) {
      // The pixel-perfect state carries over from frame to frame within a stroke, so it has to be
      // reset before the first step of a new one.
      tools.pixelPerfect.Reset();
      std::vector<Rgb> palette;
      const PaintOptions options = CurrentPaintOptions(view, rightButton, palette);
      tools.pixelPerfect.Step(doc, session->undo, s, options, rightButton, p, doc.wrapAround, CellHook(session));
      // This path does not go through App::PaintSpans, so the counter is raised by hand.
      ++session->editCounter;
      return;
    }
    std::vector<ColourSpan> spans;
    if (tool == Tool::Airbrush) {
      tools.airbrush.Press(x, y);
      // Starts the clock from which UpdateStroke measures the time gone; the first spray counts no
      // time.
      tools.strokeTime = UiTime();
      tools.airbrush.Spray(s, doc, rightButton, p, 0.0, spans);
    } else {
      StampCopies(s, doc, rightButton, p, spans);
    }
    PaintSpans(view, spans, rightButton, nullptr);
    // Advances after the stamp, so the press uses the current brush and the next stamp the
    // following one.
    if (tool != Tool::Airbrush) AdvanceAnimBrush();
    return;
  }
  // Line, curve and the shapes paint at the release.
  tools.strokeActive = true;
}

// Expects a call on each frame the button is held, even if the pointer rests: the airbrush goes on
// spraying, while the freehand tools paint only after a move. Transform and object drags come
// first, as they paint no spans.
void App::UpdateStroke(int32_t x, int32_t y) {
  if (!tools.strokeActive || !tools.strokeView) return;
  if (transform.on && transform.handle >= 0) {
    UpdateSelectionTransform();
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
  const Point p{x, y};
  // Repeated points are left out. Past the limit the stroke goes on painting, but the recorded
  // macro keeps just the points up to there.
  if (tools.macroStroke.on && tools.macroStroke.points.size() < PaintTools::kMacroPointLimit &&
      !(tools.macroStroke.points.back() == p))
    tools.macroStroke.points.push_back(p);
  tools.strokeCurrent = p;
  if (floating.active && floating.dragging) {
    // Measured from the press and not added up frame by frame: a press at (10,10) with the pointer
    // at (14,7) gives (4,-3).
    floating.dx = x - tools.strokeStart.x;
    floating.dy = y - tools.strokeStart.y;
    return;
  }
  const PaintSettings s = tools.Settings();
  const bool right = tools.strokeButton == 1;
  const bool moved = !(p == tools.strokePrevious);

  switch (s.tool) {
    case Tool::PickColour: {  // Pick colour: the number only while dragging
      int32_t px = x, py = y;
      if (doc.wrapAround) {
        px = WrapInto(x, doc.width);
        py = WrapInto(y, doc.height);
      }
      if (px >= 0 && py >= 0 && px < doc.width && py < doc.height) {
        int32_t& number = right ? tools.rightColour : tools.leftColour;
        number = doc.ColourAt(px, py, ViewLayerMask(view));
        tools.editSlot = number;
      }
      return;
    }
    case Tool::SelectLasso:
      if (!(tools.lassoPoints.back() == p)) tools.lassoPoints.push_back(p);
      return;
    case Tool::Airbrush: {  // Airbrush: dots by the time gone since the last frame
      const double now = UiTime();
      std::vector<ColourSpan> spans;
      // A clock that steps back counts as no time gone, so the spray is not handed a negative
      // duration.
      tools.airbrush.Spray(s, doc, right, p, std::max(0.0, now - tools.strokeTime), spans);
      tools.strokeTime = now;
      PaintSpans(view, spans, right, nullptr);
      return;
    }
    case Tool::DottedFreehand:  // Dotted freehand: stamps at the points alone
      // No line joins the points, so a fast drag leaves gaps between the stamps.
      if (!moved) return;
      {
        std::vector<ColourSpan> spans;
        StampCopies(s, doc, right, p, spans);
        PaintSpans(view, spans, right, nullptr);
        AdvanceAnimBrush();
      }
      tools.strokePrevious = p;
      return;
    case Tool::Freehand: {
      if (!moved) return;
      std::vector<ColourSpan> spans;
      if (s.mode == PaintMode::Smear) {
        const StrokeSymmetry symmetry = SymmetryFor(s, doc);
        for (int32_t k = 0; k < symmetry.Copies(); ++k) {
          Point from = symmetry.Mirror(k, tools.strokePrevious), to = symmetry.Mirror(k, p);
          if (doc.wrapAround) {
            const Point wrapped{WrapInto(to.x, doc.width), WrapInto(to.y, doc.height)};
            // The start is shifted by as much as the end, which keeps the movement intact. In a
            // picture 100 wide, going from 98 to 103 becomes -2 to 3, still 5 to the right.
            // Wrapping each point alone would give 98 to 3, a smear back across the whole picture.
            from = {from.x + wrapped.x - to.x, from.y + wrapped.y - to.y};
            to = wrapped;
          }
          SmearSpans(doc, s.brush, from, to, spans);
        }
      } else if (PixelPerfectApplies(s)) {
        std::vector<Point> line;
        // The pointer can jump many pixels between frames, so the points of the line between are
        // stepped through one by one, all with the same options.
        LinePoints(tools.strokePrevious, p, line);
        std::vector<Rgb> palette;
        const PaintOptions options = CurrentPaintOptions(view, right, palette);
        for (const Point& q : line)
          tools.pixelPerfect.Step(doc, session->undo, s, options, right, q, doc.wrapAround, CellHook(session));
        ++session->editCounter;
        tools.strokePrevious = p;
        return;
      } else if (s.smoothEdges == 0 || s.mode != PaintMode::Colour || s.brush.ownColours) {
        StrokeSegmentSpans(s, doc, right, tools.strokePrevious, p, 1, spans);
      } else {
        const Point from = tools.strokePrevious;
        // SmoothShapeSpans asks for the segment at a scale of its own choosing, hence the
        // callback. This branch is left to Colour mode with a brush that has no colours of its
        // own.
        SmoothShapeSpans(
            [&](int32_t scale, std::vector<ColourSpan>& list) {
              StrokeSegmentSpans(s, doc, right, from, p, scale, list);
            },
            ToolColourIndex(s, doc, right), s.smoothEdges, PictureClip(doc, 0), spans);
      }
      PaintSpans(view, spans, right, nullptr);
      // Moved on only after painting, so that the next segment joins where this one ended.
      tools.strokePrevious = p;
      return;
    }
    default:
      return;  // lines, shapes, boxes and curves are previewed from the current point
  }
}

// Finishes whatever the press began. The active flag and the view are cleared early, so each later
// return leaves no stroke behind. Drags are settled before the tool is looked at, because they can
// run under several tools.
void App::EndStroke() {
  if (!tools.strokeActive) return;
  tools.strokeActive = false;
  if (transform.on && transform.handle >= 0) {
    SetStatus(transform.handle == 10 ? "The rotation centre moved: turning now goes round it (double-click it to "
                                       "put it back in the middle)."
                                     : SelectionTransformStatus() + ". Enter applies, Escape puts it back.");
    // Only the handle is let go. The transform itself stays on until it is applied or cancelled.
    transform.handle = -1;
    tools.strokeView = nullptr;
    return;
  }
  View* view = tools.strokeView;
  tools.strokeView = nullptr;
  Session* session = SessionOf(view);
  if (!IsPicture(session)) return;
  Document& doc = *session->document;
  const PaintSettings s = tools.Settings();
  const bool right = tools.strokeButton == 1;
  const Tool tool = s.tool;

  if (tools.objectDrag.handle >= 0 || tools.objectDrag.moving || tools.objectDrag.pose) {
    if (tools.objectDrag.handle >= 0) session->undo.EndMerging();
    tools.objectDrag.handle = -1;
    tools.objectDrag.moving = false;
    tools.objectDrag.pose = false;
    tools.objectDrag.stepKey.clear();
  } else if (floating.active && floating.dragging && floating.session == session) {
    // A drop on a picture is tried first; if it is refused, the pixels are put down in the session
    // they came from.
    if (!DropSelectionOnPicture(view)) PutDownSelection(session);
  } else if (IsFreehandTool(tool)) {
    session->undo.EndStroke(doc);
    ++session->editCounter;
  } else if (IsLineOrShapeTool(tool) && tool == Tool::Line && animation.animBrush.alongPath &&
             AnimPaintAlong(*session, tools.strokeButton,
                            LinePathPoints(tools.strokeStart.x, tools.strokeStart.y, tools.strokeCurrent.x,
                                           tools.strokeCurrent.y, std::clamp(animation.animBrush.spacing, 1, 512)))) {
    // The animated brush painted the line a stamp at a time.
  } else if (IsLineOrShapeTool(tool)) {
    // Also reached by a line for which AnimPaintAlong returned false. That call sits in the
    // condition above and does its painting there, so the branches must keep this order.
    std::vector<ColourSpan> spans;
    ShapeSpans(s, doc, right, tools.strokeStart, tools.strokeCurrent, spans);
    const std::string label = ToolInfo(tool).name;
    PaintSpans(view, spans, right, &label);
  } else if (IsCurveTool(tool)) {
    // Nothing is painted yet. The bend starts at the end point, and the next press in this view
    // passes the final one to FinishCurve.
    tools.curve = {true, view->id, tools.strokeButton, tools.strokeStart, tools.strokeCurrent, tools.strokeCurrent};
    SetStatus("Move the pointer to bend the curve, then click to draw it. Esc cancels.");
  } else if (tool == Tool::PickUpBrush) {
    // Sorting the corners lets the box be dragged in any direction: from (9,2) to (4,7) it runs
    // from (4,2) to (9,7).
    const IntRect box{std::min(tools.strokeStart.x, tools.strokeCurrent.x),
                      std::min(tools.strokeStart.y, tools.strokeCurrent.y),
                      std::max(tools.strokeStart.x, tools.strokeCurrent.x),
                      std::max(tools.strokeStart.y, tools.strokeCurrent.y)};
    IntRect picked = box;
    std::vector<Brush> cels;
    if (animation.animBrush.armed)
      cels = Brush::PickUpFrames(doc, doc.currentLayer, picked, doc.currentFrame, doc.FrameCount());
    // Arming lasts for one pick-up, whether or not it gave any cels.
    animation.animBrush.armed = false;
    tools.paint.brush = cels.empty() ? Brush::PickUp(doc, doc.currentLayer, box) : cels.front();
    // The new version is part of the preview key, so the footprint is redrawn. An animated brush
    // also stores it as its generation, so the increase must come before that.
    ++tools.brushVersion;
    // A single cel is just an ordinary brush, already set above. The first cel was copied there
    // before the list is moved away here.
    if (cels.size() >= 2) {
      AnimBrush& anim = animation.animBrush;
      anim.cels = std::move(cels);
      anim.index = 0;
      anim.generation = tools.brushVersion;
      SetStatus("Picked up an animated brush of " + std::to_string(anim.cels.size()) +
                " cels, one from each frame: every stamp uses the next.");
      tools.tool = Tool::Freehand;
      return;
    }
    char text[200];
    std::snprintf(text, sizeof text,
                  "Picked up a %d x %d brush. X, Y and Z flip and rotate it; full stop returns to the built-in brush.",
                  tools.paint.brush.width, tools.paint.brush.height);
    SetStatus(text);
    tools.tool = Tool::Freehand;
  } else if (tool == Tool::SelectRectangle || tool == Tool::SelectLasso) {
    // A lasso that comes back to its first point is not a click, since it has gathered more points
    // on the way.
    const bool click = tools.strokeCurrent == tools.strokeStart && tools.lassoPoints.size() <= 1;
    Selection next;
    if (!click) {
      next = tool == Tool::SelectRectangle ? Selection::Rectangle(tools.strokeStart.x, tools.strokeStart.y, tools.strokeCurrent.x,
                                               tools.strokeCurrent.y, doc.width, doc.height)
                        : Selection::FromPolygon(tools.lassoPoints, doc.width, doc.height);
    }
    // A plain click replaces the selection with an empty one and so clears it. A click with Shift
    // or Alt changes nothing.
    if (!click || tools.selectMode == 0) {
      Selection result = session->selection;
      switch (tools.selectMode) {
        case 1: result.Add(next); break;
        case 2: result.Subtract(next); break;
        case 3: result.Intersect(next); break;
        default: result = next; break;
      }
      const Selection before = session->selection;
      // An unchanged selection adds no undo step.
      if (!(before == result)) {
        session->selection = result;
        const int32_t id = session->id;
        // The undo step finds its session by id and holds its own copy of the selection, so it
        // stays harmless after the session is closed: no id matches and nothing happens.
        auto put = [this, id](const Selection& value) {
          return [this, id, value](Document&) {
            for (auto& other : sessions)
              if (other->id == id) other->selection = value;
          };
        };
        session->undo.Push(tool == Tool::SelectRectangle ? "Select box" : "Select lasso", put(before), put(result));
        char text[120];
        if (result.Empty())
          std::snprintf(text, sizeof text, "Nothing selected.");
        else
          std::snprintf(text, sizeof text, "Selected %lld x %lld pixels.", (long long)result.bounds.Width(),
                        (long long)result.bounds.Height());
        SetStatus(text);
      }
    }
    tools.lassoPoints.clear();
  }
  // A click that stamped the animated brush may move on to the next frame.
  AnimBrush& anim = animation.animBrush;
  if (anim.stampedThisStroke) {
    // Cleared even if the frame does not move on, so the mark cannot carry over into the next
    // stroke.
    anim.stampedThisStroke = false;
    if (anim.clickNextFrame && anim.cels.size() >= 2 && doc.FrameCount() >= 2 && !tools.strokeActive) {
      // The last frame leads back to the first: with 4 frames, 3 becomes 0.
      doc.SetCurrentFrame((doc.currentFrame + 1) % doc.FrameCount());
      ++session->editCounter;
    }
  }
  RecordStroke();
}

// Cancels more than the stroke being held: a transform, dragged pixels, a pending curve or polygon
// and the macro capture all go.
void App::CancelStroke() {
  if (transform.on) {
    CancelSelectionTransform();
  } else if (floating.active && floating.dragging) {
    // The session is read before floating is cleared. The open undo step is cancelled first, so
    // AbandonStroke below finds no open step to cancel again.
    Session* session = floating.session;
    if (IsPicture(session) && session->undo.StrokeOpen()) session->undo.CancelStroke(*session->document);
    floating = {};
  }
  AbandonStroke();
  tools.curve = {};
  tools.polygon = {};
  tools.macroStroke.on = false;
}

// Drops the stroke being held and no more. A pending curve or polygon survives, and a transform
// stays on with its handle released.
void App::AbandonStroke() {
  if (tools.strokeActive) {
    Session* session = SessionOf(tools.strokeView);
    const ObjectDrag& drag = tools.objectDrag;
    if (drag.handle >= 0 || drag.moving || drag.pose) {
      AbandonObjectDrag(session);
    } else if (IsPicture(session) && session->undo.StrokeOpen()) {
      session->undo.CancelStroke(*session->document);
      ++session->editCounter;
    }
    if (floating.active && floating.dragging && floating.session == session) floating = {};
    if (transform.on) transform.handle = -1;
  }
  // Done even when no stroke is active, so no view or lasso point is left over for the next press.
  tools.strokeActive = false;
  tools.strokeView = nullptr;
  tools.lassoPoints.clear();
}

// Returns true when the key was used up. Escape serves both a pending curve and a polygon; Enter
// and Backspace serve the polygon alone.
bool App::PendingShapeKey(int32_t key) {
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
    // Removing the only corner drops the whole polygon, so one that is on has at least one corner
    // and front() and back() stay valid.
    if (polygon.points.size() < 2)
      polygon = {};
    else
      polygon.points.pop_back();
    return true;
  }
  return false;
}

void App::PolygonClick(View* view, int32_t x, int32_t y, bool rightButton) {
  PaintTools::PendingPolygon& polygon = tools.polygon;
  const Point p{x, y};
  // A click in another view gives up the polygon and starts a new one there.
  if (polygon.on && polygon.viewId != view->id) polygon = {};
  if (!polygon.on) {
    Session* session = SessionOf(view);
    if (session && ActiveLayerLocked(*session)) {
      SetStatus(kLayerLocked);
      return;
    }
    // The button of this first click holds for the whole polygon; those of later clicks are not
    // looked at.
    polygon = {true, view->id, rightButton ? 1 : 0, {p}, p};
    SetStatus("Click to add corners. Click the first corner, double-click or press Enter to finish. Backspace "
              "removes a corner.");
    return;
  }
  // Six screen pixels of the first corner close a polygon of three corners
  // or more, whatever the zoom.
  const PixelScale scale = ViewPixelScale(*view);
  // Turns the screen distance into picture pixels. With dpiScale 1, a zoom of 4 gives 1.5, rounded
  // down to 1, and a zoom of one half gives 12. The result is at least 1, and the cap keeps the
  // conversion to int32_t in range.
  const int32_t reach = std::max(
      1, int32_t(std::min(1e6, std::floor(6.0 * dpiScale / std::max(double(scale.x), 1.0 / 64)))));
  const Point first = polygon.points.front();
  // Subtracting in 64 bits keeps coordinates far apart from overflowing.
  const bool closes =
      polygon.points.size() >= 3 && std::abs(int64_t(x) - first.x) <= reach && std::abs(int64_t(y) - first.y) <= reach;
  if (closes) {
    FinishPolygon();
    return;
  }
  // The second press of a double-click on the same pixel adds no corner, yet still finishes the
  // polygon below.
  if (!(p == polygon.points.back())) {
    if (polygon.points.size() < kMaxPolygonCorners)
      polygon.points.push_back(p);
    else
      SetStatus(PolygonLimitMessage());
  }
  if (tools.doubleClick) FinishPolygon();
}

void App::FinishPolygon() {
  // Taken out and reset before any check, so every way out leaves no polygon pending. A view
  // closed meanwhile gives a null session and nothing is painted.
  PaintTools::PendingPolygon polygon = std::move(tools.polygon);
  tools.polygon = {};
  View* view = FindView(polygon.viewId);
  Session* session = SessionOf(view);
  if (!polygon.on || !IsPicture(session)) return;
  // Checked again, because the layer may have been locked, or another one chosen, since the first
  // corner.
  if (ActiveLayerLocked(*session)) {
    SetStatus(kLayerLocked);
    return;
  }
  if (polygon.points.size() < 2) return;  // one corner paints nothing
  // Colours, brush and the filled or outlined form are those in force now, not at the first click.
  const PaintSettings s = tools.Settings();
  std::vector<ColourSpan> spans;
  if (!PolygonSpansFor(s, *session->document, polygon.button == 1, polygon.points, s.tool == Tool::FilledPolygon, spans)) {
    SetStatus(PolygonLimitMessage());
    return;
  }
  const std::string label = ToolInfo(s.tool).name;
  PaintSpans(view, spans, polygon.button == 1, &label);
}

// Clears the pending curve first, as FinishPolygon does, so a locked layer or a closed view also
// ends it.
void App::FinishCurve(Point bend) {
  PaintTools::PendingCurve curve = tools.curve;
  tools.curve = {};
  View* view = FindView(curve.viewId);
  Session* session = SessionOf(view);
  if (!curve.on || !IsPicture(session)) return;
  if (ActiveLayerLocked(*session)) {
    SetStatus(kLayerLocked);
    return;
  }
  // With stamps along lines and curves on, the animated brush walks the
  // curve a stamp every so many pixels, as it walks a line.
  if (animation.animBrush.alongPath &&
      AnimPaintAlong(*session, curve.button,
                     ResamplePath(CurvePathPoints(curve.start, curve.end, bend),
                                  std::clamp(animation.animBrush.spacing, 1, 512))))
    return;
  // The plain curve is painted when stamping along paths is off or AnimPaintAlong returned false.
  std::vector<ColourSpan> spans;
  CurveSpansFor(tools.Settings(), *session->document, curve.button == 1, curve.start, curve.end, bend, spans);
  const std::string label = "Curve";
  PaintSpans(view, spans, curve.button == 1, &label);
}

// One "paint.stroke" line for the macro being recorded: the tool, the
// button, the colour number and the points as "x,y" pairs joined by ";".
void App::RecordStroke() {
  // Taking the capture out and resetting it makes a second call harmless, so callers need not know
  // whether a stroke was recorded already.
  if (!tools.macroStroke.on) return;
  PaintTools::MacroStroke stroke = std::move(tools.macroStroke);
  tools.macroStroke = {};
  // Recording may have stopped while the button was held; the capture is then dropped.
  if (!registry.recording || tools.replayingStroke) return;
  std::string points;
  // The points (3,4) and (5,6) become "3,4;5,6".
  for (const Point& p : stroke.points) {
    if (!points.empty()) points += ';';
    points += std::to_string(p.x) + "," + std::to_string(p.y);
  }
  registry.recorded.push_back(cmd::FormatLine("paint.stroke", {{"tool", std::to_string(ToolNumber(stroke.tool))},
                                                               {"button", stroke.button ? "right" : "left"},
                                                               {"colour", std::to_string(stroke.colour)},
                                                               {"points", points}}));
}

}  // namespace qrl
