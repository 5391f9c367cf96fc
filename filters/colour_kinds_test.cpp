/*
 * Checks the colour-only kinds and the maths routines they share with other filters. The first
 * test is table-driven: each row starts from the default settings of its kind, changes a few of
 * them and sends one colour through FilterColours. The second calls the shared routines directly
 * with values at or past the ends of their ranges. The expected numbers are worked out by hand
 * from the formulas, so a changed constant or clamp shows up as a failing row.
 */
#include "filters/colour_kinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "filters/filter_maths.h"

namespace qrl {
namespace {

TEST(ColourKinds, EachKindOnItsExamples) {
  // Some rows depend on where a clamp or rounding sits. The levels row has white below black, so
  // white becomes 201 and an input of 201 already gives 255. In the curves row 254.6 is looked up
  // as 255, which the falling curve sends to 0. In the vibrance row the spread is 51 / 255 = 0.2
  // and the luma 129.937, hence the stretch of 1.8.
  struct Case {
    const char* what;
    FilterKind kind;
    // Runs on settings that ForKind has already filled in. A row with an empty lambda therefore
    // pins the defaults too: sepia without changes expects the full tone.
    std::function<void(FilterSettings&)> set;
    // Both may lie outside 0..255. Balance and invert are expected to pass such values on,
    // brightness to clamp them.
    Rgbf in, want;
    // 0 asks for an exact match, used where the colour must come back untouched or the arithmetic
    // has no rounding error.
    float tolerance;
  } cases[] = {
      {"brightness neutral", FilterKind::BrightnessContrast, [](FilterSettings&) {}, {10, 128, 250}, {10, 128, 250}, 0.01f},
      {"brightness clamps", FilterKind::BrightnessContrast, [](FilterSettings&) {}, {-5, 300, 0}, {0, 255, 0}, 0.01f},
      {"contrast -100 is mid-grey", FilterKind::BrightnessContrast, [](FilterSettings& s) { s.b = -100; },
       {0, 90, 255}, {127.5f, 127.5f, 127.5f}, 0.01f},
      {"hue 180 turns red cyan", FilterKind::HueSaturation, [](FilterSettings& s) { s.a = 180; }, {255, 0, 0},
       {0, 255, 255}, 0.01f},
      {"saturation -100 greys", FilterKind::HueSaturation, [](FilterSettings& s) { s.b = -100; }, {255, 0, 0},
       {127.5f, 127.5f, 127.5f}, 0.01f},
      {"balance passes 255", FilterKind::ColourBalance, [](FilterSettings& s) { s.a = 100; s.c = -100; },
       {200, 50, 100}, {327.5f, 50, -27.5f}, 0.01f},
      {"posterise n 1 acts as 2", FilterKind::Posterise, [](FilterSettings& s) { s.n = 1; }, {100, 128, 200},
       {0, 255, 255}, 0.01f},
      {"posterise n 100 acts as 64", FilterKind::Posterise, [](FilterSettings& s) { s.n = 100; }, {4, 0, 255},
       {255.0f / 63, 0, 255}, 0.01f},
      {"invert", FilterKind::Invert, [](FilterSettings&) {}, {0, 55, 300}, {255, 200, -45}, 0},
      {"greyscale", FilterKind::Greyscale, [](FilterSettings&) {}, {255, 0, 0}, {76.245f, 76.245f, 76.245f}, 0.001f},
      {"levels swaps black and white", FilterKind::Levels,
       [](FilterSettings& s) { s.inblack = 200; s.inwhite = 100; }, {200, 201, 100}, {0, 255, 0}, 0},
      {"levels green only", FilterKind::Levels, [](FilterSettings& s) { s.channel = 2; s.outblack = 255; s.outwhite = 0; },
       {10, 10, 10}, {10, 245, 10}, 0},
      {"curves", FilterKind::Curves, [](FilterSettings& s) { s.curve = {0, 255, 255, 0}; }, {0, 254.6f, 100},
       {255, 0, 155}, 0},
      {"exposure 0", FilterKind::Exposure, [](FilterSettings&) {}, {12, 128, 250}, {12, 128, 250}, 0.01f},
      {"exposure 20 acts as 8", FilterKind::Exposure, [](FilterSettings& s) { s.a = 20; }, {1, 0, 0},
       {FilterFromLinear(FilterToLinear(1) * 256), 0, 0}, 0.01f},
      {"white balance keeps black", FilterKind::WhiteBalance, [](FilterSettings& s) { s.a = 100; s.b = -50; },
       {0, 0, 0}, {0, 0, 0}, 0},
      {"vibrance leaves grey", FilterKind::Vibrance, [](FilterSettings& s) { s.a = 100; }, {90, 90, 90},
       {90, 90, 90}, 0.001f},
      {"vibrance 100 stretches by 2 - s", FilterKind::Vibrance, [](FilterSettings& s) { s.a = 100; },
       {100, 151, 100}, {129.937f - 29.937f * 1.8f, 129.937f + 21.063f * 1.8f, 129.937f - 29.937f * 1.8f}, 0.01f},
      {"shadows lift black", FilterKind::ShadowsAndHighlights, [](FilterSettings& s) { s.a = 40; }, {0, 0, 0},
       {102, 102, 102}, 0.01f},
      {"split toning strength 0", FilterKind::SplitToning, [](FilterSettings& s) { s.n = 0; }, {30, 60, 90},
       {30, 60, 90}, 0},
      {"sepia", FilterKind::Sepia, [](FilterSettings&) {}, {100, 100, 100}, {135.1f, 120.3f, 93.7f}, 0.01f},
      {"duotone grey ramp at c 0", FilterKind::Duotone, [](FilterSettings& s) { s.c = 0; }, {0, 0, 0},
       {0.12f * 255, 0.12f * 255, 0.12f * 255}, 0.01f},
      {"selective reds leave greens", FilterKind::SelectiveColour, [](FilterSettings& s) { s.a = 60; },
       {0, 200, 0}, {0, 200, 0}, 0},
      {"selective reds shift red", FilterKind::SelectiveColour, [](FilterSettings& s) { s.a = 60; }, {255, 0, 0},
       {255, 255, 0}, 0.01f},
      {"look-up without a table", FilterKind::ColourLookUp, [](FilterSettings& s) { s.a = 80; }, {1, 2, 3},
       {1, 2, 3}, 0},
      {"punch with nothing", FilterKind::PunchForFewColours, [](FilterSettings& s) { s.a = s.b = s.c = 0; },
       {200, 40, 90}, {200, 40, 90}, 0.01f},
  };
  for (const Case& c : cases) {
    // Names the failing row in the output, as the checks below are the same lines for each case.
    SCOPED_TRACE(c.what);
    FilterSettings s = FilterSettings::ForKind(int32_t(c.kind));
    c.set(s);
    // A copy, because FilterColours overwrites its input and the table is const.
    Rgbf v = c.in;
    FilterColours(s, &v, 1);
    EXPECT_NEAR(v.r, c.want.r, c.tolerance);
    EXPECT_NEAR(v.g, c.want.g, c.tolerance);
    EXPECT_NEAR(v.b, c.want.b, c.tolerance);
  }
}

TEST(FilterMaths, SharedRoutinesAtTheirEdges) {
  // Hue 0 and hue 360 are the same point on the circle and must agree.
  const Rgbf a = HslToRgb(0, 0.7f, 0.4f), b = HslToRgb(360, 0.7f, 0.4f);
  EXPECT_NEAR(a.r, b.r, 0.01f);
  EXPECT_NEAR(a.g, b.g, 0.01f);
  // Without saturation the hue must not matter, and lightness 0.5 is 127.5 on each gun.
  EXPECT_EQ(HslToRgb(200, 0, 0.5f), (Rgbf{127.5f, 127.5f, 127.5f}));
  std::array<uint8_t, 256> t{};
  // Only the two end entries are set, so a wrong index would read 0.
  t[0] = 9;
  t[255] = 7;
  // 254.5 rounds up to the last entry, and below, -40 is held at the first.
  EXPECT_EQ(LookupByteTable(t, 254.5f), 7);
  EXPECT_EQ(LookupByteTable(t, -40), 9);
  // A 3 x 2 picture takes 4 x 3 sums, one more each way than it has pixels. The box lies wholly
  // outside it and must come back empty, although every entry in the table is 1.
  const std::vector<AreaSums> table(4 * 3, AreaSums{1, 1, 1, 1, 1});
  EXPECT_EQ(SummedAreaBox(table, 3, 2, 5, 5, 9, 9), (AreaSums{}));
  // The noise has to repeat for equal arguments; changing the last one alone must change it.
  EXPECT_EQ(GrainNoise(5, 7, 2.5f, 3, 1), GrainNoise(5, 7, 2.5f, 3, 1));
  EXPECT_NE(GrainNoise(5, 7, 1, 3, 1), GrainNoise(5, 7, 1, 3, 2));
  // Dots and lines alike must cover nothing at 0 and all 20 * 20 = 400 pixels at 1, without stray
  // pixels at the cell edges.
  for (bool lines : {false, true}) {
    int none = 0, all = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        none += HalftoneDot(x, y, 6, 0.7f, 0.7f, lines, 0);
        all += HalftoneDot(x, y, 6, 0.7f, 0.7f, lines, 1);
      }
    EXPECT_EQ(none, 0);
    EXPECT_EQ(all, 400);
  }
  // Blur radii below 1.5 act as 1; 1.5 as 2.
  std::vector<Rgbf> line(7, Rgbf{});
  // A single spike on black, so blurs of different reach give visibly different lines.
  line[3] = {70, 70, 70};
  const std::vector<uint8_t> mask(7, 1);
  // Blurs a fresh copy each time, since BlurRgb works in place and the radii are compared with
  // each other.
  auto blurred = [&](float r) {
    std::vector<Rgbf> v = line;
    BlurRgb(v, mask, 7, 1, r);
    return v;
  };
  EXPECT_EQ(blurred(-4), blurred(1));
  EXPECT_EQ(blurred(0.3f), blurred(1));
  EXPECT_EQ(blurred(1.5f), blurred(2));
  EXPECT_NE(blurred(1), blurred(2));
  std::vector<Rgbf> lone = line;
  std::vector<uint8_t> only(7, 0);
  // Only the spike is in the mask. Its black neighbours must not be averaged in, even at radius 3.
  only[3] = 1;
  BlurRgb(lone, only, 7, 1, 3);
  EXPECT_EQ(lone, line) << "a masked pixel alone keeps its value; unmasked ones never change";
  std::vector<Rgbf> same = line;
  // The 0 must switch the smoothing off entirely, so the comparison is exact.
  BilateralSmooth(same, mask, 7, 1, 0, 30);
  EXPECT_EQ(same, line);
}

}  // namespace
}  // namespace qrl
