#pragma once
#include <cstdint>
#include <vector>

#include "base/int_rect.h"
#include "base/point.h"
#include "paint/colour_spans.h"

namespace qrl {

class Document;
class Brush;

// The symmetric copies of a stroke's points.
struct StrokeSymmetry {
  int32_t mode = 0;    // 0 off, 1 mirror left and right, 2 top and bottom, 3 both ways, 4 rotate
  int32_t copies = 4;  // copies for mode 4
  double centreX = 0, centreY = 0;  // the picture's centre, (width - 1) / 2 and (height - 1) / 2

  // 2 for modes 1 and 2, 4 for mode 3, `copies` clamped to 2..64 for mode 4,
  // 1 otherwise.
  int32_t Copies() const;
  // The k-th copy of a point (copy 0 is the point itself).
  Point Mirror(int32_t k, Point p) const;
};

extern const char* const kSymmetryModeNames[5];

// The airbrush's random state: one 32-bit xorshift state kept between calls
// (0: not seeded yet). The caller owns it and may fix it, so the same state
// gives the same dots.
// Appends `count` dots spread over the disc of `radius` round (x, y): even
// over the disc, or dense in the middle and thinning out when `soft`. A dot
// whose tries all miss adds nothing.
void SprayPoints(uint32_t& state, int32_t x, int32_t y, int32_t radius, int32_t count, std::vector<Point>& out,
                 bool soft);

// Appends one-pixel spans that drag the pixels under the brush from `from`
// to `to` along the line between them (the active layer's pixels, and what
// the call smeared before). Nothing for a single point or an empty brush.
void SmearSpans(const Document& doc, const Brush& brush, Point from, Point to, std::vector<ColourSpan>& out);
// The points of the line from `from` to `to` at which the brush reaches the
// picture (plus one on each side): the part of the drag a smear works on,
// however far the line runs outside the picture.
std::vector<Point> SmearPath(const Document& doc, const Brush& brush, Point from, Point to);

// The points of the line from `from` to `to` (both ends included, as
// LinePoints walks it) that lie inside `area`, without walking the rest.
std::vector<Point> ClippedLinePoints(Point from, Point to, const IntRect& area);

// Appends the line's points after `from`, up to and including `to`.
void LinePoints(Point from, Point to, std::vector<Point>& out);

// Takes doubled corners out of one-pixel freehand lines.
struct PixelPerfectCorners {
  Point points[2];
  int32_t count = 0;

  struct Result {
    bool changed = false;  // the point was new: paint it
    bool remove = false;   // the point `removed` was the corner of an L: put it back
    Point removed;
  };
  Result Step(Point a);
  void Reset() { count = 0; }
};

}  // namespace qrl
