#include "palette/mixing_surface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "palette/colour_convert.h"
#include "palette/pigment_curves.h"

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
  for (MixModel m : {MixModel::Light, MixModel::Eye, MixModel::Paint}) {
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

Rgb Bytes(const LinearRgb& c) {
  return {LinearToSrgbByte(float(c.r)), LinearToSrgbByte(float(c.g)), LinearToSrgbByte(float(c.b))};
}

TEST(SpectralMix, BaseCurvesAndTheTable) {
  // Each base curve turns back into its colour, and its reflectance curve is
  // the base curve itself.
  const LinearRgb colours[7] = {{1, 1, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    Reflectance curve = ReflectanceFromRgb(colours[k]);
    for (int w = 0; w < spectral::kWaves; ++w) EXPECT_DOUBLE_EQ(curve[size_t(w)], spectral::kBaseCurves[k][w]);
    double xyz[3] = {0, 0, 0};
    for (int w = 0; w < spectral::kWaves; ++w)
      for (int i = 0; i < 3; ++i) xyz[i] += spectral::kColourMatching[i][w] * curve[size_t(w)];
    const double want[3] = {colours[k].r, colours[k].g, colours[k].b};
    for (int i = 0; i < 3; ++i) {
      const double* m = spectral::kXyzToRgb[i];
      EXPECT_NEAR(m[0] * xyz[0] + m[1] * xyz[1] + m[2] * xyz[2], want[i], 1e-12);
    }
    // Mixed with itself, a paint keeps its colour within rounding.
    EXPECT_EQ(Bytes(SpectralMix(colours[k], 0.3, colours[k], 0.8)), Bytes(colours[k]));
  }
  double sums[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k)
    for (int w = 0; w < spectral::kWaves; ++w) sums[k] += spectral::kColourMatching[k][w];
  EXPECT_NEAR(sums[0], 0.95016, 1e-3);
  EXPECT_DOUBLE_EQ(sums[1], 1.0);
  EXPECT_NEAR(sums[2], 1.08813, 1e-3);
  EXPECT_NEAR(SpectralLuminance(ReflectanceFromRgb({1, 1, 1})), 1.0, 1e-9);
  EXPECT_GE(SpectralLuminance(ReflectanceFromRgb({0, 0, 0})), 2.220446049250313e-16);
}

// The table in the source is what its generator makes from the published
// observer and illuminant tables.
TEST(SpectralMix, TableIsTheGeneratorsOutput) {
  if (std::system("/usr/bin/python3 -c 'import numpy, colormath' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-numpy or python3-colormath is not installed";
  std::string command = "cd '" QRL_SOURCE_DIR "/palette' && /usr/bin/python3 pigment_curves.py | "
                        "cmp -s - pigment_curves.cpp";
  EXPECT_EQ(std::system(command.c_str()), 0) << "pigment_curves.cpp differs from what pigment_curves.py writes";
}

TEST(SpectralMix, PaintMixesLikePigment) {
  struct Case {
    LinearRgb a, b;
    double wa, wb;
    Rgb expected;
    int slack;
  } cases[] = {
      {{0, 0, 1}, {1, 1, 0}, 0.5, 0.5, {57, 143, 84}, 3},      // blue and yellow paint make green
      {{1, 0, 0}, {1, 1, 1}, 1, 0, {255, 0, 0}, 0},            // weight 0: the other paint alone
      {{0.2, 0.5, 0.1}, {0.2, 0.5, 0.1}, 0.3, 0.9, {124, 188, 89}, 1},  // a colour with itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.expected.r) << "," << int(c.expected.g) << "," << int(c.expected.b));
    Rgb got = Bytes(SpectralMix(c.a, c.wa, c.b, c.wb));
    EXPECT_NEAR(got.r, c.expected.r, c.slack);
    EXPECT_NEAR(got.g, c.expected.g, c.slack);
    EXPECT_NEAR(got.b, c.expected.b, c.slack);
  }
  // On the surface: a full-strength yellow dab over blue in the Paint model
  // turns green at the edge, where Light would give grey.
  FloatRgbCanvas c;
  c.mode = int32_t(MixModel::Paint);
  ASSERT_TRUE(c.Load(1, 1, {{0, 0, 255}}));
  c.Dab(0.5, 0.5, 1.0, {255, 255, 0}, 0.5);  // centre: w = 0.5
  Rgb mixed = c.PixelSrgb(0, 0);
  EXPECT_GT(mixed.g, mixed.r + 40);
  EXPECT_GT(mixed.g, mixed.b + 20);
}

}  // namespace
}  // namespace qrl
