/*
 * Tests the stroke spacing and the nearest-colour search on their own, then runs strokes through a
 * real canvas to check what the mixing models produce. The last test joins the parts: stroke
 * points drive the dabs, and sampled pixels go back into the colour search.
 */
#include "palette/mixer_strokes.h"

#include <gtest/gtest.h>

#include "palette/mixing_surface.h"

namespace qrl {
namespace {

TEST(MixStrokePoints, CutsTheWayIntoStepsOfAThirdOfTheBrush) {
  // Counts follow from distance over step: in the last case the way is 5 and the step 9 / 3 = 3,
  // so 5 / 3 is cut to 1 and that single step covers the whole way.
  const struct {
    const char* what;
    MixPoint last, now;
    double size;
    size_t count;
  } cases[] = {
      {"a click lays one step", {5, 5}, {5, 5}, 6, 1},
      {"12 pixels with size 6: six steps of 2", {0, 0}, {12, 0}, 6, 6},
      {"a tiny brush steps half a pixel", {0, 0}, {0, 3}, 1, 6},
      {"a part step is left out", {0, 0}, {3, 4}, 9, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<MixPoint> points = MixStrokePoints(c.last, c.now, c.size);
    ASSERT_EQ(points.size(), c.count);
    // However the count was rounded, the last point must land on the end of the drag, or
    // consecutive drags would leave gaps.
    EXPECT_DOUBLE_EQ(points.back().x, c.now.x);
    EXPECT_DOUBLE_EQ(points.back().y, c.now.y);
  }
}

TEST(NearestColourSeen, FindsTheFirstNearestAndSaysHowClose) {
  // White appears twice, at 1 and 3, so the first search shows that the lower index wins.
  const std::vector<Rgb> palette = {{0, 0, 0}, {255, 255, 255}, {250, 250, 250}, {255, 255, 255}};
  double difference = 0;
  EXPECT_EQ(NearestColourSeen(palette, {255, 255, 255}, difference), 1);
  EXPECT_DOUBLE_EQ(difference, 0);
  EXPECT_STREQ(DifferenceWords(difference), ", too close to see");
  EXPECT_EQ(NearestColourSeen(palette, {20, 20, 20}, difference), 0);
  EXPECT_STREQ(DifferenceWords(difference), "");
  EXPECT_EQ(NearestColourSeen({}, {1, 2, 3}, difference), 0);
  EXPECT_EQ(difference, 1e30);
}

// The mixer's results as the user sees them: blue and yellow dabbed over each
// other make green as paint, a grey-ish mix as light; a ramp sampled across
// two dabs runs from one colour to the other.
TEST(MixerResults, PaintMakesGreenFromBlueAndYellowLightDoesNot) {
  const Rgb blue{20, 40, 200}, yellow{240, 220, 20};
  Rgb mixed[3];
  for (int mode = 0; mode < 3; ++mode) {
    FloatRgbCanvas canvas;
    canvas.mode = mode;
    // The way of 20 with a step of 2 gives points at x = 22, 24, ..., 40, so several overlapping
    // dabs reach the pixel read at x = 30.
    for (const MixPoint& p : MixStrokePoints({20, 32}, {40, 32}, 6)) canvas.Dab(p.x, p.y, 6, blue, 1);
    for (const MixPoint& p : MixStrokePoints({20, 32}, {40, 32}, 6)) canvas.Dab(p.x, p.y, 6, yellow, 0.5);
    mixed[mode] = canvas.PixelSrgb(30, 32);
  }
  const Rgb paint = mixed[int(MixModel::Paint)], light = mixed[int(MixModel::Light)];
  EXPECT_GT(paint.g, paint.r);
  EXPECT_GT(paint.g, paint.b);
  EXPECT_FALSE(light.g > light.r && light.g > light.b) << int(light.r) << " " << int(light.g) << " " << int(light.b);

  FloatRgbCanvas canvas;
  canvas.Dab(10, 32, 8, blue, 1);
  canvas.Dab(110, 32, 8, yellow, 1);
  // Samples fall at x = 10, 35, 60, 85 and 110. The dabs reach only 8 pixels from their centres,
  // so just the first and last samples touch them.
  const std::vector<Rgb> ramp = canvas.SampleLine(10, 32, 110, 32, 5);
  ASSERT_EQ(ramp.size(), 5u);
  double difference = 0;
  EXPECT_EQ(NearestColourSeen({blue, yellow}, ramp.front(), difference), 0);
  EXPECT_EQ(NearestColourSeen({blue, yellow}, ramp.back(), difference), 1);
}

}  // namespace
}  // namespace qrl
