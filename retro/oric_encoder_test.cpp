// The Oric hires screen: cells drawn in the line's ink and paper, in inverse,
// or turned into serial attributes, and the cells whose pixels are lost.
#include "retro/oric_encoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "retro/screen_helpers.h"

namespace qrl::exporter {
namespace oric_test {

// The Oric's colour numbers.
constexpr uint8_t K = 0, R = 1, Y = 3, B = 4, W = 7;
using Cell = std::array<uint8_t, 6>;

// A 240 x 200 picture in the Oric's own colours, black but for `line`
// holding these cells from the left.
Image OricLine(const std::vector<Cell>& cells, int32_t line = 0) {
  Image image;
  image.width = 240;
  image.height = 200;
  image.pixels.assign(240 * 200, K);
  image.palette = MachineColours("Oric", "1 / Atmos");
  for (size_t c = 0; c < cells.size(); ++c)
    for (size_t i = 0; i < 6; ++i) image.pixels[size_t(line) * 240 + c * 6 + i] = cells[c][i];
  return image;
}

constexpr Cell Plain(uint8_t colour) { return {colour, colour, colour, colour, colour, colour}; }

TEST(OricScreen, CellsArePixelsInverseOrAttributes) {
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    std::vector<uint8_t> bytes;
    int32_t lost;
  };
  const std::vector<Case> cases = {
      {"black and white", {{K, W, K, W, K, W}, Plain(W), Plain(K)}, {0x40 | 0x15, 0x7F, 0x40}, 0},
      {"all red, then all red", {Plain(R), Plain(R), Plain(K)}, {16 + R, 0x40, 0xFF}, 0},
      {"black and red twice", {{R, K, R, K, K, K}, {R, K, R, K, K, K}}, {R, 0x40 | 0x28}, 1},
      {"white and red: the paper goes", {{W, W, W, R, R, R}}, {16 + R}, 1},
      {"white and red, white more", {{W, W, W, W, R, R}, {W, R, W, R, W, R}}, {16 + W, R}, 2},
      {"yellow and black under blue paper", {Plain(B), {Y, K, K, Y, Y, K}}, {16 + B, 0xC0 | 0x19}, 0},
      {"the paper kept, the ink changes", {Plain(B), {B, B, B, R, R, W}, {B, R, R, B, B, B}}, {16 + B, R, 0x40 | 0x18}, 1},
      {"an ink of the paper's colour", {{W, W, W, W, W, R}, {W, W, W, W, W, W}}, {16 + W, 0x7F}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> out;
    int32_t lost = -1;
    std::string error;
    ASSERT_TRUE(WriteOricScreen(OricLine(c.cells), out, lost, error)) << error;
    ASSERT_EQ(out.size(), 8000u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(c.bytes.size())), c.bytes);
    EXPECT_EQ(lost, c.lost);
  }
}

TEST(OricScreen, EveryLineStartsWhiteOnBlack) {
  // Line 5 turns its paper red, so its cell of black and red takes black ink;
  // line 6 starts again on black paper, so the same cell takes red ink.
  const Cell twoColours = {R, K, K, K, K, R};
  Image image = OricLine({Plain(R), twoColours}, 5);
  for (size_t i = 0; i < 6; ++i) image.pixels[6 * 240 + i] = twoColours[i];
  image.pixels[200 * 240 - 1] = W;
  std::vector<uint8_t> out;
  int32_t lost = -1;
  std::string error;
  ASSERT_TRUE(WriteOricScreen(image, out, lost, error));
  EXPECT_EQ(out[200], 16 + R);
  EXPECT_EQ(out[201], K);
  EXPECT_EQ(out[202], 0x7F);  // black ink on red paper
  EXPECT_EQ(out[240], R);
  EXPECT_EQ(out[241], 0x40);
  EXPECT_EQ(out[7999], 0x41);
  EXPECT_EQ(lost, 2);
}

TEST(OricScreen, PaletteColoursGoToTheNearestAndOnlyTheSizeIsRefused) {
  Image image = OricLine({});
  image.palette = {{10, 10, 10}, {240, 250, 30}};  // near black, near yellow
  for (size_t i = 0; i < 6; ++i) image.pixels[i] = uint8_t(i % 2);
  image.pixels[6] = 200;  // past the palette: black
  std::vector<uint8_t> out;
  int32_t lost = -1;
  std::string error;
  ASSERT_TRUE(WriteOricScreen(image, out, lost, error));
  EXPECT_EQ(out[0], Y);  // black and yellow under white ink on black paper: the ink becomes yellow
  EXPECT_EQ(out[1], 0x40);
  EXPECT_EQ(lost, 1);

  image.height = 199;
  image.pixels.resize(240 * 199);
  out = {1};
  lost = 3;
  EXPECT_FALSE(WriteOricScreen(image, out, lost, error));
  EXPECT_EQ(error, "An Oric hires screen needs an image of exactly 240 x 200; this one is 240 x 199.");
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(lost, 0);
}

}  // namespace oric_test
}  // namespace qrl::exporter
