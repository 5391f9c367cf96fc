// Hold-And-Modify: an independent walk of the coded values checks the
// decoder, and the encoder's result decodes close to the picture.
#include "machines/ham.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qrl {
namespace {

std::vector<uint8_t> Rgba(const std::vector<Rgb>& colours) {
  std::vector<uint8_t> out;
  for (const Rgb& c : colours) out.insert(out.end(), {c.r, c.g, c.b, 255});
  return out;
}

TEST(Ham, DecodeHoldsAndModifiesOneGun) {
  const std::vector<Rgb> base = {{0, 0, 0}, {255, 0, 0}};
  // HAM6: base 1, then blue to 15 (255), green to 8 (136), red to 0; the
  // second row starts from base 0 again and modifies red to 1 (17).
  const std::vector<uint8_t> values = {0x01, 0x1F, 0x38, 0x20, 0x21, 0x00, 0x00, 0x00};
  const std::vector<uint8_t> shown = DecodeHam(values, 4, 2, base, false);
  EXPECT_EQ(shown, Rgba({{255, 0, 0}, {255, 0, 255}, {255, 136, 255}, {0, 136, 255},
                         {17, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
  // HAM8 keeps the gun's lowest two bits.
  const std::vector<uint8_t> eight = DecodeHam({0x01, 0x80 | 0x3F}, 2, 1, {{0, 0, 0}, {3, 3, 3}}, true);
  EXPECT_EQ(eight, Rgba({{3, 3, 3}, {255, 3, 3}}));
  EXPECT_TRUE(DecodeHam({1, 2}, 4, 1, base, false).empty()) << "too few values";
}

TEST(Ham, EncodingDecodesCloseAndBaseColoursExactly) {
  struct Case {
    const char* name;
    bool ham8, dither;
    int32_t tolerance;
  } cases[] = {{"HAM6", false, false, 12}, {"HAM8", true, false, 3}, {"HAM6 dithered", false, true, 40}};
  const int32_t w = 64, h = 8;
  std::vector<Rgb> picture;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) picture.push_back(Rgb{uint8_t(x * 4), uint8_t(y * 30), uint8_t(255 - x * 4)});
  const std::vector<uint8_t> rgba = Rgba(picture);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HamOptions options;
    options.dither = c.dither;
    const std::vector<Rgb> base = ChooseHamPalette(rgba, w, h, c.ham8);
    ASSERT_FALSE(base.empty());
    EXPECT_LE(base.size(), c.ham8 ? 64u : 16u);
    const std::vector<uint8_t> values = EncodeHam(rgba, w, h, c.ham8, base, options);
    ASSERT_EQ(values.size(), size_t(w * h));
    const std::vector<uint8_t> shown = DecodeHam(values, w, h, base, c.ham8);
    int64_t total = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
      for (size_t g = 0; g < 3; ++g) total += std::abs(int32_t(rgba[i + g]) - int32_t(shown[i + g]));
    EXPECT_LE(total / int64_t(w * h * 3), c.tolerance);
  }
  // A picture of base colours only comes back exactly.
  const std::vector<Rgb> base = {{0, 0, 0}, {255, 255, 255}, {17, 34, 51}};
  const std::vector<uint8_t> flat = Rgba({{255, 255, 255}, {17, 34, 51}, {0, 0, 0}, {17, 34, 51}});
  EXPECT_EQ(DecodeHam(EncodeHam(flat, 4, 1, false, base, {}), 4, 1, base, false), flat);
  EXPECT_TRUE(EncodeHam(flat, 5, 1, false, base, {}).empty());
}

TEST(Ham, BasePaletteAndColourCount) {
  std::vector<Rgb> palette(20, Rgb{});
  palette[0] = {250, 7, 9};
  const std::vector<Rgb> six = HamBasePalette(palette, false);
  ASSERT_EQ(six.size(), 16u);
  EXPECT_EQ(six[0], (Rgb{255, 0, 17}));
  EXPECT_EQ(HamBasePalette(palette, true).size(), 20u);
  EXPECT_EQ(HamBasePalette(palette, true)[0], palette[0]);
  std::vector<uint8_t> rgba = Rgba({{1, 2, 3}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  rgba[15] = 0;  // the last is see-through
  EXPECT_EQ(CountOpaqueColours(rgba), 2u);
}

}  // namespace
}  // namespace qrl
