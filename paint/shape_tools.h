#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/point.h"
#include "paint/colour_spans.h"
#include "paint/stroke_painting.h"

namespace qrl {

class Document;

// The most corners a polygon may have; the polygon tools refuse more with
// PolygonLimitMessage.
constexpr size_t kMaxPolygonCorners = 16384;
std::string PolygonLimitMessage();

// The spans of the current tool's line, rectangle, circle or ellipse between
// the press point p0 and the current or release point p1, with symmetry, the
// brush, the fill kind of filled tools and smoothed edges. Built only over the
// picture widened by the brush.
void ShapeSpans(const PaintSettings& settings, const Document& doc, bool rightButton, Point p0, Point p1,
                std::vector<ColourSpan>& out);

// The curve from `start` to `end` pulled towards `bend`.
void CurveSpansFor(const PaintSettings& settings, const Document& doc, bool rightButton, Point start, Point end,
                   Point bend, std::vector<ColourSpan>& out);

// A polygon through the corners; filled only with three corners or more.
// False (and nothing) for more than kMaxPolygonCorners corners.
bool PolygonSpansFor(const PaintSettings& settings, const Document& doc, bool rightButton,
                     const std::vector<Point>& corners, bool filled, std::vector<ColourSpan>& out);

// The curve's points B(i / m), i = 0..m, unrounded, for anim paint along it:
// m = 4 x (|a - c| + |c - e|) at least 8.
struct PathPoint;
std::vector<PathPoint> CurvePathPoints(Point start, Point end, Point bend);

}  // namespace qrl
