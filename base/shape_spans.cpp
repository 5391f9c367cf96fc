/*
 * Turns shapes into spans, runs of pixels on one row, appended to the caller's vector. Lines go
 * pixel by pixel through JoinPixel, while rectangles, ellipses and polygon fills send whole runs
 * through Emit; both cut to the clip, and polygon outlines reuse the line code. Positions are
 * worked out in 64 bits and narrowed to int32_t when a span is stored. Shapes may leave
 * overlapping, unsorted spans; PenShapeSpans ends with MergeSpans, which orders and joins them.
 * Flood fills read a grid instead and share working memory between fills on one thread.
 */
#include "base/shape_spans.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/large_pages.h"

namespace qrl {

namespace {

// Division in C++ rounds towards zero: -1 / 2 gives 0 with remainder -1, so one is taken off to
// reach the floor, -1.
int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

bool RowInside(int64_t row, const IntRect* clip) {
  if (clip) return row >= clip->y0 && row <= clip->y1;
  // Even without a clip the row must fit the int32_t that Span stores.
  return row >= std::numeric_limits<int32_t>::min() && row <= std::numeric_limits<int32_t>::max();
}

// Appends a span, cut to the clip's columns; a span wholly outside is dropped.
void Emit(std::vector<Span>& out, int64_t row, int64_t a, int64_t b, const IntRect* clip) {
  if (a > b) std::swap(a, b);
  if (!RowInside(row, clip)) return;
  int64_t lo = clip ? clip->x0 : std::numeric_limits<int32_t>::min();
  int64_t hi = clip ? clip->x1 : std::numeric_limits<int32_t>::max();
  if (b < lo || a > hi) return;
  out.push_back(Span{int32_t(row), int32_t(std::max(a, lo)), int32_t(std::min(b, hi))});
}

// A visited line pixel joins the last span when it lies on the same row and
// touches it.
void JoinPixel(std::vector<Span>& out, int64_t x, int64_t y, const IntRect* clip) {
  // Held to the int32_t range before the test, since a plain cast could wrap a far coordinate into
  // the clip.
  if (clip && !clip->Contains(int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                              int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX))))
    return;
  // Only a pixel right beside the last span joins it. One visited twice in a row, such as the
  // corner shared by two polygon edges, gets a span of its own.
  if (!out.empty()) {
    Span& last = out.back();
    if (last.y == y) {
      if (x == int64_t(last.x1) + 1) { last.x1 = int32_t(x); return; }
      if (x + 1 == last.x0) { last.x0 = int32_t(x); return; }
    }
  }
  out.push_back(Span{int32_t(y), int32_t(x), int32_t(x)});
}

}  // namespace

// The Bresenham walk in closed form: along the major axis every step moves one
// pixel, and after k steps the minor axis has moved floor((2 k minor + major) /
// (2 major)) pixels. That gives the walk's exact pixels for any stretch of it,
// so a clipped line starts where it enters the clip instead of walking there.
void LineSpans(int64_t x0, int64_t y0, int64_t x1, int64_t y1, std::vector<Span>& out, const IntRect* clip) {
  const int64_t dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
  const int64_t sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
  const bool xMajor = dx >= dy;
  const int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  const int64_t start = xMajor ? x0 : y0, step = xMajor ? sx : sy;
  int64_t kMin = 0, kMax = major;
  if (clip) {
    int64_t lo = xMajor ? clip->x0 : clip->y0, hi = xMajor ? clip->x1 : clip->y1;
    // Positions start + step * k inside lo..hi.
    int64_t ka = step > 0 ? lo - start : start - hi;
    int64_t kb = step > 0 ? hi - start : start - lo;
    // From 10 down to 0 under a clip of 0..4, ka is 6 and kb is 10, so k runs 6..10. A line that
    // misses the clip on this axis leaves kMin above kMax and the loop does not run. The minor
    // axis is left to JoinPixel.
    kMin = std::max(kMin, ka);
    kMax = std::min(kMax, kb);
  }
  for (int64_t k = kMin; k <= kMax; ++k) {
    // A single point has major 0 and must not reach the division. From (0, 0) to (5, 2) the minor
    // steps for k = 0..5 are 0, 0, 1, 1, 2, 2.
    int64_t m = major == 0 ? 0 : FloorDiv(2 * k * minor + major, 2 * major);
    int64_t x = xMajor ? x0 + sx * k : x0 + sx * m;
    int64_t y = xMajor ? y0 + sy * m : y0 + sy * k;
    JoinPixel(out, x, y, clip);
  }
}

