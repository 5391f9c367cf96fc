/*
 * Checks the ramps pixel by pixel on small areas, then the independence from thread count and the
 * clipping of a huge area. RowValues unpacks the runs of one row, so the expected values can be
 * listed per pixel however the runs are cut. Options are written in field order: kind, dither,
 * first, last, centre.
 */
#include "paint/gradient.h"

#include <gtest/gtest.h>

#include "base/shape_spans.h"
#include "base/worker_pool.h"

namespace qrl {
namespace {

// The value of every pixel of row y from x0 to x1, as the gradient paints them.
std::vector<int32_t> RowValues(const std::vector<ColourSpan>& spans, int32_t y, int32_t x0, int32_t x1) {
  // Pixels that no span covers keep -999, so a gap fails the comparison.
  std::vector<int32_t> v(size_t(x1 - x0 + 1), -999);
  for (const ColourSpan& s : spans)
    if (s.y == y)
      for (int32_t x = std::max(x0, s.x0); x <= std::min(x1, s.x1); ++x) v[size_t(x - x0)] = s.colour;
  return v;
}

std::vector<Span> Block(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  std::vector<Span> s;
  RectangleSpans(x0, y0, x1, y1, true, s);
  return s;
}

TEST(GradientSpans, Ramps) {
  // In the radial case the farthest corner is 4.24 away, so the pixel 3 below the centre gets 3 /
  // 4.24 x 10 = 7.07, which rounds to 7. The two-row contour is edge everywhere and stays at its
  // first value.
  const struct {
    const char* name;
    std::vector<Span> area;
    GradientOptions options;
    int32_t row, x0, x1;
    std::vector<int32_t> values;
  } cases[] = {
      {"first equals last", Block(0, 0, 5, 0), {0, 0, 7, 7, 0, 0}, 0, 0, 5, {7, 7, 7, 7, 7, 7}},
      {"runs downwards", Block(0, 0, 6, 0), {0, 0, 10, 4, 0, 0}, 0, 0, 6, {10, 9, 8, 7, 6, 5, 4}},
      {"one pixel wide", Block(3, 0, 3, 4), {0, 0, 2, 9, 0, 0}, 2, 3, 3, {2}},
      {"top to bottom", Block(0, 0, 1, 4), {1, 0, 0, 4, 0, 0}, 3, 0, 1, {3, 3}},
      {"halves away from zero", Block(0, 0, 2, 0), {0, 0, 0, 1, 0, 0}, 0, 0, 2, {0, 1, 1}},
      {"ordered dither, one step", Block(0, 0, 7, 0), {0, 1, 20, 21, 0, 0}, 0, 0, 7, {20, 20, 21, 20, 21, 21, 21, 21}},
      {"radial from a corner", Block(0, 0, 3, 3), {2, 0, 0, 10, 0, 0}, 3, 0, 3, {7, 7, 8, 10}},
      {"contour thinner than three", Block(0, 0, 9, 1), {3, 0, 4, 8, 0, 0}, 1, 0, 9, std::vector<int32_t>(10, 4)},
      {"contour edge to middle", Block(0, 0, 6, 6), {3, 0, 0, 6, 0, 0}, 3, 0, 6, {0, 2, 4, 6, 4, 2, 0}},
      {"unknown kind", Block(0, 0, 2, 0), {9, 0, 3, 8, 0, 0}, 0, 0, 2, {3, 3, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ColourSpan> out;
    GradientSpans(c.area, c.options, out);
    EXPECT_EQ(RowValues(out, c.row, c.x0, c.x1), c.values);
    for (const ColourSpan& s : out) EXPECT_TRUE(s.blend == -1 && !s.rgb && s.strength == 255);
  }
  std::vector<ColourSpan> none;
  GradientSpans({}, GradientOptions{}, none);
  EXPECT_TRUE(none.empty());
}

TEST(GradientSpans, SameSpansWithOneAndEightThreads) {
  std::vector<Span> area;
  EllipseSpans(300, 200, 290, 190, true, area);
  for (int32_t kind = 0; kind < 4; ++kind)
    for (int32_t dither = 0; dither < 3; ++dither) {
      SCOPED_TRACE(::testing::Message() << kGradientKindNames[kind] << ", " << kGradientDitherNames[dither]);
      // The centre and the 3 to 60 range are shared by all kinds; those that don't use the centre
      // ignore it.
      const GradientOptions o{kind, dither, 3, 60, 250, 150};
      std::vector<ColourSpan> one, eight;
      WorkerPool::OverrideThreadCount(1);
      GradientSpans(area, o, one);
      WorkerPool::OverrideThreadCount(8);
      GradientSpans(area, o, eight);
      // Put back before the checks, so the eight-thread setting isn't left on for later tests.
      WorkerPool::OverrideThreadCount(0);
      EXPECT_EQ(one, eight);
      int32_t lowest = 999, highest = -1;
      for (const ColourSpan& s : one) lowest = std::min(lowest, s.colour), highest = std::max(highest, s.colour);
      // Rounding and dithering may move a pixel by a step but must not leave the range from first
      // to last.
      EXPECT_GE(lowest, 3);
      EXPECT_LE(highest, 60);
    }
}

TEST(GradientSpans, AHugeContourIsMeasuredInsideTheClip) {
  // A square of side 2 x 10^9 clipped to 64 x 32: built over the clip alone.
  std::vector<Span> area;
  for (int32_t y = -40; y < 80; ++y) area.push_back(Span{y, -1000000000, 1000000000});
  const IntRect clip{0, 0, 63, 31};
  std::vector<ColourSpan> out;
  GradientSpans(area, GradientOptions{3, 0, 0, 9, 0, 0}, out, &clip);
  // One run for each of the clip's 32 rows: the area reaches past the clip on all sides, so no
  // pixel is nearer an edge and all take the first value.
  ASSERT_EQ(out.size(), 32u);
  for (const ColourSpan& s : out) {
    EXPECT_EQ(s.x0, 0);
    EXPECT_EQ(s.x1, 63);
  }
  // A straight ramp keeps its run over the whole area.
  out.clear();
  GradientSpans(area, GradientOptions{0, 0, 0, 100, 0, 0}, out, &clip);
  // Column 0 lies halfway between -10^9 and 10^9, hence 50 on a 0 to 100 ramp, although it is the
  // clip's first column.
  EXPECT_EQ(RowValues(out, 0, 0, 0), std::vector<int32_t>{50});
}

}  // namespace
}  // namespace qrl
