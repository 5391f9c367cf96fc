/*
 * Turns the points of a drag, a curve or a polygon into colour spans, without writing to the
 * picture. Each span function wraps its geometry in a `generate(scale, out)` routine and hands it
 * to RunGenerator, which calls it once at scale 1 or passes it to SmoothShapeSpans for smoothed
 * edges. Inside, a ShapeFrame fixes the value, brush, symmetry and clip for that scale; the
 * geometry is built once per symmetry copy, and Finish fills it or stamps the brush along it.
 * CurvePathPoints stands apart: its points are unrounded, unmirrored and unclipped.
 */
#include "paint/shape_tools.h"

#include <algorithm>
#include <cmath>

#include "base/shape_spans.h"
#include "document/document.h"
#include "paint/motion_paths.h"
#include "paint/paint_modes.h"

namespace qrl {

std::string PolygonLimitMessage() {
  return "A polygon may have at most " + std::to_string(kMaxPolygonCorners) + " corners.";
}

namespace {

// Rounds halves to even, as the canvas tools do.
int64_t RoundEven(double v) { return int64_t(std::nearbyint(std::clamp(v, -4.6e18, 4.6e18))); }

// What every generator shares for one scale: the value, symmetry, brush and
// the clip of the scaled picture widened by the brush.
struct ShapeFrame {
  int32_t s;
  int32_t value;
  StrokeSymmetry symmetry;
  Brush brush;
  bool own;
  IntRect clip;

