/*
 * Carries tool input to the layer: settings become a paint value, options, a brush and symmetry,
 * which the stroke, fill and airbrush routines use to append colour spans. PaintSpans then wraps
 * them if asked, applies the paint modes, lets the cell hook rewrite the result and writes it
 * through the undo stack. The pixel-perfect stroke goes through the same stages itself, because it
 * must read the pixels under each point before covering them. It and the airbrush keep state
 * between calls, so a press has to reset or stir that state first.
 */
#include "paint/stroke_painting.h"

#include <algorithm>
#include <cmath>

#include "base/shape_spans.h"
#include "document/document.h"
#include "document/selection.h"
#include "document/undo_stack.h"
#include "paint/gradient.h"
#include "paint/paint_modes.h"

namespace qrl {

namespace {

// At least 0 even for an empty palette, so that the clamps using it have a valid upper bound.
// Sixteen colours give 15.
int32_t LastColour(const Document& doc) { return std::max(0, doc.PaletteSize() - 1); }

}  // namespace

int32_t ToolColourIndex(const PaintSettings& settings, const Document& doc, bool rightButton) {
  // Negative markers cannot be mistaken for colour numbers, which start at 0. The 32-bit colours
  // themselves travel in the PaintOptions.
  if (doc.IsTrueColour()) return rightButton ? -3 : -2;
  return std::clamp(rightButton ? settings.rightColour : settings.leftColour, 0, LastColour(doc));
}

PaintOptions MakePaintOptions(const PaintSettings& settings, const Document& doc, bool rightButton,
                              const std::vector<Rgb>& palette, const uint8_t* stencil, const Selection* selection) {
  PaintOptions o;
  o.mode = settings.mode;
  o.step = rightButton ? -1 : 1;
  // Both ends are clamped to the palette but not put in order, so `rangeLow` may be above
  // `rangeHigh`.
  o.rangeLow = std::clamp(settings.rangeFrom, 0, LastColour(doc));
  o.rangeHigh = std::clamp(settings.rangeTo, 0, LastColour(doc));
  o.stencil = stencil;
  // The options keep this pointer as well as those to the palette and the stencil, so all three
  // must stay alive while the options are in use.
  o.selection = selection && !selection->Empty() ? selection : nullptr;
  o.palette = &palette;
  o.blendStrength = settings.blendStrength;
  o.firstTrueColour = settings.leftRgba;
  o.secondTrueColour = settings.rightRgba;
  o.texture = settings.texture;
  o.coverage = settings.coverage / 100.0;
  return o;
}

StrokeSymmetry SymmetryFor(const PaintSettings& settings, const Document& doc) {
  // The centre may fall between pixels: a width of 130 gives 64.5, about which column 0 reflects
  // onto column 129.
  return StrokeSymmetry{settings.symmetryMode, settings.symmetryCopies, (doc.width - 1) / 2.0, (doc.height - 1) / 2.0};
}

IntRect PictureClip(const Document& doc, int64_t margin) {
  // A negative margin counts as 0, and the upper bound keeps the sums below far from the int32_t
  // limits for ordinary picture sizes.
  margin = std::clamp<int64_t>(margin, 0, 1 << 20);
  return IntRect{int32_t(-margin), int32_t(-margin), int32_t(doc.width - 1 + margin), int32_t(doc.height - 1 + margin)};
}

void FillSpans(const PaintSettings& settings, const Document& doc, const std::vector<Span>& spans, Point origin,
               int32_t value, std::vector<ColourSpan>& out) {
  const IntRect picture = PictureClip(doc, 0);
  if (settings.fillKind == 0) {
    for (const Span& s : spans) {
      if (s.y < 0 || s.y >= doc.height) continue;
      // The ends of a span may come in either order, so they are sorted before clipping; a span
      // wholly to one side ends with a > b and is dropped.
      const int32_t a = std::max(std::min(s.x0, s.x1), 0), b = std::min(std::max(s.x0, s.x1), doc.width - 1);
      if (a <= b) out.push_back(ColourSpan{s.y, a, b, value, -1, false, 255});
    }
    return;
  }
  if (settings.fillKind == 2) {
    const Brush& brush = settings.brush;
    if (!brush.Valid()) return;  // an empty pattern paints nothing
    const bool own = brush.ownColours && settings.ownColours;
    const int64_t w = brush.width, h = brush.height;
    for (const Span& s : spans) {
      if (s.y < 0 || s.y >= doc.height) continue;
      const int32_t a = std::max(std::min(s.x0, s.x1), 0), b = std::min(std::max(s.x0, s.x1), doc.width - 1);
      const int32_t* row = brush.pixels.data() + size_t((h + s.y % h) % h) * size_t(w);
      bool open = false;
      ColourSpan run;
      // Neighbouring pixels of equal colour are joined into one run, and a negative brush pixel
      // leaves a gap. A brush row of 5, 5, -1 over columns 0 to 5 gives the runs 0 to 1 and 3 to
      // 4. Without own colours each solid pixel takes `value`, so only gaps break a run.
      for (int32_t x = a; x <= b; ++x) {
        const int32_t v = row[(w + x % w) % w];
        if (v < 0) {
          if (open) out.push_back(run);
          open = false;
          continue;
        }
        const int32_t taken = own ? v : value;
        if (open && run.colour == taken) {
          run.x1 = x;
          continue;
        }
        if (open) out.push_back(run);
        run = ColourSpan{s.y, x, x, taken, -1, false, 255};
        open = true;
      }
      // The loop adds a run only when something ends it, so the last one is still waiting here.
      if (open) out.push_back(run);
    }
    return;
  }
  GradientOptions g;
  g.kind = settings.gradientKind;
  g.dither = settings.gradientDither;
  g.first = std::clamp(settings.rangeFrom, 0, LastColour(doc));
  g.last = std::clamp(settings.rangeTo, 0, LastColour(doc));
  g.centreX = origin.x;
  g.centreY = origin.y;
  if (settings.mode != PaintMode::Blend) {
    GradientSpans(spans, g, out, &picture);
    return;
  }
  // In Blend mode the ramp runs over strengths instead of colour numbers, replacing the range set
  // above.
  g.first = std::clamp(settings.blendFrom, 5, 95);
  g.last = std::clamp(settings.blendTo, 5, 95);
  // Marks where the new spans begin, since `out` may already hold spans whose colours must stay as
  // they are.
  const size_t from = out.size();
  GradientSpans(spans, g, out, &picture);
  // GradientSpans leaves the strength in `colour`. It is moved to `blend` and the tool's value
  // takes its place: a ramp value of 70 becomes `value` at blend 70.
  for (size_t i = from; i < out.size(); ++i) {
    out[i].blend = out[i].colour;
    out[i].colour = value;
  }
}

bool PaintSpans(Document& doc, UndoStack& undo, const std::vector<ColourSpan>& spans, const PaintOptions& options,
                bool wrap, const SpanHook& cellHook, const std::string* label) {
  std::vector<ColourSpan> finals;
  if (wrap) {
    // The caller's spans are const, so wrapping works on a copy.
    std::vector<ColourSpan> wrapped = spans;
    WrapColourSpans(wrapped, doc.width, doc.height);
    PaintSpansBlended(doc, wrapped, options, finals);
  } else {
    PaintSpansBlended(doc, spans, options, finals);
  }
  // Runs after the paint modes and before the write, so the hook sees the final colours and
  // whatever it changes is what gets stored.
  if (cellHook) cellHook(finals);
  if (!label) return FillColourSpans(doc, undo, finals);
  undo.BeginStroke(doc, *label);
  // The result is kept rather than returned at once, so the stroke is closed even when the write
  // is refused.
  const bool ok = FillColourSpans(doc, undo, finals);
  undo.EndStroke(doc);
  return ok;
}

Brush BrushAtScale(const PaintSettings& settings, int32_t scale) {
  if (scale == 1) return settings.brush;
  // Only the built-in shape is scaled: size 3 at scale 4 gives a brush of 12. A custom brush is
  // used at scale 1 alone.
  return Brush::BuiltIn(settings.brushShape, std::max(1, scale * settings.brushSize));
}

bool UsesOwnColours(const PaintSettings& settings, int32_t scale) {
  return scale == 1 && settings.brush.ownColours && settings.ownColours;
}

void StampAlong(const Brush& brush, const std::vector<Span>& spans, int32_t value, bool useOwnColours,
                std::vector<ColourSpan>& out) {
  // A single pixel without colours of its own adds nothing to the line, so the spans pass straight
  // through instead of being stamped pixel by pixel.
  const bool plain = !brush.ownColours && brush.width == 1 && brush.height == 1;
  if (plain) {
    SpansToColourSpans(spans, value, out);
    return;
  }
  for (const Span& s : spans)
    for (int64_t x = std::min(s.x0, s.x1); x <= std::max(s.x0, s.x1); ++x)
      brush.Stamp(int32_t(x), s.y, value, useOwnColours, out);
}

void StrokeSegmentSpans(const PaintSettings& settings, const Document& doc, bool rightButton, Point previous,
                        Point current, int32_t scale, std::vector<ColourSpan>& out) {
  const int32_t s = std::max(1, scale);
  const Brush brush = BrushAtScale(settings, s);
  const StrokeSymmetry symmetry = SymmetryFor(settings, doc);
  const int32_t value = ToolColourIndex(settings, doc, rightButton);
  // A brush centred just outside the picture can still reach into it, so the clip is wider by the
  // brush's larger side.
  const int64_t margin = std::max(brush.width, brush.height);
  const IntRect clip{int32_t(-margin), int32_t(-margin), int32_t(int64_t(doc.width) * s - 1 + margin),
                     int32_t(int64_t(doc.height) * s - 1 + margin)};
  std::vector<Span> line;
  for (int32_t k = 0; k < symmetry.Copies(); ++k) {
    const Point a = symmetry.Mirror(k, previous), b = symmetry.Mirror(k, current);
    line.clear();
    // The ends are the middles of the scaled blocks: at scale 4, pixel 3 maps to 14.
    LineSpans(s / 2 + int64_t(s) * a.x, s / 2 + int64_t(s) * a.y, s / 2 + int64_t(s) * b.x, s / 2 + int64_t(s) * b.y,
              line, &clip);
    StampAlong(brush, line, value, UsesOwnColours(settings, s), out);
  }
}

void PixelPerfectStroke::Step(Document& doc, UndoStack& undo, const PaintSettings& settings,
                              const PaintOptions& options, bool rightButton, Point p, bool wrap,
                              const SpanHook& cellHook) {
  const PixelPerfectCorners::Result r = corners.Step(p);
  // Puts back the pixels under the previous point when the filter drops it. This must come before
  // the new pixels are read below, or they would be saved with the dropped point's paint still on
  // them.
  if (r.remove) FillColourSpans(doc, undo, saved);
  // The point adds nothing, so `saved` keeps the pixels of the last one painted.
  if (!r.changed) return;
  const StrokeSymmetry symmetry = SymmetryFor(settings, doc);
  const int32_t value = ToolColourIndex(settings, doc, rightButton);
  std::vector<ColourSpan> stamps;
  for (int32_t k = 0; k < symmetry.Copies(); ++k) {
    const Point c = symmetry.Mirror(k, p);
    settings.brush.Stamp(c.x, c.y, value, UsesOwnColours(settings, 1), stamps);
  }
  if (wrap) WrapColourSpans(stamps, doc.width, doc.height);
  std::vector<ColourSpan> finals;
  PaintSpansBlended(doc, stamps, options, finals);
  if (cellHook) cellHook(finals);
  // Saving follows wrapping, the paint modes and the hook, so it covers just the pixels about to
  // be written. All are read before any is written, so overlapping spans save the same original
  // value.
  saved.clear();
  const Layer* layer = doc.ActiveLayer();
  for (const ColourSpan& f : finals) {
    if (f.y < 0 || f.y >= doc.height) continue;
    for (int32_t x = std::max(0, std::min(f.x0, f.x1)); x <= std::min(doc.width - 1, std::max(f.x0, f.x1)); ++x) {
      const size_t at = size_t(f.y) * doc.width + x;
      int32_t v = 0;
      // The 32-bit colour is stored in the signed colour field, to be written back by a later
      // step.
      if (layer && doc.IsTrueColour() && at < layer->rgba.size()) v = int32_t(layer->rgba[at]);
      if (layer && !doc.IsTrueColour() && at < layer->pixels.size()) v = layer->pixels[at];
      saved.push_back(ColourSpan{f.y, x, x, v, -1, false, 255});
    }
  }
  FillColourSpans(doc, undo, finals);
}

void Airbrush::Press(int32_t x, int32_t y) {
  // Unsigned arithmetic wraps by definition, so large or negative coordinates are harmless. The
  // two coordinates have different weights, so (1, 2) and (2, 1) stir the seed differently.
  seed = seed * 1664525u + uint32_t(y) + 7919u * uint32_t(x) + 1013904223u;
  // A whole dot in hand makes even a call with 0 seconds lay one; any fraction from the press
  // before is discarded.
  carry = 1;
}

int32_t Airbrush::DotsDue(int32_t radius, double seconds) {
  // A stall of more than ten seconds lays no more dots than ten seconds would.
  const double dt = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 10.0) : 0.0;
  // Radius 8 gives 190 dots a second. From a carry of 0, a frame of 0.01 s gives 1.9: one dot is
  // laid and 0.9 kept, and the next such frame reaches 2.8 and lays two. The bounds on radius and
  // time keep the total near 6.5 million, within int32_t.
  carry = float((20.0 * std::max(0, std::min(radius, 1 << 15)) + 30) * dt + carry);
  const int32_t n = int32_t(carry);
  if (n < 1) return 0;
  carry -= float(n);
  return n;
}

void Airbrush::Spray(const PaintSettings& settings, const Document& doc, bool rightButton, Point at, double seconds,
                     std::vector<ColourSpan>& out) {
  const int32_t n = DotsDue(settings.sprayRadius, seconds);
  // With no dot due the seed is left alone, while the fraction gained stays in `carry`.
  if (n < 1) return;
  std::vector<Point> dots;
  SprayPoints(seed, at.x, at.y, settings.sprayRadius, n, dots, settings.softSpray);
  const StrokeSymmetry symmetry = SymmetryFor(settings, doc);
  const int32_t value = ToolColourIndex(settings, doc, rightButton);
  // Dots are scattered once and then mirrored, so the symmetry copies show the same pattern
  // instead of separate random ones.
  for (Point d : dots)
    for (int32_t k = 0; k < symmetry.Copies(); ++k) {
      const Point c = symmetry.Mirror(k, d);
      settings.brush.Stamp(c.x, c.y, value, UsesOwnColours(settings, 1), out);
    }
}

}  // namespace qrl
