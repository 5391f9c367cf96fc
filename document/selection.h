#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/int_rect.h"
#include "base/span.h"
#include "base/point.h"

namespace qrl {

// One stretch of a selection's outline in pixel-corner coordinates: the corner
// (x, y) is the top-left corner of pixel (x, y). Always horizontal (y0 == y1)
// or vertical (x0 == x1).
struct Segment {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const Segment&) const = default;
};

// The selected area of a canvas (pixels of a picture, cells of a tile map): a
// bounding rectangle and one byte a pixel over it, row by row, 1 selected and
// 0 not. Pixels outside `bounds` are never selected. Every operation that
// changes the shape leaves `bounds` the tight box of what is selected, inside
// the picture size it was given (FromBoundsAndMask takes what it is given).
// A selection whose mask does not have exactly one byte for each pixel of its
// bounds (or whose bounds lie more than 2^30 from the origin) selects nothing:
// every member checks this before it touches the mask.
// A plain value; sessions share immutable copies with their undo steps.
class Selection {
 public:
  IntRect bounds;             // (0, 0, -1, -1) for no selection
  std::vector<uint8_t> mask;  // bounds.Width() x bounds.Height() bytes; empty with no selection

  // True when nothing is selected.
  bool Empty() const { return bounds.Empty(); }
  // True when pixel (x, y) is selected; false anywhere outside `bounds`.
  bool Selected(int32_t x, int32_t y) const;
  // How many pixels are selected (the number of non-zero mask bytes).
  size_t Count() const;
  // Same rectangle and byte-for-byte the same mask.
  bool operator==(const Selection&) const = default;

  // Replaces the selection by the union of the spans clipped to a width x
  // height picture. Spans may have their ends in either order; rows outside
  // the picture and spans left empty by clipping are skipped. No span left
  // gives an empty selection.
  void SetFromSpans(const std::vector<Span>& spans, int32_t width, int32_t height);

  // The rectangle between two corners given in any order, clipped to the
  // picture; empty when it lies wholly outside.
  static Selection Rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, int32_t height);
  // The filled polygon through the points (inside and edges), clipped to the
  // picture; fewer than 3 points give an empty selection.
  static Selection FromPolygon(const std::vector<Point>& points, int32_t width, int32_t height);
  // The rectangle and mask exactly as given (a saved selection read back);
  // empty when the rectangle is empty, lies more than 2^30 from the origin, or
  // the mask does not have exactly one byte for each of its pixels.
  static Selection FromBoundsAndMask(const IntRect& rect, std::vector<uint8_t>&& mask);
  // The non-zero bytes of a whole-picture mask (width x height bytes, row by
  // row); empty when the sizes do not match or no byte is set.
  static Selection FromMask(const std::vector<uint8_t>& mask, int32_t width, int32_t height);

  // Union with another selection.
  void Add(const Selection& other);
  // Removes the other selection's pixels; bounds shrink to what is left.
  void Subtract(const Selection& other);
  // Keeps only the pixels the other selection selects too.
  void Intersect(const Selection& other);
  // Moves every selected pixel by (dx, dy); what leaves the width x height
  // picture is dropped.
  void Move(int32_t dx, int32_t dy, int32_t width, int32_t height);
  // Selects every pixel of the width x height picture that was not selected,
  // and nothing else.
  void Invert(int32_t width, int32_t height);

  // The selected pixels as spans: rows top to bottom, in each row the runs
  // left to right, each with its ends in order.
  std::vector<Span> ToSpans() const;
  // The selected part of each span (ends in either order), as runs from left
  // to right with their ends in order, span after span. Nothing for an empty
  // selection or one whose mask does not fit its bounds.
  std::vector<Span> CutSpans(const std::vector<Span>& spans) const;
  // The border between selected and unselected pixels: every horizontal
  // segment (top row first, left to right), then every vertical one (left
  // column first, top to bottom). Nothing for an empty selection.
  std::vector<Segment> Outline() const;
  // As above, into `out` (which is cleared first).
  void Outline(std::vector<Segment>& out) const;

 private:
  // No selection: empty bounds and mask.
  void Clear();
  // Shrinks bounds to the selected pixels, 1 in every selected byte; empties
  // the selection when nothing is left.
  void Tighten();
};

}  // namespace qrl
