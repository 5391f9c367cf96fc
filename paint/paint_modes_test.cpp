/*
 * Checks span blending and smoothed shape edges against results worked out by hand or counted the
 * slow way. The two table tests send each case through PaintOver, which sets one pixel, paints one
 * span over it and hands back the value to be written, so a row is a complete example of one rule.
 * A third test looks at whole runs under a selection and a texture. The shape tests pass a
 * generator that draws at whatever scale it is asked for and examine the spans that come back.
 */
#include "paint/paint_modes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <optional>

#include "base/shape_spans.h"
#include "document/selection.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// Colour 0 is see-through; 1 black, 2 white, 3 the linear-light middle of
// the two, 4 a 5% mix; the rest far-off blues that no mix comes near.
std::vector<Rgb> TestPalette() {
  // The case tables name these entries by number, so their order matters. Half of full light
  // encodes in sRGB to about 0.7354, which times 255 rounds to 188; 5% encodes to about 0.248,
  // which gives 63.
  std::vector<Rgb> p(32);
  p[1] = {0, 0, 0};
  p[2] = {255, 255, 255};
  p[3] = {188, 188, 188};
  p[4] = {63, 63, 63};
  // Entry 15 comes out as {15, 0, 160} and entry 16 as {16, 0, 164}, the pair the true-colour
  // shade case steps between.
  for (int i = 5; i < 32; ++i) p[size_t(i)] = {uint8_t(i), 0, uint8_t(100 + i * 4)};
  return p;
}

// Paints one one-pixel span of `colour` over a pixel holding P; the painted
// value, or nothing when the pixel is left alone.
std::optional<int32_t> PaintOver(Document& doc, uint32_t P, ColourSpan span, const PaintOptions& o) {
  // One document serves a whole table: each call overwrites this pixel first, and painting leaves
  // the layer as it was, so no case sees the result of the one before.
  if (doc.IsTrueColour())
    doc.layers[0].rgba[0] = P;
  else
    doc.layers[0].pixels[0] = uint8_t(P);
  std::vector<ColourSpan> out;
  PaintSpansBlended(doc, {span}, o, out);
  // No span means the pixel is left alone, which is a different answer from a span that repeats
  // the value already there.
  if (out.empty()) return std::nullopt;
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].strength, 255);
  EXPECT_FALSE(out[0].rgb);
  return out[0].colour;
}

// The three zeros are the row and the two ends of the run; ends are inclusive, so the span is one
// pixel wide. A blend of -1 leaves the strength to the options.
ColourSpan Pixel(int32_t colour, int32_t strength = 255, bool rgb = false, int32_t blend = -1) {
  return ColourSpan{0, 0, 0, colour, blend, rgb, strength};
}

