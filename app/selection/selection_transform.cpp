// The floating selection (lift, put down) and the selection transform on the
// canvas: its box, handle drags, angle, status text, apply and cancel.
#include "app/selection/selection_transform.h"
#include "app/selection/selection_module.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <memory>

#include "app/background_jobs.h"
#include "app/canvas_view_maths.h"
#include "app/content_kind.h"
#include "app/module.h"
#include "app/session.h"
#include "app/strokes/strokes_module.h"
#include "paint/colour_spans.h"
#include "paint/pixel_transform.h"

namespace qrl {

namespace {
}

// Halves go to the even neighbour under the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
// Rounding comes before the cast, which alone would cut -1.6 to -1 instead of -2.
int32_t RoundEven(double v) { return int32_t(std::nearbyint(v)); }

// The side that was changed leads: if w2 differs from w the height follows it, otherwise the width
// follows h2. For 40 x 30 with w2 = 80, h2 becomes 30 * 80 / 40 = 60. When both differ the width
// wins and h2 is overwritten. Only the derived side is clamped to 1..1600.
void KeepProportions(int32_t w, int32_t h, int32_t& w2, int32_t& h2) {
  if (w2 != w)
    h2 = std::clamp(int32_t(std::lround(double(h) * w2 / std::max(w, 1))), 1, 1600);
  else
    w2 = std::clamp(int32_t(std::lround(double(w) * h2 / std::max(h, 1))), 1, 1600);
}

// Works out the box size a drag of handle 0..7 asks for. The drag is in picture axes while the box
// may be turned, so it is first projected onto the box's own axes: at 90 degrees (ca 0, sa 1) a
// drag 10 down widens a box held by its right side by 10. A sign of 0 leaves that dimension alone.
// Both w and h must be above zero, as they are divided by.
void HandleDragSize(int32_t handle, double w, double h, double dx, double dy, double ca, double sa, bool alt,
                    bool shift, double& newW, double& newH) {
  const int32_t sx = kHandleSignX[handle], sy = kHandleSignY[handle];
  // With Alt the centre stays and both sides move, so the same drag counts twice: 100 wide dragged
  // by 10 gives 120 instead of 110.
  const double k = alt ? 2 : 1;
  newW = sx ? w + sx * (dx * ca + dy * sa) * k : w;
  newH = sy ? h + sy * (dy * ca - dx * sa) * k : h;
  // Only corners have two signs. The larger factor wins: 100 x 50 dragged to 120 x 55 has factors
  // 1.2 and 1.1 and becomes 120 x 60.
  if (shift && sx && sy) {
    const double f = std::max(newW / w, newH / h);
    newW = f * w;
    newH = f * h;
  }
  // A drag past the opposite side stops at one pixel; it does not mirror the box.
  newW = std::max(1.0, newW);
  newH = std::max(1.0, newH);
}

// Mirrors the lifted pixels themselves, not a flag, then adjusts the rotation centre and angle so
// that the turned box looks mirrored as a whole about its own middle. The offset is untouched, so
// the box stays where it is.
void FlipFloating(FloatingSelection& floating, SelectionTransform& transform, bool across) {
  const IntRect& r = floating.bounds;
  const int64_t w = int64_t(r.x1) - r.x0 + 1, h = int64_t(r.y1) - r.y0 + 1;
  std::vector<int64_t>& p = floating.pixels;
  // The row arithmetic below relies on the buffer holding exactly w * h values; with any other
  // size the pixels are left alone.
  if (w >= 1 && h >= 1 && uint64_t(p.size()) == uint64_t(w) * uint64_t(h)) {
    if (across) {
      for (int64_t y = 0; y < h; ++y) std::reverse(p.begin() + y * w, p.begin() + (y + 1) * w);
    } else {
      // Stopping at h / 2 swaps each pair of rows once; with 5 rows, 0 and 4 then 1 and 3 change
      // places and row 2 stays.
      for (int64_t y = 0; y < h / 2; ++y)
        std::swap_ranges(p.begin() + y * w, p.begin() + (y + 1) * w, p.begin() + (h - 1 - y) * w);
    }
  }
  ++transform.flipCount;
  (across ? transform.centreDx : transform.centreDy) *= -1;
  // Mirroring a turned picture equals mirroring it first and turning it the other way. 1800 keeps
  // its sign because angles run from above -1800 up to 1800, and a half turn is the same either
  // way.
  if (transform.angle != 1800) transform.angle = -transform.angle;
}

// Copies the selected pixels row by row into a block the size of the selection's bounds, with -1
// where nothing was lifted. The undo stroke it opens stays open on return: CloseLift must end it
// or CancelStroke drop it. The caller makes sure there is a document with an active layer, since
// neither is checked here.
void SelectionModule::LiftSelection(Session* session, bool copy) {
  Document& doc = *session->document;
  const Layer& layer = *doc.ActiveLayer();
  const Selection& sel = session->selection;
  FloatingSelection& f = floating;
  f = {};
  f.bounds = sel.bounds;
  f.session = session;
  const int32_t w = int32_t(sel.bounds.Width()), h = int32_t(sel.bounds.Height());
  f.pixels.assign(size_t(w) * h, -1);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t px = sel.bounds.x0 + x, py = sel.bounds.y0 + y;
      if (!sel.Selected(px, py) || px < 0 || py < 0 || px >= doc.width || py >= doc.height) continue;
      const size_t i = size_t(py) * doc.width + px;
      if (doc.IsTrueColour()) {
        // The 32-bit colour is kept in a 64-bit value, so even an opaque one stays positive and
        // cannot be mistaken for the -1 of an empty place. Fully transparent pixels count as
        // empty.
        if (i < layer.rgba.size() && (layer.rgba[i] >> 24) != 0) f.pixels[size_t(y) * w + x] = layer.rgba[i];
      } else if (layer.pixels[i] != doc.seeThrough) {
        f.pixels[size_t(y) * w + x] = layer.pixels[i];
      }
    }
  f.copy = copy;
  f.active = true;
  session->undo.BeginStroke(doc, copy ? "Copy selection" : "Move selection");
  // A move empties the source inside the stroke, and only after the pixels were read above; a copy
  // leaves the picture as it is but still has its stroke open.
  if (!copy) {
    std::vector<ColourSpan> clear;
    SpansToColourSpans(sel.ToSpans(), doc.IsTrueColour() ? 0 : doc.seeThrough, clear);
    FillColourSpans(doc, session->undo, clear);
  }
  ++session->editCounter;
}