  ShapeFrame(const PaintSettings& settings, const Document& doc, bool right, int32_t scale)
      : s(scale), value(ToolColourIndex(settings, doc, right)), symmetry(SymmetryFor(settings, doc)),
        brush(BrushAtScale(settings, scale)), own(UsesOwnColours(settings, scale)) {
    // The clip is widened by the brush's larger side because a stamp centred just outside the
    // picture can still reach into it. At scale 4, a picture 130 wide with a 4 x 4 brush gives
    // columns -4 to 523. The sums are made in 64 bits and capped before narrowing.
    const int64_t m = std::max(brush.width, brush.height);
    clip = IntRect{int32_t(-m), int32_t(-m), int32_t(std::min<int64_t>(int64_t(doc.width) * s - 1 + m, INT32_MAX)),
                   int32_t(std::min<int64_t>(int64_t(doc.height) * s - 1 + m, INT32_MAX))};
  }
  // Maps a picture pixel to the middle of its block of s x s scaled pixels: at scale 4, pixel 3
  // covers 12 to 15 and maps to 14. At scale 1 it maps to itself.
  int64_t X(int64_t x) const { return s / 2 + int64_t(s) * x; }
  int64_t Y(int64_t y) const { return s / 2 + int64_t(s) * y; }
  Point Scaled(Point p) const {
    // Saturates instead of wrapping, so a far-off point stays on its own side of the picture.
    auto c = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return Point{c(X(p.x)), c(Y(p.y))};
  }
  // Step 4 of the common frame: fill a filled shape, stamp an outline.
  void Finish(const PaintSettings& settings, const Document& doc, const std::vector<Span>& spans, bool filled,
              Point origin, std::vector<ColourSpan>& out) const {
    // The fill kind and `origin` count at scale 1 only, since FillSpans clips to the unscaled
    // picture. A filled shape at a larger scale takes the plain value, which is enough because
    // RunGenerator smooths filled shapes only when the fill is solid.
    if (filled && s == 1)
      FillSpans(settings, doc, spans, origin, value, out);
    else if (filled)
      SpansToColourSpans(spans, value, out);
    else
      StampAlong(brush, spans, value, own, out);
  }
};

// Runs `generate(scale, out)` once, or through SmoothShapeSpans when edges are
// smoothed.
template <typename G>
void RunGenerator(const PaintSettings& settings, const Document& doc, bool right, bool filledShape, G&& generate,
                  std::vector<ColourSpan>& out) {
  // Smoothing works with one colour, so it is left out for other paint modes, for a brush with
  // colours of its own and for gradient or pattern fills. An outline ignores the fill kind and may
  // still be smoothed.
  const bool smooth = settings.smoothEdges > 0 && settings.mode == PaintMode::Colour && !settings.brush.ownColours &&
                      !(filledShape && settings.fillKind != 0);
  if (!smooth) {
    generate(1, out);
    return;
  }
  SmoothShapeSpans([&](int32_t scale, std::vector<ColourSpan>& list) { generate(scale, list); },
                   ToolColourIndex(settings, doc, right), settings.smoothEdges, PictureClip(doc, 0), out);
}

}  // namespace

void ShapeSpans(const PaintSettings& settings, const Document& doc, bool rightButton, Point p0, Point p1,
                std::vector<ColourSpan>& out) {
  const Tool tool = settings.tool;
  const bool filled = IsFilledTool(tool);
  auto generate = [&](int32_t scale, std::vector<ColourSpan>& list) {
    const ShapeFrame f(settings, doc, rightButton, scale);
    std::vector<Span> spans;
    // Each copy is finished by itself, so a gradient starts from that copy's own origin.
    for (int32_t k = 0; k < f.symmetry.Copies(); ++k) {
      spans.clear();
      const Point a = f.symmetry.Mirror(k, p0), b = f.symmetry.Mirror(k, p1);
      Point origin = a;
      if (tool == Tool::Line) {
        LineSpans(f.X(a.x), f.Y(a.y), f.X(b.x), f.Y(b.y), spans, &f.clip);
      } else if (tool == Tool::Rectangle || tool == Tool::FilledRectangle) {
        // A rectangle's gradient starts from its middle, not from the press point. The sums are
        // 64-bit so that far-apart corners do not overflow.
        origin = f.symmetry.Mirror(k, Point{int32_t((int64_t(p0.x) + p1.x) / 2), int32_t((int64_t(p0.y) + p1.y) / 2)});
        // Two opposite corners describe only an upright rectangle. In this mode all four are
        // mirrored one by one and joined as a polygon, so the copy may be tilted.
        if (f.symmetry.mode == 4) {
          std::vector<Point> corners;
          for (Point c : {p0, Point{p1.x, p0.y}, p1, Point{p0.x, p1.y}}) corners.push_back(f.Scaled(f.symmetry.Mirror(k, c)));
          PolygonSpans(corners, filled, spans, &f.clip);
        } else if (filled && scale > 1) {
          // A filled rectangle covers whole scaled blocks, not just the area between pixel
          // centres. At scale 4, columns 2 to 5 become 8 to 23, where the centres would give 10 to
          // 22.
          const int64_t top = int64_t(scale) * std::min(a.y, b.y), bottom = int64_t(scale) * (std::max(a.y, b.y) + 1) - 1;
          const int64_t left = int64_t(scale) * std::min(a.x, b.x), right = int64_t(scale) * (std::max(a.x, b.x) + 1) - 1;
          RectangleSpans(left, top, right, bottom, true, spans, &f.clip);
        } else {
          RectangleSpans(f.X(a.x), f.Y(a.y), f.X(b.x), f.Y(b.y), filled, spans, &f.clip);
        }
      } else if (tool == Tool::Circle || tool == Tool::FilledCircle) {
        // The radius is measured in units of the pixel's shape, then divided back per axis, so the
        // circle looks round on pixels that are not square. With pixels 2 wide and 1 high, a drag
        // of 3 columns gives r = 6, hence radii of 3 columns and 6 rows.
        const double pw = std::max(1, doc.mode.pixelWidth), ph = std::max(1, doc.mode.pixelHeight);
        const double r = std::hypot((double(p1.x) - p0.x) * pw, (double(p1.y) - p0.y) * ph);
        EllipseSpans(f.X(a.x), f.Y(a.y), RoundEven(r / pw * scale), RoundEven(r / ph * scale), filled, spans, &f.clip);
      } else if (tool == Tool::Ellipse || tool == Tool::FilledEllipse) {
        // The press point is the centre and the drag gives the two radii, so the shape spans twice
        // the drag.
        EllipseSpans(f.X(a.x), f.Y(a.y), int64_t(scale) * std::llabs(int64_t(p0.x) - p1.x),
                     int64_t(scale) * std::llabs(int64_t(p0.y) - p1.y), filled, spans, &f.clip);
      } else {
        return;
      }
      f.Finish(settings, doc, spans, filled, origin, list);
    }
  };
  RunGenerator(settings, doc, rightButton, filled, generate, out);
}

void CurveSpansFor(const PaintSettings& settings, const Document& doc, bool rightButton, Point start, Point end,
                   Point bend, std::vector<ColourSpan>& out) {
  auto generate = [&](int32_t scale, std::vector<ColourSpan>& list) {
    const ShapeFrame f(settings, doc, rightButton, scale);
    std::vector<Span> spans;
    for (int32_t k = 0; k < f.symmetry.Copies(); ++k) {
      spans.clear();
      const double ax = f.X(f.symmetry.Mirror(k, start).x), ay = f.Y(f.symmetry.Mirror(k, start).y);
      const double ex = f.X(f.symmetry.Mirror(k, end).x), ey = f.Y(f.symmetry.Mirror(k, end).y);
      const double cx = f.X(f.symmetry.Mirror(k, bend).x), cy = f.Y(f.symmetry.Mirror(k, bend).y);
      const double d = std::hypot(cx - ax, cy - ay) + std::hypot(ex - cx, ey - cy);
      // Steps beyond a few per pixel of the clip's perimeter add nothing to see.
      const double cap = 4.0 * (double(f.clip.Width()) + double(f.clip.Height())) + 1024;
      // One step for about every two pixels of the path start-bend-end: a length of 20 gives 12
      // steps. The cap keeps a bend far outside the picture from costing endless steps.
      const int64_t n = 2 + int64_t(std::min(std::floor(d / 2), cap));
      int64_t px = int64_t(ax), py = int64_t(ay);
      // The start pixel is added directly, since a curve whose three points coincide draws no line
      // below and would otherwise paint nothing.
      spans.push_back(Span{int32_t(py), int32_t(px), int32_t(px)});
      for (int64_t i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        const int64_t bx = RoundEven(u * u * ax + 2 * t * u * cx + t * t * ex);
        const int64_t by = RoundEven(u * u * ay + 2 * t * u * cy + t * t * ey);
        // `px`, `py` stay at the last distinct point, so the next line joins on without a gap.
        if (bx == px && by == py) continue;
        LineSpans(px, py, bx, by, spans, &f.clip);
        px = bx;
        py = by;
      }
      f.Finish(settings, doc, spans, false, Point{}, list);
    }
  };
  RunGenerator(settings, doc, rightButton, false, generate, out);
}

bool PolygonSpansFor(const PaintSettings& settings, const Document& doc, bool rightButton,
                     const std::vector<Point>& corners, bool filled, std::vector<ColourSpan>& out) {
  if (corners.size() > kMaxPolygonCorners) return false;
  if (corners.empty()) return true;
  // Settled before RunGenerator, so two corners marked as filled are stamped and smoothed as an
  // outline.
  filled = filled && corners.size() >= 3;
  auto generate = [&](int32_t scale, std::vector<ColourSpan>& list) {
    const ShapeFrame f(settings, doc, rightButton, scale);
    std::vector<Span> spans;
    std::vector<Point> copied;
    for (int32_t k = 0; k < f.symmetry.Copies(); ++k) {
      spans.clear();
      copied.clear();
      int64_t sx = 0, sy = 0;
      for (Point c : corners) {
        const Point m = f.symmetry.Mirror(k, c);
        sx += m.x;
        sy += m.y;
        copied.push_back(f.Scaled(m));
      }
      const int64_t n = int64_t(corners.size());
      // The gradient origin is the mean of the mirrored corners: a square from 0 to 10 gives (5,
      // 5). `n` is not zero, as an empty list has already returned.
      const Point origin{int32_t(sx / n), int32_t(sy / n)};
      PolygonSpans(copied, filled, spans, &f.clip);
      f.Finish(settings, doc, spans, filled, origin, list);
    }
  };
  RunGenerator(settings, doc, rightButton, filled, generate, out);
  return true;
}

std::vector<PathPoint> CurvePathPoints(Point a, Point e, Point c) {
  const double d = std::hypot(double(a.x) - c.x, double(a.y) - c.y) + std::hypot(double(c.x) - e.x, double(c.y) - e.y);
  // A length of 20 gives m = 80, so 81 points with both ends included; three equal points still
  // give 9. The upper bound of a million limits the memory a far-off bend can take.
  const int64_t m = std::max<int64_t>(8, int64_t(std::min(4 * d, 1e6)));
  std::vector<PathPoint> points;
  points.reserve(size_t(m) + 1);
  for (int64_t i = 0; i <= m; ++i) {
    const double t = double(i) / m, u = 1 - t;
    points.push_back(PathPoint{u * u * a.x + 2 * t * u * c.x + t * t * e.x, u * u * a.y + 2 * t * u * c.y + t * t * e.y});
  }
  return points;
}

}  // namespace qrl
