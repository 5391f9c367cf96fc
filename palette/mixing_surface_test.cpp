#include "palette/mixing_surface.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(FloatRgbCanvas, NewLoadAndPixels) {
  FloatRgbCanvas c;
  EXPECT_EQ(c.width, 128);
  EXPECT_EQ(c.pixels.size(), 128u * 64 * 3);
  EXPECT_EQ(c.changeCount, 1u);
  EXPECT_EQ(c.PixelSrgb(-5, 900), (Rgb{255, 255, 255}));
  EXPECT_FALSE(c.Load(0, 2, {}));
  EXPECT_FALSE(c.Load(2, 2, std::vector<Rgb>(3)));
  EXPECT_EQ(c.changeCount, 1u);
  ASSERT_TRUE(c.Load(2, 1, {{10, 20, 30}, {188, 0, 255}}));
  EXPECT_EQ(c.changeCount, 2u);
  EXPECT_EQ(c.PixelSrgb(0, 0), (Rgb{10, 20, 30}));
  EXPECT_EQ(c.PixelSrgb(7, -1), (Rgb{188, 0, 255}));
  EXPECT_EQ(MixModelName(MixModel::Eye), std::string("Mix like the eye sees"));
}

TEST(FloatRgbCanvas, DabsAndAverages) {
  for (MixModel m : {MixModel::Light, MixModel::Eye}) {
    SCOPED_TRACE(int(m));
    FloatRgbCanvas c;
    c.mode = int32_t(m);
    c.Dab(10, 10, 4, {255, 0, 0}, 1);
    EXPECT_EQ(c.changeCount, 2u);
    Rgb centre = c.PixelSrgb(9, 9);  // d = 0.71 / 4: w = 0.94
    EXPECT_GT(centre.r, 250);
    EXPECT_LT(centre.g, 80);
    EXPECT_EQ(c.PixelSrgb(20, 20), (Rgb{255, 255, 255}));  // outside the dab
    Rgb edge = c.PixelSrgb(12, 9);                          // d = 2.5 / 4: partly red
    EXPECT_GT(edge.g, centre.g);
    EXPECT_LT(edge.g, 255);
    c.Dab(100, 10, 3, {0, 0, 255}, 0);  // no strength: nothing moves, the count still does
    EXPECT_EQ(c.PixelSrgb(100, 10), (Rgb{255, 255, 255}));
    EXPECT_EQ(c.changeCount, 3u);
  }
  FloatRgbCanvas c;
  c.Dab(-50, -50, 3, {0, 0, 0}, 1);  // off the surface
  LinearRgb white = c.AverageAround(-30, -30, 2);
  EXPECT_EQ(white.r, 1);
  ASSERT_TRUE(c.Load(2, 1, {{0, 0, 0}, {255, 255, 255}}));
  LinearRgb mid = c.AverageAround(1, 0.5, 1);  // both pixels at d = 0.5: equal weights
  EXPECT_NEAR(mid.r, 0.5, 1e-6);
}

TEST(FloatRgbCanvas, SamplingAlongALine) {
  FloatRgbCanvas c;
  std::vector<Rgb> row;
  for (int x = 0; x < 9; ++x) row.push_back(x < 8 ? Rgb{uint8_t(x * 30), 0, 0} : Rgb{255, 255, 255});
  ASSERT_TRUE(c.Load(9, 1, row));
  EXPECT_EQ(c.SampleLine(0, 0, 8, 0, 1), (std::vector<Rgb>{row[0], row[8]}));
  EXPECT_EQ(c.SampleLine(0, 0, 8, 0, 3), (std::vector<Rgb>{row[0], row[4], row[8]}));
  // The last step (red to white) is far larger to the eye than the others,
  // so even sampling spends the middle sample well past the middle pixel.
  std::vector<Rgb> even = c.SampleLineEvenly(0, 0, 8.99, 0, 3);
  ASSERT_EQ(even.size(), 3u);
  EXPECT_EQ(even[0], row[0]);
  EXPECT_EQ(even[2], row[8]);
  EXPECT_NE(even[1], row[4]);
  FloatRgbCanvas flat;
  EXPECT_EQ(flat.SampleLineEvenly(0, 0, 50, 20, 4), flat.SampleLine(0, 0, 50, 20, 4));
}

}  // namespace
}  // namespace qrl
