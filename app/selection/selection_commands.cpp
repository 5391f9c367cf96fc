// The selection as undoable steps, and what is made of it: deleting and
// cutting what is selected, the selection as the brush, the recent colours.
#include <algorithm>
#include <memory>

#include "app/layer_steps.h"
#include "app/selection/selection_module.h"
#include "app/brush_actions.h"
#include "app/content_kind.h"
#include "app/kind_edit_steps.h"
#include "app/module.h"
#include "app/session.h"
#include "app/strokes/strokes_module.h"
#include "app/tools/canvas_tool.h"
#include "base/counted.h"
#include "paint/brush.h"
#include "paint/colour_spans.h"
#include "paint/magic_wand.h"

namespace qrl {

SelectionReach SelectionModule::Reach() { return {context_, strokes_, *this, maps_}; }

void SelectionModule::ChangeSelection(Session& session, Selection selection, const std::string& label) {
  if (selection.Empty() && session.selection.Empty()) return;
  if (selection == session.selection) return;
  context_.UndoAround(cmd::UndoScope::Selection, &session, label, {},
                      [&session, &selection] { session.selection = std::move(selection); });
}

void SelectionModule::ApplySelectionChange(Session& session, Selection given, int mode, const std::string& label) {
  Selection result = mode == 0 ? std::move(given) : session.selection;
  if (mode == 1) result.Intersect(given);
  else if (mode == 2) result.Add(given);
  else if (mode == 3) result.Subtract(given);
  ChangeSelection(session, std::move(result), label);
  if (session.selection.Empty()) {
    context_.SetStatus("Nothing selected.");
    return;
  }
  const long long n = static_cast<long long>(session.selection.Count());
  context_.SetStatus("Selected " + CountOf(n, session.Kind().unit, session.Kind().units) +
            ". Shift adds, Alt takes away, Shift+Alt keeps the overlap; Ctrl+D deselects.");
}

namespace {

// True, with the reason in the status line, when the selection's pixels of
// `layer` are not to be changed: it is locked, or its pixels are not its own
// (an adjustment layer has none; an object layer's are drawn from its
// objects, and the Layers panel then offers what a paint stroke is offered).
bool LayerRefusesFill(const ModuleContext& context, PaintTools& tools, const Layer& layer) {
  if (layer.locked) {
    context.SetStatus("\"" + layer.name + "\" is locked.");
    return true;
  }
  if (layer.kind == LayerKind::Adjustment) {
    context.SetStatus(Quoted(layer.name) +
                      " is an adjustment layer: it has no pixels, it adjusts the layers beneath. Pick a picture layer "
                      "to paint.");
    return true;
  }
  if (layer.kind == LayerKind::Objects) {
    context.SetStatus(Quoted(layer.name) +
                      " holds editable objects and its pixels are drawn from them: choose a pixel layer, or turn this "
                      "one into pixels first.");
    tools.objectPaintChoice = true;
    return true;
  }
  return false;
}

// Fills the selection of the active canvas's current layer with one colour,
// picked from the document, as one undo step. Nothing happens without a
// selection or while a stroke is held; a layer that refuses says why in the
// status line, and false is returned.
template <class Colour>
bool FillSelected(const ModuleContext& context, PaintTools& tools, const std::string& label, Colour colourOf) {
  Session* s = CanvasToEdit(context.ActiveSession(), tools);
  if (!s || !s->document || s->selection.Empty()) return true;
  Document& d = *s->document;
  Layer* layer = d.ActiveLayer();
  if (!layer) return true;
  if (LayerRefusesFill(context, tools, *layer)) return false;
  std::vector<ColourSpan> spans;
  SpansToColourSpans(s->selection.ToSpans(), colourOf(d), spans);
  s->undo.BeginStroke(d, label);
  FillColourSpans(d, s->undo, spans);
  s->undo.EndStroke(d);
  return true;
}

}  // namespace

bool SelectionModule::DeleteSelection(const std::string& label) {
  if (Session* s = context_.ActiveSession())
    if (const auto remove = EditStepsOf(s->Kind()).deleteSelection) return remove(Reach(), *s, label);
  return FillSelected(context_, strokes_.tools, label, [](const Document& d) { return int32_t(d.seeThrough); });
}

void SelectionModule::CutSelection() {
  Session* s = context_.ActiveSession();
  if (!s || s->selection.Empty()) {
    context_.SetStatus("Select something first (M for a rectangle, L for a lasso).");
    return;
  }
  // A copy that empties the selection (a map's copies the whole map and lets
  // its cells go) still leaves the cut deleting what was selected, and what
  // was selected unselected as the copy left it.
  const Selection selected = s->selection;
  CopyToClipboard();
  const bool emptied = s->selection.Empty();
  if (emptied) s->selection = selected;
  DeleteSelection("Cut");  // a lock text it shows replaces the copy's
  if (emptied) s->selection = Selection();
}

void SelectionModule::SelectionToBrush() {
  Session* s = context_.ActiveSession();
  if (!s || s->selection.Empty()) return;
  if (const auto toBrush = EditStepsOf(s->Kind()).selectionToBrush) {
    toBrush(Reach(), *s);
    return;
  }
  if (!s->document) return;
  const Document& d = *s->document;
  const Layer* layer = d.ActiveLayer();
  const IntRect r = s->selection.bounds;
  const int32_t w = int32_t(r.Width()), h = int32_t(r.Height());
  std::vector<int32_t> values(size_t(w) * h, -1);
  // In a true-colour picture the brush takes the colours the canvas shows
  // (its colour numbers there are stale), as a pick-up does: pixels at least
  // half opaque.
  const bool trueColour = d.IsTrueColour() && layer && layer->rgba.size() == d.PixelCount();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t px = r.x0 + x, py = r.y0 + y;
      if (!layer || !s->selection.Selected(px, py) || px < 0 || py < 0 || px >= d.width || py >= d.height) continue;
      const size_t at = size_t(py) * d.width + px, to = size_t(y) * w + x;
      if (trueColour) {
        if (layer->rgba[at] >> 24 >= 128) values[to] = int32_t(layer->rgba[at] & 0xFFFFFFu);
      } else if (layer->pixels.size() == d.PixelCount() && layer->pixels[at] != d.seeThrough) {
        values[to] = layer->pixels[at];
      }
    }
  Brush brush = Brush::FromPixels(w, h, std::move(values));
  brush.trueColour = trueColour;
  strokes_.tools.paint.ownColours = true;
  SetCurrentBrush(strokes_.tools, std::move(brush));
  strokes_.tools.tool = Tool::Freehand;
  context_.SetStatus("The selection is now the brush.");
}

