/*
 * Checks the arithmetic and the search order behind reference pictures: where a new record lands
 * against a picture, which record a position hits, which pixel gives the colour, and which palette
 * index is nearest. A last table fixes how percentages round to a byte. In the picking test the
 * records' places, scales and pixels are overwritten after they are made, so its results do not
 * rest on the placing code.
 */
#include "document/reference_images.h"

#include <gtest/gtest.h>

#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

TEST(ReferenceImages, PlacedBesideOrFittedOverThePicture) {
  // In the first row the height sets the scale, 200 / 32 = 6.25, and x is 320 + 320 / 32 = 330. In
  // the second the width is the tighter fit, 320 / 64 = 5, which leaves 200 - 160 = 40 rows, half
  // of them above.
  struct Case {
    int w, h, W, H;
    bool over;
    float scale;
    int x, y;
  } cases[] = {
      {64, 32, 320, 200, false, 6.25f, 330, 0},
      {64, 32, 320, 200, true, 5.0f, 0, 20},
      {10, 10, 60, 40, false, 4.0f, 62, 0},  // the gap is at least 2
      {3, 1, 4, 4, true, 4.0f / 3.0f, 0, 1},  // (4 - 4/3) / 2 = 1.33 rounds to 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.over ? " over" : " beside"));
    ReferenceImage r = MakeReferenceImage("a", std::vector<uint8_t>(size_t(c.w) * c.h * 4), c.w, c.h, c.W, c.H, c.over);
    EXPECT_FLOAT_EQ(r.scale, c.scale);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_NE(r.serial, 0u);
  }
  // Empty sizes move nothing; negative sizes are stored as 0.
  ReferenceImage r = MakeReferenceImage("b", {}, -5, 4, 320, 200, false);
  EXPECT_EQ(r.width, 0);
  EXPECT_EQ(r.scale, 1.0f);
  EXPECT_EQ(r.x, 0);
  r = MakeReferenceImage("c", std::vector<uint8_t>(16), 2, 2, 0, 200, true);
  EXPECT_EQ(r.scale, 1.0f);
}

TEST(ReferenceImages, PickingTakesTheUpperShownImageUnlessItsPixelIsClear) {
  auto d = testing::PalettePicture(8, 8, {{0, 0, 0}, {250, 0, 0}, {0, 0, 250}, {10, 10, 10}}, 1, 0);
  ReferenceImage lower = MakeReferenceImage("lower", std::vector<uint8_t>(4 * 4 * 4, 0), 4, 4, 1, 1, false);
  lower.x = lower.y = 0;
  lower.scale = 2;  // covers picture pixels 0..7
  for (size_t i = 0; i < lower.pixels.size(); i += 4) lower.pixels[i + 2] = 240, lower.pixels[i + 3] = 255;
  // The copy keeps alpha 255, so only red and blue have to change below.
  ReferenceImage upper = lower;
  upper.scale = 1;  // covers 0..3; its first pixel is clear, the rest red
  for (size_t i = 0; i < upper.pixels.size(); i += 4) upper.pixels[i] = 240, upper.pixels[i + 2] = 0;
  upper.pixels[3] = 0;
  // The later entry is the upper one. Pixel (0, 0) falls through its clear pixel to the blue
  // image, and (6, 6) lies beyond its 4 x 4 area.
  d->references = {lower, upper};
  struct Case {
    int x, y;
    bool hit;
    Rgb colour;
  } cases[] = {{1, 1, true, {240, 0, 0}}, {0, 0, true, {0, 0, 240}}, {6, 6, true, {0, 0, 240}}, {9, 1, false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Rgb got;
    EXPECT_EQ(ReferenceColourAt(*d, c.x, c.y, got), c.hit);
    if (c.hit) {
      EXPECT_EQ(got, c.colour);
    }
  }
  d->references[0].shown = d->references[1].shown = false;
  Rgb got;
  EXPECT_FALSE(ReferenceColourAt(*d, 1, 1, got));
  EXPECT_EQ(ReferenceAt(*d, 1, 1), -1);
  d->references[0].shown = true;
  // Four pixels at scale 2 cover 0 up to but not including 8, so 7.5 hits and 8 misses.
  EXPECT_EQ(ReferenceAt(*d, 7.5, 7.5), 0);
  EXPECT_EQ(ReferenceAt(*d, 8, 0), -1);

  // The see-through colour is never the pick, even when it is exact.
  EXPECT_EQ(NearestPickIndex(d->palettes[0].colours, Rgb{0, 0, 0}, 0), 3);
  EXPECT_EQ(NearestPickIndex(d->palettes[0].colours, Rgb{0, 0, 0}, -1), 0);
  EXPECT_EQ(NearestPickIndex({}, Rgb{9, 9, 9}, -1), 0);
}

// The References window's slider and the reference commands share this: a
// double product of 2.55 would turn 50% into 127.
TEST(ReferenceImages, OpacityPercentagesRoundHalvesAwayFromZero) {
  const struct {
    int32_t percent;
    uint8_t byte;
  } cases[] = {{5, 13}, {10, 26}, {30, 77}, {50, 128}, {70, 179}, {90, 230}, {100, 255}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(ReferenceOpacityByte(c.percent), c.byte) << c.percent;
}

}  // namespace
}  // namespace qrl
