#include "palette/colour_blind.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(ColourBlind, LookAlikePairs) {
  // Red and green that deuteranopia folds together, a blue that stays apart,
  // and a second red almost equal to the first (never listed: too close normally).
  std::vector<Rgb> c{{200, 60, 40}, {168, 104, 40}, {20, 40, 220}, {201, 60, 40}};
  auto pairs = FindLookAlikePairs(c, ColourVision::Deuteranopia, {}, 10.0, 5.0);
  ASSERT_FALSE(pairs.empty());
  for (const LookAlikePair& p : pairs) {
    EXPECT_LT(p.first, p.second);
    EXPECT_GE(p.normalDifference, 10.0);
    EXPECT_LT(p.seenDifference, 5.0);
    EXPECT_NE(p.first, 2);
    EXPECT_NE(p.second, 2);
  }
  EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end(),
                             [](auto& a, auto& b) { return a.seenDifference < b.seenDifference; }));
  EXPECT_TRUE(FindLookAlikePairs(c, ColourVision::Normal, {}, 10.0, 5.0).empty());
  // Colours outside the mask (unused, or see-through) never appear.
  std::vector<bool> mask{true, false, true, true};
  for (const LookAlikePair& p : FindLookAlikePairs(c, ColourVision::Deuteranopia, mask, 10.0, 5.0))
    EXPECT_TRUE(p.first != 1 && p.second != 1);
  // The least normal difference is a bound: just above the pair's own difference, nothing is listed.
  double d = pairs[0].normalDifference;
  EXPECT_TRUE(FindLookAlikePairs({c[size_t(pairs[0].first)], c[size_t(pairs[0].second)]}, ColourVision::Deuteranopia,
                                 {}, d + 0.01, 5.0)
                  .empty());
  // Monochrome: two colours of one brightness look the same.
  auto grey = FindLookAlikePairs({{255, 0, 0}, {0, 0, 0}, {127, 127, 127}}, ColourVision::Monochrome, {}, 10.0, 5.0);
  ASSERT_EQ(grey.size(), 1u);
  EXPECT_EQ(grey[0].first, 0);
  EXPECT_EQ(grey[0].second, 2);
  EXPECT_EQ(LookAlikeSummary(0), "No colours this image uses look alike with this.");
  EXPECT_EQ(LookAlikeSummary(1),
            "1 pair looks alike with this (the hardest first). Click one to make them the left and right colours.");
  EXPECT_EQ(LookAlikeSummary(13).substr(0, 24), "13 pairs look alike with");
}

TEST(ColourConvert, SimulatedPureColours) {
  // The colours of pure guns as each deficiency sees them.
  struct Case { Rgb in; ColourVision v; Rgb out; } cases[] = {
      {{255, 0, 0}, ColourVision::Monochrome, {127, 127, 127}},
      {{0, 255, 0}, ColourVision::Monochrome, {220, 220, 220}},
      {{0, 0, 255}, ColourVision::Monochrome, {76, 76, 76}},
      {{255, 0, 0}, ColourVision::Protanopia, {109, 95, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.v));
    Rgb got = SimulateColourVision(c.in, c.v);
    EXPECT_NEAR(got.r, c.out.r, 1);
    EXPECT_NEAR(got.g, c.out.g, 1);
    EXPECT_NEAR(got.b, c.out.b, 1);
  }
}

}  // namespace
}  // namespace qrl
