#pragma once
#include <cstdint>
#include <vector>

#include "base/int_rect.h"
#include "base/span.h"
#include "base/point.h"

namespace qrl {

// The span rasterisers. Each appends to `out` and never clears it. None clips
// to a picture: writers do. `clip`, when given, only limits the work: rows (and
// for lines, columns) wholly outside it are not produced, so a shape far larger
// than the picture costs no more than the picture. Every pixel inside the clip
// is the same as without it.

// The all-octant Bresenham line, both ends included; pixels on one row join
// into one span.
void LineSpans(int64_t x0, int64_t y0, int64_t x1, int64_t y1, std::vector<Span>& out,
               const IntRect* clip = nullptr);
void RectangleSpans(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool filled, std::vector<Span>& out,
                    const IntRect* clip = nullptr);
void EllipseSpans(int64_t cx, int64_t cy, int64_t rx, int64_t ry, bool filled, std::vector<Span>& out,
                  const IntRect* clip = nullptr);
// Filled polygons use the even-odd rule at pixel centres; the closed outline
// is always added.
void PolygonSpans(const std::vector<Point>& vertices, bool filled, std::vector<Span>& out,
                  const IntRect* clip = nullptr);
// Orders each span's ends, sorts by row and first column and joins spans that
// overlap or touch.
void MergeSpans(std::vector<Span>& spans);
// The spans thickened by a pen of size p (1..256, square or round), merged
// into `out`, which is then merged as a whole.
void PenShapeSpans(const std::vector<Span>& spans, int32_t penSize, bool square, std::vector<Span>& out);
// The 4-connected area of equal values around (x, y); nothing when outside.
void FloodFillSpans(const uint8_t* grid, int32_t width, int32_t height, int32_t x, int32_t y,
                    std::vector<Span>& out);
void FloodFillSpans(const uint32_t* grid, int32_t width, int32_t height, int32_t x, int32_t y,
                    std::vector<Span>& out);

}  // namespace qrl
