#include "document/compositing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <thread>

#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

uint32_t Px(int r, int g, int b, int a = 255) { return PackRgba(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)); }

std::string Hex(uint32_t c) {
  char text[32];
  std::snprintf(text, sizeof text, "(%d, %d, %d, %d)", RedOf(c), GreenOf(c), BlueOf(c), AlphaOf(c));
  return text;
}

using testing::PalettePicture;

std::unique_ptr<Document> TrueColourPicture(int w, int h, int layers) {
  auto d = PalettePicture(w, h, {{0, 0, 0}, {255, 255, 255}}, 1);
  d->colourMode = ColourMode::TrueColour;
  d->layers[0].rgba.assign(d->PixelCount(), 0u);
  while (int(d->layers.size()) < layers) d->AddLayer("");
  return d;
}

// Black (see-through), white, red, mid-grey, blue, dark red.
const std::vector<Rgb> kSix = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {128, 128, 128}, {0, 0, 255}, {128, 0, 0}};

TEST(BlendModeName, NamesEveryModeAndNormalForOthers) {
  const char* names[] = {"Normal", "Multiply", "Screen", "Overlay", "Add", "Subtract", "Darken", "Lighten", "Difference"};
  for (int m = 0; m < kBlendModeCount; ++m) EXPECT_STREQ(BlendModeName(BlendMode(m)), names[m]);
  EXPECT_STREQ(BlendModeName(BlendMode(9)), "Normal");
  EXPECT_STREQ(BlendModeName(BlendMode(200)), "Normal");
}

// Expected values worked out with exact fractions from the blend formula,
// rounding halves away from zero.
TEST(BlendRgba, EveryModeAtSeveralOpacitiesOverOpaque) {
  struct Case { BlendMode mode; int opacity; int r, g, b, a; } cases[] = {
      {BlendMode::Normal, 255, 100, 150, 250, 255},     {BlendMode::Normal, 128, 150, 125, 150, 255},
      {BlendMode::Normal, 64, 175, 113, 100, 255},      {BlendMode::Normal, 0, 200, 100, 50, 255},
      {BlendMode::Multiply, 255, 78, 59, 49, 255},      {BlendMode::Multiply, 128, 139, 79, 50, 255},
      {BlendMode::Multiply, 64, 169, 90, 50, 255},      {BlendMode::Multiply, 0, 200, 100, 50, 255},
      {BlendMode::Screen, 255, 222, 191, 251, 255},     {BlendMode::Screen, 128, 211, 146, 151, 255},
      {BlendMode::Screen, 64, 205, 123, 100, 255},      {BlendMode::Screen, 0, 200, 100, 50, 255},
      {BlendMode::Overlay, 255, 188, 118, 98, 255},     {BlendMode::Overlay, 128, 194, 109, 74, 255},
      {BlendMode::Overlay, 64, 197, 104, 62, 255},      {BlendMode::Overlay, 0, 200, 100, 50, 255},
      {BlendMode::Add, 255, 255, 250, 255, 255},        {BlendMode::Add, 128, 228, 175, 153, 255},
      {BlendMode::Add, 64, 214, 138, 101, 255},         {BlendMode::Add, 0, 200, 100, 50, 255},
      {BlendMode::Subtract, 255, 100, 0, 0, 255},       {BlendMode::Subtract, 128, 150, 50, 25, 255},
      {BlendMode::Subtract, 64, 175, 75, 37, 255},      {BlendMode::Subtract, 0, 200, 100, 50, 255},
      {BlendMode::Darken, 255, 100, 100, 50, 255},      {BlendMode::Darken, 128, 150, 100, 50, 255},
      {BlendMode::Darken, 64, 175, 100, 50, 255},       {BlendMode::Darken, 0, 200, 100, 50, 255},
      {BlendMode::Lighten, 255, 200, 150, 250, 255},    {BlendMode::Lighten, 128, 200, 125, 150, 255},
      {BlendMode::Lighten, 64, 200, 113, 100, 255},     {BlendMode::Lighten, 0, 200, 100, 50, 255},
      {BlendMode::Difference, 255, 100, 50, 200, 255},  {BlendMode::Difference, 128, 150, 75, 125, 255},
      {BlendMode::Difference, 64, 175, 87, 88, 255},    {BlendMode::Difference, 0, 200, 100, 50, 255},
  };
  const uint32_t below = Px(200, 100, 50), above = Px(100, 150, 250);
  for (const Case& c : cases)
    EXPECT_EQ(Hex(BlendRgba(below, above, c.mode, c.opacity)), Hex(Px(c.r, c.g, c.b, c.a)))
        << BlendModeName(c.mode) << " at " << c.opacity;
}

TEST(BlendRgba, SeeThroughAndPartlySeeThroughColours) {
  struct Case { uint32_t below, above; BlendMode mode; int opacity; uint32_t expected; } cases[] = {
      {Px(200, 100, 50), Px(100, 150, 250, 128), BlendMode::Normal, 255, Px(150, 125, 150)},
      {Px(200, 100, 50), Px(100, 150, 250, 128), BlendMode::Multiply, 255, Px(139, 79, 50)},
      {Px(200, 100, 50, 100), Px(100, 150, 250), BlendMode::Screen, 255, Px(148, 166, 250)},
      {Px(200, 100, 50, 100), Px(100, 150, 250, 200), BlendMode::Overlay, 128, Px(159, 123, 138, 161)},
      // Over nothing the blend mode has nothing to work on: the colour shows as it is.
      {Px(200, 100, 50, 0), Px(100, 150, 250, 128), BlendMode::Normal, 255, Px(100, 150, 250, 128)},
      {Px(200, 100, 50, 0), Px(100, 150, 250, 128), BlendMode::Difference, 200, Px(100, 150, 250, 100)},
      // A fully see-through colour, or opacity 0, leaves the colour below exactly as it was.
      {Px(10, 20, 30, 40), Px(250, 240, 230, 0), BlendMode::Multiply, 255, Px(10, 20, 30, 40)},
      {Px(10, 20, 30, 40), Px(250, 240, 230), BlendMode::Add, 0, Px(10, 20, 30, 40)},
      {Px(10, 20, 30, 40), Px(250, 240, 230), BlendMode::Add, -7, Px(10, 20, 30, 40)},
      // Opacity above 255 counts as 255; an unknown mode blends as Normal.
      {Px(0, 0, 0), Px(90, 80, 70), BlendMode::Normal, 999, Px(90, 80, 70)},
      {Px(0, 0, 0), Px(90, 80, 70), BlendMode(77), 255, Px(90, 80, 70)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hex(BlendRgba(c.below, c.above, c.mode, c.opacity)), Hex(c.expected))
        << BlendModeName(c.mode) << " " << Hex(c.above) << " over " << Hex(c.below) << " at " << c.opacity;
}

TEST(BlendRgba, WhiteMultiplyAndBlackScreenChangeNothing) {
  std::mt19937 rng(7);
  for (int i = 0; i < 500; ++i) {
    uint32_t below = rng() | 0xFF000000u;
    EXPECT_EQ(BlendRgba(below, Px(255, 255, 255), BlendMode::Multiply, 255), below);
    EXPECT_EQ(BlendRgba(below, Px(0, 0, 0), BlendMode::Screen, 255), below);
  }
}

// The blend formula in double precision, as an independent check of the
// integer arithmetic. `tie` is set when a value lies so close to a half that
// double rounding cannot decide it.
uint32_t BlendInDoubles(uint32_t below, uint32_t above, int mode, int opacity, bool& tie) {
  double o = std::clamp(opacity, 0, 255);
  double f = o * (AlphaOf(above) / 255.0) / 255.0;
  if (f <= 0) return below;
  double g = AlphaOf(below) / 255.0, h = (1 - f) * g, l = h + f;
  auto round = [&](double v) {
    if (std::fabs(v - std::floor(v) - 0.5) < 1e-7) tie = true;
    return std::clamp(int(std::floor(v + 0.5)), 0, 255);
  };
  uint32_t out = uint32_t(round(l * 255)) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    double t = (above >> shift & 0xFF) / 255.0, u = (below >> shift & 0xFF) / 255.0, b;
    switch (mode) {
      case 1: b = u * t; break;
      case 2: b = 1 - (1 - u) * (1 - t); break;
      case 3: b = u < 0.5 ? 2 * u * t : 1 - 2 * (1 - u) * (1 - t); break;
      case 4: b = std::min(u + t, 1.0); break;
      case 5: b = std::max(u - t, 0.0); break;
      case 6: b = std::min(t, u); break;
      case 7: b = std::max(t, u); break;
      case 8: b = std::fabs(u - t); break;
      default: b = t;
    }
    out |= uint32_t(round((((1 - g) * t + g * b) * f + h * u) / l * 255)) << shift;
  }
  return out;
}

