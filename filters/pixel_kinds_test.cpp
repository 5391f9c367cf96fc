/*
 * Runs filter kinds over tiny pictures built in memory and compares the pixels that come back.
 * Palette kinds go from text rows through Art and RunOn into ApplyFilterImpl, and the resulting
 * colour numbers must match exactly. Kinds that work on float colours go through Floats and
 * RunPixelKind, where the checks are equality, a small tolerance or a property such as greys
 * staying grey. Settings start from FilterSettings::ForKind and the tests then change single
 * fields, so the expected results also depend on those defaults.
 */
#include "filters/pixel_kinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <set>
#include <string>

namespace qrl {
namespace {

// A palette picture drawn as text: '.' is colour 0 (see-through), a digit its
// colour number.
struct Art {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> px;
  // The first row sets the width, so there must be at least one row and all rows must be equally
  // long; otherwise px would not hold w * h entries.
  explicit Art(const std::vector<std::string>& rows) {
    h = int32_t(rows.size());
    w = int32_t(rows[0].size());
    for (const std::string& r : rows)
      for (char ch : r) px.push_back(ch == '.' ? 0 : uint8_t(ch - '0'));
  }
};

// Ten colours of three bytes each, all different, so the digits 0 to 9 in an Art are valid
// numbers. Colour 9 is 225, 30, 90, and no product passes 255.
std::vector<uint8_t> Palette10() {
  std::vector<uint8_t> p;
  for (int i = 0; i < 10; ++i) p.insert(p.end(), {uint8_t(i * 25), uint8_t(255 - i * 25), uint8_t(i * 10)});
  return p;
}

// The image holds a pointer to the pixels of `in`, not a copy, so `in` has to live until
// ApplyFilterImpl returns. A temporary Art in the caller's expression does.
std::vector<uint8_t> RunOn(const Art& in, const FilterSettings& s) {
  FilterImage image;
  image.width = in.w;
  image.height = in.h;
  image.pixels = &in.px;
  image.palette = Palette10();
  std::vector<uint8_t> out;
  ApplyFilterImpl(image, s, out);
  return out;
}

// A case lists only what differs from the kind's defaults; an empty `set` tests the defaults
// themselves. In the drop shadow case the offset 1, 1 moves the three 1s to (1, 1), (2, 1) and (1,
// 2), all see-through, while the 2's shadow would fall at (3, 3), below the last row.
TEST(PixelArtKinds, EachKindOnSmallPictures) {
  struct Case {
    const char* what;
    FilterKind kind;
    std::function<void(FilterSettings&)> set;
    std::vector<std::string> in, want;
  } cases[] = {
      {"outline n 0 draws one ring, four neighbours leave corners", FilterKind::Outline,
       [](FilterSettings& s) { s.n = 0; s.colour = 9; },
       {".....", ".....", "..1..", ".....", "....."}, {".....", "..9..", ".919.", "..9..", "....."}},
      {"outline with eight fills the corners", FilterKind::Outline,
       [](FilterSettings& s) { s.colour = 9; s.eight = true; },
       {".....", ".....", "..1..", ".....", "....."}, {".....", ".999.", ".919.", ".999.", "....."}},
      {"outline inwards runs along the picture's edge", FilterKind::Outline,
       [](FilterSettings& s) { s.colour = 9; s.flag = true; }, {"111.", "111.", "111."}, {"999.", "919.", "999."}},
      {"grow copies the first neighbour", FilterKind::GrowOrShrink, [](FilterSettings&) {},
       {"....", ".12.", "...."}, {".12.", "1122", ".12."}},
      {"grow n 0 does nothing", FilterKind::GrowOrShrink, [](FilterSettings& s) { s.n = 0; }, {"1..", "..."},
       {"1..", "..."}},
      {"shrink eats the rim", FilterKind::GrowOrShrink, [](FilterSettings& s) { s.n = -1; },
       {"3333", "3333", "3333"}, {"....", ".33.", "...."}},
      {"drop shadow lands only on see-through", FilterKind::DropShadow,
       [](FilterSettings& s) { s.colour = 5; s.dx = 1; s.dy = 1; }, {"11..", "1...", "..2."}, {"11..", "155.", ".52."}},
      {"drop shadow 0 0 does nothing", FilterKind::DropShadow, [](FilterSettings& s) { s.dx = s.dy = 0; },
       {"1.", ".2"}, {"1.", ".2"}},
      {"clean up removes a lone pixel and a lone see-through", FilterKind::CleanUpStrayPixels,
       [](FilterSettings&) {}, {"....", ".3..", "....", "1111", "1.11", "1111"},
       {"....", "....", "....", "1111", "1111", "1111"}},
      {"clean up 0 keeps a two-pixel line", FilterKind::CleanUpStrayPixels, [](FilterSettings&) {},
       {".....", ".33..", "....."}, {".....", ".33..", "....."}},
      {"clean up 1 removes it", FilterKind::CleanUpStrayPixels, [](FilterSettings& s) { s.n = 1; },
       {".....", ".33..", "....."}, {".....", ".....", "....."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilterSettings s = FilterSettings::ForKind(int32_t(c.kind));
    // Must follow ForKind, which supplies the whole settings object that this adjusts.
    c.set(s);
    EXPECT_EQ(RunOn(Art(c.in), s), Art(c.want).px);
  }
}

// Float pixels of one colour each, for the neighbourhood kinds.
struct Floats {
  int32_t w, h;
  std::vector<Rgbf> px;
  // One byte per pixel, 1 for opaque. It must stay declared before `numbers`, whose initialiser
  // takes its size from here.
  std::vector<uint8_t> mask;
  std::vector<uint8_t> numbers;
  FilterImage image;
  Floats(int32_t width, int32_t height, std::function<Rgbf(int32_t, int32_t)> at)
      : w(width), h(height), mask(size_t(width) * size_t(height), 1), numbers(mask.size(), 1) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) px.push_back(at(x, y));
    image.width = w;
    image.height = h;
    // Points into this same object, so a copied Floats would still refer to the original's
    // numbers; the tests pass pictures by reference or pointer.
    image.pixels = &numbers;
    image.palette = {0, 0, 0};
  }
  // Works on a copy of px, so one picture can serve several runs and still be compared with its
  // input. The mask is handed over directly, so a kind that changes it also changes what the next
  // run sees.
  std::vector<Rgbf> Run(const FilterSettings& s) {
    std::vector<Rgbf> v = px;
    RunPixelKind(s, v, mask, image);
    return v;
  }
};

TEST(NeighbourhoodKinds, NeutralSettingsAndFlatAreasChangeNothing) {
  Floats flat(9, 7, [](int32_t, int32_t) { return Rgbf{90, 120, 30}; });
  Floats edge(9, 7, [](int32_t x, int32_t) { return x < 4 ? Rgbf{20, 20, 20} : Rgbf{220, 200, 180}; });
  struct Case {
    const char* what;
    FilterKind kind;
    std::function<void(FilterSettings&)> set;
    Floats* picture;
  } cases[] = {
      {"sharpen a 0", FilterKind::Sharpen, [](FilterSettings& s) { s.a = 0; }, &edge},
      {"pixelate n 1", FilterKind::Pixelate, [](FilterSettings& s) { s.n = 1; }, &edge},
      {"vignette a 0", FilterKind::Vignette, [](FilterSettings& s) { s.a = 0; }, &edge},
      {"film grain a 0", FilterKind::FilmGrain, [](FilterSettings& s) { s.a = 0; }, &edge},
      {"oil paint keeps a straight edge", FilterKind::OilPaint, [](FilterSettings&) {}, &edge},
      {"oil paint on flat", FilterKind::OilPaint, [](FilterSettings&) {}, &flat},
      {"smoothing a flat area", FilterKind::SmoothKeepingEdges, [](FilterSettings&) {}, &flat},
      {"posterise smoothly c 0 n 16 on multiples of 17", FilterKind::PosteriseSmoothly,
       [](FilterSettings& s) { s.c = 0; s.n = 16; s.flag = false; }, nullptr},
  };
  // The channels are multiples of 17, up to 136, 204 and 255. Sixteen levels from 0 to 255 lie 255
  // / 15 = 17 apart, so each value is already on a level.
  Floats steps(9, 7, [](int32_t x, int32_t y) { return Rgbf{float(x * 17), float(y * 34), 255}; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case without a picture uses `steps`, which is built only after the table.
    Floats& p = c.picture ? *c.picture : steps;
    FilterSettings s = FilterSettings::ForKind(int32_t(c.kind));
    c.set(s);
    const std::vector<Rgbf> out = p.Run(s);
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_NEAR(out[i].r, p.px[i].r, 0.01f) << i;
      ASSERT_NEAR(out[i].g, p.px[i].g, 0.01f) << i;
      ASSERT_NEAR(out[i].b, p.px[i].b, 0.01f) << i;
    }
  }
}

TEST(NeighbourhoodKinds, NoisePixelateHalftoneAndToonBehaveAsDescribed) {
  Floats grey(12, 5, [](int32_t, int32_t) { return Rgbf{128, 128, 128}; });
  FilterSettings noise = FilterSettings::ForKind(int32_t(FilterKind::Noise));
  const std::vector<Rgbf> n1 = grey.Run(noise);
  for (const Rgbf& p : n1) ASSERT_TRUE(p.r == p.g && p.g == p.b) << "flag on: greys stay grey";
  noise.seed = 2;
  EXPECT_NE(grey.Run(noise), n1);
  // The same seed and width give the same noise, whatever the picture's height.
  Floats taller(12, 9, [](int32_t, int32_t) { return Rgbf{128, 128, 128}; });
  // n1 was made with the default seed, so the comparison below relies on that default being 1.
  noise.seed = 1;
  const std::vector<Rgbf> n2 = taller.Run(noise);
  // n1 has 60 pixels and n2 has 108. With equal widths the first 60 of n2 are the same five rows.
  EXPECT_TRUE(std::equal(n1.begin(), n1.end(), n2.begin()));

  // Pixelate: a 3 x 3 block with four opaque pixels goes see-through, five stay.
  for (int opaque : {4, 5}) {
    Floats block(3, 3, [](int32_t x, int32_t) { return Rgbf{float(x * 30), 0, 0}; });
    // Opaque pixels come first in row order. With n = 3 the block is the whole picture, so the
    // mask must end as nine equal bytes: 0 for four opaque, 1 for five.
    for (size_t i = size_t(opaque); i < 9; ++i) block.mask[i] = 0;
    FilterSettings s = FilterSettings::ForKind(int32_t(FilterKind::Pixelate));
    s.n = 3;
    std::vector<Rgbf> v = block.px;
    RunPixelKind(s, v, block.mask, block.image);
    EXPECT_EQ(block.mask, std::vector<uint8_t>(9, opaque == 5)) << opaque;
  }

  // Film grain without colour keeps greys grey; with it they tint.
  FilterSettings grain = FilterSettings::ForKind(int32_t(FilterKind::FilmGrain));
  for (const Rgbf& p : grey.Run(grain)) ASSERT_TRUE(p.r == p.g && p.g == p.b);
  grain.flag = true;
  const std::vector<Rgbf> tinted = grey.Run(grain);
  // One tinted pixel is enough, since grain may leave some pixels with equal channels.
  EXPECT_TRUE(std::any_of(tinted.begin(), tinted.end(), [](const Rgbf& p) { return p.r != p.g; }));

  // Vignette with a selection is centred on the selection's rectangle: its
  // middle stays, the picture's far corner outside it is left alone.
  Floats wide(12, 8, [](int32_t, int32_t) { return Rgbf{200, 200, 200}; });
  std::vector<uint8_t> sel(4 * 4, 1);
  // Refers to `sel` by pointer, and the image in turn points to `area`, so both must outlive the
  // run.
  FilterSelection area{IntRect{1, 1, 4, 4}, &sel};
  wide.image.selection = &area;
  const std::vector<Rgbf> vig = wide.Run(FilterSettings::ForKind(int32_t(FilterKind::Vignette)));
  EXPECT_EQ(vig[size_t(2 * 12 + 2)].r, 200) << "middle of the selection";
  EXPECT_LT(vig[size_t(1 * 12 + 1)].r, 200) << "corner of the selection";
  EXPECT_EQ(vig[size_t(7 * 12 + 11)].r, 200) << "outside it";

  // Posterise smoothly's speck removal: a pixel unlike all eight neighbours
  // takes their commonest colour; one matching a neighbour stays.
  Floats specks(5, 3, [](int32_t x, int32_t y) {
    return x == 2 && y == 1 ? Rgbf{255, 0, 0} : x == 4 && y == 1 ? Rgbf{0, 0, 255} : Rgbf{0, 255, 0};
  });
  specks.px[size_t(4)] = {0, 0, 255};  // the blue pixel at (4, 1) has a blue neighbour above
  FilterSettings post = FilterSettings::ForKind(int32_t(FilterKind::PosteriseSmoothly));
  post.c = 0;
  const std::vector<Rgbf> cleaned = specks.Run(post);
  // Index 7 is 1 * 5 + 2, the red pixel at (2, 1), whose eight neighbours are all green.
  EXPECT_EQ(cleaned[size_t(7)], (Rgbf{0, 255, 0}));
  EXPECT_EQ(cleaned[size_t(9)], (Rgbf{0, 0, 255}));

  Floats ramp(16, 16, [](int32_t x, int32_t y) { return Rgbf{float(x * 16), float(y * 16), float(x * y)}; });
  FilterSettings half = FilterSettings::ForKind(int32_t(FilterKind::Halftone));
  for (bool colour : {false, true}) {
    half.flag = colour;
    std::set<std::tuple<float, float, float>> seen;
    for (const Rgbf& p : ramp.Run(half)) {
      ASSERT_TRUE(p.r == 0 || p.r == 255);
      ASSERT_TRUE(p.g == 0 || p.g == 255);
      ASSERT_TRUE(p.b == 0 || p.b == 255);
      if (!colour) {
        ASSERT_TRUE(p.r == p.g && p.g == p.b);
      }
      seen.insert({p.r, p.g, p.b});
    }
    // More than one colour must appear, or a plain black or white result would pass the checks
    // above.
    EXPECT_GT(seen.size(), 1u);
  }
  // Toon and ink count a neighbour outside the picture as the centre: a flat
  // picture gets no lines, not even along its border.
  FilterSettings lines = FilterSettings::ForKind(int32_t(FilterKind::Toon));
  lines.a = 100;
  const std::vector<Rgbf> toned = grey.Run(lines);
  // Toon may change the grey itself, so the test asks only for one colour throughout. The first
  // pixel is a corner, so a line along the border alone would make it differ from the middle.
  EXPECT_EQ(toned, std::vector<Rgbf>(toned.size(), toned[0]));
  lines = FilterSettings::ForKind(int32_t(FilterKind::Sketch));
  lines.n = 1;
  lines.b = 100;
  EXPECT_EQ(grey.Run(lines), std::vector<Rgbf>(toned.size(), Rgbf{255, 255, 255}));
  FilterSettings toon = FilterSettings::ForKind(int32_t(FilterKind::Toon));
  toon.n = 2;
  toon.a = 0;
  toon.c = 0;
  for (const Rgbf& p : ramp.Run(toon)) {
    const float y = Luma(p);
    // Two brightness bands of 127.5 have their middles at 63.75 and 191.25. A pixel with a channel
    // at 255 is excused, because clipping there can keep its brightness from reaching the middle.
    ASSERT_TRUE(std::fabs(y - 63.75f) < 0.6f || std::fabs(y - 191.25f) < 0.6f || p.r == 255 || p.g == 255 ||
                p.b == 255)
        << y;
  }
}

}  // namespace
}  // namespace qrl
