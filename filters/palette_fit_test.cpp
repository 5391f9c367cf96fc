/*
 * Checks the palette fit and the outline finder on pictures small enough to work out by hand. The
 * fit tests cover candidate choice and ties, the limits of the strength, stopping part way, and
 * the three-row error buffer against a whole-picture one. Fit wraps the call with every pixel
 * masked in; tests that need a mask or a progress object call FitRgbToPalette directly.
 */
#include "filters/palette_fit.h"

#include <gtest/gtest.h>

#include <string>

#include "filters/outlines.h"
#include "palette/colour_reduction.h"

namespace qrl {
namespace {

// Without a width the pixels form a single row. Two floats make no whole pixel, so the "short rgb"
// case becomes a picture of width 0 with an empty result.
std::vector<uint8_t> Fit(const std::vector<float>& rgb, const std::vector<Rgb>& palette, int32_t skip,
                         DitherKind dither = DitherKind::None, float strength = 1, int32_t w = -1) {
  const int32_t width = w < 0 ? int32_t(rgb.size() / 3) : w;
  const int32_t height = w < 0 ? 1 : int32_t(rgb.size() / 3) / w;
  std::vector<uint8_t> out;
  FitRgbToPalette(rgb, std::vector<uint8_t>(rgb.size() / 3, 1), width, height, palette, skip, dither, strength, out);
  return out;
}

// A grey ramp with two entries swapped: slot 255 holds grey 250 and slot 250 holds white. Finding
// grey 250 therefore proves that the last slot takes part.
std::vector<Rgb> Greys256() {
  std::vector<Rgb> p;
  for (int32_t i = 0; i < 256; ++i) p.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
  std::swap(p[250], p[255]);  // the colour asked for sits in the last slot
  return p;
}

// In the halfway case 127.5 is rounded to 128 before the search, one level nearer to white, so the
// first answer is 1. With skip 255 the exact grey is gone, and 249 and 251 are equally far, so 249
// wins.
TEST(PaletteFit, NearestColourEdges) {
  const std::vector<Rgb> bw = {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}};
  struct Case {
    const char* what;
    std::vector<float> rgb;
    std::vector<Rgb> palette;
    int32_t skip;
    std::vector<uint8_t> want;
  } cases[] = {
      {"the only colour is the skip colour", {9, 9, 9}, {{200, 0, 0}}, 0, {0}},
      {"empty palette", {9, 9, 9}, {}, 7, {7}},
      {"short rgb", {9, 9}, bw, 7, {}},
      {"halfway takes the lower number", {127.5f, 127.5f, 127.5f, 10, 10, 10}, {{0, 0, 0}, {255, 255, 255}}, 9,
       {1, 0}},
      {"equal colours: the lower number", {1, 1, 1}, bw, 9, {0}},
      {"skip is never chosen", {1, 1, 1}, bw, 0, {2}},
      {"out of range is clamped", {-50, 400, -1}, {{0, 255, 0}, {255, 0, 255}}, 9, {0}},
      {"no skip: colour 255 of 256 can be chosen", {250, 250, 250}, Greys256(), -1, {255}},
      {"skip 255 leaves it out", {250, 250, 250}, Greys256(), 255, {249}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Fit(c.rgb, c.palette, c.skip), c.want);
  }
}

TEST(PaletteFit, StrengthZeroIsNoDitherAndAStopLeavesRowsAtSkip) {
  std::vector<float> rgb;
  for (int i = 0; i < 64 * 16; ++i) rgb.insert(rgb.end(), {float(i % 256), float((i * 3) % 256), 90});
  const std::vector<Rgb> pal = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 128, 255}};
  const std::vector<uint8_t> plain = Fit(rgb, pal, 200, DitherKind::None, 1, 64);
  for (DitherKind d : {DitherKind::Ordered, DitherKind::FloydSteinberg, DitherKind::Atkinson}) {
    SCOPED_TRACE(int(d));
    // At strength 0 both the Bayer amplitude and the error handed on are zero, so each kind must
    // reduce to the plain fit.
    EXPECT_EQ(Fit(rgb, pal, 200, d, 0, 64), plain);
    EXPECT_EQ(Fit(rgb, pal, 200, d, 7, 64), Fit(rgb, pal, 200, d, 1, 64)) << "above 1 acts as 1";
    EXPECT_NE(Fit(rgb, pal, 200, d, 1, 64), plain);
  }
  // With 16 rows the reports come at row 0 with 0 and at row 8 with 0.5. The second is refused, so
  // rows 0 to 7 are fitted and the rest are not.
  struct StopAtOnce : ReductionProgress {
    void SetText(const std::string&) override {}
    bool Report(double fraction) override { return fraction < 0.4; }
  } stop;
  std::vector<uint8_t> out;
  FitRgbToPalette(rgb, std::vector<uint8_t>(64 * 16, 1), 64, 16, pal, 200, DitherKind::FloydSteinberg, 1, out, &stop);
  EXPECT_NE(out[0], 200);
  EXPECT_EQ(out[64 * 8], 200) << "rows from the refused report on stay at skip";
}

