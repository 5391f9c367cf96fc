// The selection as undoable steps, and what is made of it: deleting and
// cutting what is selected, the selection as the brush, the recent colours.
#include <algorithm>
#include <memory>

#include "app/app.h"
#include "paint/colour_spans.h"

namespace qrl {

// Selections live in the Session, not the Document, so the undo steps write through the captured
// session pointer and ignore their Document argument. The pointer stays good because the session
// owns the history holding the steps and can't be copied. A change that alters nothing returns
// early and adds no step.
void App::ChangeSelection(Session& session, Selection selection, const std::string& label) {
  if (selection.Empty() && session.selection.Empty()) return;
  if (selection == session.selection) return;
  // Both states are copied into shared constant objects, so a step can be undone and redone
  // repeatedly without its stored selection changing.
  auto before = std::make_shared<const Selection>(session.selection);
  auto after = std::make_shared<const Selection>(std::move(selection));
  session.selection = *after;
  Session* target = &session;
  session.undo.Push(
      label, [target, before](Document&) { target->selection = *before; },
      [target, after](Document&) { target->selection = *after; });
}

// Mode 0 replaces the selection, 1 keeps the overlap, 2 adds and 3 subtracts; another value leaves
// it as it was. The status is read from the session after the change, so it also appears when no
// step was needed.
void App::ApplySelectionChange(Session& session, Selection given, int mode, const std::string& label) {
  Selection result = mode == 0 ? std::move(given) : session.selection;
  if (mode == 1) result.Intersect(given);
  else if (mode == 2) result.Add(given);
  else if (mode == 3) result.Subtract(given);
  ChangeSelection(session, std::move(result), label);
  if (session.selection.Empty()) {
    SetStatus("Nothing selected.");
    return;
  }
  SetStatus("Selected " + std::to_string(session.selection.Count()) + (session.isTileMap ? " cells" : " pixels") +
            ". Shift adds, Alt takes away, Shift+Alt keeps the overlap; Ctrl+D deselects.");
}

// Deleting means filling the selected spans of the active layer with the see-through colour.
// BeginStroke and EndStroke enclose the fill so that it becomes one undo step under `label`; every
// refusal returns before that, leaving the history alone.
void App::DeleteSelection(const std::string& label) {
  Session* s = ActiveSession();
  if (!s || !s->document || s->selection.Empty() || tools.strokeActive) return;
  if (s->isTileMap) {
    SetStatus("Deleting cells of a tile map isn't built yet.");
    return;
  }
  Document& d = *s->document;
  Layer* layer = d.ActiveLayer();
  if (!layer) return;
  if (layer->locked) {
    SetStatus("\"" + layer->name + "\" is locked.");
    return;
  }
  std::vector<ColourSpan> spans;
  SpansToColourSpans(s->selection.ToSpans(), d.seeThrough, spans);
  s->undo.BeginStroke(d, label);
  FillColourSpans(d, s->undo, spans);
  s->undo.EndStroke(d);
}

void App::CutSelection() {
  Session* s = ActiveSession();
  if (!s || s->selection.Empty()) {
    SetStatus("Select something first (M for a rectangle, L for a lasso).");
    return;
  }
  // The copy must come first, because deleting overwrites the pixels it reads. On a locked layer
  // the copy is still made and only the deletion is refused.
  CopyToClipboard();
  DeleteSelection("Cut");  // a lock text it shows replaces the copy's
}

void App::SelectionToBrush() {
  Session* s = ActiveSession();
  if (!s || !s->document || s->selection.Empty()) return;
  if (s->isTileMap) {
    SetStatus("Tile brushes from a selection aren't built yet.");
    return;
  }
  const Document& d = *s->document;
  const Layer* layer = d.ActiveLayer();
  const IntRect r = s->selection.bounds;
  EditState::Brush brush;
  brush.width = int32_t(r.Width());
  brush.height = int32_t(r.Height());
  brush.ownColours = true;
  // Every pixel starts see-through, so the parts of the bounding box outside a lasso's shape, or
  // outside the picture, need no further handling.
  brush.pixels.assign(size_t(brush.width) * brush.height, -1);
  // In a true-colour picture the brush keeps the 32-bit colours the canvas
  // shows; its colour numbers there are stale.
  const bool trueColour = d.IsTrueColour() && layer && layer->rgba.size() == d.PixelCount();
  if (trueColour) brush.rgba.assign(brush.pixels.size(), 0);
  for (int32_t y = 0; y < brush.height; ++y)
    for (int32_t x = 0; x < brush.width; ++x) {
      const int32_t px = r.x0 + x, py = r.y0 + y;
      if (!layer || !s->selection.Selected(px, py) || px < 0 || py < 0 || px >= d.width || py >= d.height) continue;
      // With bounds starting at (10, 5) and a brush 4 wide, brush pixel (1, 2) reads picture pixel
      // (11, 7) and is written to entry 2 * 4 + 1 = 9.
      const size_t at = size_t(py) * d.width + px, to = size_t(y) * brush.width + x;
      if (trueColour) {
        brush.rgba[to] = layer->rgba[at];
        // The top byte is the alpha: a fully transparent pixel stays -1. Otherwise any number from
        // 0 up marks it as ink, so 0 will do when the layer has no matching colour numbers.
        if (layer->rgba[at] >> 24 != 0) brush.pixels[to] = layer->pixels.size() == d.PixelCount() ? layer->pixels[at] : 0;
      } else if (layer->pixels.size() == d.PixelCount() && layer->pixels[at] != d.seeThrough) {
        brush.pixels[to] = layer->pixels[at];
      }
    }
  edit.brush = std::move(brush);
  edit.paintOwnColours = true;
  ++edit.brushVersion;
  tools.tool = 0;
  SetStatus("The selection is now the brush.");
}

// Keeps each list newest first, without duplicates and at most 24 long. Noting 7 in 3, 7, 9 gives
// 7, 3, 9. Nothing is noted while a stroke is active.
void App::NoteRecentColours(const Document& document) {
  if (tools.strokeActive) return;
  auto note = [&](std::vector<std::pair<bool, uint32_t>>& list, int32_t number, uint32_t rgba) {
    // The flag keeps the two kinds of entry apart: colour number 5 and the 32-bit value 5 are
    // different entries.
    const std::pair<bool, uint32_t> entry{document.IsTrueColour(),
                                          document.IsTrueColour() ? rgba : uint32_t(number)};
    if (!list.empty() && list.front() == entry) return;
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    list.insert(list.begin(), entry);
    if (list.size() > 24) list.resize(24);
  };
  note(edit.recentLeft, tools.leftColour, tools.leftRgba);
  note(edit.recentRight, tools.rightColour, tools.rightRgba);
}

}  // namespace qrl
