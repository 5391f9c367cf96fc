// The machine dialogs' arithmetic and the steps that change documents, without
// a window (the drawing is in panels/machines/machine_dialogs.cpp).
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "app/content_kind.h"
#include "app/machines/machine_dialogs.h"
#include "app/machines/machine_module.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/window_hooks.h"
#include "base/hash.h"
#include "base/pixel_scale.h"
#include "commands/command_line.h"
#include "commands/registry.h"
#include "document/colour_modes.h"
#include "document/memory_needs.h"
#include "document/outline_layers.h"
#include "filters/outlines.h"
#include "machines/ham.h"
#include "machines/pixel_resize.h"
#include "paint/colour_spans.h"
#include "palette/colour_convert.h"

namespace qrl {

namespace {

// Takes 64 bits so that a doubled or multiplied side can't overflow before it is limited: 9000
// becomes 4096, and 0 becomes 1.
int32_t ClampSide(int64_t v) { return int32_t(std::clamp<int64_t>(v, 1, 4096)); }

// The active view is preferred because the palette set and the hidden layers belong to a view, and
// two views of one canvas may differ in them. The result is null when no view shows the session,
// so callers need a fallback.
const View* FirstView(const ModuleContext& context, const Session* session) {
  if (View* active = context.ActiveView(); active && active->session == session) return active;
  for (const auto& view : context.Views())
    if (view->session == session) return view.get();
  return nullptr;
}

// The canvas remembered as this address and id is still open.
bool IsOpen(const ModuleContext& context, const Session* session, int32_t id) {
  // The remembered pointer is only compared, never followed; the id is read from the session found
  // in the open list. The id is needed too, since a new canvas may be given the address of a
  // closed one.
  if (!session) return false;
  for (const auto& s : context.Sessions())
    if (s.get() == session) return s->id == id;
  return false;
}

}  // namespace

// ---- Resize -----------------------------------------------------------------

void ResizeDialog::Propose(int32_t pictureWidth, int32_t pictureHeight, bool trueColour) {
  // A small picture is offered at twice its size and a larger one at a quarter: 320 x 200 gives
  // 640 x 400, and 1600 x 1200 gives 400 x 300. Both sides must be within the limit to count as
  // small.
  if (pictureWidth <= 400 && pictureHeight <= 300) {
    width = ClampSide(int64_t(pictureWidth) * 2);
    height = ClampSide(int64_t(pictureHeight) * 2);
  } else {
    kind = int32_t(ResizeKind::Shrink);
    width = ClampSide(std::max(1, pictureWidth / 4));
    height = ClampSide(std::max(1, pictureHeight / 4));
  }
  // Kinds 1 to 3 scale colour numbers, which a true-colour picture doesn't have, so they give way
  // to kind 4.
  if (trueColour && kind != 0 && kind != 4) kind = 4;
  // Keys are never 0, so this makes the next UpdateResizePreview build afresh.
  previewKey = 0;
}

void ResizeDialog::Target(int32_t pictureWidth, int32_t pictureHeight, int32_t& targetWidth,
                          int32_t& targetHeight) const {
  // Kinds 1 to 3 have a fixed factor of kind + 1 and ignore the typed size: kind 2 turns 32 x 32
  // into 96 x 96.
  if (kind >= 1 && kind <= 3) {
    targetWidth = pictureWidth * (kind + 1);
    targetHeight = pictureHeight * (kind + 1);
  } else {
    targetWidth = width;
    targetHeight = height;
  }
}

// Only Nearest and Shrink carry a size, as the other kinds settle it by their factor, and only
// Shrink carries dark_lines.
std::string ResizeLine(const ResizeDialog& dialog, int32_t tw, int32_t th) {
  const ResizeKind kind = ResizeKind(dialog.kind);
  cmd::ArgMap args{{"kind", std::string(ResizeKindWord(kind))}};
  if (kind == ResizeKind::Nearest || kind == ResizeKind::Shrink) {
    args["width"] = std::to_string(tw);
    args["height"] = std::to_string(th);
  }
  if (kind == ResizeKind::Shrink) args["dark_lines"] = std::to_string(dialog.darkLines);
  return cmd::FormatLine("picture.resize", args);
}

// The resize goes through the command line and not straight to the document, so the dialog takes
// the same path as a typed or recorded command. A failure is shown as a warning here, and the
// caller gets only true or false.
bool RunResize(MachineModule& machines, const ResizeDialog& dialog, int32_t tw, int32_t th) {
  const cmd::Result result = machines.Context().RunCommandLine(ResizeLine(dialog, tw, th));
  if (!result.ok) machines.Context().ShowWarning("Couldn't resize", result.message);
  return result.ok;
}

// The side that was typed is found by comparing with the stored size, and the other follows the
// picture's shape. For a 320 x 200 picture stored as 640 x 400, typing a width of 480 gives a
// height of 200 * 480 / 320 = 300. If both sides differ, the width leads.
void ResizeDialog::Typed(int32_t pictureWidth, int32_t pictureHeight, int32_t w, int32_t h) {
  if (keepShape && pictureWidth > 0 && pictureHeight > 0) {
    if (w != width)
      h = int32_t(std::max<double>(1, std::round(double(pictureHeight) * w / pictureWidth)));
    else if (h != height)
      w = int32_t(std::max<double>(1, std::round(double(pictureWidth) * h / pictureHeight)));
  }
  // Each side is limited separately after the shape is worked out, so at 4096 the limit comes
  // before the shape.
  width = ClampSide(w);
  height = ClampSide(h);
}

// The percentage is of the picture, not of the size in the dialog, and fractions are cut off: 50
// percent of 321 gives 160. The 64-bit product keeps a large percentage from overflowing.
void ResizeDialog::Percent(int32_t pictureWidth, int32_t pictureHeight, int32_t p) {
  width = ClampSide(std::max<int64_t>(1, int64_t(p) * pictureWidth / 100));
  height = ClampSide(std::max<int64_t>(1, int64_t(p) * pictureHeight / 100));
}

// Fills two lists in step, one entry per pixel in row order: the colour as shown, and whether the
// pixel is painted. Both come back empty when there is no picture, so callers that index them must
// know there is one.
void ResizePreviewSource(const MachineModule& machines, std::vector<Rgb>& colours, std::vector<uint8_t>& present) {
  const ModuleContext& context = machines.Context();
  colours.clear();
  present.clear();
  const Session* s = context.ActiveSession();
  if (!s || !s->document) return;
  const Document& d = *s->document;
  const View* view = FirstView(context, s);
  // With a view, the layers hidden in that view are left out; without one, the document's own
  // visible layers count.
  const uint32_t mask = view ? context.ViewLayerMask(view) : d.VisibleLayerMask();
  const size_t n = size_t(d.width) * size_t(d.height);
  colours.resize(n);
  present.resize(n);
  if (d.IsTrueColour()) {
    const std::vector<uint32_t> rgba = d.FlattenCurrentFrameRgba(mask);
    for (size_t i = 0; i < n && i < rgba.size(); ++i) {
      // Red is in the lowest byte and alpha in the highest. A pixel counts as painted from alpha
      // 128 up, so 127 is see-through.
      colours[i] = Rgb{uint8_t(rgba[i]), uint8_t(rgba[i] >> 8), uint8_t(rgba[i] >> 16)};
      present[i] = (rgba[i] >> 24) >= 128;
    }
    return;
  }
  const std::vector<uint8_t> numbers = d.FlattenCurrentFrame(mask);
  std::vector<Rgb> palette = view ? context.ShownPalette(view) : d.PaletteColours(0);
  // One black entry keeps palette.size() - 1 below from wrapping round to a huge index when the
  // palette is empty.
  if (palette.empty()) palette.push_back(Rgb{});
  for (size_t i = 0; i < n && i < numbers.size(); ++i) {
    // A number past the palette's end takes the last colour.
    colours[i] = palette[std::min<size_t>(numbers[i], palette.size() - 1)];
    present[i] = numbers[i] != d.seeThrough;
  }
}

namespace {

// Everything a Resize preview reads: the target, the kind, the picture and
// how the view shows it. Never 0.
uint64_t ResizePreviewKey(const MachineModule& machines, const ResizeDialog& r, int32_t tw, int32_t th, bool whole) {
  const ModuleContext& context = machines.Context();
  const Session* s = context.ActiveSession();
  const Document& d = *s->document;
  const View* view = context.ActiveView() && context.ActiveView()->session == s ? context.ActiveView() : nullptr;
  uint64_t key = kKeyStart;
  // Whatever the previews come to read must be mixed in here as well, or an old preview stays up
  // after it changes.
  for (uint64_t v : {uint64_t(uint32_t(tw)), uint64_t(uint32_t(th)), uint64_t(uint32_t(r.kind)),
                     uint64_t(uint32_t(r.darkLines)), uint64_t(whole), d.serial, s->editCounter,
                     s->undo.ChangeCounter(), uint64_t(view ? context.ViewLayerMask(view) : d.VisibleLayerMask()),
                     d.paletteVersion, d.layersVersion, uint64_t(uint32_t(d.currentFrame)),
                     uint64_t(view ? uint32_t(view->paletteSet) : 0)})
    key = MixKey(key, v);
  // The lowest bit is set because 0 is the value Propose stores to ask for a new preview.
  return key | 1;
}

// The enlarged middle of the picture: at most 24 x 24 of its pixels.
void MiddlePreview(MachineModule& machines, ResizeDialog& r, int32_t tw, int32_t th) {
  const ModuleContext& context = machines.Context();
  const Session* s = context.ActiveSession();
  const Document& d = *s->document;
  // A side shorter than 24 is taken whole. The crop is centred with whole numbers: a width of 100
  // starts it at column 38.
  const int32_t cw = std::min(24, d.width), ch = std::min(24, d.height);
  const int32_t x0 = (d.width - cw) / 2, y0 = (d.height - ch) / 2;
  // For these kinds the crop goes through the scaler itself, so the preview shows the smoothing
  // the kind really gives. It works on numbers, and the palette is looked up only afterwards.
  if (!d.IsTrueColour() && r.kind >= 1 && r.kind <= 3) {
    const View* view = context.ActiveView() && context.ActiveView()->session == s ? context.ActiveView() : nullptr;
    const std::vector<uint8_t> numbers = d.FlattenCurrentFrame(view ? context.ViewLayerMask(view) : d.VisibleLayerMask());
    std::vector<uint8_t> crop(size_t(cw) * ch);
    for (int32_t y = 0; y < ch; ++y)
      for (int32_t x = 0; x < cw; ++x) crop[size_t(y) * cw + x] = numbers[size_t(y0 + y) * d.width + x0 + x];
    // These start as the crop's size and are read back after the call as the size of the enlarged
    // crop.
    int32_t pw = cw, ph = ch;
    const std::vector<uint8_t> big = ScaleColourNumbers(crop, cw, ch, ResizeKind(r.kind), pw, ph);
    std::vector<Rgb> palette = view ? context.ShownPalette(view) : d.PaletteColours(0);
    if (palette.empty()) palette.push_back(Rgb{});
    r.previewWidth = pw;
    r.previewHeight = ph;
    r.previewColours.resize(big.size());
    r.previewFlags.resize(big.size());
    for (size_t i = 0; i < big.size(); ++i) {
      r.previewColours[i] = palette[std::min<size_t>(big[i], palette.size() - 1)];
      // Painted or not is decided by the scaled number itself, before the palette limit could
      // merge it with another.
      r.previewFlags[i] = big[i] != d.seeThrough;
    }
    return;
  }
  std::vector<Rgb> colours;
  std::vector<uint8_t> present;
  ResizePreviewSource(machines, colours, present);
  // The crop gets its share of the target size: a picture 100 wide going to 300 gives a crop of 24
  // a width of 300 * 24 / 100 = 72. At least one pixel is kept when the target is tiny.
  const int32_t pw = std::max(1, int32_t(int64_t(tw) * cw / std::max(1, d.width)));
  const int32_t ph = std::max(1, int32_t(int64_t(th) * ch / std::max(1, d.height)));
  r.previewWidth = pw;
  r.previewHeight = ph;
  r.previewColours.resize(size_t(pw) * ph);
  r.previewFlags.resize(size_t(pw) * ph);
  for (int32_t y = 0; y < ph; ++y)
    for (int32_t x = 0; x < pw; ++x) {
      // Maps a preview pixel back to the crop: with 72 preview columns for 24, column 5 reads crop
      // column 5 * 24 / 72 = 1. The start of the crop is added below to reach the whole picture.
      const int32_t sx = std::min(int32_t(int64_t(x) * cw / pw), cw - 1);
      const int32_t sy = std::min(int32_t(int64_t(y) * ch / ph), ch - 1);
      const size_t from = size_t(y0 + sy) * d.width + x0 + sx;
      r.previewColours[size_t(y) * pw + x] = colours[from];
      r.previewFlags[size_t(y) * pw + x] = present[from];
    }
}

// The whole result, shrunk.
void WholePreview(MachineModule& machines, ResizeDialog& r, int32_t tw, int32_t th) {
  const Document& d = *machines.Context().ActiveSession()->document;
  std::vector<Rgb> colours;
  std::vector<uint8_t> present;
  ResizePreviewSource(machines, colours, present);
  // Each entry is the index of the picture pixel that a target pixel copies, so the result has no
  // colours that weren't in the source.
  const std::vector<int32_t> picks = r.kind == 4 ? ShrinkPick(colours, present, d.width, d.height, tw, th, r.darkLines)
                                                 : NearestPicks(d.width, d.height, tw, th);
  r.previewWidth = tw;
  r.previewHeight = th;
  r.previewColours.assign(picks.size(), Rgb{});
  r.previewFlags.assign(picks.size(), 0);
  // A negative pick, or one past the source, leaves its pixel unpainted, as the assigns above set
  // it.
  for (size_t i = 0; i < picks.size(); ++i)
    if (picks[i] >= 0 && size_t(picks[i]) < colours.size()) {
      r.previewColours[i] = colours[size_t(picks[i])];
      r.previewFlags[i] = present[size_t(picks[i])];
    }
}

}  // namespace

// Returns true when the preview stands for the whole result and false when it is the enlarged
// middle; false also means there is no picture.
bool UpdateResizePreview(MachineModule& machines, int32_t tw, int32_t th, bool idle) {
  ResizeDialog& r = machines.dialogs.resize;
  const Session* s = machines.Context().ActiveSession();
  if (!s || !s->document) return false;
  const Document& d = *s->document;
  // The whole result is used only when at least one side shrinks, the kind is 0 or 4, and the
  // target is at most 4096 each way.
  const bool whole = (tw < d.width || th < d.height) && (r.kind == 0 || r.kind == 4) && tw <= 4096 && th <= 4096;
  const uint64_t key = ResizePreviewKey(machines, r, tw, th, whole);
  if (key == r.previewKey) return whole;
  // Working out a whole big picture waits until no control is held.
  if (whole && int64_t(d.width) * d.height > 2000000 && !idle) return whole;
  if (whole)
    WholePreview(machines, r, tw, th);
  else
    MiddlePreview(machines, r, tw, th);
  r.previewKey = key;
  // Counts builds and not calls, as an unchanged key has already returned above.
  ++r.previewBuilds;
  return whole;
}

// ---- Fix colour clashes -------------------------------------------------------

void CountFixedCells(const std::vector<ColourSpan>& spans, int32_t cellWidth, int32_t cellHeight, size_t& pixels,
                     size_t& cells) {
  // At least 1, so a mode without cells can't divide by zero; each pixel then counts as a cell of
  // its own.
  const int64_t cw = std::max(1, cellWidth), ch = std::max(1, cellHeight);
  // A set, because the rows of one cell come as separate spans and the cell must count once.
  std::set<std::pair<int64_t, int64_t>> touched;
  pixels = 0;
  for (const ColourSpan& span : spans) {
    const int32_t a = std::min(span.x0, span.x1), b = std::max(span.x0, span.x1);
    // Both ends belong to the span: 3 to 5 is three pixels.
    pixels += size_t(b - a + 1);
    for (int64_t x = a; x <= b; x += cw) touched.insert({x / cw, span.y / ch});
    // The steps above can jump over the cell the span ends in. With cells 8 wide, a span from 6 to
    // 9 visits x = 6 (cell 0), the next step is 14, and cell 1 is added only here.
    touched.insert({b / cw, span.y / ch});
  }
  cells = touched.size();
}

// Keeps the id beside the address so that IsOpen can later tell whether the canvas is still the
// same one. The dialog doesn't open without a canvas.
void OpenFixClashes(MachineModule& machines) {
  FixClashesDialog& f = machines.dialogs.fix;
  f.target = machines.Context().ActiveSession();
  f.targetId = f.target ? f.target->id : 0;
  f.key = 0;
  f.hold = false;
  f.open = f.target != nullptr;
}

// May be called after the target canvas has closed: the document is touched only when IsOpen finds
// it. The overlay is let go only if it is this document's, so another canvas's tool preview stays.
void CloseFixClashes(MachineModule& machines) {
  const ModuleContext& context = machines.Context();
  FixClashesDialog& f = machines.dialogs.fix;
  if (IsOpen(context, f.target, f.targetId) && f.target->document) {
    f.target->document->ClearPreview();
    if (context.OverlayDocument() == f.target->document.get()) context.SetOverlayDocument(nullptr);
  }
  // The spans go here, so a caller that still wants to paint them must copy them first, as
  // ApplyFixClashes does.
  f.showing = nullptr;
  f.spans.clear();
  f.pixels = f.cells = 0;
  f.open = false;
  f.target = nullptr;
}

// Returns whether the dialog is still open, not whether anything was worked out again.
bool UpdateFixClashes(MachineModule& machines) {
  const ModuleContext& context = machines.Context();
  FixClashesDialog& f = machines.dialogs.fix;
  if (!f.open) return false;
  // The dialog closes by itself when its canvas is gone, has no document to change, or has a mode
  // without cells.
  if (!IsOpen(context, f.target, f.targetId) || !CommandDocumentOf(*f.target) ||
      f.target->Head().mode.cellWidth < 1 || f.target->Head().mode.cellHeight < 1) {
    CloseFixClashes(machines);
    return false;
  }
  Document& d = *f.target->document;
  // The target need not be in front, so the active view's palette set counts only when that view
  // shows the target.
  int32_t set = context.ActiveView() && context.ActiveView()->session == f.target ? context.ActiveView()->paletteSet : 0;
  // The inner max keeps the upper limit from being -1, below the lower one, when there are no
  // palettes.
  set = std::clamp(set, 0, std::max(0, int32_t(d.palettes.size()) - 1));
  // Covers the document, its edits and the dialog's choices. `hold` is in it too, so pressing or
  // letting go redraws the preview although the fix stays the same.
  uint64_t key = MixKey(MixKey(MixKey(d.serial, d.layersVersion), d.paletteVersion), d.framesVersion);
  key = MixKey(MixKey(MixKey(key, f.target->editCounter), f.target->undo.ChangeCounter()), uint64_t(f.dither));
  key = MixKey(MixKey(MixKey(MixKey(key, uint64_t(f.strength)), f.hold), uint64_t(set)), uint64_t(d.currentLayer)) | 1;
  if (key == f.key) return true;
  f.key = key;
  ClashDither dither;
  dither.kind = std::clamp(f.dither, 0, 2);
  dither.strength = float(f.strength) / 100.0f;
  f.spans.clear();
  FixClashes(d, d.PaletteColours(set), f.spans, &dither);
  CountFixedCells(f.spans, d.mode.cellWidth, d.mode.cellHeight, f.pixels, f.cells);
  // The canvas draws the preview planes of the one document that shows the
  // preview: this one, in place of any tool preview elsewhere.
  if (context.OverlayDocument() && context.OverlayDocument() != &d) {
    // The earlier overlay is cleared only when an open canvas still owns that document; until then
    // its pointer is only compared.
    for (const auto& session : context.Sessions())
      if (session->document.get() == context.OverlayDocument()) context.OverlayDocument()->ClearPreview();
  }
  d.ClearPreview();
  // While held, the planes stay empty and the canvas shows the picture without the fix; the spans
  // and counts are still kept, so they can be shown and applied.
  if (!f.hold)
    for (const ColourSpan& span : f.spans)
      d.FillPreviewSpan(span.y, std::min(span.x0, span.x1), std::max(span.x0, span.x1), span.colour);
  f.showing = &d;
  context.SetOverlayDocument(&d);
  return true;
}

// Refuses without closing the dialog when there is nothing to paint, a stroke is under way, or the
// active layer is locked or holds no pixels.
bool ApplyFixClashes(MachineModule& machines) {
  FixClashesDialog& f = machines.dialogs.fix;
  Session* s = f.target;
  if (!f.open || !IsOpen(machines.Context(), s, f.targetId) || !s->document || f.spans.empty() ||
      machines.Tools().strokeActive)
    return false;
  const Layer* layer = s->document->ActiveLayer();
  if (!layer || layer->locked || layer->kind != LayerKind::Pixels) return false;
  // A copy, because closing the dialog on the next line empties its list.
  const std::vector<ColourSpan> spans = f.spans;
  CloseFixClashes(machines);
  PaintFixedClashes(machines, *s, spans);
  return true;
}

// Expects a session with a document and doesn't test the layer; ApplyFixClashes has done so for
// its own call. All spans go into one stroke, so a single undo takes back the whole fix.
bool PaintFixedClashes(MachineModule& machines, Session& session, const std::vector<ColourSpan>& spans) {
  Document& d = *session.document;
  size_t pixels = 0, cells = 0;
  CountFixedCells(spans, d.mode.cellWidth, d.mode.cellHeight, pixels, cells);
  session.undo.BeginStroke(d, "Fix clashes");
  const bool ok = FillColourSpans(d, session.undo, spans);
  // The stroke is ended whatever the fill returned, so it can't be left open for the next edit.
  session.undo.EndStroke(d);
  // The preview keys read this counter, so raising it makes them notice the painted pixels.
  ++session.editCounter;
  machines.Context().SetStatus("Fixed " + std::to_string(cells) + " cells (" + std::to_string(pixels) +
                               " pixels changed).");
  return ok;
}

// ---- Convert to another machine -------------------------------------------------

namespace {

// Gives the job away instead of waiting for it; with no job nothing happens.
void RetireJob(const ModuleContext& context, ConvertWindow& c) {
  if (c.job) context.Jobs().RetireBackground(std::move(c.job));
}

// The machine is limited first, since the number of modes depends on it. Both fall to 0 when the
// lists are empty, so a caller must still test for empty lists before indexing, as UpdateConvert
// does.
void ClampChoice(const MachineModule& machines, ConvertWindow& c) {
  const int32_t count = int32_t(machines.systems.size());
  c.machine = count ? std::clamp(c.machine, 0, count - 1) : 0;
  const int32_t modes = count ? int32_t(machines.systems[c.machine].modes.size()) : 0;
  c.mode = modes ? std::clamp(c.mode, 0, modes - 1) : 0;
}

// Takes the first view in the list that shows the session, not the active one as FirstView would.
// Without a view, the document's visible layers and palette set 0 are used.
void SourceView(const ModuleContext& context, const Session* s, uint32_t& mask, int32_t& set) {
  const View* view = nullptr;
  for (const auto& v : context.Views())
    if (v->session == s) {
      view = v.get();
      break;
    }
  mask = view ? context.ViewLayerMask(view) : s->document->VisibleLayerMask();
  set = view ? view->paletteSet : 0;
}

}  // namespace

// The window opens only on a canvas with a document that commands can change. Key 0 makes the
// first idle UpdateConvert start a conversion.
void OpenConvert(MachineModule& machines) {
  ConvertWindow& c = machines.dialogs.convert;
  c.source = machines.Context().ActiveSession();
  c.sourceId = c.source ? c.source->id : 0;
  c.open = c.source && CommandDocumentOf(*c.source);
  c.key = 0;
}

uint64_t ConvertKey(const MachineModule& machines) {
  const ModuleContext& context = machines.Context();
  const ConvertWindow& c = machines.dialogs.convert;
  // A closed source is never read: the window closes on it in UpdateConvert.
  const Session* s = IsOpen(context, c.source, c.sourceId) ? c.source : nullptr;
  // Still an odd, non-zero key, like the real ones.
  if (!s || !s->document) return 1;
  uint32_t mask = 0;
  int32_t set = 0;
  SourceView(context, s, mask, set);
  const Document& d = *s->document;
  // The options are rounded before mixing, so a change too small to matter starts no new
  // conversion: a deMud of 0.32 and one of 0.34 both count as 3. Strength is kept finer, to
  // thousandths.
  uint64_t key = MixKey(MixKey(MixKey(c.options.fixCells, uint64_t(c.options.dither)), uint64_t(c.mode)),
                     uint64_t(std::lround(c.options.deMud * 10)));
  key = MixKey(MixKey(MixKey(key, uint64_t(c.machine)), uint64_t(std::lround(c.options.saturation * 10))),
            uint64_t(std::lround(c.options.contrast * 10)));
  key = MixKey(MixKey(MixKey(key, mask), d.serial), d.layersVersion);
  key = MixKey(MixKey(MixKey(key, d.paletteVersion), uint64_t(std::lround(c.options.strength * 1000))), s->editCounter);
  return MixKey(MixKey(key, s->undo.ChangeCounter()), uint64_t(set)) | 1;
}

// Called again and again while the window is open. Each call first drops a closed source or
// result, then starts a conversion if the key has changed, and lastly takes in a job that is
// ready. `key` is compared with the one the last conversion was started for.
void UpdateConvert(MachineModule& machines, uint64_t key, bool idle) {
  const ModuleContext& context = machines.Context();
  ConvertWindow& c = machines.dialogs.convert;
  if (!c.open) return;
  if (!IsOpen(context, c.source, c.sourceId) || !c.source->document) {
    // The result canvas stays open as an ordinary canvas, no longer the window's.
    c.open = false;
    c.source = nullptr;
    c.result = nullptr;
    RetireJob(context, c);
    return;
  }
  // A result canvas the user has closed is forgotten, so the next result opens a new one.
  if (c.result && !IsOpen(context, c.result, c.resultId)) c.result = nullptr;
  ClampChoice(machines, c);
  // While a control is held the stored key stays old, so the conversion starts at the first idle
  // call after it.
  if (key != c.key && idle && !machines.systems.empty() && !machines.systems[c.machine].modes.empty()) {
    // Stored before the work starts: the finishing step below compares it to see whether its
    // result is still wanted, and later calls with the same key don't start the work twice.
    c.key = key;
    RetireJob(context, c);
    const Document& d = *c.source->document;
    uint32_t mask = 0;
    int32_t set = 0;
    SourceView(context, c.source, mask, set);
    const SystemProfile& machine = machines.systems[c.machine];
    const ScreenMode& mode = machine.modes[c.mode];
    // Above the limit the work goes to the background; below it the result is ready within this
    // call.
    if (int64_t(d.width) * d.height > kConvertInFrameLimit) {
      // The job reads its own copy, so the source can be painted on or closed meanwhile. The
      // machine, mode and options are captured by value for the same reason.
      auto copy = std::make_shared<const Document>(d);
      const std::string name = machine.FullName();
      MachineModule* owner = &machines;
      Work work = [owner, copy, mask, set, machine, mode, options = c.options, name, key](Progress& progress) {
        progress.SetStage("Converting...", 0.0f, 1.0f);
        auto out = std::make_shared<std::unique_ptr<Document>>();
        auto message = std::make_shared<std::string>();
        ConvertToSystem(*out, *copy, mask, set, machine, mode, options, *message, &progress);
        // An empty Finish shows nothing; the test of `finish` below skips it.
        if (progress.StopAsked()) return Finish{};
        return Finish([owner, out, message, name, key] {
          ConvertWindow& w = owner->dialogs.convert;
          // The result is dropped if the window has closed, or if another conversion has been
          // started since.
          if (!w.open || w.key != key) return;
          if (*out)
            ShowConvertResult(*owner, std::move(*out), name);
          else
            w.note = *message;
        });
      };
      c.job = context.StartBackground(std::move(work), key);
      // ConvertJobContent reads this start time together with the time now; without a clock it is
      // 0.
      c.jobStarted = context.Hooks().uiClock ? context.Hooks().uiClock() : 0.0;
    } else {
      std::unique_ptr<Document> out;
      std::string message;
      ConvertToSystem(out, d, mask, set, machine, mode, c.options, message);
      if (out)
        ShowConvertResult(machines, std::move(out), machine.FullName());
      else
        c.note = message;
    }
  }
  if (c.job && c.job->IsReady()) {
    // Taken out of the window before the result is put in place, so the window no longer holds a
    // running job from here on.
    std::unique_ptr<BgTask> done = std::move(c.job);
    Finish finish = done->result.get();
    if (done->progress && done->progress->StopAsked()) {
      // Stopped by the user: nothing of the work is shown, even when it completed.
      c.note = kJobCancelledStatus;
      context.SetStatus(kJobCancelledStatus);
    } else if (finish) {
      finish();
    }
  }
}

// Only asks: the job stops when it next looks, and UpdateConvert then shows the cancelled note.
// The window's key stays as it is, so the same conversion doesn't start again until a choice or
// the source changes.
void CancelConvertJob(MachineModule& machines) {
  ConvertWindow& c = machines.dialogs.convert;
  if (c.job && c.job->progress) c.job->progress->AskStop();
}

// Empty content when no job is running.
JobWindowContent ConvertJobContent(const MachineModule& machines, double now) {
  const ConvertWindow& c = machines.dialogs.convert;
  if (!c.job || !c.job->progress) return {};
  return JobContent({}, *c.job->progress, c.jobStarted, now);
}

// Puts a finished conversion on the window's result canvas, so trying several options doesn't
// leave a canvas for each. The first result, and one that follows edits to that canvas, opens a
// new canvas.
void ShowConvertResult(MachineModule& machines, std::unique_ptr<Document> document, const std::string& machineName) {
  const ModuleContext& context = machines.Context();
  ConvertWindow& c = machines.dialogs.convert;
  c.note.clear();
  Session* r = c.result && IsOpen(context, c.result, c.resultId) ? c.result : nullptr;
  // A result canvas the user has worked on is theirs: the new result gets a
  // canvas of its own instead of emptying that one's history.
  if (r && (r->undo.UndoList().size() != c.resultSteps || !r->undo.RedoList().empty() || r->undo.StrokeOpen()))
    r = nullptr;
  if (r) {
    // The old steps belong to the picture being replaced and can't be undone on the new one, so
    // the history goes before the document is overwritten.
    r->undo.Clear();
    *r->document = std::move(*document);
    ++r->editCounter;
    for (auto& view : context.Views())
      if (view->session == r) {
        // The palette set and hidden layers were chosen for the earlier document and may not exist
        // in the new one.
        view->paletteSet = 0;
        view->hiddenLayers.clear();
      }
  } else {
    r = context.OpenCanvas(std::move(document), "");
  }
  c.result = r;
  c.resultId = r ? r->id : 0;
  c.resultMachine = machineName;
  // The mark of an untouched canvas: when the next result comes, a different number of steps means
  // the user has worked on it.
  c.resultSteps = r->undo.UndoList().size();
  // If the source has closed meanwhile, the result's own name is used in its place.
  const std::string sourceName = IsOpen(context, c.source, c.sourceId) ? c.source->DisplayName() : r->name;
  r->name = sourceName + " (" + machineName + ")";
  r->MarkChanged();
  Document& d = *r->document;
  // The note was cleared above, so it stays empty unless cells still clash.
  if (d.mode.HasCells() && !d.layers.empty()) {
    const int32_t count = FindClashes(d).count;
    if (count > 0) c.note = std::to_string(count) + " cells still clash.";
  }
}

// Only lets go of the result: its canvas stays open as an ordinary one. A job still running is
// retired, so its result is never shown.
void KeepConvert(MachineModule& machines) {
  const ModuleContext& context = machines.Context();
  ConvertWindow& c = machines.dialogs.convert;
  RetireJob(context, c);
  if (c.result && IsOpen(context, c.result, c.resultId))
    context.SetStatus("Converted to " + c.resultMachine + ". The new image is unsaved.");
  c.result = nullptr;
  c.open = false;
}

void DiscardConvert(MachineModule& machines) {
  const ModuleContext& context = machines.Context();
  ConvertWindow& c = machines.dialogs.convert;
  RetireJob(context, c);
  if (c.result && IsOpen(context, c.result, c.resultId)) {
    Session* r = c.result;
    // ShowConvertResult marked the canvas as changed; the mark is taken off before the views
    // close, since this result is being thrown away on purpose.
    r->Head().changed = false;
    // The views are gathered first, because closing one inside the loop could change the list
    // being walked.
    std::vector<View*> shown;
    for (auto& view : context.Views())
      if (view->session == r) shown.push_back(view.get());
    for (View* view : shown) context.CloseView(view);
  }
  c.result = nullptr;
  c.open = false;
}

// ---- Extract outlines -----------------------------------------------------------

std::vector<int32_t> OutlinePreviewPicks(const std::vector<uint8_t>& mask, int32_t w, int32_t h, float side,
                                         int32_t& shownWidth, int32_t& shownHeight) {
  // Gives, for each screen pixel of a shrunk preview, the index of the picture pixel to show. A
  // block containing an outline shows the outline, so lines one pixel wide survive the shrinking.
  // The list is empty, with both sizes 0, when the mask doesn't fit the picture or the picture
  // needs no shrinking.
  shownWidth = shownHeight = 0;
  std::vector<int32_t> picks;
  if (w < 1 || h < 1 || mask.size() != size_t(w) * size_t(h)) return picks;
  // Screen pixels per picture pixel along the longer side: 800 x 400 in a side of 200 gives 0.25,
  // shown as 200 x 100.
  const float cell = side / float(std::max(w, h));
  if (cell >= 1) return picks;
  const int32_t sw = std::max(1, int32_t(std::floor(w * cell))), sh = std::max(1, int32_t(std::floor(h * cell)));
  // Block edges as the drawing finds them: screen pixel x covers picture
  // columns from floor(x / cell) up to the next one's start.
  auto edges = [cell](int32_t count, int32_t size) {
    // One more edge than blocks, so block i runs from at[i] up to at[i + 1]. With a cell of 0.25,
    // block 3 covers columns 12 to 15.
    std::vector<int32_t> at(size_t(count) + 1);
    for (int32_t i = 0; i <= count; ++i) at[size_t(i)] = std::min(int32_t(std::floor(i / cell)), size - 1);
    at[size_t(count)] = size;
    // Each block gets at least one pixel, even where rounding gave two edges the same value. This
    // can push an edge onwards, so the ends are limited to the picture again below.
    for (int32_t i = 0; i < count; ++i) at[size_t(i) + 1] = std::max(at[size_t(i) + 1], at[size_t(i)] + 1);
    return at;
  };
  const std::vector<int32_t> xs = edges(sw, w), ys = edges(sh, h);
  picks.resize(size_t(sw) * size_t(sh));
  for (int32_t y = 0; y < sh; ++y)
    for (int32_t x = 0; x < sw; ++x) {
      const int32_t x0 = xs[size_t(x)], x1 = std::min(xs[size_t(x) + 1], w);
      const int32_t y0 = ys[size_t(y)], y1 = std::min(ys[size_t(y) + 1], h);
      // The block's first pixel stands for it unless an outline is found.
      int32_t pick = y0 * w + x0;
      // Stops at the first outlined pixel in row order. A pick that has moved ends the outer loop,
      // and if the first pixel is itself outlined the search doesn't start.
      for (int32_t py = y0; py < y1 && pick == y0 * w + x0 && !mask[size_t(pick)]; ++py)
        for (int32_t px = x0; px < x1; ++px)
          if (mask[size_t(py) * size_t(w) + size_t(px)]) {
            pick = py * w + px;
            break;
          }
      picks[size_t(y) * size_t(sw) + size_t(x)] = pick;
    }
  shownWidth = sw;
  shownHeight = sh;
  return picks;
}

// Works on the active layer alone, not the flattened picture. When it returns early the earlier
// mask stays, so a caller that needs a fresh one must make sure there is a pixel layer and pass
// `idle` as true.
void UpdateOutlinePreview(MachineModule& machines, bool idle) {
  const ModuleContext& context = machines.Context();
  OutlineDialog& o = machines.dialogs.outline;
  const Session* s = context.ActiveSession();
  if (!s || !s->document) return;
  const Document& d = *s->document;
  const Layer* layer = d.ActiveLayer();
  if (!layer || layer->kind != LayerKind::Pixels) return;
  const View* view = FirstView(context, s);
  // Thresholds count in tenths, so smaller moves don't start the work again.
  uint64_t key = MixKey(MixKey(uint64_t(o.kind), uint64_t(d.currentLayer)), uint64_t(std::lround(o.thresholds[0] * 10)));
  key = MixKey(key, uint64_t(std::lround(o.thresholds[1] * 10)));
  key = MixKey(MixKey(MixKey(MixKey(key, d.serial), s->editCounter), s->undo.ChangeCounter()), d.paletteVersion);
  key = MixKey(MixKey(key, view ? uint64_t(view->paletteSet) : 0), uint64_t(d.currentFrame)) | 1;
  if (key == o.previewKey) return;
  const size_t n = size_t(d.width) * size_t(d.height);
  // The key isn't stored on this path, so the next idle call still does the work.
  if (n > 2000000 && !idle) return;
  o.colours.assign(n, Rgb{});
  o.opaque.assign(n, 0);
  if (d.IsTrueColour()) {
    // Bounded by both sizes: pixels the layer doesn't have stay black and see-through, as the
    // assigns above left them.
    for (size_t i = 0; i < n && i < layer->rgba.size(); ++i) {
      const uint32_t v = layer->rgba[i];
      o.colours[i] = Rgb{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
      o.opaque[i] = (v >> 24) >= 128;
    }
  } else {
    std::vector<Rgb> palette = view ? context.ShownPalette(view) : d.PaletteColours(0);
    if (palette.empty()) palette.push_back(Rgb{});
    for (size_t i = 0; i < n && i < layer->pixels.size(); ++i) {
      o.colours[i] = palette[std::min<size_t>(layer->pixels[i], palette.size() - 1)];
      o.opaque[i] = layer->pixels[i] != d.seeThrough;
    }
  }
  o.mask = ExtractOutlines(o.colours, o.opaque, d.width, d.height, o.kind, o.Threshold());
  // Stored only once the mask is done, so a matching key means the mask fits it.
  o.previewKey = key;
}

// The layers are made from the document and the dialog's choices, not from the preview's mask; the
// mask only gives the count in the status line. So the preview must be up to date first for that
// count to be right.
bool ApplyOutlines(MachineModule& machines) {
  const ModuleContext& context = machines.Context();
  OutlineDialog& o = machines.dialogs.outline;
  Session* s = context.ActiveSession();
  if (!s || !CommandDocumentOf(*s)) return false;
  // Its undo step is the registry's (picture.outlines changes the whole picture).
  Document& d = *s->document;
  // The drawing colour may lie past the end of this picture's palette. The inner max keeps the
  // range valid for an empty palette.
  const int32_t colour = std::clamp(machines.Tools().leftColour, 0, std::max(0, d.PaletteSize() - 1));
  std::string error;
  const int32_t made = MakeOutlineLayers(d, d.currentLayer, o.kind, o.Threshold(), o.ownColours, colour,
                                         machines.Tools().leftRgba, o.takeOff, error);
  // A negative number means failure; otherwise it is the new layer's index, which becomes the
  // active layer below.
  if (made < 0) {
    context.ShowWarning("Couldn't extract the outlines", error);
    return false;
  }
  d.currentLayer = made;
  ++s->editCounter;
  size_t count = 0;
  for (uint8_t m : o.mask) count += m != 0;
  context.SetStatus(std::to_string(count) + " outline pixels on the new layer \"Outlines\"" +
                (o.takeOff ? ", taken off the original." : " (the original is unchanged)."));
  return true;
}

// ---- The Amiga HAM verdict ------------------------------------------------------

const char* HamVerdict(double difference) {
  // Each limit belongs to the band above it: exactly 1 is already "(close)", and exactly 6 is
  // "(plainly different)". The number is the average that HamDifference returns.
  if (difference < 1) return "(can't be told apart)";
  if (difference < 3) return "(close)";
  if (difference < 6) return "(noticeable)";
  return "(plainly different)";
}

// The average CIEDE2000 colour difference of two RGBA pictures, four bytes a pixel. If their
// lengths differ, only the pixels both have are compared.
double HamDifference(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& shown) {
  const size_t n = std::min(picture.size(), shown.size()) / 4;
  // Large pictures are sampled: 1,000,000 pixels give a step of 5 and 200,000 samples, while below
  // 400,000 every pixel is read.
  const size_t step = std::max<size_t>(1, n / 200000);
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < n; i += step) {
    const uint8_t* a = &picture[i * 4];
    const uint8_t* b = &shown[i * 4];
    // See-through pixels of the original are left out, so an empty background doesn't pull the
    // average down.
    if (a[3] < 128) continue;
    sum += Ciede2000(RgbToLab(a[0], a[1], a[2]), RgbToLab(b[0], b[1], b[2]));
    ++count;
  }
  // With no painted pixel among the samples there is nothing to divide by, and the difference is
  // 0.
  return count ? sum / double(count) : 0.0;
}

void OpenHamDialog(MachineModule& machines) {
  HamDialog& h = machines.dialogs.ham;
  const Session* s = machines.Context().ActiveSession();
  if (!s || !s->document) return;
  const Document& d = *s->document;
  // Starts from what the picture already is. One that isn't HAM is offered depth 6 with chosen
  // base colours; one that is keeps its depth and its palette's colours, so applying again doesn't
  // replace them.
  h.depth = d.hamDepth == 6 || d.hamDepth == 8 ? d.hamDepth : 6;
  h.choose = d.hamDepth == 0;
  h.dither = d.hamDither != 0;
  h.previewKey = 0;
  h.comparing = false;
}

// Beyond the preview itself, this leaves the base colours in the dialog for ApplyHam, so it has to
// run after the last change of choices.
void UpdateHamPreview(MachineModule& machines) {
  const ModuleContext& context = machines.Context();
  HamDialog& h = machines.dialogs.ham;
  const Session* s = context.ActiveSession();
  if (!s || !s->document) return;
  const Document& d = *s->document;
  const View* view = FirstView(context, s);
  uint64_t key = MixKey(MixKey(MixKey(uint64_t(h.depth), d.paletteVersion), d.serial), h.choose);
  key = MixKey(MixKey(MixKey(MixKey(key, h.dither), s->editCounter), s->undo.ChangeCounter()), uint64_t(d.currentFrame));
  key = MixKey(MixKey(key, d.layersVersion), view ? uint64_t(view->paletteSet) : 0) | 1;
  if (key == h.previewKey) return;
  h.previewKey = key;
  h.picture = context.ViewPictureRgba(view);
  h.width = d.width;
  h.height = d.height;
  // Not HAM: the preview is the picture itself. The base colours are left as they were, and
  // ApplyHam doesn't read them at this depth.
  if (h.depth == 0) {
    h.ham = h.picture;
    h.coloursShown = CountRgbaColours(h.picture);
    h.difference = 0;
    return;
  }
  const bool ham8 = h.depth == 8;
  if (h.choose) {
    h.base = ChooseHamPalette(h.picture, d.width, d.height, ham8);
  } else {
    const int32_t set = std::clamp(view ? view->paletteSet : 0, 0, std::max(0, int32_t(d.palettes.size()) - 1));
    // Black past a short palette's end, as the canvas shows the picture once it is HAM.
    h.base = HamBasePalette(d.PaletteColours(set), ham8);
  }
  // Brings the base to exactly the depth's count, filling up with its last colour, or with black
  // when it has none.
  const Rgb last = h.base.empty() ? Rgb{} : h.base.back();
  h.base.resize(size_t(h.BaseCount()), last);
  HamOptions options;
  options.search = true;
  options.dither = h.dither;
  // Encoded and decoded again, so the preview and the difference show what the HAM coding really
  // does to the picture.
  const std::vector<uint8_t> values = EncodeHam(h.picture, d.width, d.height, ham8, h.base, options);
  h.ham = DecodeHam(values, d.width, d.height, h.base, ham8);
  h.coloursShown = CountRgbaColours(h.ham);
  h.difference = HamDifference(h.picture, h.ham);
}

bool ApplyHam(MachineModule& machines) {
  const ModuleContext& context = machines.Context();
  HamDialog& h = machines.dialogs.ham;
  Session* s = context.ActiveSession();
  if (!s || !CommandDocumentOf(*s)) return false;
  Document& d = *s->document;
  // Read before the depth is overwritten, since the status at the end depends on it.
  const bool wasHam = d.hamDepth != 0;
  // Its undo step is the registry's (picture.ham changes the whole picture).
  if (h.depth != 0 && h.choose) {
    // Must come before the palette is written: pixels stored as palette numbers would otherwise
    // take on the new base colours. In true colour they keep their own.
    if (!d.IsTrueColour()) ToTrueColour(d);
    const size_t count = size_t(h.BaseCount());
    // Every palette set is made long enough for the base, but only set 0 receives the chosen
    // colours.
    for (Palette& palette : d.palettes)
      if (palette.colours.size() < count) palette.ResizeColours(count);
    for (size_t i = 0; i < count && i < h.base.size() && !d.palettes.empty(); ++i) d.palettes[0].colours[i] = h.base[i];
    ++d.paletteVersion;
  }
  d.hamDepth = uint8_t(h.depth);
  // Dithering is cleared along with HAM, so no dither setting is left on a picture that isn't HAM.
  d.hamDither = h.depth != 0 && h.dither;
  d.changed = true;
  // Raised so that previews keyed on these counters, UpdateHamPreview's among them, notice the
  // change.
  ++d.layersVersion;
  ++d.paletteVersion;
  ++s->editCounter;
  machines.hamLook.Choose(context, 0);
  // Asking for "not HAM" on a picture that wasn't HAM still succeeds, but without a status
  // message.
  if (h.depth != 0)
    context.SetStatus("An Amiga HAM" + std::to_string(h.depth) +
                  " picture: shown as HAM, its full colours kept. Save as HAM IFF from Export picture.");
  else if (wasHam)
    context.SetStatus("No longer HAM: shown in its full colours.");
  return true;
}

}  // namespace qrl
