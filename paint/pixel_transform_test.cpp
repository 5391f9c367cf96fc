// Stretching and turning lifted pixels: sizes, offsets, round trips and
// where a clean turn falls back to the plain one.
#include "paint/pixel_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "base/tests/magick_judge.h"
#include "paint/flip.h"

namespace qrl {
namespace {

using PixelBlock = std::vector<int64_t>;

// A result with its size (w, h) and its offset from the old corner (ox, oy).
struct Out {
  PixelBlock pixels;
  int32_t w = 0, h = 0, ox = 0, oy = 0;
};

Out Transform(const PixelBlock& b, int32_t w, int32_t h, int32_t px, int32_t py, int32_t tenths, bool clean,
              bool trueColour = false) {
  Out o;
  o.pixels = TransformPixels(b, w, h, px, py, tenths, clean, trueColour, o.w, o.h, o.ox, o.oy);
  return o;
}

// The remainder less one runs from -1 to colours - 1, so 5 colours give -1 to 4. The seed is fixed
// by the caller, which makes a failure repeatable.
PixelBlock RandomBlock(int32_t w, int32_t h, int64_t colours, uint32_t seed) {
  std::mt19937 random(seed);
  PixelBlock b(size_t(w) * size_t(h));
  for (auto& v : b) v = int64_t(random() % uint32_t(colours + 1)) - 1;  // some empty
  return b;
}

TEST(TransformPixels, SizesAndOffsets) {
  struct Case {
    const char* what;
    PixelBlock in;
    int32_t w, h, px, py, tenths;
    bool clean;
    PixelBlock want;
    int32_t wantW, wantH, ox, oy;
  };
  const Case cases[] = {
      {"nothing to do", {1, -1, 3}, 3, 1, 100, 100, 0, false, {1, -1, 3}, 3, 1, 0, 0},
      // The middle pixel stays where it was; the left one comes to the top.
      {"3 x 1 turned by 900", {1, 2, 3}, 3, 1, 100, 100, 900, false, {1, 2, 3}, 1, 3, 1, -1},
      {"3 x 1 turned by -900", {1, 2, 3}, 3, 1, 100, 100, -900, false, {3, 2, 1}, 1, 3, 1, -1},
      {"3 x 1 turned by 1800", {1, 2, 3}, 3, 1, 100, 100, 1800, false, {3, 2, 1}, 3, 1, 0, 0},
      // Each column twice; offset x round(-1.5) = -2, halves away from zero.
      {"200 x 100 per cent", {1, 2, 3}, 3, 1, 200, 100, 0, false, {1, 1, 2, 2, 3, 3}, 6, 1, -2, 0},
      {"50 per cent of one pixel keeps one", {4}, 1, 1, 50, 50, 0, false, {4}, 1, 1, 0, 0},
      {"a block that does not match", {1, 2}, 3, 1, 200, 100, 900, true, {1, 2}, 3, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The mismatched block asks for a stretch and a clean turn as well, to show that the size
    // check comes before either.
    const Out o = Transform(c.in, c.w, c.h, c.px, c.py, c.tenths, c.clean);
    EXPECT_EQ(o.pixels, c.want);
    EXPECT_EQ(o.w, c.wantW);
    EXPECT_EQ(o.h, c.wantH);
    EXPECT_EQ(o.ox, c.ox);
    EXPECT_EQ(o.oy, c.oy);
  }
}

TEST(TransformPixels, FourQuarterTurnsComeBackExactly) {
  for (const auto& [w, h] : {std::pair{5, 3}, std::pair{4, 4}, std::pair{1, 6}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const PixelBlock start = RandomBlock(w, h, 5, uint32_t(w * 7 + h));
    // Each turn takes the size the last one returned, since width and height swap at every
    // quarter.
    Out o{start, w, h, 0, 0};
    int32_t x = 0, y = 0;
    for (int i = 0; i < 4; ++i) {
      o = Transform(o.pixels, o.w, o.h, 100, 100, 900, false);
      // The offsets must cancel. For 1 x 6 they are (1 - 6) / 2 = -2.5 and then 2.5, which halves
      // away from zero round to -3 and 3; rounding down would give -3 and 2 and let the block
      // drift.
      x += o.ox;
      y += o.oy;
    }
    EXPECT_EQ(o.pixels, start);
    EXPECT_EQ(o.w, w);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
  }
}

TEST(TransformPixels, CleanTurnsNeedAFreeColourNumber) {
  // All 256 colour numbers used: the clean turn is the plain one.
  PixelBlock all(256);
  for (int i = 0; i < 256; ++i) all[size_t(i)] = i;
  EXPECT_EQ(Transform(all, 16, 16, 100, 100, 450, true).pixels,
            Transform(all, 16, 16, 100, 100, 450, false).pixels);

  // True colour: 255 distinct colours stay clean, a 256th makes it plain.
  PixelBlock colours(256);
  // 65793 is 0x010101, so colour i is an opaque grey with i in all three channels and the 256
  // values are distinct.
  for (int i = 0; i < 256; ++i) colours[size_t(i)] = int64_t(0xFF000000u | uint32_t(i * 65793));
  PixelBlock fewer = colours;
  // Repeating one colour leaves 255 distinct ones, the most that still leaves a number for the
  // background.
  fewer[255] = fewer[254];
  const Out plain = Transform(colours, 16, 16, 100, 100, 450, false, true);
  EXPECT_EQ(Transform(colours, 16, 16, 100, 100, 450, true, true).pixels, plain.pixels);
  const Out clean = Transform(fewer, 16, 16, 100, 100, 450, true, true);
  // The two results have to differ, or the clean request could have fallen back to the plain turn
  // unnoticed.
  EXPECT_NE(clean.pixels, Transform(fewer, 16, 16, 100, 100, 450, false, true).pixels);
  // Same block size and angle, so the clean and plain ways must agree on the turned size.
  EXPECT_EQ(clean.w, plain.w);
  EXPECT_EQ(clean.h, plain.h);
  // Every colour that comes out was in the block, fully opaque.
  for (int64_t v : clean.pixels) {
    if (v < 0) continue;
    EXPECT_NE(std::find(fewer.begin(), fewer.end(), v), fewer.end()) << v;
  }

  // A see-through-ish true colour comes out opaque.
  const Out faint = Transform({int64_t(0x28102030u)}, 1, 1, 100, 100, 900, true, true);
  // The alpha 0x28 is replaced by 0xFF while the other three bytes stay as they were.
  EXPECT_EQ(faint.pixels, PixelBlock({int64_t(0xFF102030u)}));
}

TEST(TransformPixels, CleanQuarterTurnOfALineStaysALine) {
  // A clean quarter turn of a 5 x 1 line about its middle.
  const Out o = Transform({3, 3, 3, 3, 3}, 5, 1, 100, 100, 900, true);
  EXPECT_EQ(o.w, 1);
  EXPECT_EQ(o.h, 5);
  // Five pixels of colour 3: no gap at the ends and no empty pixel between.
  EXPECT_EQ(o.pixels, PixelBlock(5, 3));
  // The middle pixel stays in column 2 of row 0, so the upright line starts two rows above it: (5
  // - 1) / 2 = 2 and (1 - 5) / 2 = -2.
  EXPECT_EQ(o.ox, 2);
  EXPECT_EQ(o.oy, -2);
}

TEST(TransformPixels, QuarterTurnsAndFlipsAgreeWithImageMagick) {
  // The outside program is optional, so its absence skips the test and does not fail it.
  if (!testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  for (const auto& [w, h] : {std::pair{7, 4}, std::pair{4, 7}, std::pair{6, 6}, std::pair{1, 5}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    std::vector<uint8_t> plane(size_t(w) * size_t(h));
    // 251 is prime and the largest plane has 36 pixels, so all values in a plane differ and any
    // misplaced pixel shows.
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = uint8_t(i * 37 % 251);
    const PixelBlock block(plane.begin(), plane.end());
    int32_t mw = 0, mh = 0;
    // Quarter and half turns move whole pixels without resampling, so an exact match can be asked
    // for.
    for (int32_t tenths : {900, -900, 1800}) {
      SCOPED_TRACE(tenths);
      const Out o = Transform(block, w, h, 100, 100, tenths, false);
      // Tenths become whole degrees for the command, 900 giving 90.
      const auto judge = testing::Magick(plane, w, h, "-rotate " + std::to_string(tenths / 10), mw, mh);
      EXPECT_EQ(o.w, mw);
      EXPECT_EQ(o.h, mh);
      EXPECT_EQ(o.pixels, PixelBlock(judge.begin(), judge.end()));
    }
    // In ImageMagick -flop mirrors left to right and -flip top to bottom.
    const std::pair<FlipAxis, const char*> flips[] = {{FlipAxis::Across, "-flop"}, {FlipAxis::UpsideDown, "-flip"}};
    for (const auto& [axis, operation] : flips) {
      SCOPED_TRACE(operation);
      // FlipPixels changes its argument, and the untouched plane is still needed as the judge's
      // input.
      std::vector<uint8_t> flipped = plane;
      FlipPixels(flipped, w, h, axis);
      EXPECT_EQ(flipped, testing::Magick(plane, w, h, operation, mw, mh));
    }
  }
}

}  // namespace
}  // namespace qrl
