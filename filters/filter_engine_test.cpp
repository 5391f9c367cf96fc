/*
 * Checks the filter engine on small generated pictures, through its entry points and through the
 * row writer and pixel kinds beneath them. A picture fixture owns the colour numbers, 32-bit
 * colours and selection, and the image handed to the engine points into it. A test fills the
 * fixture, takes the default settings of a kind, changes a few and runs them. Some expected values
 * are worked out by hand; others come from a reference that repeats the maths pixel by pixel and
 * must match exactly. The worker pool's thread count outlives the test that overrides it, so that
 * test resets it.
 */
#include "filters/filter_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/worker_pool.h"
#include "filters/colour_kinds.h"
#include "filters/pixel_kinds.h"

namespace qrl {
namespace {

// A palette picture with its own storage, for the engine.
struct FilterPicture {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> rgba;
  // Has no effect until a test points image.selection at it; until then the whole picture may
  // change.
  FilterSelection area;
  FilterImage image;

  // The image keeps the address of this object's own pixels, so a picture must be used where it
  // was built: a copy's image would still point at the first one's vectors.
  FilterPicture(int32_t width, int32_t height, std::vector<uint8_t> px, std::vector<uint8_t> palette, uint8_t see = 0)
      : w(width), h(height), pixels(std::move(px)) {
    image.width = w;
    image.height = h;
    image.pixels = &pixels;
    image.palette = std::move(palette);
    image.transparent = see;
  }
  // The colours must number w x h, or the engine does not use them.
  void UseRgba(std::vector<uint32_t> colours) {
    rgba = std::move(colours);
    image.rgba = &rgba;
  }
  // Passes no 32-bit output, so the result comes back as colour numbers even when the picture has
  // true colours.
  std::vector<uint8_t> Run(const FilterSettings& s) const {
    std::vector<uint8_t> out;
    ApplyFilterImpl(image, s, out);
    return out;
  }
};

// Sixteen greys 0, 17, ..., 255.
std::vector<uint8_t> Greys() {
  // Colour n is the grey 17n, so inverting it gives 17 x (15 - n), which is again exactly a colour
  // of this palette.
  std::vector<uint8_t> p;
  for (int i = 0; i < 16; ++i) p.insert(p.end(), {uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17)});
  return p;
}

// A w x h ramp of colour numbers 1..15 with see-through 0 in the corner.
std::vector<uint8_t> Ramp(int32_t w, int32_t h) {
  // Neighbours differ by 7 along a row and 3 down a column, modulo 15: pixel (1, 0) gets 1 + 7 =
  // 8. The corner would be 1 and is overwritten with 0.
  std::vector<uint8_t> p(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p[size_t(y) * size_t(w) + size_t(x)] = uint8_t(1 + (x * 7 + y * 3) % 15);
  p[0] = 0;
  return p;
}

// The input must come back as it was, whatever the stated size: the 0 x 0 picture still returns
// all four numbers, and the 3 x 3 one has four where nine are needed.
TEST(FilterEngine, InputsTheEngineCannotUseGiveTheColourNumbersBack) {
  const std::vector<uint8_t> px = {1, 2, 3, 4};
  struct Case {
    const char* what;
    int32_t w, h;
    std::vector<uint8_t> palette;
  } cases[] = {{"0 x 0", 0, 0, Greys()}, {"short pixels", 3, 3, Greys()}, {"empty palette", 2, 2, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilterPicture p(c.w, c.h, px, c.palette);
    EXPECT_EQ(p.Run(FilterSettings::ForKind(int32_t(FilterKind::Invert))), px);
  }
}

TEST(FilterEngine, TablePathKeepsUnchangedColoursAndHonoursTheRange) {
  FilterPicture p(8, 8, Ramp(8, 8), Greys());
  FilterSettings s = FilterSettings::ForKind(int32_t(FilterKind::Invert));
  s.mix = 0;
  EXPECT_EQ(p.Run(s), p.pixels) << "mix 0 changes nothing";

  // 32 colours: 0..15 greys, 16..31 reds; invert with the range 31..16.
  std::vector<uint8_t> pal = Greys();
  // Red 17i lands at number 16 + i, after the sixteen greys.
  for (int i = 0; i < 16; ++i) pal.insert(pal.end(), {uint8_t(i * 17), 0, 0});
  FilterPicture q(8, 8, Ramp(8, 8), pal);
  s = FilterSettings::ForKind(int32_t(FilterKind::Invert));
  // The ends are given high first, and the result must still lie in 16..31. The pixels themselves
  // are 1..15, outside the range, yet they change: here the range limits the colours a pixel may
  // be fitted to, not the pixels that are filtered.
  s.range = true;
  s.first = 31;
  s.last = 16;
  const std::vector<uint8_t> out = q.Run(s);
  EXPECT_EQ(out[0], 0) << "see-through stays";
  for (size_t i = 1; i < out.size(); ++i) {
    EXPECT_GE(out[i], 16);
    EXPECT_LE(out[i], 31);
  }
  // A grey g inverts to 255 - g, whose nearest red of the range is the one of
  // the same red: the red (255 - g, 0, 0) lies at 16 + 15 - g / 17.
  EXPECT_EQ(out[1], 16 + 15 - q.pixels[1]);

  // The only colour of the range is the see-through colour: nothing changes.
  s.first = s.last = 0;
  EXPECT_EQ(q.Run(s), q.pixels);
}

TEST(FilterEngine, PixelsOutsideTheSelectionKeepTheirNumbersWhateverTheKind) {
  FilterPicture p(12, 10, Ramp(12, 10), Greys());
  // The rectangle's corners are inclusive, so 3..7 by 2..5 needs 5 x 4 mask bytes. Clearing the
  // first byte makes a hole at (3, 2), which the loop below treats as outside.
  std::vector<uint8_t> mask(5 * 4, 1);
  mask[0] = 0;
  p.area = {IntRect{3, 2, 7, 5}, &mask};
  p.image.selection = &p.area;
  for (int32_t kind = 0; kind < kFilterKindCount; ++kind) {
    SCOPED_TRACE(FilterName(kind));
    FilterSettings s = FilterSettings::ForKind(kind);
    // Cycles through dither values 0 to 3 as the kinds go by, so error carried between pixels is
    // also kept from altering those outside.
    s.dither = kind % 4;
    const std::vector<uint8_t> out = p.Run(s);
    for (int32_t y = 0; y < p.h; ++y)
      for (int32_t x = 0; x < p.w; ++x) {
        if (p.area.Inside(x, y)) continue;
        ASSERT_EQ(out[size_t(y * p.w + x)], p.pixels[size_t(y * p.w + x)]) << x << "," << y;
      }
  }
}

TEST(FilterEngine, DitheredFitsGiveTheSameBytesOnOneAndEightThreads) {
  // A true-colour gradient fitted to 16 colours, through the engine and alone.
  const int32_t w = 300, h = 200;
  std::vector<uint32_t> colours(size_t(w) * h);
  std::vector<float> rgb(colours.size() * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + size_t(x);
      colours[i] = PackRgba(uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t((x + y) & 255), 255);
      // Divides as integers before converting, so the floats hold the same whole numbers as the
      // packed bytes above.
      rgb[i * 3] = float(x * 255 / w);
      rgb[i * 3 + 1] = float(y * 255 / h);
      rgb[i * 3 + 2] = float((x + y) & 255);
    }
  FilterPicture p(w, h, std::vector<uint8_t>(colours.size(), 1), Greys());
  p.UseRgba(colours);
  const std::vector<uint8_t> mask(colours.size(), 1);
  std::vector<Rgb> palette;
  for (int i = 0; i < 16; ++i) palette.push_back(Rgb{uint8_t(i * 17), uint8_t(255 - i * 17), uint8_t(i * 8)});
  for (int dither : {1, 2, 3}) {
    SCOPED_TRACE(dither);
    FilterSettings s = FilterSettings::ForKind(int32_t(FilterKind::FitToPalette));
    s.dither = dither;
    std::vector<uint8_t> engine[2], fit[2];
    const int threads[2] = {1, 8};
    for (int k = 0; k < 2; ++k) {
      // Both fits run under the same override, so a pair of results differs only in the number of
      // threads used.
      WorkerPool::OverrideThreadCount(threads[k]);
      engine[k] = p.Run(s);
      FitRgbToPalette(rgb, mask, w, h, palette, 255, DitherKind(dither), 1.0f, fit[k]);
    }
    // The override is shared by the whole program; without this call later tests would go on with
    // eight threads.
    WorkerPool::OverrideThreadCount(0);
    EXPECT_EQ(engine[0], engine[1]);
    EXPECT_EQ(fit[0], fit[1]);
    // Two equal outputs of one repeated number would pass the comparisons above, so the result
    // must hold at least two different numbers.
    EXPECT_NE(engine[0], std::vector<uint8_t>(colours.size(), engine[0][0])) << "the fit did something";
  }
}

// An alpha of 127 is just below the limit of 128 and counts as see-through. The blur reaches
// across it, so the outer pixels average (200 + 0) / 2 = 100; letting the 10 in would give 70.
// When fitted, the middle pixel becomes number 0, the see-through one, although its own number was
// 5.
TEST(FilterEngine, TrueColourSeeThroughPixelsTakeNoPart) {
  FilterPicture p(3, 1, {5, 5, 5}, Greys(), 0);
  p.UseRgba({PackRgba(200, 200, 200, 255), PackRgba(10, 10, 10, 127), PackRgba(0, 0, 0, 255)});
  FilterSettings s = FilterSettings::ForKind(int32_t(FilterKind::Blur));
  s.a = 2;
  std::vector<uint8_t> numbers;
  ApplyFilterImpl(p.image, s, numbers);
  EXPECT_EQ(numbers[1], 0) << "fitted output: see-through";
  EXPECT_EQ(numbers[0], numbers[2]) << "the two opaque pixels blur into each other only";
  // Starts as a copy of the input, because pixels that take no part are left as they are.
  std::vector<uint32_t> out = p.rgba;
  ApplyFilterImpl(p.image, s, numbers, &out);
  EXPECT_EQ(out[1], p.rgba[1]);
  EXPECT_EQ(out[0], PackRgba(100, 100, 100, 255));
}

TEST(FilterEngine, PaletteFilteringAndThePreviewLattice) {
  const std::vector<Rgb> pal = {{0, 0, 0}, {255, 0, 0}, {10, 20, 30}, {200, 100, 0}};
  FilterSettings inv = FilterSettings::ForKind(int32_t(FilterKind::Invert));
  EXPECT_EQ(FilterPaletteColours(pal, inv, -1)[0], (Rgb{255, 255, 255})) << "-1 lets colour 0 change";
  EXPECT_EQ(FilterPaletteColours(pal, inv, 0)[0], (Rgb{0, 0, 0}));
  // Reversed ends again, but here the range picks which colours change: only 1 and 2 are inverted,
  // and 0 and 3 stay.
  inv.range = true;
  inv.first = 2;
  inv.last = 1;
  const std::vector<Rgb> ranged = FilterPaletteColours(pal, inv, -1);
  EXPECT_EQ(ranged, (std::vector<Rgb>{{0, 0, 0}, {0, 255, 255}, {245, 235, 225}, {200, 100, 0}}));
  const std::vector<Rgb> snapped =
      FilterPaletteColours(pal, inv, -1, [](Rgb c) { return Rgb{uint8_t(c.r & 0xF0), c.g, c.b}; });
  // The snap runs after the filter: red 10 inverts to 245 (0xF5), and masking the low four bits
  // leaves 240.
  EXPECT_EQ(snapped[2], (Rgb{240, 235, 225}));
  EXPECT_EQ(FilterPaletteColours(pal, FilterSettings::ForKind(int32_t(FilterKind::Blur)), 0), pal);

  const std::vector<uint32_t> lattice = FilterPreviewImage(FilterSettings::ForKind(int32_t(FilterKind::Blur)));
  // 33 x 33 x 33 = 35937 points, the last at 35936. One step of red is 255 / 32 = 7.97, stored as
  // 8, and its inverse is 247.
  ASSERT_EQ(lattice.size(), 35937u);
  EXPECT_EQ(lattice[0], PackRgba(0, 0, 0, 255));
  EXPECT_EQ(lattice[35936], PackRgba(255, 255, 255, 255));
  EXPECT_EQ(lattice[1], PackRgba(8, 0, 0, 255));
  const std::vector<uint32_t> inverted = FilterPreviewImage(FilterSettings::ForKind(int32_t(FilterKind::Invert)));
  EXPECT_EQ(inverted[0], PackRgba(255, 255, 255, 255));
  EXPECT_EQ(inverted[1], PackRgba(247, 255, 255, 255));
}

TEST(FilterEngine, FilterRgbaRefusesColourNumberKindsAndRoundsBack) {
  FilterPicture p(4, 1, {1, 1, 1, 1}, Greys());
  p.UseRgba({0, 0, 0, 0});
  // A marker value that must survive the refused calls, showing that the output is neither resized
  // nor written.
  std::vector<uint32_t> out = {7};
  EXPECT_FALSE(FilterRgba(p.image, FilterSettings::ForKind(int32_t(FilterKind::ReplaceColours)), out));
  EXPECT_EQ(out, std::vector<uint32_t>{7});
  const std::vector<uint32_t> opaque4(4, PackRgba(0, 0, 0, 255));
  FilterImage bare;
  bare.width = 4;
  bare.height = 1;
  bare.rgba = &opaque4;
  EXPECT_FALSE(FilterRgba(bare, FilterSettings::ForKind(int32_t(FilterKind::FitToPalette)), out)) << "no palette";
  EXPECT_TRUE(FilterRgba(bare, FilterSettings::ForKind(int32_t(FilterKind::Invert)), out));
  EXPECT_EQ(out[0], PackRgba(255, 255, 255, 255));

  // These flags, not the alpha bytes, decide which pixels are written: the alphas below are all
  // under 128, yet the first three pixels change and the fourth does not.
  const std::vector<uint8_t> opaque = {1, 1, 1, 0};
  const std::vector<Rgbf> result = {{127.5f, -3, 300}, {0.49f, 254.5f, 1}, {NAN, 0, 0}, {9, 9, 9}};
  // Assigning to the vector keeps its address, so the image sees the new colours. Their differing
  // alphas show that each written pixel keeps its own.
  p.rgba = {0x11000000u, 0x22000000u, 0x33000000u, 0x44000000u};
  std::vector<uint32_t> written = p.rgba;
  RgbfRowsToRgba({&p.image, &opaque, &result, &written}, 0, 1);
  EXPECT_EQ(written, (std::vector<uint32_t>{PackRgba(128, 0, 255, 0x11), PackRgba(0, 255, 1, 0x22),
                                            PackRgba(0, 0, 0, 0x33), 0x44000000u}));
  // Just below a half rounds down, a half away from zero, just below 254.5 down.
  const std::vector<Rgbf> halves = {{0.49999997f, 2.5f, 254.49998f}, {1e-30f, 253.5f, INFINITY}, {-0.5f, 1, 1}, {}};
  RgbfRowsToRgba({&p.image, &opaque, &halves, &written}, 0, 1);
  EXPECT_EQ(written[0], PackRgba(0, 3, 254, 0x11));
  EXPECT_EQ(written[1], PackRgba(0, 254, 255, 0x22));
  EXPECT_EQ(written[2], PackRgba(0, 1, 1, 0x33));
}

TEST(FilterEngine, BlurAndSharpenOnTrueColourMatchTheFloatPixelPath) {
  // Odd sizes, see-through pixels, a selection with a hole, and a mix; tall
  // enough for the blur to go a band of rows at a time, and too short for it.
  for (const int32_t h : {651, 40}) {
    const int32_t w = 71;
    std::vector<uint32_t> colours;
    uint32_t r = 99;
    for (int32_t i = 0; i < w * h; ++i) {
      // A fixed-seed sequence that wraps at 32 bits, so a failure repeats. Pixels whose top four
      // bits are zero, about one in sixteen, get alpha 0x10 and are see-through; the rest get
      // 0xF0.
      r = r * 1664525u + 1013904223u;
      colours.push_back((r & 0xFFFFFFu) | ((r >> 28) == 0 ? 0x10000000u : 0xF0000000u));
    }
    FilterPicture p(w, h, std::vector<uint8_t>(size_t(w) * h, 0), Greys());
    p.UseRgba(colours);
    std::vector<uint8_t> inside(30 * 20, 1);
    // Byte 45 is row 1, column 15 of the 30-wide mask, so the hole is at pixel (35, 5).
    inside[45] = 0;
    p.area = {IntRect{20, 4, 49, 23}, &inside};
    FilterSettings blur = FilterSettings::ForKind(int32_t(FilterKind::Blur)), sharpen =
        FilterSettings::ForKind(int32_t(FilterKind::Sharpen));
    blur.a = 5;
    sharpen.a = 120;
    sharpen.b = 3;
    for (const FilterSettings& kind : {blur, sharpen})
      for (float mix : {1.0f, 0.4f})
        for (bool selected : {false, true}) {
          SCOPED_TRACE(std::to_string(h) + " rows " + std::string(FilterName(kind.kind)) + " mix " +
                       std::to_string(mix) + (selected ? " selected" : ""));
          FilterSettings s = kind;
          s.mix = mix;
          p.image.selection = selected ? &p.area : nullptr;
          std::vector<Rgbf> px, before;
          std::vector<uint8_t> opaque;
          for (uint32_t c : colours) {
            px.push_back({float(RedOf(c)), float(GreenOf(c)), float(BlueOf(c))});
            opaque.push_back(AlphaOf(c) >= 128);
          }
          before = px;
          RunPixelKind(s, px, opaque, p.image);
          // The mix is applied by hand because the pixel path is called directly. Results are
          // compared exactly, so keep this order of subtracting, scaling and adding: another order
          // can round differently.
          for (size_t i = 0; i < px.size(); ++i)
            px[i] = {(px[i].r - before[i].r) * mix + before[i].r, (px[i].g - before[i].g) * mix + before[i].g,
                     (px[i].b - before[i].b) * mix + before[i].b};
          // Starts from the input colours, so see-through and unselected pixels, which the row
          // writer skips, are expected unchanged.
          std::vector<uint32_t> expected = colours, out;
          RgbfRowsToRgba({&p.image, &opaque, &px, &expected}, 0, h);
          ASSERT_TRUE(FilterRgba(p.image, s, out));
          EXPECT_EQ(out, expected);
        }
  }
}

TEST(FilterEngine, ColourKindsOnTrueColourMatchTheirMathsPixelByPixel) {
  std::vector<uint32_t> colours;
  uint32_t r = 7;
  for (int i = 0; i < 64 * 9; ++i) {
    r = r * 1664525u + 1013904223u;
    // One colour in five keeps its random alpha, giving see-through pixels as well as opaque ones
    // whose alpha is not 255 and must be preserved.
    colours.push_back(r | (i % 5 == 0 ? 0u : 0xFF000000u));
  }
  for (int32_t kind = 0; kind < kFilterKindCount; ++kind) {
    if (!FilterIsColourOnly(kind)) continue;
    for (float mix : {1.0f, 0.3f}) {
      SCOPED_TRACE(std::string(FilterName(kind)) + " mix " + std::to_string(mix));
      FilterSettings s = FilterSettings::ForKind(kind);
      s.mix = mix;
      s.a += 10;
      s.inblack = 30;
      s.curve = {0, 20, 128, 200, 255, 240};
      FilterPicture p(64, 9, std::vector<uint8_t>(colours.size(), 1), Greys());
      p.UseRgba(colours);
      std::vector<uint32_t> out;
      ASSERT_TRUE(FilterRgba(p.image, s, out));
      for (size_t i = 0; i < colours.size(); ++i) {
        const uint32_t c = colours[i];
        if (AlphaOf(c) < 128) {
          ASSERT_EQ(out[i], c);
          continue;
        }
        const Rgbf u{float(RedOf(c)), float(GreenOf(c)), float(BlueOf(c))};
        // The filter works in place, so the unfiltered colour stays in u for the mix.
        Rgbf f = u;
        FilterColours(s, &f, 1);
        // Skipped at full mix, since subtracting and adding u back can change the last bits of the
        // result.
        if (mix < 1) f = {(f.r - u.r) * mix + u.r, (f.g - u.g) * mix + u.g, (f.b - u.b) * mix + u.b};
        auto gun = [](float v) { return uint8_t(std::clamp(std::round(v), 0.0f, 255.0f)); };
        ASSERT_EQ(out[i], PackRgba(gun(f.r), gun(f.g), gun(f.b), AlphaOf(c))) << i;
      }
    }
  }
}

// Mostly a test that each run finishes with an output of the right size; the values are not looked
// at. The lowest 32-bit integer is among the counts because negating it overflows.
TEST(FilterEngine, HugeRadiiAndCountsAreBoundedBeforeAnythingIsAllocated) {
  // Each of these would ask for gigabytes (or loop for ever) if taken as given.
  FilterPicture p(9, 7, Ramp(9, 7), Greys());
  struct Case {
    FilterKind kind;
    float a;
    int32_t n;
  } cases[] = {{FilterKind::Blur, 1e9f, 2},       {FilterKind::Sharpen, 100, 2},
               {FilterKind::Pixelate, 0, 1000000000}, {FilterKind::SmoothKeepingEdges, 30, 1000000000},
               {FilterKind::OilPaint, 0, 1000000000}, {FilterKind::PosteriseSmoothly, 30, 4},
               {FilterKind::Outline, 0, 1000000000},  {FilterKind::GrowOrShrink, 0, -2147483647 - 1},
               {FilterKind::Sketch, 1e9f, 0},         {FilterKind::Toon, 60, 1000000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(FilterName(int32_t(c.kind)));
    FilterSettings s = FilterSettings::ForKind(int32_t(c.kind));
    s.a = c.a;
    s.b = 1e9f;
    s.c = 1e9f;
    s.n = c.n;
    EXPECT_EQ(p.Run(s).size(), p.pixels.size());
  }
  // A radius past the picture blurs like a radius of the picture's size.
  FilterSettings big = FilterSettings::ForKind(int32_t(FilterKind::Blur)), side = big;
  big.a = 1e9f;
  // In a picture 9 wide and 7 high no two pixels are more than 8 apart along a row or column, so a
  // radius of 9 already reaches them all and a larger one can add nothing.
  side.a = 9;
  EXPECT_EQ(p.Run(big), p.Run(side));
}

}  // namespace
}  // namespace qrl
