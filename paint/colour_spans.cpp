/*
 * Turns spans into coloured spans, wraps them round the picture's edges, and writes them to the
 * active layer or to the preview. Wrapping comes before filling, because filling cuts off whatever
 * lies outside the picture. Both fills report each clipped stretch to the undo stack, write it,
 * and then mark it as dirty. The preview takes the same spans but touches neither the undo stack
 * nor the layer's dirty area.
 */
#include "paint/colour_spans.h"

#include <algorithm>

#include "document/document.h"
#include "document/undo_stack.h"

namespace qrl {

void SpansToColourSpans(const std::vector<Span>& spans, int32_t colour, std::vector<ColourSpan>& out) {
  // The new spans are added after those already in `out`.
  out.reserve(out.size() + spans.size());
  for (const Span& s : spans) out.push_back(ColourSpan{s.y, s.x0, s.x1, colour, -1, false, 255});
}

void WrapColourSpans(std::vector<ColourSpan>& spans, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return;
  // Spans that all lie inside are left exactly as they are, without building a new list.
  bool allInside = std::all_of(spans.begin(), spans.end(), [&](const ColourSpan& s) {
    return s.y >= 0 && s.y < height && std::min(s.x0, s.x1) >= 0 && std::max(s.x0, s.x1) < width;
  });
  if (allInside) return;
  std::vector<ColourSpan> wrapped;
  wrapped.reserve(spans.size() + spans.size() / 4);
  const int64_t w = width, h = height;
  for (const ColourSpan& s : spans) {
    ColourSpan piece = s;
    // Adding h after the first remainder handles rows above the picture: with a height of 10, row
    // -1 gives 9.
    piece.y = int32_t(((int64_t(s.y) % h) + h) % h);
    // n is one less than the number of pixels. It is worked out in 64 bits because the ends may be
    // as far apart as the 32-bit range.
    int64_t a = std::min(s.x0, s.x1), n = int64_t(std::max(s.x0, s.x1)) - a;
    // A span at least as wide as the picture covers the whole row; cut in two, it could overlap
    // itself.
    if (n + 1 >= w) {
      piece.x0 = 0;
      piece.x1 = width - 1;
      wrapped.push_back(piece);
      continue;
    }
    int64_t start = ((a % w) + w) % w;
    // With a width of 10, the span 8..12 has start 8 and n 4, which passes the edge and gives 8..9
    // and 0..2.
    if (start + n < w) {
      piece.x0 = int32_t(start);
      piece.x1 = int32_t(start + n);
      wrapped.push_back(piece);
    } else {
      piece.x0 = int32_t(start);
      piece.x1 = width - 1;
      wrapped.push_back(piece);
      piece.x0 = 0;
      piece.x1 = int32_t(start + n - w);
      wrapped.push_back(piece);
    }
  }
  spans.swap(wrapped);
}

namespace {

// Clips one span to the picture; false when nothing of it is inside.
bool ClipSpan(const Document& doc, int32_t y, int32_t x0, int32_t x1, IntRect& r) {
  if (y < 0 || y >= doc.height) return false;
  int32_t left = std::max(0, std::min(x0, x1));
  int32_t right = std::min(doc.width - 1, std::max(x0, x1));
  // A span wholly to one side ends up with its ends crossed after clipping.
  if (right < left) return false;
  r = IntRect{left, y, right, y};
  return true;
}

}  // namespace

bool FillColourSpans(Document& doc, UndoStack& undo, const std::vector<ColourSpan>& spans) {
  Layer* layer = doc.ActiveLayer();
  // False means that the layer can't be painted on. Spans that miss the picture are skipped and
  // the result is still true.
  if (!layer || layer->locked) return false;
  const bool trueColour = doc.IsTrueColour();
  if (trueColour && layer->rgba.size() != doc.PixelCount()) return false;
  if (!trueColour && layer->pixels.size() != doc.PixelCount()) return false;
  for (const ColourSpan& s : spans) {
    IntRect r;
    if (!ClipSpan(doc, s.y, s.x0, s.x1, r)) continue;
    // The undo stack is told while the rectangle still holds its old pixels, so this has to come
    // before the fill.
    undo.TouchRect(doc, r);
    const size_t at = size_t(r.y0) * doc.width + r.x0;
    if (trueColour)
      std::fill_n(layer->rgba.begin() + at, r.Width(), uint32_t(s.colour));
    else
      std::fill_n(layer->pixels.begin() + at, r.Width(), uint8_t(std::clamp(s.colour, 0, 255)));
    layer->dirty.Include(r);
    doc.changed = true;
  }
  return true;
}

bool Document::FillSpansWithColour(UndoStack& undo, const std::vector<Span>& spans, int32_t colour) {
  Document& doc = *this;
  Layer* layer = doc.ActiveLayer();
  if (!layer || layer->locked) return false;
  if (layer->pixels.size() != doc.PixelCount()) return false;
  // Clamped before narrowing: 300 becomes 255, where a plain cast would give 44.
  const uint8_t value = uint8_t(std::clamp(colour, 0, 255));
  for (const Span& s : spans) {
    IntRect r;
    if (!ClipSpan(doc, s.y, s.x0, s.x1, r)) continue;
    undo.TouchRect(doc, r);
    std::fill_n(layer->pixels.begin() + size_t(r.y0) * doc.width + r.x0, r.Width(), value);
    layer->dirty.Include(r);
    doc.changed = true;
  }
  return true;
}

// A locked layer does not stop the preview, as no layer is looked at here. The spans are passed on
// unclipped.
void PreviewColourSpans(Document& doc, const std::vector<ColourSpan>& spans) {
  for (const ColourSpan& s : spans) {
    if (doc.IsTrueColour())
      doc.FillPreviewRgbaSpan(s.y, s.x0, s.x1, uint32_t(s.colour));
    else
      doc.FillPreviewSpan(s.y, s.x0, s.x1, std::clamp(s.colour, 0, 255));
  }
}

}  // namespace qrl