void SelectionModule::NoteRecentColours(const CanvasHead& document) {
  if (strokes_.tools.strokeActive) return;
  auto note = [&](std::vector<std::pair<bool, uint32_t>>& list, int32_t number, uint32_t rgba) {
    const std::pair<bool, uint32_t> entry{document.IsTrueColour(),
                                          document.IsTrueColour() ? rgba : uint32_t(number)};
    if (!list.empty() && list.front() == entry) return;
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    list.insert(list.begin(), entry);
    if (list.size() > 24) list.resize(24);
  };
  note(strokes_.edit.recentLeft, strokes_.tools.leftColour, strokes_.tools.leftRgba);
  note(strokes_.edit.recentRight, strokes_.tools.rightColour, strokes_.tools.rightRgba);
}

}  // namespace qrl

namespace qrl {

WandOptions SelectionModule::CurrentWandOptions(Session& session) const {
  WandOptions o;
  o.tolerance = WandOptions::ToleranceFromPercent(strokes_.tools.wandTolerance);
  o.joined = strokes_.tools.wandJoined;
  o.allVisible = strokes_.tools.wandAllLayers;
  const View* view = context_.ActiveView();
  if (session.document)
    o.layerMask = view && view->session == &session ? context_.ViewLayerMask(view)
                                                    : session.document->VisibleLayerMask();
  return o;
}

void SelectionModule::MagicWandAt(Session& session, int x, int y, int mode) {
  if (const auto wand = EditStepsOf(session.Kind()).magicWand) {
    wand(Reach(), session, x, y, mode);
    return;
  }
  if (!session.document) return;
  const Document& d = *session.document;
  if (d.width <= 0 || d.height <= 0) return;
  if (d.wrapAround) {
    x = ((x % d.width) + d.width) % d.width;
    y = ((y % d.height) + d.height) % d.height;
  }
  if (x < 0 || y < 0 || x >= d.width || y >= d.height) {
    if (mode == 0) ApplySelectionChange(session, Selection(), 0, "Magic wand");
    return;
  }
  WandOptions options = CurrentWandOptions(session);
  const View* view = context_.ActiveView();
  const std::vector<Rgb> shown =
      view && view->session == &session ? context_.ShownPalette(view) : d.FramePalette(d.currentFrame);
  options.palette = &shown;
  const std::vector<uint32_t> values = WandValues(d, options);
  const uint32_t clicked = values[size_t(y) * d.width + x];
  ApplySelectionChange(session, WandSelect(d, values, clicked, x, y, options), mode, "Magic wand");
}

bool SelectionModule::FillSelectionWithTiles() {
  Session* s = context_.ActiveSession();
  if (s)
    if (const auto fill = EditStepsOf(s->Kind()).fillSelection) return fill(Reach(), *s);
  // A picture: the left colour painted as a left-button stroke would paint
  // it, with the paint mode and the rest of the paint options.
  View* view = context_.ActiveView();
  if (!CanvasToEdit(s, strokes_.tools) || !s->document || !view || s->selection.Empty()) return true;
  const Document& d = *s->document;
  const Layer* layer = d.ActiveLayer();
  if (!layer) return true;
  if (LayerRefusesFill(context_, strokes_.tools, *layer)) return false;
  // In a true-colour picture -2 stands for the left 32-bit colour.
  const int32_t colour =
      d.IsTrueColour() ? -2 : std::clamp(strokes_.tools.leftColour, 0, std::max(0, d.PaletteSize() - 1));
  std::vector<ColourSpan> spans;
  SpansToColourSpans(s->selection.ToSpans(), colour, spans);
  const std::string label = "Fill selection";
  strokes_.PaintSpans(view, spans, false, &label);
  return true;
}

void SelectionModule::OutlineBrush() {
  const View* view = context_.ActiveView();
  const Document* d = view && view->session ? view->session->document.get() : nullptr;
  const Brush& brush = strokes_.tools.paint.brush;
  // A brush of true colours, or a shape outlined in a true-colour picture,
  // takes the left colour itself; otherwise its number.
  const bool trueColour = brush.trueColour || (!brush.ownColours && d && d->IsTrueColour());
  const int32_t size = d ? d->PaletteSize() : 256;
  const int32_t colour = trueColour ? int32_t(strokes_.tools.leftRgba & 0xFFFFFFu)
                                    : std::clamp(strokes_.tools.leftColour, 0, std::max(0, size - 1));
  Brush outlined = brush.Outlined(colour);
  outlined.trueColour = trueColour;
  SetCurrentBrush(strokes_.tools, std::move(outlined));
  context_.SetStatus("Outlined the brush in the left colour.");
}

}  // namespace qrl