// Writes the block at its offset into the stroke LiftSelection opened, so clearing the source and
// painting the target undo together. Does nothing when the lifted pixels belong to another
// session.
void SelectionModule::PutDownSelection(Session* session) {
  FloatingSelection& f = floating;
  if (!f.active || f.session != session) return;
  Document& doc = *session->document;
  std::vector<ColourSpan> spans;
  const int32_t w = int32_t(f.bounds.Width());
  for (size_t i = 0; i < f.pixels.size(); ++i) {
    // Empty places are skipped, so what lies beneath them in the picture survives.
    if (f.pixels[i] < 0) continue;
    // The index unfolds row by row: with w = 10, i = 23 is column 3 of row 2.
    const int32_t x = f.bounds.x0 + int32_t(i % w) + f.dx, y = f.bounds.y0 + int32_t(i / w) + f.dy;
    spans.push_back({y, x, x, int32_t(f.pixels[i]), -1, false, 255});
  }
  FillColourSpans(doc, session->undo, spans);
  Selection moved = session->selection;
  moved.Move(f.dx, f.dy, doc.width, doc.height);
  CloseLift(*session, std::move(moved));
  ++session->editCounter;
  // Must come after CloseLift, which still reads `floating.copy` for the step's name.
  floating = {};
}

// The group joins two undo entries, the pixel stroke and the selection change, under one label. If
// the selection does not change, ChangeSelection adds nothing and the group holds the stroke
// alone. Call it while `floating` still describes the lift.
void SelectionModule::CloseLift(Session& session, Selection after) {
  const std::string label = floating.copy ? "Copy selection" : "Move selection";
  session.undo.BeginGroup(label);
  session.undo.EndStroke(*session.document);
  ChangeSelection(session, std::move(after), label);
  session.undo.EndGroup();
}

