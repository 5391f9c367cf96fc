// The histogram's counting rules and the Curves table's monotone cubic.
#include "filters/histogram.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace qrl {
namespace {

uint32_t Total(const std::array<uint32_t, 256>& c) { return std::accumulate(c.begin(), c.end(), 0u); }

TEST(Histogram, CountsByTheRules) {
  // 4 x 2: colour 0 see-through, 1 white, 2 pure red, 9 past the palette (red).
  const std::vector<uint8_t> numbers = {0, 1, 2, 9, 1, 1, 0, 2};
  FilterImage image;
  image.width = 4;
  image.height = 2;
  image.pixels = &numbers;
  image.palette = {0, 0, 0, 255, 255, 255, 255, 0, 0};
  std::array<uint32_t, 256> c{};

  Histogram(image, 0, c);
  EXPECT_EQ(c[255], 3u);  // white: 255 x 1.0 + 0.5, truncated and clamped
  EXPECT_EQ(c[76], 3u);   // pure red
  EXPECT_EQ(Total(c), 6u);
  Histogram(image, 2, c);
  EXPECT_EQ(c[0], 3u);
  EXPECT_EQ(c[255], 3u);

  // The left half selected; an empty rectangle restricts nothing.
  const std::vector<uint8_t> mask(4, 1);
  FilterSelection half{IntRect{0, 0, 1, 1}, &mask};
  image.selection = &half;
  Histogram(image, 1, c);
  EXPECT_EQ(Total(c), 3u);
  FilterSelection none{IntRect{}, &mask};
  image.selection = &none;
  Histogram(image, 1, c);
  EXPECT_EQ(Total(c), 6u);
  image.selection = nullptr;

  // All see-through, or no palette: nothing.
  const std::vector<uint8_t> clear(8, 0);
  image.pixels = &clear;
  c.fill(7);
  Histogram(image, 0, c);
  EXPECT_EQ(Total(c), 0u);
  image.pixels = &numbers;
  image.palette.clear();
  Histogram(image, 0, c);
  EXPECT_EQ(Total(c), 0u);

  // 32-bit colours, when there are exactly enough, are counted instead:
  // alpha 128 and up.
  const std::vector<uint32_t> rgba = {0xFF0000FFu, 0x80FFFFFFu, 0x7FFFFFFFu, 0, 0, 0, 0, 0xFF00FF00u};
  image.rgba = &rgba;
  Histogram(image, 1, c);
  EXPECT_EQ(c[255], 2u);
  EXPECT_EQ(c[0], 1u);
  EXPECT_EQ(Total(c), 3u);
}

TEST(CurveTable, MonotoneCubicThroughThePoints) {
  std::array<uint8_t, 256> identity{};
  for (int i = 0; i < 256; ++i) identity[size_t(i)] = uint8_t(i);
  struct Case {
    const char* what;
    std::vector<float> points;
  };
  const Case identities[] = {
      {"corners", {0, 0, 255, 255}},
      {"no points", {}},
      {"one point", {40, 200}},
      {"one point and a stray value", {40, 200, 7}},
  };
  for (const Case& c : identities) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CurveTable(c.points), identity);
  }

  const auto bend = CurveTable({0, 0, 128, 200, 255, 255});
  EXPECT_EQ(bend[128], 200);
  EXPECT_EQ(bend[0], 0);
  EXPECT_EQ(bend[255], 255);
  for (int i = 1; i < 256; ++i) EXPECT_LE(bend[size_t(i - 1)], bend[size_t(i)]) << i;
  // Not straight lines: between the points the curve bulges.
  EXPECT_GT(bend[64], 100);

  EXPECT_EQ(CurveTable({255, 255, 128, 200, 0, 0}), bend);
  // Two points at x = 100: y = 50 stays, y = 80 goes.
  EXPECT_EQ(CurveTable({0, 0, 100, 80, 100, 50, 255, 255}), CurveTable({0, 0, 100, 50, 255, 255}));
  // Out of range points are clamped; flat before the first and after the last.
  const auto clamped = CurveTable({-20, 10, 200, 300});
  EXPECT_EQ(clamped[0], 10);
  EXPECT_EQ(clamped[200], 255);
  EXPECT_EQ(clamped[250], 255);
  // A step stays within its two levels (no overshoot).
  const auto step = CurveTable({0, 0, 100, 0, 110, 255, 255, 255});
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(i <= 100 ? step[size_t(i)] == 0 : i < 110 || step[size_t(i)] == 255) << i;
}

}  // namespace
}  // namespace qrl
