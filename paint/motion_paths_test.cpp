/*
 * Checks the path, brush and stamp functions against small results worked out by hand, and the
 * onion capture with its wrapping off and on. Most cases sit on an edge: the last step of a move,
 * a corner in a path, a turn that isn't a number, or a fade of 0.
 */
#include "paint/motion_paths.h"
#include "document/onion_capture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

TEST(MotionPathPoints, StepsFadesAndKeys) {
  AnimatedMove m;
  m.frames = 4;
  // Over 4 steps a move of 30 advances by 30 / 4 = 7.5 when the end is left out and by 30 / 3 = 10
  // when it is reached.
  m.moveX = 30;
  const struct {
    bool reachEnd;
    std::vector<double> xs;
  } cases[] = {{false, {0, 7.5, 15, 22.5}}, {true, {0, 10, 20, 30}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reachEnd);
    m.reachEnd = c.reachEnd;
    const auto steps = MotionPathPoints(m);
    ASSERT_EQ(steps.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(steps[i].x, c.xs[i]);
  }
  AnimatedMove fade;
  fade.frames = 3;
  fade.reachEnd = true;
  fade.fadeFrom = 100;
  fade.fadeTo = 0;
  const auto f = MotionPathPoints(fade);
  EXPECT_DOUBLE_EQ(f[0].fade, 1);
  EXPECT_DOUBLE_EQ(f[1].fade, 0.5);
  EXPECT_DOUBLE_EQ(f[2].fade, 0);
  // Two keys with a smooth path stay on the straight line between them.
  AnimatedMove keyed;
  keyed.frames = 5;
  keyed.reachEnd = true;
  keyed.smoothPath = true;
  // The later key comes first on purpose, so the test also needs the sorting.
  keyed.keys = {{4, 40, 20, 0, 1}, {0, 0, 0, 0, 1}};
  for (const MoveStep& s : MotionPathPoints(keyed)) EXPECT_NEAR(s.y, s.x / 2, 1e-9);
  AnimatedMove none;
  none.frames = -3;
  EXPECT_EQ(MotionPathPoints(none).size(), 1u);
}

TEST(ResamplePath, EveryNPixels) {
  // The next point would be at 12, past the end at 10, so the end itself gets no point.
  const auto p = LinePathPoints(0, 0, 10, 0, 4);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_DOUBLE_EQ(p[1].x, 4);
  EXPECT_DOUBLE_EQ(p[2].x, 8);
  EXPECT_EQ(LinePathPoints(0, 0, 3, 0, 0).size(), 4u);  // spacing 0 counts as 1
  EXPECT_TRUE(ResamplePath({}, 3).empty());
  // The distance carries over the corners of a polyline.
  const auto bent = ResamplePath({{0, 0}, {3, 0}, {3, 3}}, 2);
  // The points lie 0, 2, 4 and 6 along the path; the corner is at 3, so the last two are 1 and 3
  // down the second side.
  ASSERT_EQ(bent.size(), 4u);
  EXPECT_DOUBLE_EQ(bent[2].y, 1);
  EXPECT_DOUBLE_EQ(bent[3].y, 3);
}

TEST(TurnBrushPixels, QuarterAndEighthTurns) {
  int32_t w, h;
  EXPECT_EQ(TurnBrushPixels({1, 2, 3}, 3, 1, 90, 1, w, h), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 3);
  // Both sides of the turned box measure about 2.83 and round to 3, with the brush along the
  // diagonal.
  EXPECT_EQ(TurnBrushPixels({1, 2, 3}, 3, 1, 45, 1, w, h), (std::vector<int32_t>{1, -1, -1, -1, 2, -1, -1, -1, 3}));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(TurnBrushPixels({1, 2, 3}, 3, 1, std::nan(""), 1, w, h), (std::vector<int32_t>{1, 2, 3}));
}

TEST(StampFadedBrush, HalfFadeDrawsHalfOfEachBlock) {
  std::vector<uint8_t> plane(64, 0);
  // The 8 x 8 brush centred on (4, 4) covers the plane exactly, four pattern blocks with 8 pixels
  // drawn in each.
  StampFadedBrush(plane, 8, 8, 4, 4, std::vector<int32_t>(64, 7), 8, 8, 0.5);
  EXPECT_EQ(std::count(plane.begin(), plane.end(), 7), 32);
  std::vector<uint8_t> untouched(64, 0);
  StampFadedBrush(untouched, 8, 8, 4, 4, std::vector<int32_t>(64, 7), 8, 8, 0);
  EXPECT_EQ(std::count(untouched.begin(), untouched.end(), 0), 64);
}

TEST(OnionCapture, WrapsOnlyWhenAsked) {
  auto doc = testing::PalettePicture(2, 1, std::vector<Rgb>(4));
  doc->layers[0].pixels = {1, 1};
  for (int i = 0; i < 4; ++i) doc->AddFrame(doc->FrameCount(), true);
  const uint32_t all = doc->VisibleLayerMask();
  // The two captures differ only in the wrap flag.
  const auto off = OnionCaptureIndexed(*doc, 0, 3, -1, false, all);
  EXPECT_EQ(off, (std::vector<uint16_t>{0, 0}));
  const auto on = OnionCaptureIndexed(*doc, 0, 3, -1, true, all);
  EXPECT_EQ(on, (std::vector<uint16_t>{(1 << 8) | 1, (1 << 8) | 1}));  // the nearest frame covers the rest
}

}  // namespace
}  // namespace qrl
