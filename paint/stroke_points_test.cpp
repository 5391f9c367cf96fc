#include "paint/stroke_points.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/shape_spans.h"
#include "document/tests/test_pictures.h"
#include "paint/brush.h"
#include "paint/stroke_painting.h"

namespace qrl {
namespace {

TEST(StrokeSymmetry, CopiesOfAPoint) {
  const struct {
    int32_t mode, copies;
    Point p;
    std::vector<Point> all;
  } cases[] = {
      {0, 4, {1, 2}, {{1, 2}}},
      {1, 4, {0, 2}, {{0, 2}, {9, 2}}},
      {1, 4, {4, 2}, {{4, 2}, {5, 2}}},
      {2, 4, {1, 0}, {{1, 0}, {1, 7}}},
      {3, 4, {1, 2}, {{1, 2}, {8, 2}, {1, 5}, {8, 5}}},
      {4, 4, {9, 4}, {{9, 4}, {4, 8}, {0, 3}, {5, -1}}},  // turned clockwise round (4.5, 3.5)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode);
    const StrokeSymmetry s{c.mode, c.copies, 4.5, 3.5};  // a 10 x 8 picture
    ASSERT_EQ(s.Copies(), int32_t(c.all.size()));
    for (int32_t k = 0; k < s.Copies(); ++k) EXPECT_EQ(s.Mirror(k, c.p), c.all[size_t(k)]) << "copy " << k;
  }
  EXPECT_EQ((StrokeSymmetry{4, 1, 0, 0}.Copies()), 2);
  EXPECT_EQ((StrokeSymmetry{4, 100, 0, 0}.Copies()), 64);
}

TEST(SprayPoints, SeededAndInsideTheDisc) {
  uint32_t state = 77;
  std::vector<Point> dots;
  SprayPoints(state, 3, 4, 0, 5, dots, false);
  EXPECT_EQ(dots, std::vector<Point>(5, Point{3, 4}));
  for (bool soft : {false, true}) {
    SCOPED_TRACE(soft);
    uint32_t a = 99, b = 99;
    std::vector<Point> first, second;
    SprayPoints(a, 50, 50, 6, 200, first, soft);
    SprayPoints(b, 50, 50, 6, 200, second, soft);
    EXPECT_EQ(first, second);
    EXPECT_EQ(a, b);
    EXPECT_GT(first.size(), 150u);
    for (Point p : first) EXPECT_LE((p.x - 50) * (p.x - 50) + (p.y - 50) * (p.y - 50), 36);
  }
  uint32_t unseeded = 0;
  SprayPoints(unseeded, 0, 0, 3, 1, dots, false);
  EXPECT_NE(unseeded, 0u);
  uint32_t huge = 5;
  SprayPoints(huge, 0, 0, 2000000000, 3, dots, true);  // no overflow, no endless tries
}

TEST(Airbrush, DotsPerSecond) {
  Airbrush a;
  a.Press(10, 20);
  EXPECT_EQ(a.DotsDue(4, 0), 1);  // the first dot at the press
  int32_t dots = 0;
  for (int frame = 0; frame < 4; ++frame) dots += a.DotsDue(4, 0.25);
  EXPECT_EQ(dots, 110);  // 20 x 4 + 30 a second
  Airbrush b;
  b.Press(10, 20);
  EXPECT_EQ(b.seed, a.seed);  // the same press stirs the same seed
  EXPECT_LE(b.DotsDue(8, 1e9), 1 + 190 * 10);  // a stall counts as ten seconds at most
}

TEST(LinePoints, FollowTheLineRasteriser) {
  const Point ends[][2] = {{{0, 0}, {5, 2}}, {{3, 3}, {-4, 7}}, {{0, 0}, {0, 0}}, {{2, 9}, {2, 1}}};
  for (const auto& e : ends) {
    SCOPED_TRACE(::testing::Message() << e[1].x << "," << e[1].y);
    std::vector<Point> points{e[0]};
    LinePoints(e[0], e[1], points);
    std::vector<Span> spans, fromPoints;
    LineSpans(e[0].x, e[0].y, e[1].x, e[1].y, spans);
    for (Point p : points) fromPoints.push_back(Span{p.y, p.x, p.x});
    MergeSpans(spans);
    MergeSpans(fromPoints);
    EXPECT_EQ(spans, fromPoints);
    EXPECT_EQ(points.back(), e[1]);
  }
}

TEST(PixelPerfectCorners, RemovesTheCornerOfAnL) {
  const struct {
    std::vector<Point> fed;
    bool removes;
    Point removed;
  } cases[] = {
      {{{0, 0}, {1, 0}, {1, 1}}, true, {1, 0}},
      {{{0, 0}, {1, 0}, {2, 0}}, false, {}},
      {{{0, 0}, {0, 1}, {1, 1}}, true, {0, 1}},
  };
  for (const auto& c : cases) {
    PixelPerfectCorners f;
    PixelPerfectCorners::Result r;
    for (Point p : c.fed) r = f.Step(p);
    EXPECT_EQ(r.remove, c.removes);
    if (c.removes) {
      EXPECT_EQ(r.removed, c.removed);
    }
  }
  PixelPerfectCorners f;
  f.Step({4, 4});
  EXPECT_FALSE(f.Step({4, 4}).changed);
}

TEST(SmearSpans, DragsPixelsAlongThePath) {
  auto doc = testing::PalettePicture(6, 1, std::vector<Rgb>(8));
  doc->layers[0].pixels = {1, 2, 3, 4, 5, 6};
  const Brush dot = Brush::BuiltIn(0, 1);
  std::vector<ColourSpan> out;
  SmearSpans(*doc, dot, {2, 0}, {2, 0}, out);
  EXPECT_TRUE(out.empty());
  SmearSpans(*doc, dot, {0, 0}, {2, 0}, out);
  ASSERT_EQ(out.size(), 2u);  // pixel 1 carried to columns 1 and 2
  EXPECT_EQ(out[0], (ColourSpan{0, 1, 1, 1, -1, false, 255}));
  EXPECT_EQ(out[1], (ColourSpan{0, 2, 2, 1, -1, false, 255}));
  out.clear();
  SmearSpans(*doc, dot, {4, 0}, {9, 0}, out);  // nothing lands outside the picture
  for (const ColourSpan& s : out) EXPECT_LT(s.x0, 6);
}

// A drag that runs far off the picture smears only the part of it where the
// brush reaches the picture: the same pixels as a short drag the same way,
// from a path no longer than the picture is wide plus the brush.
TEST(SmearSpans, FarOffThePictureWorksOnlyOnTheClippedPath) {
  auto doc = testing::PalettePicture(64, 16, std::vector<Rgb>(8));
  for (size_t i = 0; i < doc->layers[0].pixels.size(); ++i) doc->layers[0].pixels[i] = uint8_t(i % 7 + 1);
  const Brush brush = Brush::BuiltIn(0, 5);
  struct Case {
    const char* name;
    Point from, far, near;
  } cases[] = {
      {"left", {10, 8}, {-64000, 8}, {-20, 8}},
      {"right", {10, 8}, {64000, 8}, {90, 8}},
      {"down past the bottom", {30, 2}, {30, 70000}, {30, 40}},
      {"from far outside in", {-64000, 8}, {20, 8}, {20, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Point> path = SmearPath(*doc, brush, c.from, c.far);
    EXPECT_LE(path.size(), size_t(64 + 16 + 2 * brush.width + 4));
    // The clipped path is a run of the whole line's points.
    std::vector<Point> whole{c.from};
    LinePoints(c.from, c.far, whole);
    ASSERT_FALSE(path.empty());
    const auto at = std::find(whole.begin(), whole.end(), path.front());
    ASSERT_NE(at, whole.end());
    EXPECT_TRUE(std::equal(path.begin(), path.end(), at));
    if (c.near == c.far) continue;
    std::vector<ColourSpan> far, near;
    SmearSpans(*doc, brush, c.from, c.far, far);
    SmearSpans(*doc, brush, c.from, c.near, near);
    EXPECT_FALSE(far.empty());
    EXPECT_EQ(far, near);
  }
  // A slanted line keeps exactly the whole line's points inside the area.
  const Point a{-5000, -1234}, b{7000, 4321};
  const IntRect area{-3, -2, 70, 20};
  std::vector<Point> whole{a}, inside;
  LinePoints(a, b, whole);
  for (Point p : whole)
    if (area.Contains(p.x, p.y)) inside.push_back(p);
  EXPECT_EQ(ClippedLinePoints(a, b, area), inside);
}

}  // namespace
}  // namespace qrl