TEST(PaintModes, PalettePicture) {
  auto doc = testing::PalettePicture(4, 1, TestPalette());
  const std::vector<Rgb> palette = TestPalette();
  // The stencil has one entry for each colour number, and a 1 protects the pixels holding that
  // number.
  std::array<uint8_t, 256> protect5{};
  protect5[5] = 1;
  // P is the pixel before painting. Shade and cycle step the old number, so 15 becomes 16 and the
  // span's 7 does not appear. The stencilled shade case has the range 0..20 so that 5 lies inside
  // it and the stencil alone can stop the step. White at strength 128 over black mixes to 188,
  // entry 3; over see-through there is nothing to mix with, so 128 paints solid and 127 paints
  // nothing.
  const struct {
    const char* name;
    PaintMode mode;
    int32_t low, high, step;
    bool stencil;
    uint32_t P;
    ColourSpan span;
    std::optional<int32_t> painted;
  } cases[] = {
      {"colour", PaintMode::Colour, 0, 0, 1, false, 3, Pixel(7), 7},
      {"colour over itself", PaintMode::Colour, 0, 0, 1, false, 7, Pixel(7), 7},
      {"smear over itself", PaintMode::Smear, 0, 0, 1, false, 7, Pixel(7), std::nullopt},
      {"shade up", PaintMode::Shade, 10, 20, 1, false, 15, Pixel(7), 16},
      {"shade at the top", PaintMode::Shade, 10, 20, 1, false, 20, Pixel(7), std::nullopt},
      {"shade outside the range", PaintMode::Shade, 10, 20, 1, false, 5, Pixel(7), std::nullopt},
      {"shade down, right button", PaintMode::Shade, 10, 20, -1, false, 11, Pixel(7), 10},
      {"shade, range given backwards", PaintMode::Shade, 20, 10, 1, false, 15, Pixel(7), 16},
      {"cycle wraps", PaintMode::Cycle, 10, 20, 1, false, 20, Pixel(7), 10},
      {"cycle wraps down", PaintMode::Cycle, 10, 20, -1, false, 10, Pixel(7), 20},
      {"behind a see-through pixel", PaintMode::Behind, 0, 0, 1, false, 0, Pixel(7), 7},
      {"behind a colour", PaintMode::Behind, 0, 0, 1, false, 3, Pixel(7), std::nullopt},
      {"blend half way", PaintMode::Blend, 0, 0, 1, false, 1, Pixel(2, 255, false, 50), 3},
      {"blend 0 acts as 5", PaintMode::Blend, 0, 0, 1, false, 1, Pixel(2, 255, false, 0), 4},
      {"blend over see-through paints", PaintMode::Blend, 0, 0, 1, false, 0, Pixel(2), 2},
      {"stencil, colour", PaintMode::Colour, 0, 0, 1, true, 5, Pixel(7), std::nullopt},
      {"stencil, shade", PaintMode::Shade, 0, 20, 1, true, 5, Pixel(7), std::nullopt},
      {"stencil, blend", PaintMode::Blend, 0, 0, 1, true, 5, Pixel(2), std::nullopt},
      {"stencil leaves others", PaintMode::Colour, 0, 0, 1, true, 6, Pixel(7), 7},
      {"rgb span matched to the palette", PaintMode::Colour, 0, 0, 1, false, 3, Pixel(0xFFFFFF, 255, true), 2},
      {"rgb black never picks see-through", PaintMode::Colour, 0, 0, 1, false, 3, Pixel(0x000000, 255, true), 1},
      {"partial 100 in shade dropped", PaintMode::Shade, 10, 20, 1, false, 15, Pixel(7, 100), std::nullopt},
      {"partial 200 in shade solid", PaintMode::Shade, 10, 20, 1, false, 15, Pixel(7, 200), 16},
      {"partial white over black", PaintMode::Colour, 0, 0, 1, false, 1, Pixel(2, 128), 3},
      {"partial 128 over nothing", PaintMode::Colour, 0, 0, 1, false, 0, Pixel(2, 128), 2},
      {"partial 127 over nothing", PaintMode::Colour, 0, 0, 1, false, 0, Pixel(2, 127), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PaintOptions o;
    o.mode = c.mode;
    o.rangeLow = c.low;
    o.rangeHigh = c.high;
    o.step = c.step;
    o.stencil = c.stencil ? protect5.data() : nullptr;
    o.palette = &palette;
    EXPECT_EQ(PaintOver(*doc, c.P, c.span, o), c.painted);
  }
}

TEST(PaintModes, TrueColourPicture) {
  auto doc = testing::BlankPicture(4, 1);
  doc->colourMode = ColourMode::TrueColour;
  // PaintOver writes into this plane, so it must have its full size first; 0 is a fully clear
  // pixel.
  doc->layers[0].rgba.assign(doc->PixelCount(), 0);
  const std::vector<Rgb> palette = TestPalette();
  // With all numbers protected, a stencil that was consulted here would stop the case that sets it
  // from painting.
  std::array<uint8_t, 256> protectAll;
  protectAll.fill(1);
  // Alpha sits in the top byte and red in the lowest.
  const uint32_t red = 0xFF0000FFu, black = 0xFF000000u;
  // Colour -2 stands for the options' first true colour; 0 and 2 are palette numbers. In the shade
  // case 0xA0000F is entry 15, which steps to entry 16, 0xA40010, with alpha 0xC8 kept. Erasing
  // opaque black at strength 128 leaves alpha 255 - 128 = 127, or 0x7F. Expected values are cast
  // because a span's colour is signed.
  const struct {
    const char* name;
    PaintMode mode;
    uint32_t first;
    bool stencil;
    uint32_t C;
    ColourSpan span;
    std::optional<int32_t> painted;
  } cases[] = {
      {"first colour", PaintMode::Colour, red, false, 0, Pixel(-2), int32_t(red)},
      {"first colour see-through erases", PaintMode::Colour, 0x000000FFu, false, black, Pixel(-2), 0},
      {"see-through number erases", PaintMode::Colour, red, false, black, Pixel(0), 0},
      {"palette colour", PaintMode::Colour, red, false, 0, Pixel(2), int32_t(0xFFFFFFFFu)},
      {"rgb span", PaintMode::Colour, red, false, 0, Pixel(0x00FF00, 255, true), int32_t(0xFF00FF00u)},
      {"unchanged is left out", PaintMode::Colour, red, false, red, Pixel(-2), std::nullopt},
      {"stencil has no effect", PaintMode::Colour, red, true, 0, Pixel(-2), int32_t(red)},
      {"behind an opaque pixel", PaintMode::Behind, red, false, black, Pixel(-2), std::nullopt},
      {"behind a clear pixel", PaintMode::Behind, red, false, 0, Pixel(-2), int32_t(red)},
      {"blend white over black", PaintMode::Blend, 0xFFFFFFFFu, false, black, Pixel(-2), int32_t(0xFFBCBCBCu)},
      {"blend over clear", PaintMode::Blend, 0xFFFFFFFFu, false, 0, Pixel(-2), int32_t(0x80FFFFFFu)},
      {"shade keeps alpha", PaintMode::Shade, red, false, 0xC8000000u | 0xA0000Fu, Pixel(-2),
       int32_t(0xC8000000u | 0xA40010u)},
      {"shade skips clear", PaintMode::Shade, red, false, 0, Pixel(-2), std::nullopt},
      {"partial white over clear", PaintMode::Colour, 0xFFFFFFFFu, false, 0, Pixel(-2, 128), int32_t(0x80FFFFFFu)},
      {"partial erase", PaintMode::Colour, 0, false, black, Pixel(-2, 128), int32_t(0x7F000000u)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PaintOptions o;
    o.mode = c.mode;
    o.rangeLow = 10;
    o.rangeHigh = 20;
    o.firstTrueColour = c.first;
    o.stencil = c.stencil ? protectAll.data() : nullptr;
    o.palette = &palette;
    // The blend cases' spans carry -1 and so take this value: half white over black gives 188, or
    // 0xBC, in each channel.
    o.blendStrength = 50;
    EXPECT_EQ(PaintOver(*doc, c.C, c.span, o), c.painted);
  }
}

TEST(PaintModes, SelectionTextureAndRuns) {
  auto doc = testing::PalettePicture(8, 2, TestPalette());
  const std::vector<Rgb> palette = TestPalette();
  // The corners are inclusive: columns 2 to 4 and rows 0 to 1 of the 8 x 2 picture.
  const Selection sel = Selection::Rectangle(2, 0, 4, 1, 8, 2);
  PaintOptions o;
  o.palette = &palette;
  o.selection = &sel;
  std::vector<ColourSpan> out;
  // The first span overshoots both sides of the row: the picture cuts it to 0..7, the selection to
  // 2..4. The second lies on row 9 of a two-row picture.
  PaintSpansBlended(*doc, {ColourSpan{0, -5, 20, 7, -1, false, 255}, ColourSpan{9, 0, 7, 7, -1, false, 255}}, o, out);
  ASSERT_EQ(out.size(), 1u);  // one run, clipped to the selection; the row outside is skipped
  EXPECT_EQ(out[0], (ColourSpan{0, 2, 4, 7, -1, false, 255}));
  // At these two extremes the outcome does not depend on the texture's pattern: no span, or a
  // single unbroken run.
  for (double coverage : {0.0, 1.0}) {
    SCOPED_TRACE(coverage);
    PaintOptions t;
    t.palette = &palette;
    t.texture = PaintTexture::Chalk;
    t.coverage = coverage;
    // Spans are appended, so the earlier results have to go before the count means anything.
    out.clear();
    PaintSpansBlended(*doc, {ColourSpan{0, 0, 7, 7, -1, false, 255}}, t, out);
    EXPECT_EQ(out.size(), coverage == 0 ? 0u : 1u);
  }
}

TEST(SmoothShapeSpans, CrispAtZeroSoftAtHundred) {
  const IntRect picture{0, 0, 63, 63};
  // At scale 4, pixel 30 covers sub-pixels 120 to 123, and s / 2 + 30 * s = 122 puts the centre in
  // its middle. At scale 1 the same formula gives 30.
  auto disc = [](int32_t s, std::vector<ColourSpan>& out) {
    std::vector<Span> spans;
    EllipseSpans(s / 2 + 30 * s, s / 2 + 30 * s, 10 * s, 7 * s, true, spans);
    SpansToColourSpans(spans, 5, out);
  };
  for (int32_t smoothing : {0, 100}) {
    SCOPED_TRACE(smoothing);
    std::vector<ColourSpan> out;
    SmoothShapeSpans(disc, 5, smoothing, picture, out);
    size_t partial = 0;
    for (const ColourSpan& s : out) {
      partial += s.strength < 255;
      // Strengths of 4 or less are dropped and those from 251 up become 255, so a partial one lies
      // in 5..250.
      EXPECT_TRUE(s.strength == 255 || (s.strength >= 5 && s.strength <= 250));
      EXPECT_EQ(s.colour, 5);
    }
    EXPECT_EQ(partial > 0, smoothing == 100);
    EXPECT_FALSE(out.empty());
  }
}

// The coverage counted the plain way: a set of sub-pixels, then each pixel's
// alpha; checked against SmoothShapeSpans pixel by pixel.
TEST(SmoothShapeSpans, AgreesWithCountingEverySubPixel) {
  const IntRect picture{0, 0, 31, 23};
  // Both shapes stay inside the 32 x 24 picture, so the slow count below needs no clipping of its
  // own.
  auto shape = [](int32_t s, std::vector<ColourSpan>& out) {
    std::vector<Span> spans;
    EllipseSpans(s / 2 + 12 * s, s / 2 + 10 * s, 9 * s, 6 * s, true, spans);
    PolygonSpans({{s * 2, s * 20}, {s * 30, s * 3}, {s * 29, s * 22}}, false, spans);  // overlaps the disc
    SpansToColourSpans(spans, 3, out);
  };
  std::vector<ColourSpan> big;
  shape(4, big);
  // A set counts a sub-pixel once even where the disc and the polygon both cover it.
  std::set<std::pair<int32_t, int32_t>> covered;
  for (const ColourSpan& c : big)
    for (int32_t x = std::min(c.x0, c.x1); x <= std::max(c.x0, c.x1); ++x) covered.insert({c.y, x});
  std::map<std::pair<int32_t, int32_t>, int32_t> count;
  // Shifting by 2 divides by 4, so sub-pixels 120 to 123 all count towards pixel 30, up to 16 for
  // a full pixel.
  for (const auto& [y, x] : covered) ++count[{y >> 2, x >> 2}];
  for (int32_t smoothing : {0, 40, 100}) {
    SCOPED_TRACE(smoothing);
    std::map<std::pair<int32_t, int32_t>, int32_t> expected, got;
    for (const auto& [at, n] : count) {
      // Smoothing moves the strength from crisp (o) towards the true coverage (m). With 8 of 16
      // covered, m = 0.5 and o = 1: smoothing 0 gives 255, 40 gives 0.8 * 255 = 204, and 100 gives
      // 127.5, rounded to 128.
      const double m = n / 16.0, o = m >= 0.5 ? 1 : 0;
      const int64_t alpha = std::llround(((m - o) * (smoothing / 100.0) + o) * 255);
      if (alpha > 4) expected[at] = alpha >= 251 ? 255 : int32_t(alpha);
    }
    std::vector<ColourSpan> out;
    SmoothShapeSpans(shape, 3, smoothing, picture, out);
    // The emplace fails on a pixel already present, so this also checks that no two spans overlap.
    for (const ColourSpan& c : out)
      for (int32_t x = c.x0; x <= c.x1; ++x) EXPECT_TRUE(got.emplace(std::make_pair(c.y, x), c.strength).second);
    EXPECT_EQ(got, expected);
  }
}

TEST(SmoothShapeSpans, AShapeFarLargerThanThePictureCostsThePicture) {
  // A disc of radius 10^8 round the picture: every pixel solid, built row by
  // row of the picture only.
  const IntRect picture{0, 0, 99, 49};
  auto huge = [&](int32_t s, std::vector<ColourSpan>& out) {
    std::vector<Span> spans;
    // The picture's bounds at the asked scale, 0..399 by 0..199 at scale 4. Without them the
    // generator would list about 800 million rows.
    const IntRect clip{0, 0, 100 * s - 1, 50 * s - 1};
    EllipseSpans(int64_t(s) * 50, int64_t(s) * 25, int64_t(s) * 100000000, int64_t(s) * 100000000, true, spans, &clip);
    SpansToColourSpans(spans, 1, out);
  };
  std::vector<ColourSpan> out;
  SmoothShapeSpans(huge, 1, 100, picture, out);
  // One span for each of the 50 rows: neighbouring solid pixels must be joined into a single run.
  ASSERT_EQ(out.size(), 50u);
  EXPECT_EQ(out[0], (ColourSpan{0, 0, 99, 1, -1, false, 255}));
}

}  // namespace
}  // namespace qrl
