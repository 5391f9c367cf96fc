#include "paint/stroke_points.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "document/document.h"
#include "paint/brush.h"
#include "base/rounding.h"

namespace qrl {

const char* const kSymmetryModeNames[5] = {"Off", "Mirror left and right", "Mirror top and bottom", "Mirror both ways",
                                           "Rotate"};

int32_t StrokeSymmetry::Copies() const {
  switch (mode) {
    case 1:
    case 2: return 2;
    case 3: return 4;
    case 4: return std::clamp(copies, 2, 64);
    default: return 1;
  }
}

Point StrokeSymmetry::Mirror(int32_t k, Point p) const {
  auto r = [](double v) { return int32_t(std::clamp<int64_t>(RoundHalfAway(v), INT32_MIN, INT32_MAX)); };
  const double mx = 2 * centreX - p.x, my = 2 * centreY - p.y;
  if (k == 0) return p;
  switch (mode) {
    case 1: return Point{r(mx), p.y};
    case 2: return Point{p.x, r(my)};
    case 3:
      if (k == 1) return Point{r(mx), p.y};
      if (k == 2) return Point{p.x, r(my)};
      if (k == 3) return Point{r(mx), r(my)};
      return p;
    case 4: {
      const double a = k * 2 * M_PI / Copies(), dx = p.x - centreX, dy = p.y - centreY;
      return Point{r(dx * std::cos(a) - dy * std::sin(a) + centreX), r(dx * std::sin(a) + dy * std::cos(a) + centreY)};
    }
    default: return p;
  }
}

void SprayPoints(uint32_t& state, int32_t x, int32_t y, int32_t radius, int32_t count, std::vector<Point>& out,
                 bool soft) {
  if (state == 0) state = 0x9E3779B9u;
  auto draw = [&state] {
    uint32_t v = state;
    v ^= v << 13;
    v ^= v >> 17;
    v ^= v << 5;
    state = v;
    return v;
  };
  // The radius is kept within what a picture can show.
  const int64_t r = std::clamp(radius, 0, 1 << 15);
  if (count < 1) return;
  if (r == 0) {
    out.insert(out.end(), size_t(count), Point{x, y});
    return;
  }
  const uint32_t span = uint32_t(2 * r + 1);
  for (int32_t dot = 0; dot < count; ++dot) {
    for (int32_t tries = soft ? 24 : 8; tries > 0; --tries) {
      const uint32_t u1 = draw(), u2 = draw();
      const int64_t dx = int64_t(u1 % span) - r, dy = int64_t(u2 % span) - r;
      const int64_t d2 = dx * dx + dy * dy;
      if (d2 > r * r) continue;
      if (soft) {
        const double f = 1 - double(d2) / double(r * r);
        if (!(double(draw() % 10000) / 10000 < f * f)) continue;
      }
      out.push_back(Point{int32_t(x + dx), int32_t(y + dy)});
      break;
    }
  }
}

namespace {

// The line's pixels from a to b, both ends included: the walk of LineSpans
// (the minor axis at floor((2 k minor + major) / (2 major)) after k major steps).
template <typename F>
void WalkLine(Point a, Point b, F&& visit) {
  const int64_t dx = std::llabs(int64_t(b.x) - a.x), dy = std::llabs(int64_t(b.y) - a.y);
  const int64_t sx = b.x > a.x ? 1 : -1, sy = b.y > a.y ? 1 : -1;
  const bool xMajor = dx >= dy;
  const int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  for (int64_t k = 0; k <= major; ++k) {
    const int64_t num = 2 * k * minor + major, den = 2 * std::max<int64_t>(major, 1);
    const int64_t m = major == 0 ? 0 : num / den;  // num >= 0: the floor
    const int64_t x = xMajor ? a.x + sx * k : a.x + sx * m;
    const int64_t y = xMajor ? a.y + sy * m : a.y + sy * k;
    visit(Point{int32_t(x), int32_t(y)});
  }
}

// The point after k steps of the walk from a to b (the point WalkLine visits
// k-th), and the number of steps.
struct LineWalk {
  Point a, b;
  int64_t dx, dy, sx, sy, major, minor;
  bool xMajor;
  LineWalk(Point from, Point to) : a(from), b(to) {
    dx = std::llabs(int64_t(b.x) - a.x), dy = std::llabs(int64_t(b.y) - a.y);
    sx = b.x > a.x ? 1 : -1, sy = b.y > a.y ? 1 : -1;
    xMajor = dx >= dy;
    major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  }
  Point At(int64_t k) const {
    const int64_t num = 2 * k * minor + major, den = 2 * std::max<int64_t>(major, 1);
    const int64_t m = major == 0 ? 0 : num / den;
    const int64_t x = xMajor ? a.x + sx * k : a.x + sx * m;
    const int64_t y = xMajor ? a.y + sy * m : a.y + sy * k;
    return Point{int32_t(x), int32_t(y)};
  }
};

// The steps k in [0, last] whose coordinate (x or y, moving one way as k
// grows) lies in [low, high]: an interval, found by bisection. Empty: first > last.
template <typename Coordinate>
void StepsWithin(int64_t last, int64_t low, int64_t high, Coordinate coordinate, int64_t& first, int64_t& end) {
  const bool rising = coordinate(last) >= coordinate(0);
  // The first step at or past the low side (rising) or the high side (falling).
  auto firstWhere = [&](auto ok) {
    int64_t lo = 0, hi = last + 1;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (ok(mid)) hi = mid; else lo = mid + 1;
    }
    return lo;
  };
  if (rising) {
    first = firstWhere([&](int64_t k) { return coordinate(k) >= low; });
    end = firstWhere([&](int64_t k) { return coordinate(k) > high; }) - 1;
  } else {
    first = firstWhere([&](int64_t k) { return coordinate(k) <= high; });
    end = firstWhere([&](int64_t k) { return coordinate(k) < low; }) - 1;
  }
}

}  // namespace

