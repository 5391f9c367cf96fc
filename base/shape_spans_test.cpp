/*
 * Checks the span rasterisers by the pixels they cover and, for small cases, by the exact spans.
 * Lines and flood fills are compared with slower versions that go pixel by pixel, and clipped
 * shapes with the same shapes drawn whole and cut afterwards. ToPixels turns spans into a set for
 * these comparisons. Random cases come from fixed seeds, so a failure can be repeated. The
 * rasterisers append, so a vector is cleared before it is used again.
 */
#include "base/shape_spans.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>

namespace qrl {
namespace {

using Pixels = std::set<std::pair<int64_t, int64_t>>;

// A set drops order and overlaps, so two span lists compare equal when they cover the same pixels.
// `inside` cuts the result afterwards, independently of the rasterisers' own clipping.
Pixels ToPixels(const std::vector<Span>& spans, const IntRect* inside = nullptr) {
  Pixels p;
  for (const Span& s : spans)
    for (int64_t x = std::min(s.x0, s.x1); x <= std::max(s.x0, s.x1); ++x)
      if (!inside || inside->Contains(int32_t(x), s.y)) p.insert({x, s.y});
  return p;
}

// The walk exactly as the line tool describes it, one pixel at a time.
Pixels WalkLine(int x0, int y0, int x1, int y1) {
  Pixels p;
  // dy is held negative, so err starts as the difference of the two lengths.
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1, err = dx + dy;
  for (;;) {
    p.insert({x0, y0});
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * err;
    // Both tests use e2 from before either step, so one round can move diagonally. From (0, 0) to
    // (2, 1), err starts at 1 and e2 is 2: both tests pass and the walk goes straight to (1, 1).
    if (e2 >= dy) { err += dy; x0 += sx; }
    if (e2 <= dx) { err += dx; y0 += sy; }
  }
  return p;
}

TEST(LineSpans, MatchesTheWalkAndJoinsRows) {
  std::vector<Span> s;
  LineSpans(0, 0, 5, 0, s);
  EXPECT_EQ(s, (std::vector<Span>{{0, 0, 5}}));
  s.clear();
  LineSpans(0, 0, 0, 3, s);
  // A span covers one row, so a vertical line cannot join its pixels.
  EXPECT_EQ(s.size(), 4u);
  s.clear();
  LineSpans(5, 2, 0, 2, s);  // right to left extends the span leftwards
  EXPECT_EQ(s, (std::vector<Span>{{2, 0, 5}}));

  std::mt19937 rng(7);
  std::uniform_int_distribution<int> d(-40, 40);
  for (int i = 0; i < 2000; ++i) {
    int x0 = d(rng), y0 = d(rng), x1 = d(rng), y1 = d(rng);
    std::vector<Span> spans;
    LineSpans(x0, y0, x1, y1, spans);
    ASSERT_EQ(ToPixels(spans), WalkLine(x0, y0, x1, y1)) << x0 << "," << y0 << " " << x1 << "," << y1;
  }
}

TEST(ShapeSpans, ClippingKeepsThePixelsInside) {
  const IntRect clip{-3, -2, 20, 15};
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> d(-60, 60);
  for (int i = 0; i < 500; ++i) {
    int a = d(rng), b = d(rng), c = d(rng), e = d(rng);
    std::vector<Span> whole, cut;
    LineSpans(a, b, c, e, whole);
    LineSpans(a, b, c, e, cut, &clip);
    // Only the whole shape is cut here. A pixel that the clipped call draws outside the clip
    // therefore fails the test too.
    ASSERT_EQ(ToPixels(cut), ToPixels(whole, &clip));
    for (bool filled : {false, true}) {
      whole.clear(); cut.clear();
      // The halved numbers may be negative, which also tries radii below zero.
      EllipseSpans(a, b, c / 2, e / 2, filled, whole);
      EllipseSpans(a, b, c / 2, e / 2, filled, cut, &clip);
      ASSERT_EQ(ToPixels(cut), ToPixels(whole, &clip));
      whole.clear(); cut.clear();
      RectangleSpans(a, b, c, e, filled, whole);
      RectangleSpans(a, b, c, e, filled, cut, &clip);
      ASSERT_EQ(ToPixels(cut), ToPixels(whole, &clip));
      // These corners can make an outline that crosses itself, with more than one pair of
      // crossings on a row.
      std::vector<Point> poly{{a, b}, {c, e}, {b, c}, {e, a}};
      whole.clear(); cut.clear();
      PolygonSpans(poly, filled, whole);
      PolygonSpans(poly, filled, cut, &clip);
      ASSERT_EQ(ToPixels(cut), ToPixels(whole, &clip));
    }
  }
}

TEST(ShapeSpans, HugeShapesCostOnlyThePicture) {
  const IntRect clip{0, 0, 63, 63};
  std::vector<Span> s;
  // Column 0 is step 1000000000, where the minor axis has moved (2e9 + 2e9) / 4e9 = 1, so all 64
  // pixels lie on row 1. Only those steps are walked, out of two thousand million.
  LineSpans(-1000000000, 0, 1000000000, 1, s, &clip);
  EXPECT_EQ(ToPixels(s).size(), 64u);
  s.clear();
  EllipseSpans(32, 32, 1000000, 1000000, true, s, &clip);
  EXPECT_EQ(ToPixels(s).size(), 64u * 64u);
  s.clear();
  // The ellipse lies wholly below the clip, so its range of rows is empty.
  EllipseSpans(1000000000, 1000000000, 1000000, 1000000, false, s, &clip);
  EXPECT_TRUE(s.empty());
}

TEST(EllipseSpans, Degenerate) {
  std::vector<Span> s;
  EllipseSpans(10, 10, 4, 0, false, s);
  EXPECT_EQ(s, (std::vector<Span>{{10, 6, 14}}));
  s.clear();
  // Without width, the rows from -3 to 3 around the centre have one pixel each, not a left and a
  // right one.
  EllipseSpans(10, 10, 0, 3, false, s);
  EXPECT_EQ(s.size(), 7u);
  for (const Span& sp : s) EXPECT_EQ(sp.x0, sp.x1);
  s.clear();
  EllipseSpans(10, 10, 6, 4, false, s);
  EXPECT_EQ(s.front().y, 6);
  EXPECT_EQ(s.back().y, 14);
  // Top and bottom rows are one full span each.
  EXPECT_EQ(std::count_if(s.begin(), s.end(), [](const Span& sp) { return sp.y == 6; }), 1);
}

TEST(PolygonSpans, TriangleCoversItsInteriorAndEdges) {
  std::vector<Span> s;
  PolygonSpans({{0, 0}, {4, 0}, {4, 4}}, true, s);
  Pixels p = ToPixels(s);
  for (int y = 0; y <= 4; ++y)
    for (int x = y; x <= 4; ++x) EXPECT_TRUE(p.count({x, y})) << x << "," << y;
  // This pixel is on the far side of the slanted edge, so neither the fill nor the outline may
  // reach it.
  EXPECT_FALSE(p.count({0, 2}));
  s.clear();
  PolygonSpans({{3, 3}}, true, s);
  EXPECT_EQ(s, (std::vector<Span>{{3, 3, 3}}));
}

TEST(MergeSpans, OrdersAndJoins) {
  // The first span has its ends reversed. Put right it is 3..5, which touches 6..8 without
  // overlapping and so joins it.
  std::vector<Span> s{{1, 5, 3}, {1, 6, 8}, {0, 2, 2}};
  MergeSpans(s);
  EXPECT_EQ(s, (std::vector<Span>{{0, 2, 2}, {1, 3, 8}}));
}

TEST(PenShapeSpans, Sizes) {
  std::vector<Span> in{{5, 5, 5}}, out;
  // Sizes outside 1..256 are held to that range: 0 acts as 1 here, and 300 below as 256.
  PenShapeSpans(in, 0, false, out);
  EXPECT_EQ(out, in);
  out.clear();
  PenShapeSpans(in, 2, false, out);  // a round pen of 2 is a 2 x 2 square
  EXPECT_EQ(out, (std::vector<Span>{{5, 5, 6}, {6, 5, 6}}));
  out.clear();
  PenShapeSpans(in, 300, true, out);
  EXPECT_EQ(out.size(), 256u);
  EXPECT_EQ(out.front().x1 - out.front().x0 + 1, 256);
}

TEST(FloodFillSpans, FourConnectedExactValues) {
  const uint8_t grid[] = {
      1, 1, 0, 1,
      0, 1, 0, 1,
      1, 1, 1, 1,
      0, 0, 2, 0,
  };
  std::vector<Span> s;
  FloodFillSpans(grid, 4, 4, 0, 0, s);
  // The ones in the last column count as well, as they are reached through the third row.
  EXPECT_EQ(ToPixels(s).size(), 9u);
  s.clear();
  FloodFillSpans(grid, 4, 4, 2, 3, s);
  EXPECT_EQ(s, (std::vector<Span>{{3, 2, 2}}));
  s.clear();
  FloodFillSpans(grid, 4, 4, 4, 0, s);
  EXPECT_TRUE(s.empty());
  // The two equal ends are parted by another value, so only the first is filled.
  const uint32_t rgba[] = {0xFF000000u, 0x00000000u, 0xFF000000u};
  s.clear();
  FloodFillSpans(rgba, 3, 1, 0, 0, s);
  EXPECT_EQ(s, (std::vector<Span>{{0, 0, 0}}));
}

// The 4-connected area found pixel by pixel, breadth first.
Pixels FillPixelByPixel(const std::vector<uint8_t>& grid, int w, int h, int x, int y) {
  Pixels p;
  const uint8_t seed = grid[size_t(y) * w + x];
  std::vector<std::pair<int, int>> queue{{x, y}};
  p.insert({x, y});
  for (size_t i = 0; i < queue.size(); ++i) {
    // Copied rather than referenced, since push_back below may move the queue's items.
    const auto [cx, cy] = queue[i];
    for (const auto& [nx, ny] : {std::pair{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}}) {
      if (nx < 0 || ny < 0 || nx >= w || ny >= h || grid[size_t(ny) * w + nx] != seed) continue;
      // The set lets a pixel into the queue only once, which ends the search.
      if (p.insert({nx, ny}).second) queue.push_back({nx, ny});
    }
  }
  return p;
}

// Fills one after another on pictures of changing sizes, more than 255 of
// them: what one fill visited never hides pixels from the next.
TEST(FloodFillSpans, EachFillFindsItsWholeAreaWhateverCameBefore) {
  std::mt19937 rng(17);
  // The largest picture comes third. From then on the marks no longer grow, and the remaining
  // rounds are enough to take the stamp past 255.
  const std::pair<int, int> sizes[] = {{40, 30}, {9, 7}, {64, 50}, {1, 1}, {33, 61}};
  for (int round = 0; round < 300; ++round) {
    const auto [w, h] = sizes[size_t(round) % std::size(sizes)];
    // Mostly one value, so that most fills cover most of the picture.
    std::vector<uint8_t> grid(size_t(w) * h);
    for (auto& v : grid) v = rng() % 6 == 0 ? 1 : 0;
    const int x = int(rng() % uint32_t(w)), y = int(rng() % uint32_t(h));
    std::vector<Span> s;
    FloodFillSpans(grid.data(), w, h, x, y, s);
    ASSERT_EQ(ToPixels(s), FillPixelByPixel(grid, w, h, x, y)) << "round " << round;
  }
  // A big fill, 255 fills of one pixel, and the big fill again: the marks
  // have come round to the first fill's in between.
  const std::vector<uint8_t> flat(64 * 50, 4);
  const uint8_t one = 4;
  for (int fill = 0; fill <= 256; ++fill) {
    std::vector<Span> s;
    const bool big = fill == 0 || fill == 256;
    // A one-pixel fill writes only the first mark. The other 3199 keep the big fill's stamp until
    // the stamp wraps and they are cleared.
    FloodFillSpans(big ? flat.data() : &one, big ? 64 : 1, big ? 50 : 1, 0, 0, s);
    ASSERT_EQ(ToPixels(s).size(), big ? flat.size() : 1u) << "fill " << fill;
  }
}

}  // namespace
}  // namespace qrl