void RectangleSpans(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool filled, std::vector<Span>& out,
                    const IntRect* clip) {
  int64_t top = std::min(y0, y1), bottom = std::max(y0, y1);
  int64_t a = std::min(x0, x1), b = std::max(x0, x1);
  // The clip limits only the rows walked. top and bottom stay as they are, so a row that comes
  // first because of the clip still gets just its two sides.
  int64_t from = top, to = bottom;
  if (clip) { from = std::max<int64_t>(from, clip->y0); to = std::min<int64_t>(to, clip->y1); }
  for (int64_t row = from; row <= to; ++row) {
    if (filled || row == top || row == bottom) {
      Emit(out, row, a, b, clip);
    } else {
      Emit(out, row, a, a, clip);
      if (b != a) Emit(out, row, b, b, clip);
    }
  }
}

void EllipseSpans(int64_t cx, int64_t cy, int64_t rx, int64_t ry, bool filled, std::vector<Span>& out,
                  const IntRect* clip) {
  rx = std::llabs(rx);
  ry = std::llabs(ry);
  if (ry == 0) {
    Emit(out, cy, cx - rx, cx + rx, clip);
    return;
  }
  // Half a pixel more height gives the end rows some width. With rx 6 and ry 4, the half widths
  // from the middle row outwards are 6, 6, 5, 4, 3.
  const double r2 = (double(ry) + 0.5) * (double(ry) + 0.5);
  auto halfWidth = [&](int64_t i) -> int64_t {
    if (i < -ry || i > ry) return -1;
    double t = std::max(0.0, 1.0 - double(i) * double(i) / r2);
    return int64_t(std::floor(std::sqrt(t) * double(rx) + 0.5));
  };
  int64_t from = -ry, to = ry;
  // Neighbouring rows are still measured on the whole ellipse, so the clip's edge does not look
  // like a top or bottom.
  if (clip) { from = std::max(from, int64_t(clip->y0) - cy); to = std::min(to, int64_t(clip->y1) - cy); }
  for (int64_t i = from; i <= to; ++i) {
    int64_t w = halfWidth(i);
    if (filled) {
      Emit(out, cy + i, cx - w, cx + w, clip);
      continue;
    }
    // The outline on a row starts one pixel outside the narrower neighbour's edge, which leaves no
    // gap where the width changes quickly. If w is 9 and the neighbours have 10 and 5, columns
    // 6..9 are drawn on both sides. Beyond the ends the half width is -1, so m is 0 and the end
    // row is drawn whole.
    int64_t m = std::min(w, std::min(halfWidth(i - 1), halfWidth(i + 1)) + 1);
    if (m > 0) {
      Emit(out, cy + i, cx - w, cx - m, clip);
      Emit(out, cy + i, cx + m, cx + w, clip);
    } else {
      Emit(out, cy + i, cx - w, cx + w, clip);
    }
  }
}