std::vector<Point> ClippedLinePoints(Point from, Point to, const IntRect& area) {
  std::vector<Point> out;
  if (area.Empty()) return out;
  const LineWalk walk(from, to);
  int64_t x0, x1, y0, y1;
  StepsWithin(walk.major, area.x0, area.x1, [&](int64_t k) { return int64_t(walk.At(k).x); }, x0, x1);
  StepsWithin(walk.major, area.y0, area.y1, [&](int64_t k) { return int64_t(walk.At(k).y); }, y0, y1);
  const int64_t first = std::max(x0, y0), last = std::min(x1, y1);
  for (int64_t k = first; k <= last; ++k) out.push_back(walk.At(k));
  return out;
}

void LinePoints(Point from, Point to, std::vector<Point>& out) {
  bool first = true;
  WalkLine(from, to, [&](Point p) {
    if (!first) out.push_back(p);
    first = false;
  });
}

std::vector<Point> SmearPath(const Document& doc, const Brush& brush, Point from, Point to) {
  if (!brush.Valid()) return {};
  int32_t hx = 0, hy = 0;
  brush.HandlePixel(hx, hy);
  // A step moves the pixels under the brush at one point to the next point;
  // only points where the brush reaches the picture move anything, and they
  // are one run of the line. One point more on each side keeps the steps
  // into and out of the picture.
  const int64_t left = int64_t(brush.width) - 1 - hx, up = int64_t(brush.height) - 1 - hy;
  auto clampSide = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  const IntRect reach{clampSide(-int64_t(left) - 1), clampSide(-int64_t(up) - 1),
                      clampSide(int64_t(doc.width) - 1 + hx + 1), clampSide(int64_t(doc.height) - 1 + hy + 1)};
  return ClippedLinePoints(from, to, reach);
}

void SmearSpans(const Document& doc, const Brush& brush, Point from, Point to, std::vector<ColourSpan>& out) {
  if (!brush.Valid()) return;
  int32_t hx = 0, hy = 0;
  brush.HandlePixel(hx, hy);
  std::vector<Point> offsets;
  for (int32_t j = 0; j < brush.height; ++j)
    for (int32_t i = 0; i < brush.width; ++i)
      if (brush.pixels[size_t(j) * brush.width + i] >= 0) offsets.push_back(Point{i - hx, j - hy});
  const std::vector<Point> path = SmearPath(doc, brush, from, to);
  if (path.size() < 2 || offsets.empty()) return;

  const Layer* layer = doc.ActiveLayer();
  const bool trueColour = doc.IsTrueColour();
  const bool numbersOk = layer && layer->pixels.size() == doc.PixelCount();
  const bool coloursOk = layer && layer->rgba.size() == doc.PixelCount();
  auto key = [](int64_t x, int64_t y) { return uint64_t(uint32_t(y)) << 32 | uint32_t(x); };
  auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < doc.width && y < doc.height; };
  std::unordered_map<uint64_t, int64_t> smeared;
  // The value smeared at (x, y) so far, else the pixel's own value, else -1;
  // positions outside the picture give nothing (false).
  auto source = [&](int64_t x, int64_t y, int64_t& v) {
    if (!inside(x, y)) return false;
    auto it = smeared.find(key(x, y));
    if (it != smeared.end()) { v = it->second; return true; }
    const size_t at = size_t(y) * doc.width + size_t(x);
    if (trueColour) v = coloursOk ? int64_t(layer->rgba[at]) : -1;
    else v = numbersOk ? int64_t(layer->pixels[at]) : -1;
    return true;
  };
  std::vector<std::pair<uint64_t, int64_t>> noted;
  for (size_t i = 1; i < path.size(); ++i) {
    noted.clear();
    for (Point o : offsets) {
      int64_t v;
      if (!source(int64_t(path[i - 1].x) + o.x, int64_t(path[i - 1].y) + o.y, v)) continue;
      const int64_t nx = int64_t(path[i].x) + o.x, ny = int64_t(path[i].y) + o.y;
      if (inside(nx, ny)) noted.emplace_back(key(nx, ny), v);
    }
    for (const auto& [k, v] : noted) smeared[k] = v;
  }
  // Row by row, left to right, so the result does not hang on the map's order.
  std::vector<std::pair<uint64_t, int64_t>> all(smeared.begin(), smeared.end());
  std::sort(all.begin(), all.end());
  for (const auto& [k, v] : all)
    out.push_back(ColourSpan{int32_t(k >> 32), int32_t(uint32_t(k)), int32_t(uint32_t(k)), int32_t(v), -1, trueColour,
                             255});
}

PixelPerfectCorners::Result PixelPerfectCorners::Step(Point a) {
  Result r;
  if (count > 0 && points[count - 1] == a) return r;
  r.changed = true;
  if (count < 2) {
    points[count++] = a;
    return r;
  }
  const Point c = points[0], d = points[1];
  const bool side1 = std::abs(c.x - d.x) + std::abs(c.y - d.y) == 1;
  const bool side2 = std::abs(d.x - a.x) + std::abs(d.y - a.y) == 1;
  const bool diagonal = std::abs(c.x - a.x) == 1 && std::abs(c.y - a.y) == 1;
  if (side1 && side2 && diagonal) {
    r.remove = true;
    r.removed = d;
    points[0] = c;
    points[1] = a;
  } else {
    points[0] = d;
    points[1] = a;
  }
  return r;
}

}  // namespace qrl