bool SelectionModule::DropSelectionOnPicture(View* source) {
  FloatingSelection& f = floating;
  if (!source || !f.active || f.session != source->session || !f.session->document) return false;
  const float x = f.screenX, y = f.screenY;
  View* target = nullptr;
  // Takes the first view whose canvas was drawn in this frame or the one before, so areas left
  // over from hidden views do not catch the drop. The right and bottom edges are outside.
  for (const auto& v : context_.Views())
    if (v->areaFrame >= 0 && v->areaFrame >= context_.CanvasFrame() - 1 && x >= v->areaX0 && y >= v->areaY0 &&
        x < v->areaX1 && y < v->areaY1) {
      target = v.get();
      break;
    }
  if (!target || target->session == f.session || !WithPart(target->session, ContentPart::Pixels) ||
      !target->session->document)
    return false;

  Session& from = *f.session;
  Document& doc = *from.document;
  const uint32_t w = uint32_t(f.bounds.Width()), h = uint32_t(f.bounds.Height());
  // Starting from zeros leaves every place that was not lifted fully transparent in the new layer.
  std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
  const std::vector<Rgb> palette = doc.IsTrueColour() ? std::vector<Rgb>() : context_.ShownPalette(source);
  for (size_t i = 0; i < f.pixels.size() && i < size_t(w) * h; ++i) {
    const int64_t value = f.pixels[i];
    if (value < 0) continue;
    uint8_t* p = &rgba[4 * i];
    if (doc.IsTrueColour()) {
      // The lowest byte is red and the highest alpha: 0xFF102030 becomes 30, 20, 10, FF in
      // hexadecimal.
      for (int k = 0; k < 4; ++k) p[k] = uint8_t(uint64_t(value) >> (8 * k));
    } else if (!palette.empty()) {
      // A number beyond the palette takes its last colour instead of reading past the end.
      const Rgb c = palette[std::min(size_t(value), palette.size() - 1)];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
    }
  }
  // The source gets its lifted pixels back and keeps no step.
  from.undo.CancelStroke();
  ++from.editCounter;
  // `f` refers to `floating`, so the bounds are copied out before the reset wipes them.
  const IntRect bounds = f.bounds;
  floating = {};

  // The grabbed point stays under the pointer.
  const PixelScale scale = ViewPixelScale(*target);
  // Floor, not a plain cast, so that points left of the picture round away from it: -0.5 becomes
  // -1, not 0.
  const int32_t px = int32_t(std::floor((x - target->areaX0 - target->panX) / scale.x));
  const int32_t py = int32_t(std::floor((y - target->areaY0 - target->panY) / scale.y));
  // The block keeps its distance from the point where the drag began: with bounds starting at 20,
  // a grab at 25 and the pointer now at 100, the left edge lands at 95. The sum is made in 64 bits
  // and then limited to fit an int.
  const int64_t left = int64_t(px) + bounds.x0 - strokes_.tools.strokeStart.x;
  const int64_t top = int64_t(py) + bounds.y0 - strokes_.tools.strokeStart.y;
  const auto edge = [](int64_t v) { return int(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30)); };
  if (PlaceRgbaAsLayer(*target, rgba, w, h, edge(left), edge(top), "Dropped", "Drop selection as a layer")) {
    context_.SetActiveView(target);
    context_.SetStatus(target->session->Head().IsTrueColour()
                  ? "Copied onto the other picture as a new layer."
                  : "Copied onto the other picture as a new layer, matched to its palette.");
  }
  // True even when the layer could not be placed, since the lift has already been cancelled and
  // there is nothing left to put down.
  return true;
}