// The fit keeps only three rows of diffusion error; a plain version with an
// error for every pixel, as the tables are written, must give the same bytes
// (masked-out pixels neither take nor pass on error).
TEST(PaletteFit, DiffusionMatchesAWholePictureErrorBuffer) {
  const int32_t w = 37, h = 23;
  std::vector<float> rgb;
  std::vector<uint8_t> mask;
  uint32_t seed = 7;
  for (int32_t i = 0; i < w * h; ++i) {
    // Unsigned arithmetic wraps, so the fixed seed gives the same noise everywhere. The shift
    // keeps the top five bits, 0 to 31.
    seed = seed * 1664525u + 1013904223u;
    const float noise = float(seed >> 27);
    rgb.insert(rgb.end(), {float(i % w) * 6 + noise, float(i / w) * 10 + noise, 128 - noise});
    // A row is 37 wide, so the masked-out pixels shift from row to row and don't form columns.
    mask.push_back(i % 11 != 3);
  }
  const std::vector<Rgb> pal = {{0, 0, 0}, {255, 255, 255}, {200, 40, 40}, {30, 160, 220}, {240, 230, 60}};
  for (DitherKind d : {DitherKind::FloydSteinberg, DitherKind::Atkinson}) {
    for (float strength : {1.0f, 0.5f}) {
      SCOPED_TRACE(std::to_string(int(d)) + " at " + std::to_string(strength));
      // 9 is both the skip value and outside the five colours, so an untouched pixel can't be
      // mistaken for a fitted one.
      std::vector<uint8_t> want(size_t(w * h), 9);
      std::vector<int32_t> candidates = {0, 1, 2, 3, 4};
      NearestColourGrid grid(pal, candidates);
      grid.Build();
      std::vector<float> error(size_t(w * h) * 3, 0.0f);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const size_t i = size_t(y * w + x);
          if (!mask[i]) continue;
          // Adds and multiplies in the same order as the fit, since a different order could round
          // floats differently and tip a close choice.
          const float r = rgb[i * 3] + error[i * 3], g = rgb[i * 3 + 1] + error[i * 3 + 1],
                      b = rgb[i * 3 + 2] + error[i * 3 + 2];
          const int32_t n = grid.Nearest(r, g, b);
          want[i] = uint8_t(n);
          // The default ringRows of 0 gives each row its own floats, and the default direction
          // matches a fit without `withinPalette`.
          DiffuseError(error, w, h, x, y, d == DitherKind::Atkinson, (r - pal[size_t(n)].r) * strength,
                       (g - pal[size_t(n)].g) * strength, (b - pal[size_t(n)].b) * strength);
        }
      std::vector<uint8_t> got;
      FitRgbToPalette(rgb, mask, w, h, pal, 9, d, strength, got);
      EXPECT_EQ(got, want);
    }
  }
}

TEST(Outlines, EachKindOnSmallPictures) {
  // 5 x 5, a light area with a one-pixel dark line across row 2, all painted.
  std::vector<Rgb> px(25, Rgb{200, 200, 200});
  // Index 10 + x is row 2; the centre pixel is 12.
  for (int x = 0; x < 5; ++x) px[size_t(10 + x)] = {20, 20, 20};
  std::vector<uint8_t> all(25, 1), lone(25, 0);
  lone[12] = 1;
  std::vector<uint8_t> line(25, 0);
  for (int x = 0; x < 5; ++x) line[size_t(10 + x)] = 1;
  // The 9 x 9 window covers the whole picture from any pixel. Only 5 of its 25 values are dark, so
  // the median is 200: 200 - 150 = 50 is above the line's 20, while 200 - 190 = 10 is not.
  EXPECT_EQ(ExtractOutlines(px, all, 5, 5, 0, 150), line) << "dark lines";
  EXPECT_EQ(ExtractOutlines(px, all, 5, 5, 0, 190), std::vector<uint8_t>(25, 0)) << "threshold above the step";
  EXPECT_EQ(ExtractOutlines(px, lone, 5, 5, 2, 0), lone) << "a single painted pixel is a shape edge";
  const std::vector<Rgb> flat(25, Rgb{90, 90, 90});
  EXPECT_EQ(ExtractOutlines(flat, all, 5, 5, 1, 1), std::vector<uint8_t>(25, 0)) << "flat: no edges, not at the border";
  // At threshold 0 a pixel equal to the median must not count as darker than it.
  EXPECT_EQ(ExtractOutlines(flat, all, 5, 5, 0, 0), std::vector<uint8_t>(25, 0));
  std::vector<uint8_t> rim(25, 1);
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 4; ++x) rim[size_t(y * 5 + x)] = 0;
  EXPECT_EQ(ExtractOutlines(flat, all, 5, 5, 2, 0), rim) << "a painted rectangle's rim, corners included";
  // 4 x 5 asks for 20 entries but 25 are given, so the result has the asked size and stays 0.
  EXPECT_EQ(ExtractOutlines(flat, all, 4, 5, 2, 0), std::vector<uint8_t>(20, 0)) << "sizes that do not match";
  EXPECT_TRUE(ExtractOutlines({}, {}, -3, 4, 0, 0).empty());
}

}  // namespace
}  // namespace qrl
