// The shrink's choice in each cell, and the pick lists of whole planes.
#include "machines/pixel_resize.h"

#include <gtest/gtest.h>

#include <string>

namespace qrl {
namespace {

// A source picture of grey levels, -1 for unpainted pixels.
struct Grey {
  std::vector<Rgb> colours;
  std::vector<uint8_t> opaque;
};

Grey Greys(const std::vector<int>& levels) {
  Grey g;
  for (int v : levels) {
    const uint8_t b = uint8_t(v < 0 ? 0 : v);
    g.colours.push_back(Rgb{b, b, b});
    g.opaque.push_back(v >= 0);
  }
  return g;
}

TEST(PixelResize, ShrinkPicksInACell) {
  const int W = 250, K = 0, _ = -1;  // light fill, black outline, unpainted
  struct Case {
    const char* what;
    std::vector<int> levels;
    int32_t sw, sh, w, h, darkLines;
    std::vector<int32_t> want;
  };
  // A 4 x 4 cell of light fill with a black top row: the outline is a quarter.
  const std::vector<int> outlined = {K, K, K, K, W, W, W, W, W, W, W, W, W, W, W, W};
  std::vector<int> oneDark(16, W);
  oneDark[5] = K;
  const Case cases[] = {
      {"one painted pixel of four stays see-through", {_, 9, _, _}, 2, 2, 1, 1, 0, {-1}},
      {"two painted of four keep one of them", {_, 9, 9, _}, 2, 2, 1, 1, 0, {1}},
      {"all one colour: the first", {30, 30, 30, 30}, 2, 2, 1, 1, 0, {0}},
      // 20 apart is under 24: one group, the pixel nearest the mean of all.
      {"close colours: nearest the mean", {120, 100, 100, 100}, 2, 2, 1, 1, 0, {1}},
      {"cells side by side", {_, _, 5, 5, _, _, 5, _}, 4, 2, 2, 1, 0, {-1, 2}},
      {"outline, strength 0: the fill", outlined, 4, 4, 1, 1, 0, {4}},
      {"outline a quarter, strength 50: the outline", outlined, 4, 4, 1, 1, 50, {0}},
      {"outline a quarter, strength 49: the fill", outlined, 4, 4, 1, 1, 49, {4}},
      {"one dark pixel of 16, strength 100: it wins", oneDark, 4, 4, 1, 1, 100, {5}},
      // 1/16 is at least (1 - 0.88) / 2 but under (1 - 0.87) / 2.
      {"one dark pixel of 16, strength 88: it wins", oneDark, 4, 4, 1, 1, 88, {5}},
      {"one dark pixel of 16, strength 87: the fill", oneDark, 4, 4, 1, 1, 87, {0}},
      {"strength above 100 counts as 100", oneDark, 4, 4, 1, 1, 500, {5}},
      // Enlarging: every cell is the one pixel under it.
      {"enlarging", {1, 2}, 2, 1, 4, 1, 0, {0, 0, 1, 1}},
      {"inputs that do not match the size", {1, 2, 3}, 2, 2, 2, 1, 0, {-1, -1}},
      {"a source size of 0", {}, 0, 2, 2, 1, 0, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Grey g = Greys(c.levels);
    EXPECT_EQ(ShrinkPick(g.colours, g.opaque, c.sw, c.sh, c.w, c.h, c.darkLines), c.want);
  }
}

TEST(PixelResize, PlanesPickByTheirOwnPaintedRule) {
  // Colour numbers: 0 is see-through; the palette gives the colours.
  const std::vector<Rgb> palette = {{0, 0, 0}, {200, 200, 200}, {10, 10, 10}};
  const std::vector<uint8_t> numbers = {0, 1, 1, 1, 0, 9, 2, 1};  // 9 takes the last colour
  // Left cell: one light, one dark (9); a tie goes to the group seeded by the
  // pixel farthest from the first, the dark one. Right cell: three light win.
  EXPECT_EQ(ResizePicks(numbers, palette, 0, 4, 2, ResizeKind::Shrink, 2, 1, 0), std::vector<int32_t>({5, 2}));
  EXPECT_EQ(ResizePicks(numbers, palette, 0, 4, 2, ResizeKind::Nearest, 2, 1, 0), std::vector<int32_t>({0, 2}));
  // 32-bit colours count as painted from alpha 128 on.
  const std::vector<uint32_t> rgba = {0x7F0000FFu, 0x80FFFFFFu};
  EXPECT_EQ(ResizePicks(rgba, 2, 1, ResizeKind::Shrink, 4, 1, 0), std::vector<int32_t>({-1, -1, 1, 1}));
  EXPECT_EQ(ResizePicks(rgba, 2, 1, ResizeKind::Nearest, 4, 1, 0), std::vector<int32_t>({0, 0, 1, 1}));
}

}  // namespace
}  // namespace qrl