// Gives the centre and half size before turning; the angle plays no part. Bounds include their
// last pixel, hence the + 1: 10 to 19 gives centre 15 and half width 5, or 10 at 200 percent.
// Without a transform on this session it describes the plain selection. The outputs are untouched
// when it returns false.
bool SelectionModule::SelectionTransformBox(Session* session, double& cx, double& cy, double& hw, double& hh) const {
  const bool on = transform.on && transform.session == session;
  const IntRect r = on ? floating.bounds : session->selection.bounds;
  if (r.Empty()) return false;
  cx = (double(r.x0) + r.x1 + 1) * 0.5 + (on ? transform.offsetX : 0);
  cy = (double(r.y0) + r.y1 + 1) * 0.5 + (on ? transform.offsetY : 0);
  hw = (double(r.x1) - r.x0 + 1) * 0.5 * (on ? transform.stretchX : 100) / 100.0;
  hh = (double(r.y1) - r.y0 + 1) * 0.5 * (on ? transform.stretchY : 100) / 100.0;
  return true;
}

// Safe to call again for the session being transformed: it returns true without lifting twice. All
// the refusals come before LiftSelection, so a false result leaves no open stroke behind.
bool SelectionModule::BeginSelectionTransform(Session* session) {
  if (transform.on) return transform.session == session;
  if (!WithPart(session, ContentPart::Pixels) || !session->document || session->selection.Empty())
    return false;
  Document& doc = *session->document;
  const Layer* layer = doc.ActiveLayer();
  if (!layer || layer->kind != LayerKind::Pixels) return false;
  if (layer->locked) {
    context_.SetStatus("\"" + layer->name + "\" is locked.");
    return false;
  }
  LiftSelection(session, false);
  // The reset below would also wipe the pointer, the modifier keys, the two options and the flip
  // count, so these are carried across it.
  const double px = transform.pointerX, py = transform.pointerY;
  const bool shift = transform.shift, alt = transform.alt, clean = transform.clean,
             keep = transform.keepProportions;
  const uint32_t flips = transform.flipCount;
  transform = {};
  transform.clean = clean;
  transform.keepProportions = keep;
  transform.flipCount = flips;
  transform.pointerX = px;
  transform.pointerY = py;
  transform.shift = shift;
  transform.alt = alt;
  transform.on = true;
  transform.session = session;
  context_.SetStatus(
      "Transforming the selection: drag the handles (Shift keeps proportions or steps the angle, Alt from the "
      "centre; the round mark is the rotation centre). Enter applies, Escape puts it back.");
  return true;
}

// Records the whole shape at the moment of the press. UpdateSelectionTransform works from this
// record, not from the previous move. A double click on the rotation centre resets it and starts
// no drag.
void SelectionModule::PressSelectionTransformHandle(int32_t handle, double x, double y, bool doubleClick) {
  SelectionTransform& t = transform;
  if (handle == 10 && doubleClick) {
    t.centreDx = t.centreDy = 0;
    context_.SetStatus("The rotation centre is back in the middle.");
    return;
  }
  SelectionTransformBox(t.session, t.press.boxX, t.press.boxY, t.press.halfW, t.press.halfH);
  t.press.stretchX = t.stretchX;
  t.press.stretchY = t.stretchY;
  t.press.angle = t.angle;
  t.press.offsetX = t.offsetX;
  t.press.offsetY = t.offsetY;
  t.press.centreDx = t.centreDx;
  t.press.centreDy = t.centreDy;
  t.press.x = x;
  t.press.y = y;
  t.handle = handle;
}