void PolygonSpans(const std::vector<Point>& vertices, bool filled, std::vector<Span>& out, const IntRect* clip) {
  const size_t n = vertices.size();
  if (n == 0) return;
  if (n == 1) {
    Emit(out, vertices[0].y, vertices[0].x, vertices[0].x, clip);
    return;
  }
  if (filled && n >= 3) {
    int64_t minY = vertices[0].y, maxY = vertices[0].y;
    for (const Point& p : vertices) { minY = std::min<int64_t>(minY, p.y); maxY = std::max<int64_t>(maxY, p.y); }
    if (clip) { minY = std::max<int64_t>(minY, clip->y0); maxY = std::min<int64_t>(maxY, clip->y1); }
    std::vector<double> crossings;
    for (int64_t y = minY; y <= maxY; ++y) {
      crossings.clear();
      // Vertices lie on whole rows, so a line through the pixel centres never meets one, and a
      // closed outline crosses it an even number of times.
      const double line = double(y) + 0.5;
      for (size_t k = 0; k < n; ++k) {
        const Point& p = vertices[k];
        const Point& q = vertices[(k + 1) % n];
        if (p.y == q.y) continue;
        const Point& low = p.y < q.y ? p : q;
        const Point& high = p.y < q.y ? q : p;
        if (double(low.y) <= line && line < double(high.y))
          crossings.push_back(double(low.x) + double(high.x - low.x) * (line - low.y) / double(high.y - low.y));
      }
      std::sort(crossings.begin(), crossings.end());
      for (size_t c = 0; c + 1 < crossings.size(); c += 2) {
        // Keeps the pixels whose centres lie between the crossings: 1.2 and 4.7 give 1..4.
        int64_t a = int64_t(std::ceil(crossings[c] - 0.5));
        int64_t b = int64_t(std::floor(crossings[c + 1] - 0.5));
        // Crossings 2.6 and 3.4 hold no centre and give a = 3, b = 2; Emit would swap these and
        // draw both pixels.
        if (a <= b) Emit(out, y, a, b, clip);
      }
    }
  }
  // The last edge returns to the first vertex. Two vertices give the same line there and back.
  for (size_t k = 0; k < n; ++k) {
    const Point& p = vertices[k];
    const Point& q = vertices[(k + 1) % n];
    LineSpans(p.x, p.y, q.x, q.y, out, clip);
  }
}

void MergeSpans(std::vector<Span>& spans) {
  for (Span& s : spans)
    if (s.x0 > s.x1) std::swap(s.x0, s.x1);
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
  // Joined spans gather at the front, in place; kept never passes i, so no unread span is
  // overwritten.
  size_t kept = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    // The sum is taken in 64 bits, as x1 may be the largest int32_t.
    if (kept > 0 && spans[i].y == spans[kept - 1].y && int64_t(spans[i].x0) <= int64_t(spans[kept - 1].x1) + 1) {
      // A span lying inside the one before must not shorten it.
      spans[kept - 1].x1 = std::max(spans[kept - 1].x1, spans[i].x1);
    } else {
      spans[kept++] = spans[i];
    }
  }
  spans.resize(kept);
}

void PenShapeSpans(const std::vector<Span>& spans, int32_t penSize, bool square, std::vector<Span>& out) {
  const int32_t p = std::clamp(penSize, 1, 256);
  if (p == 1) {
    out.insert(out.end(), spans.begin(), spans.end());
    MergeSpans(out);
    return;
  }
  // The pen's offset to its upper left: a pen of 4 has h = 1 and covers offsets -1..2, one further
  // towards higher columns and rows.
  const int32_t h = (p - 1) / 2;
  struct PenRow { int32_t k0, k1; bool used; };
  std::vector<PenRow> pen(p, PenRow{0, p - 1, true});
  if (!square && p > 2) {
    const double c = (p - 1) / 2.0, r = p / 2.0 - 0.25;
    for (int32_t j = 0; j < p; ++j) {
      pen[j].used = false;
      for (int32_t k = 0; k < p; ++k) {
        // A disc meets a row in one unbroken run, so k0 and k1 describe it fully. For a pen of 3,
        // r * r is 1.5625: the corners, at 2, fall outside and a plus of five pixels is left.
        if ((k - c) * (k - c) + (j - c) * (j - c) <= r * r) {
          if (!pen[j].used) { pen[j].k0 = k; pen[j].used = true; }
          pen[j].k1 = k;
        }
      }
    }
  }
  std::vector<Span> thick;
  thick.reserve(spans.size() * size_t(p));
  for (const Span& s : spans) {
    int64_t a = std::min(s.x0, s.x1), b = std::max(s.x0, s.x1);
    for (int32_t j = 0; j < p; ++j) {
      if (!pen[j].used) continue;
      int64_t row = int64_t(s.y) + j - h;
      int64_t left = a + pen[j].k0 - h, right = b + pen[j].k1 - h;
      if (row < INT32_MIN || row > INT32_MAX) continue;
      thick.push_back(Span{int32_t(row), int32_t(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX)),
                           int32_t(std::clamp<int64_t>(right, INT32_MIN, INT32_MAX))});
    }
  }
  MergeSpans(thick);
  out.insert(out.end(), thick.begin(), thick.end());
  MergeSpans(out);
}

