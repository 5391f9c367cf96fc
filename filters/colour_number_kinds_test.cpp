// The kinds that work on colour numbers: their tables, ranges and the
// selection, through the filter engine as the program runs them.
#include "filters/colour_number_kinds.h"

#include <gtest/gtest.h>

#include <string>

namespace qrl {
namespace {

// A small palette picture that owns its data and runs a filter through the engine. The number 0 is
// see-through unless a test says otherwise.
struct Picture {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;  // red, green, blue triples
  uint8_t transparent = 0;
  FilterSelection selection;
  std::vector<uint8_t> mask;

  std::vector<uint8_t> Run(const FilterSettings& s) {
    FilterImage image;
    image.width = w;
    image.height = h;
    image.pixels = &pixels;
    image.palette = palette;
    image.transparent = transparent;
    if (!selection.Empty()) {
      // Linked at each run, so the pointer follows the Picture even after it has been copied. The
      // image only borrows these members for the length of the call.
      selection.mask = &mask;
      image.selection = &selection;
    }
    std::vector<uint8_t> out;
    ApplyFilterImpl(image, s, out);
    return out;
  }
};

FilterSettings Kind(FilterKind kind) { return FilterSettings::ForKind(int32_t(kind)); }

TEST(ColourNumberKinds, ReplaceColoursTable) {
  Picture p;
  p.w = 6;
  p.h = 1;
  p.pixels = {0, 1, 2, 3, 4, 5};
  // 0 (see-through) and 2 lie close to red (1); 5 is far from everything.
  p.palette = {250, 0, 0, 255, 0, 0, 245, 0, 0, 0, 0, 255, 0, 255, 0, 128, 128, 128};
  struct Case {
    const char* what;
    float similarity;
    std::vector<uint32_t> pairs;
    std::vector<uint8_t> want;
  };
  // The palette has six colours, so a `to` of 6 is out of range, yet the pair after it still has
  // to work. At similarity 5 the reach is 22.1: number 2 is 10 away from red and changes, while
  // number 0 is only 5 away and must not.
  const Case cases[] = {
      {"exact numbers only at 0", 0, {1, 4}, {0, 4, 2, 3, 4, 5}},
      {"similar colours, never the see-through one", 5, {1, 4}, {0, 4, 4, 3, 4, 5}},
      {"the see-through number when it is the from", 0, {0, 3}, {3, 1, 2, 3, 4, 5}},
      {"a to past the palette is ignored", 0, {1, 6, 2, 3}, {0, 1, 3, 3, 4, 5}},
      {"the first matching pair wins", 0, {1, 3, 1, 4}, {0, 3, 2, 3, 4, 5}},
      {"100 covers the whole cube", 100, {5, 4}, {0, 4, 4, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilterSettings s = Kind(FilterKind::ReplaceColours);
    s.a = c.similarity;
    s.replace = c.pairs;
    EXPECT_EQ(p.Run(s), c.want);
  }
}

TEST(ColourNumberKinds, GradientMapRoundsAndDithers) {
  // Colour 1's brightness is exactly 0.5: over 0..7 it lands at 3.5.
  Picture p;
  p.w = 4;
  p.h = 4;
  p.pixels.assign(16, 1);
  p.pixels[15] = 0;  // see-through
  // Eight colours, so that a last of 7 is not clamped down. Those not set below stay black.
  p.palette.assign(8 * 3, 0);
  p.palette[3] = 0;
  // 0.587 * 204 + 0.114 * 68 = 127.5, half of 255.
  p.palette[4] = 204;
  p.palette[5] = 68;
  p.palette[6] = p.palette[7] = p.palette[8] = 255;  // colour 2: white
  p.pixels[14] = 2;
  struct Case {
    const char* what;
    int32_t first, last, dither;
    bool reversed;
    std::vector<uint8_t> want;
  };
  // Reversing leaves 0.5 where it is, so those pixels are 4 in both lists and only white tells
  // them apart. With first equal to last the span is 0, and white too lands on 6.
  std::vector<uint8_t> plain(16, 4), reversed(16, 4), same(16, 6), dithered(16);
  plain[14] = 7;
  reversed[14] = 0;
  plain[15] = reversed[15] = same[15] = dithered[15] = 0;
  const int bayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
  // Threshold 8 gives an offset of +0.03, so 3.53 rounds to 4; 7 gives -0.03, so 3.47 rounds to 3.
  for (int i = 0; i < 14; ++i) dithered[size_t(i)] = bayer[i] >= 8 ? 4 : 3;
  dithered[14] = 7;
  const Case cases[] = {
      {"3.5 rounds away from zero", 0, 7, 0, false, plain},
      {"first and last in either order", 7, 0, 0, false, plain},
      {"reversed", 0, 7, 0, true, reversed},
      {"first = last", 6, 6, 0, false, same},
      {"ordered dithering spreads one colour over 3 and 4", 0, 7, 1, false, dithered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilterSettings s = Kind(FilterKind::GradientMap);
    s.first = c.first;
    s.last = c.last;
    s.dither = c.dither;
    s.flag = c.reversed;
    EXPECT_EQ(p.Run(s), c.want);
  }
}

TEST(ColourNumberKinds, RotateTurnsTheLayerOrTheSelection) {
  Picture p;
  p.w = 3;
  p.h = 2;
  p.pixels = {1, 2, 3, 4, 5, 6};
  // All colours are the same, as Rotate moves numbers without looking at colours; the palette just
  // must not be empty.
  p.palette.assign(7 * 3, 9);
  FilterSettings s = Kind(FilterKind::Rotate);
  s.a = 90;
  // About the picture's middle (1.5, 1): the middle column turns into the
  // middle row; what turns out is lost, what is uncovered is see-through.
  EXPECT_EQ(p.Run(s), std::vector<uint8_t>({0, 5, 2, 0, 6, 3}));

  // A 2 x 2 selection turns about its own middle; the rest stays.
  p.selection.bounds = IntRect{0, 0, 1, 1};
  p.mask.assign(4, 1);
  p.pixels = {1, 2, 3, 4, 5, 6};
  p.w = 3;
  p.h = 2;
  EXPECT_EQ(p.Run(s), std::vector<uint8_t>({4, 1, 3, 5, 2, 6}));
}

TEST(ColourNumberKinds, AutoShadeStaysInsideItsRamp) {
  Picture p;
  p.w = 12;
  p.h = 12;
  p.pixels.assign(144, 0);
  for (int32_t y = 2; y < 10; ++y)
    for (int32_t x = 2; x < 10; ++x) p.pixels[size_t(y) * 12 + size_t(x)] = 5;
  // Sits inside the block, so it is painted and takes part in the relief, but its number lies
  // beyond 3..7 and must come back as it was.
  p.pixels[size_t(5) * 12 + 5] = 9;  // outside the ramp
  for (int i = 0; i < 12; ++i) p.palette.insert(p.palette.end(), {uint8_t(i * 20), uint8_t(i * 20), uint8_t(i * 20)});
  FilterSettings s = Kind(FilterKind::AutoShade);
  s.n = 4;
  s.a = 45;
  // 32 steps is far more than the ramp holds, so the clamp at both ends gets used.
  s.b = 16;
  s.first = 3;
  s.last = 7;
  s.flag = false;
  const std::vector<uint8_t> ramp = p.Run(s);
  // Both must turn up: staying in range alone would also pass if nothing were shaded at all.
  bool lighter = false, darker = false;
  for (size_t i = 0; i < ramp.size(); ++i) {
    SCOPED_TRACE(i);
    if (p.pixels[i] == 5) {
      EXPECT_GE(ramp[i], 3);
      EXPECT_LE(ramp[i], 7);
      lighter |= ramp[i] > 5;
      darker |= ramp[i] < 5;
    } else {
      EXPECT_EQ(ramp[i], p.pixels[i]);
    }
  }
  EXPECT_TRUE(lighter);
  EXPECT_TRUE(darker);

  // Lighten and darken, fitted back: painted pixels take painted colours.
  s.flag = true;
  s.b = 2;
  const std::vector<uint8_t> fitted = p.Run(s);
  EXPECT_NE(fitted, p.pixels);
  // Holds in both directions: no painted pixel may become see-through, and no see-through one may
  // be painted.
  for (size_t i = 0; i < fitted.size(); ++i) EXPECT_EQ(fitted[i] == 0, p.pixels[i] == 0) << i;

  // One painted pixel: all its neighbours are edges, so it stays.
  Picture one;
  one.w = one.h = 3;
  one.pixels = {0, 0, 0, 0, 5, 0, 0, 0, 0};
  one.palette = p.palette;
  // Back to the ramp, with the strongest setting. The slope is taken from the neighbours on either
  // side, which all have height 0 here, so the shade is exactly 0 and 5 remains.
  s.flag = false;
  s.b = 16;
  EXPECT_EQ(one.Run(s), one.pixels);
}

TEST(ColourNumberKinds, OtherKindsAreNotTheirs) {
  const std::vector<uint8_t> pixels = {1, 2};
  FilterImage image;
  image.width = 2;
  image.height = 1;
  image.pixels = &pixels;
  image.palette = {0, 0, 0, 9, 9, 9, 200, 200, 200};
  // Differs from the input, so even a plain copy of the pixels into `out` would be noticed.
  std::vector<uint8_t> out = {7, 7};
  // 16 and 21 lie directly outside the accepted 17..20. Size and palette are valid, which leaves
  // the kind as the only reason to refuse.
  for (int32_t kind : {0, 16, 21, 38, 99}) {
    SCOPED_TRACE(kind);
    FilterSettings s;
    s.kind = kind;
    EXPECT_FALSE(ApplyFilterToColourNumbers(image, s, out));
    EXPECT_EQ(out, std::vector<uint8_t>({7, 7}));
  }
}

}  // namespace
}  // namespace qrl