void SelectionModule::UpdateSelectionTransform() {
  SelectionTransform& t = transform;
  if (!t.on || t.handle < 0) return;
  const SelectionTransform::Press& p = t.press;
  double dx = t.pointerX - p.x, dy = t.pointerY - p.y;
  // Each update starts again from the pressed state, so rounding does not build up over many small
  // moves, and releasing Shift or Alt takes its effect back at once.
  t.stretchX = p.stretchX;
  t.stretchY = p.stretchY;
  t.angle = p.angle;
  t.offsetX = p.offsetX;
  t.offsetY = p.offsetY;
  t.centreDx = p.centreDx;
  t.centreDy = p.centreDy;
  const double a = p.angle / 10.0 * std::numbers::pi / 180.0, ca = std::cos(a), sa = std::sin(a);
  if (t.handle == 9) {
    // Shift keeps the larger direction by zeroing the other: (5, -2) moves by (5, 0). A tie stays
    // horizontal.
    if (t.shift) (std::fabs(dx) >= std::fabs(dy) ? dy : dx) = 0;
    t.offsetX += RoundEven(dx);
    t.offsetY += RoundEven(dy);
  } else if (t.handle == 10) {
    t.centreDx = p.centreDx + dx;
    t.centreDy = p.centreDy + dy;
    if (t.shift) {
      // Snap to the nearest of the box's nine points, turned with it.
      double best = -1;
      const double ux = p.centreDx + dx, uy = p.centreDy + dy;
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
          const double bx = (i - 1) * p.halfW, by = (j - 1) * p.halfH;
          const double qx = bx * ca - by * sa, qy = bx * sa + by * ca;
          const double d = (qx - ux) * (qx - ux) + (qy - uy) * (qy - uy);
          // The negative start value means no point has been tried yet, so the first one is taken.
          if (best < 0 || d < best) {
            best = d;
            t.centreDx = qx;
            t.centreDy = qy;
          }
        }
    }
  } else if (t.handle == 8) {
    // The turn is the angle at the rotation centre between the press and the pointer, added to the
    // angle at the press. Pressed to the right of the centre and dragged straight below it, the
    // box turns by +90 degrees, as y runs downwards.
    const double qx = p.boxX + p.centreDx, qy = p.boxY + p.centreDy;
    double degrees =
        (std::atan2(t.pointerY - qy, t.pointerX - qx) - std::atan2(p.y - qy, p.x - qx)) * 180.0 / std::numbers::pi +
        p.angle / 10.0;
    // Steps of 15 degrees: 37 becomes 30, and 38 becomes 45.
    if (t.shift) degrees = std::nearbyint(degrees / 15.0) * 15.0;
    SetSelectionTransformAngle(RoundEven(degrees * 10));
  } else if (t.handle >= 0 && t.handle <= 7) {
    const int32_t sx = kHandleSignX[t.handle], sy = kHandleSignY[t.handle];
    const double w = 2 * p.halfW, h = 2 * p.halfH;
    double W = w, H = h;
    HandleDragSize(t.handle, w, h, dx, dy, ca, sa, t.alt, t.shift, W, H);
    // The new size is turned back into a percentage of the lifted size: pressed at 150 percent and
    // 150 pixels wide, a drag to 200 pixels gives 200 percent.
    t.stretchX = std::clamp(RoundEven(p.stretchX * W / w), 1, 1600);
    t.stretchY = std::clamp(RoundEven(p.stretchY * H / h), 1, 1600);
    // Without Alt the side opposite the handle should stay put, so the centre moves by half the
    // growth, turned into picture axes. From 100 to 120 wide by the right handle, that is 10 along
    // the box's own x axis; by the left handle, -10.
    if (!t.alt) {
      const double ex = (W - w) * sx / 2, ey = (H - h) * sy / 2;
      t.offsetX += RoundEven(ex * ca - ey * sa);
      t.offsetY += RoundEven(ex * sa + ey * ca);
    }
  }
}

// Turns about the rotation centre, not the middle of the box. The centre is stored relative to the
// middle, so it is turned too and the offset takes up the difference: centre (10, 0) turned by 900
// becomes (0, 10), the offset changes by (10, -10), and the centre stays at 10, 0 in the picture.
// Offsets are whole pixels, so it can shift by a fraction.
void SelectionModule::SetSelectionTransformAngle(int32_t angle) {
  SelectionTransform& t = transform;
  // Brings the angle above -1800 and up to 1800: 1900 becomes -1700, and -1800 becomes 1800.
  if (angle > 1800) angle -= 3600 * (1 + (angle - 1801) / 3600);
  if (angle <= -1800) angle += 3600 * (1 + (-1800 - angle) / 3600);
  const double b = (angle - t.angle) / 10.0 * std::numbers::pi / 180.0, cb = std::cos(b), sb = std::sin(b);
  const double cx = t.centreDx * cb - t.centreDy * sb, cy = t.centreDy * cb + t.centreDx * sb;
  t.offsetX += RoundEven(t.centreDx - cx);
  t.offsetY += RoundEven(t.centreDy - cy);
  t.centreDx = cx;
  t.centreDy = cy;
  // Set last, because the turn above is measured from the old angle.
  t.angle = angle;
}