namespace {

// The working memory of the flood fills on one thread, kept from fill to
// fill: a fill of a big layer would otherwise spend much of its time
// faulting in a fresh picture-sized array. A pixel is visited in the current
// fill when its mark equals the fill's stamp, so the marks need clearing only
// once every 255 fills.
class FillMarks {
 public:
  // Starts a fill of n pixels; returns the stamp it marks with.
  uint8_t Begin(size_t n) {
    // The marks only grow. A smaller picture uses the front of the array, whatever width the last
    // one had, since old stamps differ from the new one.
    if (marks_.size() < n) {
      ReserveLarge(marks_, n);
      marks_.assign(n, 0);
      stamp_ = 0;
    }
    // After 255 the stamp wraps to 0, the value of a cleared mark. The whole array is cleared, not
    // just n marks, because a later, larger fill may read the rest.
    if (++stamp_ == 0) {
      std::fill(marks_.begin(), marks_.end(), 0);
      stamp_ = 1;
    }
    stack_.clear();
    return stamp_;
  }
  uint8_t* Marks() { return marks_.data(); }
  std::vector<Point>& Stack() { return stack_; }

 private:
  std::vector<uint8_t> marks_;
  uint8_t stamp_ = 0;
  std::vector<Point> stack_;
};

template <class T>
void FloodFill(const T* grid, int32_t width, int32_t height, int32_t x, int32_t y, std::vector<Span>& out) {
  if (!grid || x < 0 || y < 0 || x >= width || y >= height) return;
  const T seed = grid[size_t(y) * width + x];
  // Each grid type has its own scratch on each thread.
  thread_local FillMarks scratch;
  const uint8_t stamp = scratch.Begin(size_t(width) * height);
  uint8_t* visited = scratch.Marks();
  std::vector<Point>& stack = scratch.Stack();
  stack.push_back(Point{x, y});
  auto fillable = [&](int32_t c, int32_t r) {
    size_t i = size_t(r) * width + c;
    return visited[i] != stamp && grid[i] == seed;
  };
  while (!stack.empty()) {
    Point p = stack.back();
    stack.pop_back();
    // Another run may have filled this pixel since it was pushed.
    if (!fillable(p.x, p.y)) continue;
    int32_t a = p.x, b = p.x;
    while (a - 1 >= 0 && fillable(a - 1, p.y)) --a;
    while (b + 1 <= width - 1 && fillable(b + 1, p.y)) ++b;
    // The whole run is marked before its neighbours are searched, so they cannot push it again.
    std::fill(visited + size_t(p.y) * width + a, visited + size_t(p.y) * width + b + 1, stamp);
    out.push_back(Span{p.y, a, b});
    // One seed is pushed for each stretch of fillable pixels next to the run. A stretch that
    // reaches beyond a..b is widened when its seed is popped.
    for (int32_t r : {p.y - 1, p.y + 1}) {
      if (r < 0 || r >= height) continue;
      bool inRun = false;
      for (int32_t c = a; c <= b; ++c) {
        bool ok = fillable(c, r);
        if (ok && !inRun) stack.push_back(Point{c, r});
        inRun = ok;
      }
    }
  }
}

}  // namespace

// Values are compared exactly, so colours that differ only in alpha are separate areas.
void FloodFillSpans(const uint8_t* grid, int32_t width, int32_t height, int32_t x, int32_t y,
                    std::vector<Span>& out) {
  FloodFill(grid, width, height, x, y, out);
}

void FloodFillSpans(const uint32_t* grid, int32_t width, int32_t height, int32_t x, int32_t y,
                    std::vector<Span>& out) {
  FloodFill(grid, width, height, x, y, out);
}

}  // namespace qrl