TEST(BlendRgba, AgreesWithTheFormulaInDoubles) {
  std::mt19937 rng(12345);
  int ties = 0;
  for (int i = 0; i < 200000; ++i) {
    uint32_t below = rng(), above = rng();
    // Favour the alphas that matter most: none, full and a few between.
    static const uint32_t kAlphas[] = {0, 255, 255, 128, 1, 254};
    if (i % 3 == 0) below = (below & 0xFFFFFF) | kAlphas[rng() % 6] << 24;
    if (i % 2 == 0) above = (above & 0xFFFFFF) | kAlphas[rng() % 6] << 24;
    int mode = int(rng() % 9), opacity = int(rng() % 256);
    bool tie = false;
    uint32_t expected = BlendInDoubles(below, above, mode, opacity, tie);
    uint32_t got = BlendRgba(below, above, BlendMode(mode), opacity);
    if (tie) {
      ++ties;
      continue;
    }
    ASSERT_EQ(Hex(got), Hex(expected)) << BlendModeName(BlendMode(mode)) << " " << Hex(above) << " over "
                                       << Hex(below) << " at " << opacity;
  }
  EXPECT_LT(ties, 2000);
}

TEST(BlendTableFor, HandWorkedEntries) {
  // Colour numbers: 0 black (see-through), 1 white, 2 red, 3 grey, 4 blue, 5 dark red.
  struct Case { BlendMode mode; int opacity; int below, above, expected; } cases[] = {
      {BlendMode::Multiply, 255, 2, 1, 2},    // red x white = red
      {BlendMode::Multiply, 255, 1, 4, 4},    // white x blue = blue
      {BlendMode::Multiply, 255, 2, 4, 5},    // red x blue = black, but black is see-through: dark red is nearest
      {BlendMode::Screen, 255, 2, 1, 1},      // anything screened with white is white
      {BlendMode::Normal, 128, 2, 1, 3},      // half white over red (255, 128, 128) is nearest grey
      {BlendMode::Normal, 255, 2, 4, 4},
      {BlendMode::Normal, 0, 2, 4, 2},        // opacity 0 keeps the colour below
      {BlendMode::Darken, 255, 1, 5, 5},
      {BlendMode::Lighten, 255, 5, 2, 2},
      {BlendMode::Difference, 255, 1, 1, 5},  // white - white = black; dark red is nearest besides see-through
      {BlendMode::Subtract, 255, 1, 4, 1},    // (255, 255, 0) nearest white
      {BlendMode::Add, 255, 5, 5, 2},         // (255, 0, 0) red
      {BlendMode::Overlay, 255, 3, 3, 3},     // grey over grey stays near grey
      // See-through or past-the-palette colours above show the colour below; below, the colour above.
      {BlendMode::Multiply, 255, 2, 0, 2},
      {BlendMode::Multiply, 255, 2, 6, 2},
      {BlendMode::Multiply, 255, 2, 200, 2},
      {BlendMode::Multiply, 255, 0, 4, 4},
      {BlendMode::Multiply, 255, 9, 4, 4},
      {BlendMode::Multiply, 255, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t>& t = BlendTableFor(kSix, 0, c.mode, c.opacity);
    ASSERT_EQ(t.size(), 65536u);
    EXPECT_EQ(int(t[c.below * 256 + c.above]), c.expected)
        << BlendModeName(c.mode) << " " << c.above << " over " << c.below << " at " << c.opacity;
  }
}

TEST(BlendTableFor, SixteenColoursAndOpacityZero) {
  std::vector<Rgb> palette;
  for (int i = 0; i < 16; ++i) palette.push_back(Rgb{uint8_t(i * 17), uint8_t(255 - i * 17), uint8_t(i * 5)});
  const std::vector<uint8_t>& t = BlendTableFor(palette, 3, BlendMode::Normal, 0);
  for (int below = 0; below < 256; ++below)
    for (int above = 0; above < 256; ++above) {
      int e = t[below * 256 + above];
      if (above == 3 || above >= 16) ASSERT_EQ(e, below) << below << " " << above;
      else if (below == 3 || below >= 16) ASSERT_EQ(e, above) << below << " " << above;
      else ASSERT_EQ(e, below) << below << " " << above;  // all colours differ, so the below colour itself
    }
}

TEST(BlendTableFor, KeepsSixTablesAThreadAndDropsTheLeastRecentlyUsed) {
  // A thread of its own, so the cache starts empty.
  std::thread([] {
    auto key = [](int k) { return BlendTableFor(kSix, 0, BlendMode::Multiply, 10 + k); };
    for (int k = 0; k < 6; ++k) key(k);
    EXPECT_EQ(BlendTablesBuilt(), 6u);
    key(0);  // a hit; key 1 is now the least recently used
    EXPECT_EQ(BlendTablesBuilt(), 6u);
    key(6);  // the seventh key drops key 1
    EXPECT_EQ(BlendTablesBuilt(), 7u);
    key(0);
    key(2);
    EXPECT_EQ(BlendTablesBuilt(), 7u);
    key(1);
    EXPECT_EQ(BlendTablesBuilt(), 8u);
    // Another palette is another key, even with the same mode and opacity.
    std::vector<Rgb> other = kSix;
    other[5] = Rgb{1, 2, 3};
    BlendTableFor(other, 0, BlendMode::Multiply, 10);
    EXPECT_EQ(BlendTablesBuilt(), 9u);
  }).join();
}

// The table worked out entry by entry: the 32-bit blend of the two palette
// colours, matched to the nearest palette colour other than the see-through
// one, the first of equals.
std::vector<uint8_t> TableReference(const std::vector<Rgb>& palette, int seeThrough, BlendMode mode, int opacity) {
  const int n = int(palette.size());
  std::vector<uint8_t> table(65536);
  for (int below = 0; below < 256; ++below)
    for (int above = 0; above < 256; ++above) {
      uint8_t& e = table[size_t(below) * 256 + size_t(above)];
      if (above == seeThrough || above >= n) e = uint8_t(below);
      else if (below == seeThrough || below >= n) e = uint8_t(above);
      else {
        const uint32_t mixed = BlendRgba(PackRgba(palette[size_t(below)]), PackRgba(palette[size_t(above)]), mode, opacity);
        const Rgb c{RedOf(mixed), GreenOf(mixed), BlueOf(mixed)};
        int best = -1, bestDistance = 1 << 30;
        for (int k = 0; k < n; ++k) {
          if (k == seeThrough) continue;
          const int dr = c.r - palette[size_t(k)].r, dg = c.g - palette[size_t(k)].g, db = c.b - palette[size_t(k)].b;
          const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
          if (distance < bestDistance) {
            bestDistance = distance;
            best = k;
          }
        }
        e = uint8_t(best);
      }
    }
  return table;
}

// Palettes around the sizes the matching works in (sixteen at a time) and
// the register corner (32), with repeated colours so that ties are common and
// the see-through number at the start, inside and past the end: every entry
// of every mode is the reference's. The largest palettes take fewer opacities.
TEST(BlendTableFor, EveryEntryMatchesTheNearestColourOfTheBlend) {
  struct Case {
    int colours, seeThrough;
  };
  const Case cases[] = {{2, 0}, {2, 1}, {31, 0}, {32, 17}, {33, 32}, {255, 254}, {256, 0}, {256, 255}, {200, 230}};
  for (const Case& c : cases) {
    std::mt19937 rng(uint32_t(c.colours * 7 + c.seeThrough));
    std::vector<Rgb> palette;
    for (int i = 0; i < c.colours; ++i) {
      if (i >= 4 && rng() % 5 == 0) palette.push_back(palette[rng() % size_t(i)]);  // a repeat
      else palette.push_back(Rgb{uint8_t(rng() % 6 * 51), uint8_t(rng()), uint8_t(rng() % 4 * 85)});
    }
    const std::vector<int> opacities =
        c.colours > 64 ? std::vector<int>{255, 77} : std::vector<int>{255, 254, 128, 1, 0};
    for (int mode = 0; mode < kBlendModeCount; ++mode)
      for (int opacity : opacities) {
        SCOPED_TRACE(::testing::Message() << c.colours << " colours, see-through " << c.seeThrough << ", "
                                          << BlendModeName(BlendMode(mode)) << " at " << opacity);
        const std::vector<uint8_t> expected = TableReference(palette, c.seeThrough, BlendMode(mode), opacity);
        const std::vector<uint8_t>& got = BlendTableFor(palette, uint8_t(c.seeThrough), BlendMode(mode), opacity);
        for (size_t i = 0; i < expected.size(); ++i)
          ASSERT_EQ(int(got[i]), int(expected[i])) << "below " << i / 256 << ", above " << i % 256;
      }
  }
}

TEST(FilterColourMap, InvertMatchesBackAndNonColourKindsAreIdentity) {
  FilterSettings invert;
  invert.kind = 4;
  ColourMap m = FilterColourMap(kSix, invert, 0);
  EXPECT_EQ(m[0], 0);  // see-through stays
  EXPECT_EQ(m[1], 5);  // white -> black, which is see-through: dark red is nearest of the rest
  EXPECT_EQ(m[2], 3);  // red -> cyan (0, 255, 255): grey is nearest
  EXPECT_EQ(m[3], 3);  // grey -> (127, 127, 127): grey
  EXPECT_EQ(m[4], 1);  // blue -> yellow: white
  for (int i = 6; i < 256; ++i) EXPECT_EQ(m[i], i);

  FilterSettings blur;
  blur.kind = 7;
  std::vector<Rgb> twice = kSix;
  twice.push_back(kSix[2]);  // red again as colour 6
  m = FilterColourMap(twice, blur, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(m[i], i == 6 ? 2 : i) << i;

  // The colour range of the settings is not applied.
  invert.range = true;
  invert.first = 4;
  invert.last = 4;
  EXPECT_EQ(FilterColourMap(kSix, invert, 0)[2], 3);
  // An empty palette gives the identity.
  m = FilterColourMap({}, invert, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(m[i], i);
}

TEST(Document, VisibleLayerMaskAndColourAt) {
  auto d = PalettePicture(4, 3, kSix, 3);
  d->layers[1].visible = false;
  EXPECT_EQ(d->VisibleLayerMask(), 0b101u);
  d->layers[0].pixels[5] = 2;
  d->layers[1].pixels[5] = 3;
  const uint32_t all = 0b111;
  EXPECT_EQ(d->ColourAt(1, 1, all), 3);
  EXPECT_EQ(d->ColourAt(1, 1, d->VisibleLayerMask()), 2);  // the hidden layer is passed over
  EXPECT_EQ(d->ColourAt(1, 1, 0), 0);
  EXPECT_EQ(d->ColourAt(0, 0, all), 0);
  EXPECT_EQ(d->ColourAt(-1, 0, all), 0);
  EXPECT_EQ(d->ColourAt(4, 0, all), 0);
  EXPECT_EQ(d->ColourAt(0, 3, all), 0);
  // Blend modes, opacity and adjustment layers play no part.
  d->layers[1].blend = BlendMode::Multiply;
  d->layers[1].opacity = 0;
  EXPECT_EQ(d->ColourAt(1, 1, all), 3);
  d->layers[2].kind = LayerKind::Adjustment;
  d->layers[2].pixels[5] = 4;
  EXPECT_EQ(d->ColourAt(1, 1, all), 3);
}

TEST(FlattenFrame, MaskFrameAndHiddenLayers) {
  auto d = PalettePicture(3, 2, kSix, 2, 5);
  d->layers[0].pixels = {1, 2, 3, 4, 5, 1};
  d->layers[1].pixels = {5, 4, 5, 5, 2, 5};
  EXPECT_EQ(d->FlattenFrame(0, 0), std::vector<uint8_t>(6, 5));
  EXPECT_EQ(d->FlattenFrame(1, 3), std::vector<uint8_t>(6, 5));
  EXPECT_EQ(d->FlattenFrame(-1, 3), std::vector<uint8_t>(6, 5));
  EXPECT_EQ(d->FlattenFrame(0, 3), (std::vector<uint8_t>{1, 4, 3, 4, 2, 1}));
  EXPECT_EQ(d->FlattenFrame(0, 2), (std::vector<uint8_t>{5, 4, 5, 5, 2, 5}));
  d->layers[0].visible = false;
  EXPECT_EQ(d->FlattenCurrentFrame(d->VisibleLayerMask()), (std::vector<uint8_t>{5, 4, 5, 5, 2, 5}));
  // The 32-bit form of a palette picture: see-through and numbers past the palette are transparent black.
  d->layers[0].visible = true;
  d->layers[0].pixels[0] = 17;
  std::vector<uint32_t> rgba = d->FlattenCurrentFrameRgba(3);
  EXPECT_EQ(rgba[0], 0u);
  EXPECT_EQ(rgba[1], PackRgba(kSix[4]));
  EXPECT_EQ(rgba[2], PackRgba(kSix[3]));
  EXPECT_EQ(d->FlattenFrameRgba(0, 0), std::vector<uint32_t>(6, 0u));
  EXPECT_EQ(d->FlattenFrameRgba(4, 3), std::vector<uint32_t>(6, 0u));
}

TEST(FlattenFrame, BlendedLayersGoThroughTheTableAndOpacityZeroShowsOverSeeThrough) {
  auto d = PalettePicture(4, 1, kSix, 2);
  d->layers[0].pixels = {2, 2, 0, 1};
  d->layers[1].pixels = {1, 0, 4, 5};
  struct Case { BlendMode mode; int opacity; std::vector<uint8_t> expected; } cases[] = {
      {BlendMode::Normal, 255, {1, 2, 4, 5}},
      {BlendMode::Normal, 128, {3, 2, 4, 3}},     // half colours; over see-through the colour shows whole
      {BlendMode::Normal, 0, {2, 2, 4, 1}},
      {BlendMode::Multiply, 255, {2, 2, 4, 5}},
      {BlendMode::Screen, 255, {1, 2, 4, 1}},     // white screened with dark red is white
      {BlendMode::Difference, 255, {3, 2, 4, 1}},  // white - red = cyan: grey is nearest; white - dark red is near white
  };
  for (const Case& c : cases) {
    d->layers[1].blend = c.mode;
    d->layers[1].opacity = uint8_t(c.opacity);
    EXPECT_EQ(d->FlattenCurrentFrame(3), c.expected) << BlendModeName(c.mode) << " at " << c.opacity;
  }
}

TEST(FlattenFrame, AdjustmentLayersMapWhatLiesBelowThem) {
  auto d = PalettePicture(4, 1, kSix, 3);
  d->layers[0].pixels = {2, 4, 0, 3};
  d->layers[1].kind = LayerKind::Adjustment;
  d->layers[1].adjustment.kind = 4;  // invert
  d->layers[1].pixels = {1, 1, 1, 1};  // an adjustment layer's own pixels are never shown
  d->layers[2].pixels = {0, 0, 0, 2};
  EXPECT_EQ(d->FlattenCurrentFrame(0b111), (std::vector<uint8_t>{3, 1, 0, 2}));
  EXPECT_EQ(d->FlattenCurrentFrame(0b101), (std::vector<uint8_t>{2, 4, 0, 2}));
  ColourMap m = d->AdjustmentIndexMap(1);
  EXPECT_EQ(m[2], 3);
  ColourMap identity = d->AdjustmentIndexMap(7);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(identity[i], i);
}

TEST(FlattenFrame, OtherFramesUseTheirStoredPixelsAndColours) {
  auto d = PalettePicture(2, 1, kSix, 2);
  d->layers[0].pixels = {2, 3};
  d->layers[1].pixels = {0, 1};
  d->AddFrame(1, false);
  d->frames[1].cels[d->layers[0].id] = {4, 4};
  // Layer 1 stores nothing in frame 1: it takes no part there.
  EXPECT_EQ(d->FlattenFrame(1, 3), (std::vector<uint8_t>{4, 4}));
  d->frames[1].cels[d->layers[1].id] = {1, 0, 0};  // the wrong size counts as nothing
  EXPECT_EQ(d->FlattenFrame(1, 3), (std::vector<uint8_t>{4, 4}));
  // A frame with its own colours: the 32-bit composite uses them.
  d->frames[1].hasPalette = true;
  d->frames[1].palette = kSix;
  d->frames[1].palette[4] = Rgb{9, 9, 9};
  EXPECT_EQ(d->FlattenFrameRgba(1, 3)[0], Px(9, 9, 9));
  EXPECT_EQ(d->FlattenFrameRgba(0, 3)[0], PackRgba(kSix[2]));
}

// The palette composite worked out pixel by pixel from the layers of the
// current frame, with the tables and maps that FlattenFrame is to use.
std::vector<uint8_t> IndexReference(const Document& d, uint32_t mask) {
  std::vector<uint8_t> out(d.PixelCount(), d.seeThrough);
  const std::vector<Rgb> colours = d.FramePalette(d.currentFrame);
  for (size_t k = 0; k < d.layers.size(); ++k) {
    if (!(mask >> k & 1)) continue;
    const Layer& l = d.layers[k];
    if (l.kind == LayerKind::Adjustment) {
      const ColourMap map = d.AdjustmentIndexMap(int32_t(k));
      for (uint8_t& v : out) v = map[v];
    } else if (l.opacity < 255 || l.blend != BlendMode::Normal) {
      const std::vector<uint8_t> table = BlendTableFor(colours, d.seeThrough, l.blend, l.opacity);
      for (size_t i = 0; i < out.size(); ++i) out[i] = table[out[i] * 256 + l.pixels[i]];
    } else {
      for (size_t i = 0; i < out.size(); ++i)
        if (l.pixels[i] != d.seeThrough) out[i] = l.pixels[i];
    }
  }
  return out;
}

// The true-colour composite worked out pixel by pixel: BlendRgba for blended
// layers, the plain rule in doubles for the others.
uint32_t PlainOverInDoubles(uint32_t v, uint32_t s) {
  if (AlphaOf(s) == 255 || AlphaOf(v) == 0) return AlphaOf(s) != 0 ? s : v;
  if (AlphaOf(s) == 0) return v;
  double a = AlphaOf(s) / 255.0, b = AlphaOf(v) / 255.0 * (1 - a), t = a + b;
  auto ch = [&](int shift) {
    return uint32_t(std::floor(((v >> shift & 0xFF) * b + (s >> shift & 0xFF) * a) / t + 0.5));
  };
  return ch(0) | ch(8) << 8 | ch(16) << 16 | uint32_t(std::floor(t * 255 + 0.5)) << 24;
}

std::vector<uint32_t> RgbaReference(const Document& d, uint32_t mask) {
  std::vector<uint32_t> out(d.PixelCount(), 0u);
  for (size_t k = 0; k < d.layers.size(); ++k) {
    if (!(mask >> k & 1)) continue;
    const Layer& l = d.layers[k];
    const bool blended = l.opacity < 255 || l.blend != BlendMode::Normal;
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = blended ? BlendRgba(out[i], l.rgba[i], l.blend, l.opacity) : PlainOverInDoubles(out[i], l.rgba[i]);
  }
  return out;
}

// Runs every vector level the processor has, and the best again at the end.
template <class Check>
void ForEveryVectorLevel(Check check) {
  for (int level = 0; level <= int(BestVectorLevel()); ++level) {
    SCOPED_TRACE("vector level " + std::to_string(level));
    OverrideVectorLevel(VectorLevel(level));
    check();
  }
  OverrideVectorLevel(BestVectorLevel());
}

// A picture wide enough for the eight-at-a-time copy to meet every case, tall
// enough to be split over threads: the composite must equal a pixel-by-pixel
// reading of the layers.
TEST(FlattenFrame, MatchesAPixelByPixelReference) {
  const int w = 203, h = 300;
  std::vector<Rgb> palette;
  std::mt19937 rng(99);
  for (int i = 0; i < 40; ++i) palette.push_back(Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
  auto d = PalettePicture(w, h, palette, 6, 7);
  const BlendMode modes[] = {BlendMode::Normal, BlendMode::Multiply, BlendMode::Normal,
                             BlendMode::Screen, BlendMode::Normal, BlendMode::Difference};
  const int opacities[] = {255, 255, 255, 100, 200, 255};
  for (int i = 0; i < 6; ++i) {
    Layer& l = d->layers[i];
    l.blend = modes[i];
    l.opacity = uint8_t(opacities[i]);
    for (auto& p : l.pixels) {
      // Runs of see-through and solid pixels, and values past the palette.
      int r = int(rng() % 100);
      p = r < 40 ? 7 : r < 45 ? uint8_t(40 + rng() % 200) : uint8_t(rng() % 40);
    }
    if (i == 2) std::fill(l.pixels.begin(), l.pixels.begin() + 64, uint8_t(7));
  }
  d->layers[4].kind = LayerKind::Adjustment;
  d->layers[4].adjustment.kind = 5;  // greyscale
  const uint32_t mask = 0b111011;      // layer 2 hidden
  const std::vector<uint8_t> expected = IndexReference(*d, mask);
  ForEveryVectorLevel([&] {
    std::vector<uint8_t> got = d->FlattenCurrentFrame(mask);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(int(got[i]), int(expected[i])) << i % w << ", " << i / w;
  });
}

// Runs of see-through and solid colour numbers, longer than a vector and
// shorter, in a picture wider than the stretch a composite works on at a
// time: every level gives the reference, in palettes that take the look-ups
// of few colours and of many. Five blended layers in four looks take four
// tables a palette, built once for all the composites.
TEST(FlattenFrame, EveryVectorLevelMatchesAPixelByPixelReferenceOnRuns) {
  const int w = 8300, h = 70, n = 12;
  std::thread([&] {  // a thread of its own, so the table cache starts empty
    uint64_t built = 0;
    for (const int colours : {64, 256}) {
      SCOPED_TRACE(std::to_string(colours) + " colours");
      const uint32_t numbers = uint32_t(std::min(colours + 6, 256));  // some past the palette
      std::vector<Rgb> palette;
      std::mt19937 rng(41);
      for (int i = 0; i < colours; ++i) palette.push_back(Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
      auto d = PalettePicture(w, h, palette, n, 9);
      for (int k = 0; k < n; ++k) {
        Layer& l = d->layers[k];
        l.pixels.resize(d->PixelCount());
        l.blend = k % 3 == 1 ? BlendMode(1 + k % 8) : BlendMode::Normal;
        l.opacity = uint8_t(k % 4 == 2 ? 90 : 255);
        for (size_t i = 0; i < l.pixels.size();) {
          const size_t run = std::min<size_t>(1 + rng() % 150, l.pixels.size() - i);
          const int kind = int(rng() % 3);  // see-through, one colour, colours pixel by pixel
          const uint8_t one = uint8_t(rng() % numbers);
          for (size_t j = 0; j < run; ++j, ++i)
            l.pixels[i] = kind == 0 ? 9 : kind == 1 ? one : uint8_t(rng() % numbers);
        }
      }
      d->layers[7].kind = LayerKind::Adjustment;
      d->layers[7].adjustment.kind = 4;  // invert
      const uint32_t mask = 0xFFF & ~(1u << 5);
      std::vector<uint8_t> expected;
      std::thread([&] { expected = IndexReference(*d, mask); }).join();  // its tables on another thread
      ForEveryVectorLevel([&] {
        std::vector<uint8_t> got = d->FlattenCurrentFrame(mask);
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(int(got[i]), int(expected[i])) << i % w << ", " << i / w;
      });
      built += 4;
      EXPECT_EQ(BlendTablesBuilt(), built);
    }
  }).join();
}

// Pictures of few colours, whose numbers fit a blend table's corner, in
// vectors that lie wholly inside it and vectors that leave it (the
// see-through number itself, numbers past the palette, past 32), at odd
// widths and in a picture of one pixel: every level gives the reference.
TEST(FlattenFrame, FewColourPicturesMatchTheReferenceAtEveryLevel) {
  struct Case {
    int colours, seeThrough, w, h;
  };
  const Case cases[] = {{32, 0, 333, 40}, {16, 5, 257, 33}, {32, 200, 131, 20}, {9, 31, 200, 30}, {32, 0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.colours << " colours, see-through " << c.seeThrough << ", " << c.w
                                      << " x " << c.h);
    std::mt19937 rng(uint32_t(c.colours * 1000 + c.seeThrough));
    std::vector<Rgb> palette;
    for (int i = 0; i < c.colours; ++i) palette.push_back(Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    const int n = 10;
    auto d = PalettePicture(c.w, c.h, palette, n, uint8_t(c.seeThrough));
    for (int k = 0; k < n; ++k) {
      Layer& l = d->layers[k];
      l.pixels.resize(d->PixelCount());
      l.blend = k == 0 ? BlendMode::Normal : BlendMode(k % kBlendModeCount);
      l.opacity = uint8_t(k % 3 == 2 ? 1 + rng() % 254 : 255);
      for (size_t i = 0; i < l.pixels.size();) {
        const size_t run = std::min<size_t>(1 + rng() % 200, l.pixels.size() - i);
        // See-through, one colour, colours pixel by pixel, now and then a
        // number past the palette or past 32.
        const int kind = k == 0 ? 2 : int(rng() % 3);
        const uint8_t one = uint8_t(rng() % c.colours);
        for (size_t j = 0; j < run; ++j, ++i) {
          const uint32_t roll = rng() % 200;
          l.pixels[i] = kind == 0   ? uint8_t(c.seeThrough)
                        : roll == 0 ? uint8_t(c.colours + rng() % 40)
                        : kind == 1 ? one
                                    : uint8_t(rng() % c.colours);
        }
      }
    }
    d->layers[6].kind = LayerKind::Adjustment;
    d->layers[6].adjustment.kind = 4;  // invert
    const uint32_t mask = 0x3FF & ~(1u << 3);
    const std::vector<uint8_t> expected = IndexReference(*d, mask);
    ForEveryVectorLevel([&] {
      std::vector<uint8_t> got = d->FlattenCurrentFrame(mask);
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(int(got[i]), int(expected[i])) << i % size_t(c.w) << ", " << i / size_t(c.w);
    });
  }
}

// At every vector level, the composite of `mask` and the points of a grid over
// the whole picture (the same passes, a row at a time) both give the plain
// reference.
void ExpectEveryLevelAndGridGiveTheReference(Document& d, uint32_t mask, int w, int h) {
  const std::vector<uint8_t> expected = IndexReference(d, mask);
  ForEveryVectorLevel([&] {
    std::vector<uint8_t> got = d.FlattenCurrentFrame(mask);
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(int(got[i]), int(expected[i])) << i % size_t(w) << ", " << i / size_t(w);
    SampleGrid grid;
    grid.width = w;
    grid.height = h;
    std::vector<uint8_t> points;
    FlattenFrameGrid(d, d.currentFrame, mask, grid, points);
    ASSERT_EQ(points, expected);
  });
}

// Plain layers that cover some of the blended layers below them, pixel by
// pixel and in blocks, with see-through holes at vector and block edges, an
// adjustment between them, many layers, palettes small enough for the
// register corner and past it, at widths around the vectors and past the
// stretch a composite works on, and a picture of one pixel: every level gives
// the reference, whose blended layers work out every pixel.
TEST(FlattenFrame, PlainLayersCoveringBlendedOnesMatchTheReferenceAtEveryLevel) {
  struct Case {
    int colours, seeThrough, w, h, layers;
  };
  const Case cases[] = {{256, 0, 131, 9, 24},  {33, 5, 65, 7, 12},  {32, 0, 63, 5, 32},   {256, 255, 4100, 3, 10},
                        {255, 40, 17, 11, 9},  {31, 30, 1, 1, 12},  {256, 9, 1, 1, 5},    {2, 1, 97, 4, 8},
                        {200, 250, 64, 6, 16}, {32, 31, 128, 4, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.colours << " colours, see-through " << c.seeThrough << ", " << c.w
                                      << " x " << c.h << ", " << c.layers << " layers");
    std::mt19937 rng(uint32_t(c.colours * 131 + c.w * 7 + c.layers));
    std::vector<Rgb> palette;
    for (int i = 0; i < c.colours; ++i) palette.push_back(Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    auto d = PalettePicture(c.w, c.h, palette, c.layers, uint8_t(c.seeThrough));
    const uint8_t clear = uint8_t(c.seeThrough);
    auto number = [&] {
      const uint32_t roll = rng() % 64;
      return roll == 0 ? uint8_t(c.colours + rng() % 8) : uint8_t(rng() % uint32_t(c.colours));
    };
    for (int k = 0; k < c.layers; ++k) {
      Layer& l = d->layers[k];
      l.pixels.resize(d->PixelCount());
      const bool plain = k % 3 == 0;
      l.blend = plain ? BlendMode::Normal : BlendMode(1 + k % (kBlendModeCount - 1));
      l.opacity = uint8_t(plain ? 255 : k % 4 == 1 ? 255 : 1 + rng() % 254);
      if (!plain && k % 5 == 2) l.blend = BlendMode::Normal;  // Normal at part opacity is blended too
      const int look = int(rng() % 4);  // pixel by pixel, blocks of 16, blocks of 64, one hole at an edge
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
          bool shows;
          if (look == 0) shows = rng() % 3 != 0;
          else if (look == 1) shows = ((x / 16 + y) * 7 + k) % 3 != 0;
          else if (look == 2) shows = ((x / 64 + y + k) % 2) != 0;
          else shows = x % 64 != 63 && x % 16 != 0;
          uint8_t v = shows ? number() : clear;
          if (v == clear && shows) v = uint8_t((c.seeThrough + 1) % std::max(c.colours, 2));
          l.pixels[size_t(y) * size_t(c.w) + size_t(x)] = v;
        }
    }
    if (c.layers > 6) {
      d->layers[4].kind = LayerKind::Adjustment;
      d->layers[4].adjustment.kind = 4;  // invert
    }
    const uint32_t mask = (c.layers >= 32 ? ~0u : (1u << c.layers) - 1) & ~(1u << 7);
    ExpectEveryLevelAndGridGiveTheReference(*d, mask, c.w, c.h);
  }
}

// Plain layers over blended ones, solid but for a see-through number in some
// blocks of 16 (at the block's edges or inside it), so that single hidden
// blocks, pairs of them and longer stretches lie between shown ones, in rows
// whose length is no multiple of 16 and rows past the stretch a composite
// works on: every level gives the reference.
TEST(FlattenFrame, PlainLayersOverBlendedOnesHideBlocksOfAnyLengthAtEveryLevel) {
  std::vector<Rgb> palette;
  std::mt19937 rng(41);
  for (int i = 0; i < 200; ++i) palette.push_back(Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
  for (const int w : {100, 4100}) {
    SCOPED_TRACE(::testing::Message() << "width " << w);
    const int h = 3, n = 7;
    auto d = PalettePicture(w, h, palette, n, 0);
    const BlendMode modes[n] = {BlendMode::Normal, BlendMode::Multiply, BlendMode::Normal, BlendMode::Screen,
                                BlendMode::Overlay, BlendMode::Normal, BlendMode::Difference};
    const int opacities[n] = {255, 200, 255, 255, 128, 255, 255};
    for (int k = 0; k < n; ++k) {
      Layer& l = d->layers[k];
      l.blend = modes[k];
      l.opacity = uint8_t(opacities[k]);
      l.pixels.resize(d->PixelCount());
      for (auto& p : l.pixels) p = uint8_t(k == 0 || k == 2 || k == 5 || rng() % 4 ? 1 + rng() % 199 : 0);
      if (k == 2 || k == 5)  // a hole in blocks 0, 1, 3, 6, 10, ... (gaps of 0, 1, 2, 3 ... blocks), here and there
        for (int y = 0; y < h; ++y)
          for (int b = 0, gap = 0; b * 16 < w; b += gap + 1, ++gap) {
            const int x = b * 16 + (y + k + b) % 3 * 7 + (b % 2);
            if (x < w) l.pixels[size_t(y) * w + x] = 0;
          }
    }
    const uint32_t mask = 0x7F;
    const std::vector<uint8_t> expected = IndexReference(*d, mask);
    ForEveryVectorLevel([&] {
      const std::vector<uint8_t> got = d->FlattenCurrentFrame(mask);
      for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(int(got[i]), int(expected[i])) << i % w << ", " << i / w;
    });
  }
}

// Layers, plain and blended, under plain layers that cover whole words of 64
// numbers, alone or together, with words that one see-through number keeps
// open, an adjustment between them, at widths around the words and past the
// stretch a composite works on, and a picture of one pixel: every level gives
// the reference, and a grid's points the same.
TEST(FlattenFrame, LayersUnderWordsCoveredWholeMatchTheReferenceAtEveryLevel) {
  struct Case {
    int colours, seeThrough, w, h, layers;
  };
  const Case cases[] = {{256, 0, 4160, 3, 12}, {200, 199, 129, 5, 9}, {33, 32, 64, 4, 16},
                        {256, 17, 1, 1, 6},    {256, 255, 191, 6, 32}, {33, 0, 4097, 2, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.colours << " colours, see-through " << c.seeThrough << ", " << c.w
                                      << " x " << c.h << ", " << c.layers << " layers");
    std::mt19937 rng(uint32_t(c.colours * 17 + c.w * 3 + c.layers));
    std::vector<Rgb> palette;
    for (int i = 0; i < c.colours; ++i) palette.push_back(Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    auto d = PalettePicture(c.w, c.h, palette, c.layers, uint8_t(c.seeThrough));
    const uint8_t clear = uint8_t(c.seeThrough);
    auto number = [&] {
      uint8_t v = uint8_t(rng() % uint32_t(c.colours));
      return v == clear ? uint8_t((v + 1) % c.colours) : v;
    };
    for (int k = 0; k < c.layers; ++k) {
      Layer& l = d->layers[k];
      l.pixels.resize(d->PixelCount());
      const bool plain = k % 3 != 1;  // plain layers over plain layers, and blended ones between
      l.blend = plain ? BlendMode::Normal : BlendMode(1 + k % (kBlendModeCount - 1));
      l.opacity = uint8_t(plain ? 255 : 1 + rng() % 255);
      for (int y = 0; y < c.h; ++y)
        for (int x0 = 0; x0 < c.w; x0 += 64) {
          // A word see-through, solid, solid but for one hole, or mixed.
          const uint32_t roll = rng() % 10, look = roll < 2 ? 0 : roll < 7 ? 1 : roll < 9 ? 2 : 3;
          const int hole = x0 + int(rng() % 64);
          for (int x = x0; x < std::min(x0 + 64, c.w); ++x) {
            const bool shows = look == 1 || (look == 2 && x != hole) || (look == 3 && rng() % 2 == 0);
            l.pixels[size_t(y) * size_t(c.w) + size_t(x)] = shows ? number() : clear;
          }
        }
    }
    if (c.layers > 6) {
      d->layers[5].kind = LayerKind::Adjustment;
      d->layers[5].adjustment.kind = 4;  // invert
    }
    const uint32_t mask = (c.layers >= 32 ? ~0u : (1u << c.layers) - 1) & ~(1u << 8);
    ExpectEveryLevelAndGridGiveTheReference(*d, mask, c.w, c.h);
  }
}

TEST(FlattenFrame, IntoAKeptBufferOverwritesWhatItHeld) {
  auto d = PalettePicture(5, 3, kSix, 2, 0);
  d->layers[0].pixels = {1, 0, 2, 0, 3, 4, 0, 5, 0, 1, 2, 0, 0, 0, 3};
  d->layers[1].pixels.assign(15, 0);
  d->layers[1].pixels[7] = 4;
  d->layers[1].blend = BlendMode::Screen;
  std::vector<uint8_t> kept(15, 9);
  d->FlattenFrame(0, 3, kept);
  EXPECT_EQ(kept, d->FlattenFrame(0, 3));
  kept.assign(4, 9);
  d->FlattenFrame(7, 3, kept);  // a bad frame: all see-through, resized to the picture
  EXPECT_EQ(kept, std::vector<uint8_t>(15, 0));

  std::vector<uint32_t> keptRgba(15, 0xDEADBEEFu);
  d->FlattenFrameRgba(0, 3, keptRgba);
  EXPECT_EQ(keptRgba, d->FlattenFrameRgba(0, 3));
  d->FlattenFrameRgba(0, 0, keptRgba);
  EXPECT_EQ(keptRgba, std::vector<uint32_t>(15, 0u));

  auto t = TrueColourPicture(4, 2, 2);
  t->layers[0].rgba = {Px(1, 2, 3), 0u, Px(4, 5, 6, 100), 0u, 0u, Px(7, 8, 9), 0u, 0u};
  t->layers[1].kind = LayerKind::Adjustment;
  t->layers[1].adjustment.kind = 4;
  keptRgba.assign(8, 0xDEADBEEFu);
  t->FlattenFrameRgba(0, 3, keptRgba);
  EXPECT_EQ(keptRgba, t->FlattenFrameRgba(0, 3));
  keptRgba.assign(8, 0xDEADBEEFu);
  t->FlattenFrameRgba(0, 2, keptRgba);  // only the adjustment: it runs over a transparent picture
  EXPECT_EQ(keptRgba, std::vector<uint32_t>(8, 0u));
}

TEST(FlattenFrameRgba, ModesAndOpacitiesOverTwoLayers) {
  auto d = TrueColourPicture(3, 1, 2);
  d->layers[0].rgba = {Px(200, 100, 50), Px(200, 100, 50, 100), 0u};
  d->layers[1].rgba = {Px(100, 150, 250), Px(100, 150, 250, 200), Px(100, 150, 250, 128)};
  struct Case { BlendMode mode; int opacity; uint32_t a, b, c; } cases[] = {
      {BlendMode::Normal, 255, Px(100, 150, 250), 0, Px(100, 150, 250, 128)},
      {BlendMode::Multiply, 255, Px(78, 59, 49), 0, Px(100, 150, 250, 128)},
      {BlendMode::Overlay, 128, Px(194, 109, 74), Px(159, 123, 138, 161), Px(100, 150, 250, 64)},
      {BlendMode::Difference, 64, Px(175, 87, 88), 0, Px(100, 150, 250, 32)},
      {BlendMode::Screen, 0, Px(200, 100, 50), Px(200, 100, 50, 100), 0u},
  };
  for (const Case& c : cases) {
    d->layers[1].blend = c.mode;
    d->layers[1].opacity = uint8_t(c.opacity);
    std::vector<uint32_t> out = d->FlattenCurrentFrameRgba(3);
    uint32_t b = c.b ? c.b : BlendRgba(d->layers[0].rgba[1], d->layers[1].rgba[1], c.mode, c.opacity);
    EXPECT_EQ(Hex(out[0]), Hex(c.a)) << BlendModeName(c.mode) << " at " << c.opacity;
    EXPECT_EQ(Hex(out[1]), Hex(b)) << BlendModeName(c.mode) << " at " << c.opacity;
    EXPECT_EQ(Hex(out[2]), Hex(c.c)) << BlendModeName(c.mode) << " at " << c.opacity;
  }
}

TEST(FlattenFrameRgba, PlainLayersLayOverWithTheirOwnRounding) {
  auto d = TrueColourPicture(5, 1, 2);
  d->layers[0].rgba = {Px(10, 20, 30), Px(10, 20, 30), 0u, Px(10, 20, 30, 100), Px(255, 0, 0, 64)};
  d->layers[1].rgba = {Px(200, 100, 50), 0u, Px(1, 2, 3, 9), Px(200, 100, 50, 128), Px(0, 0, 255, 64)};
  std::vector<uint32_t> out = d->FlattenCurrentFrameRgba(3);
  EXPECT_EQ(Hex(out[0]), Hex(Px(200, 100, 50)));   // opaque covers
  EXPECT_EQ(Hex(out[1]), Hex(Px(10, 20, 30)));     // see-through leaves
  EXPECT_EQ(Hex(out[2]), Hex(Px(1, 2, 3, 9)));     // over nothing, taken as it is
  // a = 128/255, b = 100/255 x 127/255: red (10 b + 200 a) / (a + b) = 146.7, alpha round((a + b) 255) = 178.
  EXPECT_EQ(Hex(out[3]), Hex(Px(147, 78, 44, 178)));
  // a = 64/255, b = 64/255 x 191/255: red 255 b / (a + b) = 109.3 -> 109, blue 145.7 -> 146; alpha 112.
  EXPECT_EQ(Hex(out[4]), Hex(Px(109, 0, 146, 112)));
  EXPECT_EQ(d->FlattenCurrentFrameRgba(0), std::vector<uint32_t>(5, 0u));
  d->layers[1].visible = false;
  EXPECT_EQ(d->FlattenCurrentFrameRgba(d->VisibleLayerMask()), d->layers[0].rgba);
}

TEST(FlattenFrameRgba, AdjustmentLayers) {
  auto d = TrueColourPicture(8, 8, 3);
  for (size_t i = 0; i < d->layers[0].rgba.size(); ++i) d->layers[0].rgba[i] = (i % 3) ? Px(250, 10, 10) : Px(0, 0, 200);
  d->layers[0].rgba[9] = Px(40, 50, 60, 100);  // not opaque: no filter touches it
  d->layers[1].kind = LayerKind::Adjustment;
  d->layers[1].rgba.assign(64, Px(1, 1, 1));
  d->layers[2].rgba.assign(64, 0u);
  d->layers[2].rgba[0] = Px(7, 7, 7);
  const std::vector<uint32_t> plain = d->FlattenCurrentFrameRgba(0b101);

  d->layers[1].adjustment.kind = 4;  // invert what lies below, not what lies above
  std::vector<uint32_t> out = d->FlattenCurrentFrameRgba(0b111);
  EXPECT_EQ(Hex(out[0]), Hex(Px(7, 7, 7)));
  EXPECT_EQ(Hex(out[1]), Hex(Px(5, 245, 245)));
  EXPECT_EQ(Hex(out[2]), Hex(Px(5, 245, 245)));
  EXPECT_EQ(Hex(out[3]), Hex(Px(255, 255, 55)));
  EXPECT_EQ(Hex(out[9]), Hex(Px(40, 50, 60, 100)));

  d->layers[1].adjustment.kind = 7;  // blur
  d->layers[1].adjustment.a = 1;
  EXPECT_NE(d->FlattenCurrentFrameRgba(0b111), plain);
  for (int kind : {11, 12, 13, 14, 17, 18, 19, 20}) {
    d->layers[1].adjustment.kind = uint8_t(kind);
    EXPECT_EQ(d->FlattenCurrentFrameRgba(0b111), plain) << kind;
  }
  // A hidden adjustment layer does nothing.
  d->layers[1].adjustment.kind = 4;
  EXPECT_EQ(d->FlattenCurrentFrameRgba(0b101), plain);
}

TEST(FlattenFrameRgba, OtherFramesUseTheirStoredColours) {
  auto d = TrueColourPicture(2, 1, 2);
  d->layers[0].rgba = {Px(1, 2, 3), Px(4, 5, 6)};
  d->AddFrame(1, false);
  d->frames[1].rgbaCels[d->layers[1].id] = {Px(9, 9, 9), 0u};
  EXPECT_EQ(d->FlattenFrameRgba(1, 3), (std::vector<uint32_t>{Px(9, 9, 9), 0u}));
  EXPECT_EQ(d->FlattenFrameRgba(0, 3), d->layers[0].rgba);
  EXPECT_EQ(d->FlattenFrameRgba(2, 3), std::vector<uint32_t>(2, 0u));
}

// Every mode and opacity over many rows: the composite equals BlendRgba (or
// the plain rule) applied pixel by pixel.
TEST(FlattenFrameRgba, MatchesAPixelByPixelReference) {
  const int w = 67, h = 260, n = 9;
  auto d = TrueColourPicture(w, h, n);
  std::mt19937 rng(5);
  const uint32_t alphas[] = {0, 255, 255, 255, 128, 30};
  for (int k = 0; k < n; ++k) {
    Layer& l = d->layers[k];
    l.blend = BlendMode(k);
    l.opacity = uint8_t(k % 3 == 0 ? 255 : rng() % 256);
    for (auto& p : l.rgba) p = (rng() & 0xFFFFFF) | alphas[rng() % 6] << 24;
  }
  const uint32_t mask = 0x1FF & ~(1u << 4);
  const std::vector<uint32_t> expected = RgbaReference(*d, mask);
  ForEveryVectorLevel([&] {
    std::vector<uint32_t> got = d->FlattenCurrentFrameRgba(mask);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(Hex(got[i]), Hex(expected[i])) << "pixel " << i;
  });
}

// Pixels come in runs, as in drawn pictures, so that whole vectors take the
// fast ways (all see-through, all opaque, opaque or see-through below) as well
// as the scalar one, in every mode at opacities from 0 to 255 and in a mode
// past the list; the picture is wider than the stretch a composite works on at
// a time. Each seed is one picture of 12 layers.
TEST(FlattenFrameRgba, EveryVectorLevelMatchesAPixelByPixelReferenceOnRuns) {
  const int w = 2100, h = 70, n = 12;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto d = TrueColourPicture(w, h, n);
    const int opacities[] = {0, 1, 128, 254, 255, 255};
    for (int k = 0; k < n; ++k) {
      Layer& l = d->layers[k];
      l.blend = k == 11 ? BlendMode(200) : BlendMode(rng() % kBlendModeCount);
      l.opacity = uint8_t(rng() % 3 == 0 ? rng() % 256 : opacities[rng() % 6]);
      l.rgba.resize(d->PixelCount());
      // The bottom layer is opaque in half the pictures, so that more of the
      // picture lies over opaque colours.
      const bool opaque = k == 0 && seed % 2 == 0;
      for (size_t i = 0; i < l.rgba.size();) {
        const size_t run = std::min<size_t>(1 + rng() % 48, l.rgba.size() - i);
        // See-through, opaque, partly see-through pixel by pixel, one partial
        // alpha for the run, any of a few alphas pixel by pixel.
        const int kind = opaque ? 1 : int(rng() % 5);
        const uint32_t alpha = 1 + rng() % 254;
        for (size_t j = 0; j < run; ++j, ++i) {
          static const uint32_t kAny[] = {0, 255, 1, 254, 128};
          const uint32_t a = kind == 0   ? 0
                             : kind == 1 ? 255
                             : kind == 2 ? 1 + rng() % 254
                             : kind == 3 ? alpha
                                         : kAny[rng() % 5];
          l.rgba[i] = (rng() & 0xFFFFFF) | a << 24;  // see-through pixels keep colours too
        }
      }
    }
    const uint32_t mask = 0xFFF;
    const std::vector<uint32_t> expected = RgbaReference(*d, mask);
    ForEveryVectorLevel([&] {
      std::vector<uint32_t> got = d->FlattenCurrentFrameRgba(mask);
      for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(Hex(got[i]), Hex(expected[i])) << "pixel " << i;
    });
  }
}

// One colour over another in every mode at full, partial and nearly no
// opacity, over an opaque colour below: across the picture the channels
// below and above run through all their values, in rows where the colours
// above are opaque (whole vectors of them) and rows of mixed alphas, some of
// them over nothing now and then; the widths are odd and one picture has a
// single pixel. Every level equals BlendRgba pixel by pixel.
TEST(FlattenFrameRgba, EveryChannelPairOverOpaqueColoursAtEveryLevel) {
  const int sizes[][2] = {{259, 256}, {1, 1}};
  const int opacities[] = {255, 254, 200, 128, 1};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    auto d = TrueColourPicture(w, h, 2);
    d->layers[1].rgba.resize(d->PixelCount());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        const int alpha = y % 4 == 3 ? (x * 37 + y * 11) % 256 : 255;
        d->layers[0].rgba[i] = Px(x & 255, y & 255, (x * 7 + y) & 255, y % 8 == 7 && x % 3 == 0 ? 0 : 255);
        d->layers[1].rgba[i] = Px(y & 255, x & 255, (x * 3 + y * 5) & 255, alpha);
      }
    for (int mode = 0; mode < kBlendModeCount; ++mode)
      for (int opacity : opacities) {
        SCOPED_TRACE(::testing::Message() << BlendModeName(BlendMode(mode)) << " at " << opacity << ", " << w
                                          << " x " << h);
        d->layers[1].blend = BlendMode(mode);
        d->layers[1].opacity = uint8_t(opacity);
        const std::vector<uint32_t> expected = RgbaReference(*d, 3);
        ForEveryVectorLevel([&] {
          const std::vector<uint32_t> got = d->FlattenCurrentFrameRgba(3);
          for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(Hex(got[i]), Hex(expected[i])) << "pixel " << i;
        });
      }
  }
}

// Opaque plain layers over blended ones, each with a few see-through or
// partly see-through pixels at the edges of blocks of 16 and inside them
// (what shows through must still be blended below), in rows whose length is
// no multiple of 16 and in rows past the stretch a composite works on.
TEST(FlattenFrameRgba, PlainOpaqueLayersOverBlendedOnesAtEveryLevel) {
  for (const int w : {100, 1030}) {
    SCOPED_TRACE(::testing::Message() << "width " << w);
    const int h = 3, n = 6;
    auto d = TrueColourPicture(w, h, n);
    std::mt19937 rng{uint32_t(w)};
    const BlendMode modes[n] = {BlendMode::Normal, BlendMode::Multiply, BlendMode::Normal,
                                BlendMode::Screen, BlendMode::Normal,   BlendMode::Overlay};
    const int opacities[n] = {255, 200, 255, 255, 255, 128};
    const int holes[] = {0, 15, 16, 31, 47, 50, 63, 64, 99};
    for (int k = 0; k < n; ++k) {
      Layer& l = d->layers[k];
      l.blend = modes[k];
      l.opacity = uint8_t(opacities[k]);
      l.rgba.resize(d->PixelCount());
      for (auto& p : l.rgba) p = (rng() & 0xFFFFFF) | 0xFF000000u;
      if (k == 2 || k == 4)
        for (int y = 0; y < h; ++y)
          for (int hole : holes)
            if ((hole + y + k) % 3 != 0) l.rgba[size_t(y) * w + hole % w] &= k == 2 ? 0x00FFFFFFu : 0x80FFFFFFu;
    }
    const std::vector<uint32_t> expected = RgbaReference(*d, 0x3F);
    ForEveryVectorLevel([&] {
      const std::vector<uint32_t> got = d->FlattenCurrentFrameRgba(0x3F);
      for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(Hex(got[i]), Hex(expected[i])) << "pixel " << i;
    });
  }
}

// An adjustment layer between blended layers and plain opaque ones that
// cover some blocks of 16 wholly: the plain layers hide only the layers
// between the adjustment and them, and the adjustment works on everything
// below it. Every level gives the reference.
TEST(FlattenFrameRgba, CoveredBlocksAroundAnAdjustmentLayerAtEveryLevel) {
  const int w = 1030, h = 2, n = 8;
  auto d = TrueColourPicture(w, h, n);
  std::mt19937 rng(77);
  const BlendMode modes[n] = {BlendMode::Normal, BlendMode::Overlay, BlendMode::Normal, BlendMode::Normal,
                              BlendMode::Screen, BlendMode::Normal,  BlendMode::Multiply, BlendMode::Normal};
  const int opacities[n] = {255, 200, 255, 255, 128, 255, 255, 255};
  const uint32_t alphas[] = {0, 255, 255, 255, 90};
  for (int k = 0; k < n; ++k) {
    Layer& l = d->layers[k];
    l.blend = modes[k];
    l.opacity = uint8_t(opacities[k]);
    l.rgba.resize(d->PixelCount());
    const bool plain = k == 2 || k == 5 || k == 7;
    for (size_t i = 0; i < l.rgba.size(); ++i)
      l.rgba[i] = (rng() & 0xFFFFFF) | (plain || k == 0 ? 255u : alphas[rng() % 5]) << 24;
    if (plain)  // blocks with a see-through or partly see-through colour show what lies below
      for (int y = 0; y < h; ++y)
        for (int b = (k + y) % 3; b * 16 < w; b += 2 + (b + k) % 3)
          l.rgba[size_t(y) * w + std::min(w - 1, b * 16 + (b * 5 + k) % 16)] &= k == 5 ? 0x40FFFFFFu : 0x00FFFFFFu;
  }
  d->layers[3].kind = LayerKind::Adjustment;
  d->layers[3].adjustment.kind = 4;  // invert
  const uint32_t mask = 0xFF;
  // The layers below the adjustment, the adjustment, then the layers above.
  std::vector<uint32_t> expected = RgbaReference(*d, 0x07);
  FilterSettings invert = d->layers[3].adjustment;
  invert.range = false;
  FilterRgbaInPlace(expected, w, h, invert);
  for (int k = 4; k < n; ++k) {
    const Layer& l = d->layers[k];
    const bool blended = l.opacity < 255 || l.blend != BlendMode::Normal;
    for (size_t i = 0; i < expected.size(); ++i)
      expected[i] =
          blended ? BlendRgba(expected[i], l.rgba[i], l.blend, l.opacity) : PlainOverInDoubles(expected[i], l.rgba[i]);
  }
  ForEveryVectorLevel([&] {
    const std::vector<uint32_t> got = d->FlattenCurrentFrameRgba(mask);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(Hex(got[i]), Hex(expected[i])) << "pixel " << i;
  });
}

// ---- At the points of a grid ----

// The whole composite read at the grid's points, `outside` where a point
// leaves the picture.
template <class T>
std::vector<T> AtPoints(const std::vector<T>& whole, int w, int h, const SampleGrid& g, T outside) {
  std::vector<T> out;
  for (int j = 0; j < g.height; ++j)
    for (int i = 0; i < g.width; ++i) {
      const int x = g.x + i * std::max(g.step, 1), y = g.y + j * std::max(g.step, 1);
      out.push_back(x >= 0 && y >= 0 && x < w && y < h ? whole[size_t(y) * w + x] : outside);
    }
  return out;
}

// Grids inside the picture, over its edges, past it and of no points, at
// steps 1 to 8; a 90-point-wide picture so that the eight-at-a-time copy meets
// odd starts and ends.
const SampleGrid kGrids[] = {
    {0, 0, 90, 70, 1},  {13, 5, 40, 30, 1}, {-7, -3, 30, 20, 1}, {60, 50, 50, 40, 1}, {3, 1, 30, 23, 3},
    {-20, -9, 20, 15, 4}, {5, 66, 12, 9, 8}, {200, 10, 5, 5, 2},   {0, 0, 0, 10, 1},    {0, 0, 9, 9, 0},
};

TEST(FlattenFrameGrid, EveryPointIsThePixelOfTheWholeComposite) {
  const int w = 90, h = 70;
  std::vector<Rgb> palette;
  std::mt19937 rng(17);
  for (int i = 0; i < 24; ++i) palette.push_back(Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
  auto d = PalettePicture(w, h, palette, 5, 3);
  for (Layer& l : d->layers)
    for (auto& p : l.pixels) p = rng() % 3 ? 3 : uint8_t(rng() % 24);
  d->layers[1].blend = BlendMode::Multiply;
  d->layers[2].kind = LayerKind::Adjustment;
  d->layers[2].adjustment.kind = 4;  // invert
  d->layers[3].opacity = 100;
  d->AddFrame(1, true);  // a copy; the current frame then changes apart from it
  for (auto& p : d->layers[0].pixels) p = uint8_t(rng() % 24);
  for (int frame : {0, 1, 5})
    for (uint32_t mask : {0b11111u, 0b10110u}) {
      const std::vector<uint8_t> whole = d->FlattenFrame(frame, mask);
      const std::vector<uint32_t> wholeRgba = d->FlattenFrameRgba(frame, mask);
      for (const SampleGrid& g : kGrids) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame << ", mask " << mask << ", grid " << g.x << ", " << g.y
                                        << ", " << g.width << " x " << g.height << " step " << g.step);
        std::vector<uint8_t> got(7, 99);  // a kept buffer of the wrong size
        FlattenFrameGrid(*d, frame, mask, g, got);
        EXPECT_EQ(got, AtPoints(whole, w, h, g, uint8_t(3)));
        std::vector<uint32_t> gotRgba;
        FlattenFrameRgbaGrid(*d, frame, mask, g, gotRgba);
        EXPECT_EQ(gotRgba, AtPoints(wholeRgba, w, h, g, 0u));
      }
    }
}

TEST(FlattenFrameRgbaGrid, TrueColourBlendsAndColourAdjustmentsMatchTheWholeComposite) {
  const int w = 90, h = 70;
  auto d = TrueColourPicture(w, h, 4);
  std::mt19937 rng(23);
  const uint32_t alphas[] = {0, 255, 255, 128, 30};
  for (Layer& l : d->layers) {
    l.rgba.resize(d->PixelCount());
    for (auto& p : l.rgba) p = (rng() & 0xFFFFFF) | alphas[rng() % 5] << 24;
  }
  d->layers[1].blend = BlendMode::Overlay;
  d->layers[1].opacity = 170;
  d->layers[2].kind = LayerKind::Adjustment;
  d->layers[3].blend = BlendMode::Difference;
  for (int kind : {4, 5, 12}) {  // invert, greyscale, and a kind that leaves the composite alone
    d->layers[2].adjustment.kind = uint8_t(kind);
    const std::vector<uint32_t> whole = d->FlattenCurrentFrameRgba(0b1111);
    for (const SampleGrid& g : kGrids) {
      SCOPED_TRACE(::testing::Message() << "kind " << kind << ", grid " << g.x << ", " << g.y << ", " << g.width
                                      << " x " << g.height << " step " << g.step);
      std::vector<uint32_t> got;
      FlattenFrameRgbaGrid(*d, d->currentFrame, 0b1111, g, got);
      EXPECT_EQ(got, AtPoints(whole, w, h, g, 0u));
    }
  }
}

std::vector<uint8_t> Bytes(const std::vector<uint32_t>& colours) {
  std::vector<uint8_t> out;
  for (uint32_t c : colours) out.insert(out.end(), {RedOf(c), GreenOf(c), BlueOf(c), AlphaOf(c)});
  return out;
}

TEST(WithCopperApplied, CopperOffGivesThePlainComposite) {
  auto d = TrueColourPicture(3, 2, 2);
  d->layers[0].rgba = {Px(1, 2, 3), Px(4, 5, 6, 7), 0u, Px(9, 9, 9), Px(8, 8, 8), Px(7, 7, 7)};
  d->layers[1].rgba = {0u, Px(200, 0, 0, 100), Px(0, 0, 250), 0u, 0u, 0u};
  d->layers[1].blend = BlendMode::Screen;
  d->copper.on = false;
  d->copper.changes = {CopperChange::LayerChange(0, CopperKind::Hide, 0, 1)};
  EXPECT_EQ(WithCopperApplied(*d, 3, 0), Bytes(d->FlattenCurrentFrameRgba(3)));

  auto p = PalettePicture(3, 2, kSix, 1);
  p->layers[0].pixels = {1, 2, 0, 3, 4, 5};
  p->copper.on = false;
  EXPECT_EQ(WithCopperApplied(*p, 1, 0), Bytes(p->FlattenCurrentFrameRgba(1)));
}

TEST(WithCopperApplied, LayersScrollAndHideLineByLine) {
  auto d = PalettePicture(4, 3, kSix, 2);
  d->layers[0].pixels = {1, 2, 3, 4,  //
                         2, 3, 4, 5,  //
                         3, 4, 5, 1};
  d->layers[1].pixels = {0, 0, 0, 0,  //
                         0, 0, 0, 0,  //
                         4, 0, 0, 0};
  d->copper.on = true;
  d->copper.changes = {CopperChange::LayerChange(1, CopperKind::ScrollAcross, 0, 1),
                       CopperChange::LayerChange(2, CopperKind::ScrollDown, 0, -2),
                       CopperChange::LayerChange(2, CopperKind::Hide, 1, 1)};
  d->copper.Sort();
  const std::vector<uint8_t> before = d->layers[0].pixels;
  std::vector<uint8_t> bytes = WithCopperApplied(*d, 3, 0);
  // Line 0 as it is; line 1 from one pixel to the right (the last pixel falls
  // outside); line 2 from line 0, one to the right; layer 1 hidden on line 2.
  const uint8_t expected[12] = {1, 2, 3, 4, 3, 4, 5, 0, 2, 3, 4, 0};
  ASSERT_EQ(bytes.size(), 48u);
  for (int i = 0; i < 12; ++i) {
    uint32_t want = expected[i] ? PackRgba(kSix[expected[i]]) : 0u;
    uint32_t got = PackRgba(bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]);
    EXPECT_EQ(Hex(got), Hex(want)) << "pixel " << i;
  }
  EXPECT_EQ(d->layers[0].pixels, before);  // the document itself is not touched

  // The same scroll in a true-colour picture moves the 32-bit colours.
  auto t = TrueColourPicture(3, 2, 1);
  t->layers[0].rgba = {Px(1, 1, 1), Px(2, 2, 2), Px(3, 3, 3), Px(4, 4, 4), Px(5, 5, 5), Px(6, 6, 6)};
  t->copper.on = true;
  t->copper.changes = {CopperChange::LayerChange(1, CopperKind::ScrollAcross, 0, -1)};
  EXPECT_EQ(WithCopperApplied(*t, 1, 0), Bytes({Px(1, 1, 1), Px(2, 2, 2), Px(3, 3, 3), 0u, Px(4, 4, 4), Px(5, 5, 5)}));
}

TEST(WithCopperApplied, ColourChangesRecolourTheLinesBelowThem) {
  auto d = PalettePicture(2, 3, kSix, 1);
  d->layers[0].pixels = {2, 0, 2, 3, 2, 3};
  d->copper.on = true;
  CopperChange c;
  c.line = 1;
  c.kind = CopperKind::Colour;
  c.index = 2;
  c.colour = Rgb{0, 99, 0};
  d->copper.changes = {c};
  std::vector<uint8_t> bytes = WithCopperApplied(*d, 1, 0);
  ASSERT_EQ(bytes.size(), 24u);
  auto at = [&](int i) { return PackRgba(bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]); };
  EXPECT_EQ(Hex(at(0)), Hex(Px(255, 0, 0)));
  EXPECT_EQ(at(1), 0u);
  EXPECT_EQ(Hex(at(2)), Hex(Px(0, 99, 0)));
  EXPECT_EQ(Hex(at(3)), Hex(Px(128, 128, 128)));
  EXPECT_EQ(Hex(at(4)), Hex(Px(0, 99, 0)));
  // A palette set past the end means the last one.
  d->AddPalette("Other", 0);
  d->palettes[1].colours[3] = Rgb{1, 1, 1};
  bytes = WithCopperApplied(*d, 1, 99);
  EXPECT_EQ(Hex(at(3)), Hex(Px(1, 1, 1)));
}

}  // namespace
}  // namespace qrl