std::string SelectionModule::SelectionTransformStatus() const {
  const SelectionTransform& t = transform;
  char text[120];
  if (t.handle == 8 || t.handle == 10) {
    // The two escaped bytes are the degree sign in UTF-8.
    std::snprintf(text, sizeof text, "%.1f\xC2\xB0", t.angle / 10.0);
  } else if (t.handle == 9) {
    std::snprintf(text, sizeof text, "%+d, %+d", t.offsetX, t.offsetY);
  } else {
    const IntRect& r = floating.bounds;
    std::snprintf(text, sizeof text, "%d x %d  (%d%% x %d%%)",
                  std::max(1, RoundEven(double(r.Width()) * t.stretchX / 100)),
                  std::max(1, RoundEven(double(r.Height()) * t.stretchY / 100)), t.stretchX, t.stretchY);
  }
  return text;
}

// A rough cost that ApplySelectionTransform compares with its limit for working in the background.
// A clean turn is charged for a square on the diagonal: 300 x 400 at full size gives (500 + 4)
// squared, 254016. Anything else costs an eighth of its area, here 15000. The cap keeps the cast
// within 64 bits.
int64_t TransformWork(int32_t w, int32_t h, const SelectionTransform& t) {
  const double sw = std::max(1.0, std::round(double(w) * t.stretchX / 100.0));
  const double sh = std::max(1.0, std::round(double(h) * t.stretchY / 100.0));
  if (t.clean && t.angle != 0) {
    const double side = std::ceil(std::sqrt(sw * sw + sh * sh)) + 4;
    return int64_t(std::min(side * side, 9e18));
  }
  return int64_t(std::min(sw * sh / 8, 9e18));
}

namespace {

// Puts a transformed block (nw x nh, its corner at `left`, `top`) into the
// picture inside the lift's open stroke, closing it as the one step, and
// selects what it covers.
void PutTransformedBlock(SelectionModule& module, const ModuleContext& context, Session* session,
                         const std::vector<int64_t>& block, int32_t nw, int32_t nh, int32_t left, int32_t top) {
  Document& doc = *session->document;
  std::vector<ColourSpan> spans;
  std::vector<Span> marked;
  for (int32_t y = 0; y < nh; ++y) {
    int32_t runStart = -1;
    // One step past the row's end closes a run that reaches the right edge; `x < nw` is tested
    // first so that step reads nothing.
    for (int32_t x = 0; x <= nw; ++x) {
      const bool on = x < nw && block[size_t(y) * nw + x] >= 0;
      if (on) {
        const int32_t px = left + x, py = top + y;
        // Pixels outside the picture are dropped here, while the runs go to SetFromSpans unclipped
        // along with the picture's size.
        if (px >= 0 && py >= 0 && px < doc.width && py < doc.height)
          spans.push_back({py, px, px, int32_t(block[size_t(y) * nw + x]), -1, false, 255});
        if (runStart < 0) runStart = x;
      } else if (runStart >= 0) {
        marked.push_back({top + y, left + runStart, left + x - 1});
        runStart = -1;
      }
    }
  }
  doc.ClearPreview();
  FillColourSpans(doc, session->undo, spans);
  Selection covered;
  covered.SetFromSpans(marked, doc.width, doc.height);
  module.CloseLift(*session, std::move(covered));
  ++session->editCounter;
  context.SetStatus("Transformed. Undo puts it back.");
}

}  // namespace

