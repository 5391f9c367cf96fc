/*
 * Pins down the distance weights first, since the later tests rest on them, then the choice of
 * entry, the kept alpha and the cases with no entry to choose. The last test works out the least
 * distance with its own formula over a grid of colours, so its expected value does not depend on
 * the search it checks.
 */
#include "palette/nearest_colour.h"

#include <gtest/gtest.h>

#include <limits>

namespace qrl {
namespace {

TEST(NearestColour, DistanceWeighsGreenMostAndBlueLeast) {
  EXPECT_EQ(ColourDistance({10, 20, 30}, {10, 20, 30}), 0);
  EXPECT_EQ(ColourDistance({0, 0, 0}, {1, 0, 0}), 3);
  EXPECT_EQ(ColourDistance({0, 0, 0}, {0, 1, 0}), 4);
  EXPECT_EQ(ColourDistance({0, 0, 0}, {0, 0, 1}), 2);
  // 3 + 4 + 2 = 9 squares of 255 give 585225, far inside int32_t.
  EXPECT_EQ(ColourDistance({0, 0, 0}, {255, 255, 255}), 9 * 255 * 255);  // no overflow at the extremes
  EXPECT_EQ(ColourDistance({255, 0, 255}, {0, 255, 0}), ColourDistance({0, 255, 0}, {255, 0, 255}));
}

TEST(NearestColour, PicksTheNearestEntryAndKeepsTheAlpha) {
  // 0 black (see-through), 1 white, 2 red, 3 green, 4 blue, 5 red again.
  const std::vector<Rgb> palette = {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 0, 0}};
  struct Case {
    const char* what;
    uint32_t in;
    int32_t seeThrough;
    uint32_t want;
  };
  // For (5, 5, 5) with black skipped, blue lies at 3*25 + 4*25 + 2*195*195 = 76225 and red at
  // 114225, so blue wins. In the last case entries 3 and 4 both lie at 61200, and the lower index
  // decides.
  const Case cases[] = {
      {"near red, half alpha", PackRgba(180, 20, 10, 128), 0, PackRgba(200, 0, 0, 128)},
      {"equal reds: the first wins", PackRgba(200, 0, 0, 255), 0, PackRgba(200, 0, 0, 255)},
      {"black skips the see-through entry", PackRgba(5, 5, 5, 255), 0, PackRgba(0, 0, 200, 255)},
      {"black with nothing skipped", PackRgba(5, 5, 5, 255), -1, PackRgba(0, 0, 0, 255)},
      {"black with the see-through number past the palette", PackRgba(5, 5, 5, 255), 300, PackRgba(0, 0, 0, 255)},
      {"alpha 0 is left alone", PackRgba(180, 20, 10, 0), 0, PackRgba(180, 20, 10, 0)},
      {"green outweighs blue", PackRgba(0, 110, 120, 7), 0, PackRgba(0, 200, 0, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NearestPaletteRgba(palette, c.seeThrough, c.in), c.want);
  }
  // Index 5 equals index 2: the first of equals is chosen.
  EXPECT_EQ(NearestPaletteIndex(palette, {201, 1, 1}, 0), 2);
  // Skipping index 2 leaves its twin at 5, at the same distance of 9.
  EXPECT_EQ(NearestPaletteIndex(palette, {201, 1, 1}, 2), 5);
}

TEST(NearestColour, NothingToChooseChangesNothing) {
  const uint32_t colour = PackRgba(12, 34, 56, 200);
  EXPECT_EQ(NearestPaletteRgba({}, 0, colour), colour);
  EXPECT_EQ(NearestPaletteRgba({{9, 9, 9}}, 0, colour), colour);  // only the see-through entry
  EXPECT_EQ(NearestPaletteIndex({}, {1, 2, 3}, -1), -1);
  // Number 1 lies past the single entry, so entry 0 can still be chosen.
  EXPECT_EQ(NearestPaletteRgba({{9, 9, 9}}, 1, colour), PackRgba(9, 9, 9, 200));
}

// Checked against a walk of its own over every entry, for a palette of 256
// spread colours and colours across the cube.
TEST(NearestColour, AgreesWithAPlainSearch) {
  std::vector<Rgb> palette;
  // The casts wrap modulo 256 and the factors are odd, so each channel takes every value once.
  for (int i = 0; i < 256; ++i) palette.push_back({uint8_t(i * 37), uint8_t(i * 91), uint8_t(i * 53)});
  for (int r = 0; r < 256; r += 17)
    for (int g = 0; g < 256; g += 19)
      for (int b = 0; b < 256; b += 23) {
        int64_t best = std::numeric_limits<int64_t>::max();
        // Starts at 1 because the call below skips entry 0.
        for (size_t i = 1; i < palette.size(); ++i) {
          const int64_t dr = r - palette[i].r, dg = g - palette[i].g, db = b - palette[i].b;
          best = std::min(best, 3 * dr * dr + 4 * dg * dg + 2 * db * db);
        }
        const uint32_t got = NearestPaletteRgba(palette, 0, PackRgba(uint8_t(r), uint8_t(g), uint8_t(b), 255));
        const Rgb chosen{RedOf(got), GreenOf(got), BlueOf(got)};
        // Distances are compared, not indices, so equally near entries cannot fail the test.
        ASSERT_EQ(ColourDistance(chosen, {uint8_t(r), uint8_t(g), uint8_t(b)}), best) << r << "," << g << "," << b;
      }
}

}  // namespace
}  // namespace qrl