void SelectionModule::ApplySelectionTransform() {
  SelectionTransform& t = transform;
  if (!t.on) return;
  t.handle = -1;
  Session* session = t.session;
  bool open = false;
  // The session may have been closed meanwhile, so its address is only compared with the open ones
  // before it is used.
  for (const auto& s : context_.Sessions()) open |= s.get() == session;
  if (open && floating.active) {
    const bool trueColour = session->Head().IsTrueColour();
    const IntRect r = floating.bounds;
    const int32_t w = int32_t(r.Width()), h = int32_t(r.Height());
    if (TransformWork(w, h, t) > kTransformJobWork) {
      // A large one is worked out in the "Working" window on a copy of the
      // lifted pixels; the picture and the transform stay as they are until
      // it ends, and Cancel leaves them so.
      if (context_.Jobs().job) return;
      // The job gets its own copy of the pixels and of the shape, so it does not read `floating`
      // or `transform` while it works.
      auto pixels = std::make_shared<const std::vector<int64_t>>(floating.pixels);
      const SelectionTransform shape = t;
      context_.StartJob("Transforming the selection", [this, pixels, w, h, shape, trueColour, session,
                                                       r](Progress& progress) {
        progress.SetStage("Turning the pixels...", 0.0f, 1.0f);
        struct Result {
          std::vector<int64_t> block;
          int32_t nw = 0, nh = 0, ox = 0, oy = 0;
        };
        auto made = std::make_shared<Result>();
        made->block = TransformPixels(*pixels, w, h, shape.stretchX, shape.stretchY, shape.angle, shape.clean,
                                      trueColour, made->nw, made->nh, made->ox, made->oy,
                                      [&progress](double done) { return progress.Report(done); });
        if (progress.StopAsked()) return Finish();
        return Finish([this, made, session, r, shape] {
          SelectionTransform& now = transform;
          bool stillOpen = false;
          for (const auto& s : context_.Sessions()) stillOpen |= s.get() == session;
          // Nothing is put down if the session has closed or the lift, its angle or its stretch is
          // no longer the one worked out. The offset is not compared, since it only places the
          // block and the current one is used.
          if (!stillOpen || !now.on || now.session != session || !floating.active || floating.bounds.x0 != r.x0 ||
              floating.bounds.y0 != r.y0 || floating.bounds.x1 != r.x1 || floating.bounds.y1 != r.y1 ||
              now.angle != shape.angle || now.stretchX != shape.stretchX || now.stretchY != shape.stretchY)
            return;
          PutTransformedBlock(*this, context_, session, made->block, made->nw, made->nh, r.x0 + now.offsetX + made->ox,
                              r.y0 + now.offsetY + made->oy);
          now.on = false;
          floating = {};
        });
      });
      return;
    }
    int32_t nw = 0, nh = 0, ox = 0, oy = 0;
    const std::vector<int64_t> block =
        TransformPixels(floating.pixels, w, h, t.stretchX, t.stretchY, t.angle, t.clean, trueColour, nw, nh, ox, oy);
    PutTransformedBlock(*this, context_, session, block, nw, nh, r.x0 + t.offsetX + ox, r.y0 + t.offsetY + oy);
  }
  // Reached too when the session is gone; then the state is dropped without touching its picture.
  t.on = false;
  floating = {};
}

void SelectionModule::CancelSelectionTransform() {
  SelectionTransform& t = transform;
  if (!t.on) return;
  t.on = false;
  t.handle = -1;
  Session* session = t.session;
  for (const auto& s : context_.Sessions())
    if (s.get() == session) {
      session->document->ClearPreview();
      // Cancelling the stroke brings back the pixels the lift cleared, so nothing needs repainting
      // from `floating`.
      if (session->undo.StrokeOpen()) session->undo.CancelStroke();
      ++session->editCounter;
    }
  floating = {};
  context_.SetStatus("Transform cancelled.");
}

// The button also works with no transform under way, as it begins one first; if that is refused,
// nothing is flipped.
void SelectionModule::FlipSelectionTransform(Session* session, bool across) {
  if (!BeginSelectionTransform(session) || !transform.on) return;
  FlipFloating(floating, transform, across);
}

// The sum may leave the range, as SetSelectionTransformAngle wraps it: 1700 + 900 = 2600 becomes
// -1000.
void SelectionModule::TurnSelectionTransform(Session* session, int32_t delta) {
  if (BeginSelectionTransform(session)) SetSelectionTransformAngle(transform.angle + delta);
}

// Flips remain, since they were made in the lifted pixels, and the transform stays under way.
void SelectionModule::ResetSelectionTransform() {
  SelectionTransform& t = transform;
  t.stretchX = t.stretchY = 100;
  t.offsetX = t.offsetY = 0;
  t.angle = 0;
  t.centreDx = t.centreDy = 0;
}

}  // namespace qrl
