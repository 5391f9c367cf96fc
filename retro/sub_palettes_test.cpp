// A palette for each tile: snapping to a depth, the cost of showing a tile
// with a palette, building one palette for a group of tiles, reading the
// distinct tiles, and the whole choice on small pictures whose answer is
// known, plus properties every result keeps on larger ones (colours fit when
// a fit exists, colour zero kept, limits respected, the same answer every
// time and on any number of threads).
#include "retro/sub_palettes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "base/worker_pool.h"
#include "document/jobs.h"
#include "machines/colour_model.h"

namespace qrl {
namespace sub_palettes_test {
namespace {

// Sets the colour-rounding preference for one test and puts it back after.
class RoundingScope {
 public:
  explicit RoundingScope(int32_t method) : saved_(ColourRounding()) { SetColourRounding(method); }
  ~RoundingScope() { SetColourRounding(saved_); }

 private:
  int32_t saved_;
};

struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;

  Picture(int32_t w, int32_t h, Rgb fill = {}, uint8_t alpha = 255) : width(w), height(h) {
    for (int32_t i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {fill.r, fill.g, fill.b, alpha});
  }
  void Set(int32_t x, int32_t y, Rgb c, uint8_t alpha = 255) {
    uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = alpha;
  }
  Rgb At(int32_t x, int32_t y) const {
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return Rgb{p[0], p[1], p[2]};
  }
  bool Opaque(int32_t x, int32_t y) const { return rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] >= 128; }
};

Rgb Grey(int v) { return Rgb{uint8_t(v), uint8_t(v), uint8_t(v)}; }

TilePaletteSettings Settings(int32_t tile, int32_t colours, int32_t palettes, int32_t zero, int32_t bits,
                             int32_t dither = 0) {
  TilePaletteSettings s;
  s.tileWidth = s.tileHeight = tile;
  s.coloursPerPalette = colours;
  s.palettes = palettes;
  s.colourZero = zero;
  s.redBits = s.greenBits = s.blueBits = bits;
  s.dither = dither;
  return s;
}

TileColours Tile(std::vector<std::array<int32_t, 3>> colours, std::vector<int32_t> weights, int32_t repeats) {
  TileColours t;
  t.colours = std::move(colours);
  t.weights = std::move(weights);
  t.repeats = repeats;
  return t;
}

// The colour a pixel got: its index within its tile's palette block.
Rgb ColourGot(const TilePaletteResult& r, const TilePaletteSettings& s, int32_t width, int32_t x, int32_t y) {
  const int32_t across = (width + s.tileWidth - 1) / s.tileWidth;
  const int32_t palette = r.tilePalettes[size_t(y / s.tileHeight) * size_t(across) + size_t(x / s.tileWidth)];
  return r.colours[size_t(palette) * size_t(s.coloursPerPalette) + r.pixels[size_t(y) * size_t(width) + size_t(x)]];
}

bool Choose(const Picture& p, const TilePaletteSettings& s, TilePaletteResult& r, Progress* progress = nullptr) {
  std::string error;
  const bool ok = AssignTilePalettes(p.rgba, p.width, p.height, s, r, error, progress);
  EXPECT_TRUE(ok) << error;
  return ok;
}

// ---- The pieces ----

TEST(TileSubPalettes, SnapsEachGunToTheDepthByTheRoundingSetting) {
  struct Case {
    int32_t rounding, r, g, b;
    Rgb in, out;
  };
  const std::vector<Case> cases = {
      {kRoundNearest, 8, 8, 8, {201, 13, 77}, {201, 13, 77}},
      {kRoundNearest, 8, 8, 12, {201, 13, 77}, {201, 13, 77}},
      {kRoundNearest, 5, 5, 5, {200, 100, 50}, {197, 99, 49}},
      {kRoundMask, 5, 5, 5, {200, 100, 50}, {206, 99, 49}},
      {kRoundNearest, 2, 2, 2, {200, 100, 50}, {170, 85, 85}},
      {kRoundNearest, 8, 3, 8, {200, 100, 50}, {200, 109, 50}},  // one gun below 8: the others keep theirs
      {kRoundNearest, 3, 3, 3, {255, 0, 255}, {255, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rounding " << c.rounding << " bits " << c.r << c.g << c.b);
    RoundingScope rounding(c.rounding);
    TilePaletteSettings s = Settings(8, 16, 8, 0, 8);
    s.redBits = c.r, s.greenBits = c.g, s.blueBits = c.b;
    EXPECT_EQ(SnapToDepth(c.in.r, c.in.g, c.in.b, s), c.out);
    const uint8_t pixel[4] = {c.in.r, c.in.g, c.in.b, 0};  // alpha plays no part
    EXPECT_EQ(SnappedColourKey(pixel, s), uint32_t(c.out.r) << 16 | uint32_t(c.out.g) << 8 | c.out.b);
  }
}

TEST(TileSubPalettes, ColourZeroLeadsThePalette) {
  const std::vector<Rgb> colours = {{1, 2, 3}, {4, 5, 6}};
  const Rgb backdrop{9, 8, 7};
  EXPECT_EQ(WithColourZero(colours, 0, backdrop), (std::vector<Rgb>{{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(WithColourZero(colours, 1, backdrop), (std::vector<Rgb>{{9, 8, 7}, {1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(WithColourZero({}, 1, backdrop), (std::vector<Rgb>{{9, 8, 7}}));
}

TEST(TileSubPalettes, CostIsTheWeightedNearestDistanceTimesRepeats) {
  const TileColours redGreen = Tile({{10, 0, 0}, {0, 20, 0}}, {2, 1}, 3);
  const TileColours empty = Tile({}, {}, 5);  // only see-through pixels
  struct Case {
    const char* name;
    const TileColours* tile;
    std::vector<Rgb> palette;
    int32_t first;
    uint64_t cost;
  };
  const std::vector<Case> cases = {
      {"green from the red entry", &redGreen, {{0, 0, 0}, {10, 0, 0}}, 1, (0 * 2 + 1900 * 1) * 3},
      {"green from colour zero too", &redGreen, {{0, 0, 0}, {10, 0, 0}}, 0, (0 * 2 + 1600 * 1) * 3},
      {"both shown exactly", &redGreen, {{0, 0, 0}, {0, 20, 0}, {10, 0, 0}}, 1, 0},
      {"no usable entry", &redGreen, {{0, 0, 0}}, 1, 2147483647ull * 3 * 3},
      {"see-through only", &empty, {{0, 0, 0}}, 1, 0},
      {"see-through only, usable entries", &empty, {{0, 0, 0}, {50, 50, 50}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TilePaletteCost(*c.tile, c.palette, c.first), c.cost);
  }
}

TEST(TileSubPalettes, BuildsSnappedDistinctColoursFromAGroup) {
  const TilePaletteSettings full = Settings(8, 16, 8, 0, 8);
  const TilePaletteSettings rgb555 = Settings(8, 16, 8, 0, 5);
  RoundingScope rounding(kRoundNearest);

  // Nothing to build from.
  const TileColours empty = Tile({}, {}, 4);
  EXPECT_TRUE(BuildTilePalette({}, 15, full).empty());
  EXPECT_TRUE(BuildTilePalette({&empty}, 15, full).empty());

  // No more colours than n: they come back exactly, once each, 8-bit colours untouched.
  const TileColours three = Tile({{13, 77, 201}, {250, 3, 99}, {1, 2, 3}}, {5, 1, 2}, 1);
  const TileColours overlap = Tile({{13, 77, 201}, {250, 3, 99}}, {1, 1}, 7);
  const std::vector<Rgb> exact = BuildTilePalette({&three, &overlap, &empty}, 3, full);
  EXPECT_EQ(std::set<uint32_t>({PackRgba(exact.at(0)), PackRgba(exact.at(1)), PackRgba(exact.at(2))}),
            std::set<uint32_t>({PackRgba({13, 77, 201}), PackRgba({250, 3, 99}), PackRgba({1, 2, 3})}));
  EXPECT_EQ(exact.size(), 3u);

  // More colours than n: at most n, each at the depth, no two alike.
  std::vector<std::array<int32_t, 3>> greys;
  std::vector<int32_t> weights;
  for (int32_t v = 0; v < 60; ++v) greys.push_back({v, v, v + 1}), weights.push_back(1 + v % 3);
  const TileColours ramp = Tile(greys, weights, 2);
  for (int32_t n : {1, 4, 8}) {
    SCOPED_TRACE(::testing::Message() << "n " << n);
    const std::vector<Rgb> built = BuildTilePalette({&ramp}, n, rgb555);
    EXPECT_GE(built.size(), 1u);
    EXPECT_LE(built.size(), size_t(n));
    for (size_t i = 0; i < built.size(); ++i) {
      EXPECT_EQ(SnapToDepth(built[i].r, built[i].g, built[i].b, rgb555), built[i]);
      for (size_t j = 0; j < i; ++j) EXPECT_NE(built[i], built[j]);
    }
  }

  // A colour counts weight x repeats times, but at most 4,096: black of 64
  // pixels repeated 1,000 times weighs no more than white of 64 pixels
  // repeated 64 times, so one colour for both is the grey between them.
  const TileColours black = Tile({{0, 0, 0}}, {64}, 1000);
  const TileColours white = Tile({{255, 255, 255}}, {64}, 64);
  const std::vector<Rgb> one = BuildTilePalette({&black, &white}, 1, full);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one[0].r, 127.5, 1.0);
  EXPECT_NEAR(one[0].g, 127.5, 1.0);
}

TEST(TileSubPalettes, EachListedTileTakesItsCheapestPaletteTheLowerOnTies) {
  const std::vector<TileColours> tiles = {Tile({{200, 0, 0}}, {4}, 1), Tile({{0, 200, 0}}, {4}, 1), Tile({}, {}, 1),
                                          Tile({{200, 0, 0}}, {4}, 1)};
  const std::vector<std::vector<Rgb>> palettes = {
      {{0, 0, 0}, {0, 190, 0}}, {{0, 0, 0}, {200, 0, 0}}, {{0, 0, 0}, {200, 0, 0}}};
  std::vector<int32_t> assignment = {9, 9, 9, 9};
  AssignToCheapestPalette(tiles, {0, 1, 2}, palettes, 1, assignment);
  // Red: palettes 1 and 2 show it exactly, 1 wins; green: palette 0; the
  // see-through tile costs 0 everywhere and takes 0; tile 3 was not listed.
  EXPECT_EQ(assignment, (std::vector<int32_t>{1, 0, 0, 9}));
}

// ---- Reading the tiles ----

TEST(TileSubPalettes, ClippedTilesNeverMatchFullOnes) {
  // 100 x 100 in 8 x 8 tiles: 13 x 13, the last column and row 4 pixels.
  const Picture flat(100, 100, {40, 80, 120});
  std::vector<TileColours> distinct;
  std::vector<int32_t> of;
  ASSERT_TRUE(ReadTileColours(flat.rgba, 100, 100, Settings(8, 16, 8, 0, 8), distinct, of, nullptr));
  ASSERT_EQ(of.size(), 169u);
  // Full tiles, edge tiles and the corner differ in size, so never match. A
  // right-edge (4 x 8) and a bottom-edge (8 x 4) tile of one colour have the
  // same pixels in the same order and count as one tile.
  ASSERT_EQ(distinct.size(), 3u);
  struct Expect {
    int32_t tile, distinct, weight, repeats;
  };
  for (const Expect& e : {Expect{0, 0, 64, 144}, Expect{12, 1, 32, 24}, Expect{13 * 12, 1, 32, 24},
                          Expect{168, 2, 16, 1}}) {
    SCOPED_TRACE(::testing::Message() << "tile " << e.tile);
    EXPECT_EQ(of[size_t(e.tile)], e.distinct);
    const TileColours& t = distinct[size_t(of[size_t(e.tile)])];
    ASSERT_EQ(t.colours.size(), 1u);
    EXPECT_EQ(t.colours[0], (std::array<int32_t, 3>{40, 80, 120}));
    EXPECT_EQ(t.weights[0], e.weight);
    EXPECT_EQ(t.repeats, e.repeats);
  }
  TilePaletteResult r;
  ASSERT_TRUE(Choose(flat, Settings(8, 16, 8, 0, 8), r));
  EXPECT_EQ(r.tileCount, 169);
  EXPECT_EQ(r.tilePalettes.size(), 169u);
}

TEST(TileSubPalettes, TilesMatchBySnappedColoursAndSeeThroughPixels) {
  RoundingScope rounding(kRoundNearest);
  // Five 2 x 2 tiles in a row.
  Picture p(10, 2, {200, 10, 10});
  p.Set(2, 0, {201, 10, 10});           // tile 1: equal to tile 0 once snapped to RGB555
  p.Set(4, 0, {200, 10, 10}, 0);        // tile 2: a see-through pixel
  p.Set(6, 0, {0, 0, 255}, 0);          // tile 3: the same, whatever colour the see-through pixel has
  p.Set(8, 0, {0, 0, 255});             // tile 4: that pixel opaque blue
  std::vector<TileColours> distinct;
  std::vector<int32_t> of;
  ASSERT_TRUE(ReadTileColours(p.rgba, 10, 2, Settings(2, 16, 8, 0, 5), distinct, of, nullptr));
  EXPECT_EQ(of, (std::vector<int32_t>{0, 0, 1, 1, 2}));
  ASSERT_EQ(distinct.size(), 3u);
  EXPECT_EQ(distinct[0].repeats, 2);
  EXPECT_EQ(distinct[1].repeats, 2);
  EXPECT_EQ(distinct[1].weights, std::vector<int32_t>{3});  // see-through pixels weigh nothing
  std::map<std::array<int32_t, 3>, int32_t> counts;
  for (size_t i = 0; i < distinct[2].colours.size(); ++i) counts[distinct[2].colours[i]] = distinct[2].weights[i];
  EXPECT_EQ(counts, (std::map<std::array<int32_t, 3>, int32_t>{{{197, 8, 8}, 3}, {{0, 0, 255}, 1}}));

  // Without snapping the first two differ.
  ASSERT_TRUE(ReadTileColours(p.rgba, 10, 2, Settings(2, 16, 8, 0, 8), distinct, of, nullptr));
  EXPECT_EQ(of, (std::vector<int32_t>{0, 1, 2, 2, 3}));

  Progress stopped;
  stopped.AskStop();
  EXPECT_FALSE(ReadTileColours(p.rgba, 10, 2, Settings(2, 16, 8, 0, 8), distinct, of, &stopped));
}

// ---- The whole choice ----

TEST(TileSubPalettes, RefusesImpossibleSettingsAndEmptyPictures) {
  const Picture small(16, 16, {1, 2, 3});
  struct Case {
    int32_t colours, palettes, width, height;
    size_t bytes;
    const char* error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {256, 17, 16, 16, 1024, "Colours per palette x palettes can be at most 4,096."},
      {17, 256, 16, 16, 1024, "Colours per palette x palettes can be at most 4,096."},
      {256, 17, 0, 0, 0, "Colours per palette x palettes can be at most 4,096."},  // the limit is checked first
      {1000, 16, 16, 16, 1024, ""},  // clamped to 256 x 16
      {16, 0, 16, 16, 1024, ""},     // clamped to one palette
      {16, 8, 0, 16, 1024, "The picture is empty."},
      {16, 8, 16, -1, 1024, "The picture is empty."},
      {16, 8, 16, 16, 1023, "The picture is empty."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.colours << " x " << c.palettes << ", " << c.width << " x " << c.height);
    const std::vector<uint8_t> pixels(small.rgba.begin(), small.rgba.begin() + long(c.bytes));
    TilePaletteResult r;
    r.tileCount = 77;
    std::string error;
    const bool ok = AssignTilePalettes(pixels, c.width, c.height, Settings(8, c.colours, c.palettes, 0, 8), r,
                                       error, nullptr);
    EXPECT_EQ(ok, std::string(c.error).empty());
    if (ok) {
      EXPECT_EQ(r.tileCount, 4);
      EXPECT_EQ(r.colours.size(), size_t(std::clamp(c.colours, 2, 256) * std::clamp(c.palettes, 1, 256)));
    } else {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(r.tileCount, 77);  // untouched
    }
  }
}

TEST(TileSubPalettes, OneRepeatedTileMakesOnePalette) {
  // A 3-colour 8 x 8 tile repeated 4 x 3 times, with 8 palettes of 16 allowed.
  Picture p(32, 24);
  const Rgb colours[3] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}};
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 32; ++x) p.Set(x, y, colours[(x % 8 + 3 * (y % 8)) % 5 % 3]);
  const TilePaletteSettings s = Settings(8, 16, 8, 0, 8);
  TilePaletteResult r;
  ASSERT_TRUE(Choose(p, s, r));
  EXPECT_EQ(r.palettesUsed, 1);
  EXPECT_EQ(r.tileCount, 12);
  EXPECT_EQ(r.sourceColours, 3);
  EXPECT_EQ(r.tilePalettes, std::vector<int32_t>(12, 0));
  EXPECT_EQ(r.meanError, 0.0);
  // Palette 0: black, the three colours, then black; the seven others black.
  const std::set<uint32_t> made = {PackRgba(r.colours[1]), PackRgba(r.colours[2]), PackRgba(r.colours[3])};
  EXPECT_EQ(made, (std::set<uint32_t>{PackRgba(colours[0]), PackRgba(colours[1]), PackRgba(colours[2])}));
  EXPECT_EQ(r.colours[0], Rgb{});
  for (size_t i = 4; i < r.colours.size(); ++i) EXPECT_EQ(r.colours[i], Rgb{}) << "entry " << i;
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 32; ++x) ASSERT_EQ(ColourGot(r, s, 32, x, y), p.At(x, y)) << x << ", " << y;
}

TEST(TileSubPalettes, BackdropIsTheCommonestColourAndTakesIndexZero) {
  const Rgb sky{40, 90, 200}, ground{120, 70, 20}, sun{250, 240, 60}, hidden{255, 0, 0};
  struct Case {
    const char* name;
    int32_t hiddenPixels;  // see-through pixels whose colour is red
    Rgb backdrop;
  };
  // See-through pixels count too: enough of them make their colour the backdrop.
  const std::vector<Case> cases = {{"sky", 40, sky}, {"see-through red", 200, hidden}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p(16, 16, sky);
    for (int32_t x = 0; x < 16; ++x) p.Set(x, 15, ground), p.Set(x, 14, ground);
    for (int32_t i = 0; i < c.hiddenPixels; ++i) p.Set(i % 16, i / 16, hidden, 0);
    p.Set(3, 3, sun), p.Set(12, 4, sun);
    const TilePaletteSettings s = Settings(4, 4, 4, 1, 8);
    TilePaletteResult r;
    ASSERT_TRUE(Choose(p, s, r));
    for (int32_t pal = 0; pal < 4; ++pal) EXPECT_EQ(r.colours[size_t(pal) * 4], c.backdrop) << "palette " << pal;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        const uint8_t index = r.pixels[size_t(y) * 16 + size_t(x)];
        if (!p.Opaque(x, y) || p.At(x, y) == c.backdrop) {
          EXPECT_EQ(index, 0) << x << ", " << y;
        }
        if (p.Opaque(x, y)) {
          EXPECT_EQ(ColourGot(r, s, 16, x, y), p.At(x, y)) << x << ", " << y;
        }
      }
  }
}

TEST(TileSubPalettes, TransparentZeroIsNeverGivenToOpaquePixelsEvenBlack) {
  Picture p(8, 8, {0, 0, 0});
  for (int32_t x = 0; x < 8; ++x) p.Set(x, 0, {255, 255, 255}), p.Set(x, 7, {9, 9, 9}, 0);
  const TilePaletteSettings s = Settings(4, 4, 2, 0, 8);
  TilePaletteResult r;
  ASSERT_TRUE(Choose(p, s, r));
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const uint8_t index = r.pixels[size_t(y) * 8 + size_t(x)];
      if (p.Opaque(x, y)) {
        EXPECT_NE(index, 0) << x << ", " << y;
        EXPECT_EQ(ColourGot(r, s, 8, x, y), p.At(x, y)) << x << ", " << y;
      } else {
        EXPECT_EQ(index, 0) << x << ", " << y;
      }
    }
  EXPECT_EQ(r.sourceColours, 2);
}

TEST(TileSubPalettes, ASeeThroughTileTakesPaletteZero) {
  // Three 4 x 4 tiles: greens twice, see-through, reds; two palettes of one colour.
  Picture p(16, 4, {0, 200, 0});
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 8; x < 12; ++x) p.Set(x, y, {0, 0, 0}, 0);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 12; x < 16; ++x) p.Set(x, y, {200, 0, 0});
  const TilePaletteSettings s = Settings(4, 2, 2, 0, 8);
  TilePaletteResult r;
  ASSERT_TRUE(Choose(p, s, r));
  EXPECT_EQ(r.tilePalettes, (std::vector<int32_t>{0, 0, 0, 1}));
  EXPECT_EQ(r.palettesUsed, 2);
  EXPECT_EQ(r.colours, (std::vector<Rgb>{{0, 0, 0}, {0, 200, 0}, {0, 0, 0}, {200, 0, 0}}));
}

TEST(TileSubPalettes, PalettesKeepFullColourOnlyAtEightBits) {
  RoundingScope rounding(kRoundNearest);
  Picture p(2, 2, {13, 77, 201});
  p.Set(1, 1, {250, 3, 99});
  struct Case {
    int32_t bits;
    std::set<uint32_t> colours;
  };
  const std::vector<Case> cases = {
      {8, {PackRgba({13, 77, 201}), PackRgba({250, 3, 99})}},
      {5, {PackRgba({16, 74, 197}), PackRgba({247, 0, 99})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits");
    TilePaletteResult r;
    ASSERT_TRUE(Choose(p, Settings(2, 3, 1, 0, c.bits), r));
    EXPECT_EQ(std::set<uint32_t>({PackRgba(r.colours[1]), PackRgba(r.colours[2])}), c.colours);
  }
}

TEST(TileSubPalettes, MeanErrorMeasuresFromTheUnsnappedColour) {
  RoundingScope rounding(kRoundNearest);
  Picture greys(2, 1, Grey(0));
  greys.Set(1, 0, Grey(100));
  const Picture one(1, 1, {200, 100, 50});
  struct Case {
    const char* name;
    const Picture* picture;
    TilePaletteSettings settings;
    std::vector<uint8_t> pixels;
    double meanError;
  };
  // Two greys in one colour: both become grey 50. With the backdrop, grey 0
  // (the first of two equally common) is entry 0 and shown exactly.
  const std::vector<Case> cases = {
      {"transparent zero", &greys, Settings(2, 2, 1, 0, 8), {1, 1}, 50 * std::sqrt(3.0)},
      {"backdrop zero", &greys, Settings(2, 2, 1, 1, 8), {0, 1}, 25 * std::sqrt(3.0)},
      {"snapped to 197, 99, 49", &one, Settings(1, 2, 1, 0, 5), {1}, std::sqrt(11.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TilePaletteResult r;
    ASSERT_TRUE(Choose(*c.picture, c.settings, r));
    EXPECT_EQ(r.pixels, c.pixels);
    EXPECT_NEAR(r.meanError, c.meanError, 1e-9);
  }
  // No opaque pixel: no error.
  TilePaletteResult r;
  ASSERT_TRUE(Choose(Picture(4, 4, Grey(7), 0), Settings(2, 2, 1, 0, 8), r));
  EXPECT_EQ(r.meanError, 0.0);
  EXPECT_EQ(r.pixels, std::vector<uint8_t>(16, 0));
  EXPECT_EQ(r.palettesUsed, 1);
  EXPECT_EQ(r.sourceColours, 0);
}

TEST(TileSubPalettes, OrderedDitherShiftsByTheMatrixAndRoundsHalvesAway) {
  // One 4 x 4 tile of three greys, so the palette holds exactly those three.
  // The pixel at the matrix's 0 is lowered by 22.5, the one at its 15 raised
  // by 22.5; the half rounds away from zero onto the neighbour above.
  struct Case {
    int32_t x, y, value, low, high;  // low and high fill the rest of the tile
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {0, 0, 119, 96, 97, 97},    // 96.5 -> 97
      {0, 3, 120, 142, 143, 143},  // 142.5 -> 143
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pixel " << c.x << ", " << c.y);
    Picture p(4, 4);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) p.Set(x, y, Grey((x + y) % 2 ? c.low : c.high));
    p.Set(c.x, c.y, Grey(c.value));
    for (int32_t dither : {0, 1}) {
      const TilePaletteSettings s = Settings(4, 4, 1, 0, 8, dither);
      TilePaletteResult r;
      ASSERT_TRUE(Choose(p, s, r));
      EXPECT_EQ(ColourGot(r, s, 4, c.x, c.y), Grey(dither ? c.expected : c.value)) << "dither " << dither;
    }
  }
}

TEST(TileSubPalettes, ErrorDiffusionStaysInsideEachTile) {
  // Four identical tiles, black and white above two rows of mid grey that
  // the two colours of a palette can only show by dithering: with the error
  // kept inside each tile, all four come out the same.
  Picture p(16, 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) p.Set(x, y, Grey(y % 8 >= 6 ? 128 : x % 8 < 4 ? 0 : 255));
  TilePaletteResult plain;
  ASSERT_TRUE(Choose(p, Settings(8, 3, 2, 0, 8, 0), plain));
  for (int32_t dither : {2, 3}) {
    SCOPED_TRACE(::testing::Message() << "dither " << dither);
    TilePaletteResult r;
    ASSERT_TRUE(Choose(p, Settings(8, 3, 2, 0, 8, dither), r));
    EXPECT_NE(r.pixels, plain.pixels);  // it did dither
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x)
        ASSERT_EQ(r.pixels[size_t(y) * 16 + size_t(x)], r.pixels[size_t(y % 8) * 16 + size_t(x % 8)])
            << x << ", " << y;
    // The first pixel of a tile has nothing passed to it.
    EXPECT_EQ(r.pixels[0], plain.pixels[0]);
  }
}

TEST(TileSubPalettes, ReportsInsideTheCallersStageAndStopsWhenAsked) {
  Picture p(64, 64);
  std::mt19937 random(7);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) p.Set(x, y, {uint8_t(random()), uint8_t(random()), uint8_t(random())});
  const TilePaletteSettings s = Settings(8, 16, 8, 0, 5);

  Progress progress;
  progress.SetStage("Choosing a palette for each tile...", 0.0f, 0.7f);
  TilePaletteResult r;
  ASSERT_TRUE(Choose(p, s, r, &progress));
  EXPECT_EQ(progress.Text(), "Colouring every tile...");
  // The last fraction, 0.8 + 0.2 x 7 / 8 of the stage.
  EXPECT_NEAR(progress.progress.load(), 0.7 * (0.8 + 0.2 * 7 / 8), 1e-5);

  Progress stopped;
  stopped.AskStop();
  std::string error;
  EXPECT_FALSE(AssignTilePalettes(p.rgba, 64, 64, s, r, error, &stopped));
  EXPECT_EQ(error, "Cancelled.");
  EXPECT_EQ(stopped.Text(), "Reading the tiles...");
}

TEST(TileSubPalettes, CancellingWhileChoosingPalettesStops) {
  // A watcher asks to stop once the rounds begin; the call sees it at the
  // next round or before colouring. The picture is large enough that the
  // rounds outlast the watcher's reaction by far.
  Picture p(512, 256);
  std::mt19937 random(11);
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 512; ++x) p.Set(x, y, {uint8_t(random()), uint8_t(random()), uint8_t(random())});
  Progress progress;
  std::atomic<bool> done{false};
  std::string seen;
  std::thread watcher([&] {
    while (!done) {
      const std::string text = progress.Text();
      if (text.rfind("Choosing palettes (round ", 0) == 0) {
        seen = text;
        progress.AskStop();
        return;
      }
      std::this_thread::yield();
    }
  });
  TilePaletteResult r;
  std::string error;
  const bool ok = AssignTilePalettes(p.rgba, 512, 256, Settings(8, 16, 16, 0, 8), r, error, &progress);
  done = true;
  watcher.join();
  if (ok) GTEST_SKIP() << "the call ended before the watcher saw the rounds begin";
  EXPECT_EQ(error, "Cancelled.");
  EXPECT_EQ(seen.rfind("Choosing palettes (round ", 0), 0u);
  EXPECT_EQ(seen.substr(seen.size() - 15), " of up to 6)...");
}

// ---- Properties ----

// A picture whose tiles each use all the colours of one of `groups` colour
// sets (arranged at random, some pixels see-through), so that a palette per
// set shows every pixel exactly. In backdrop mode every set holds the
// backdrop, which fills about half of each tile.
Picture GroupedPicture(const TilePaletteSettings& s, int32_t groups, int32_t across, int32_t down, uint32_t seed) {
  std::mt19937 random(seed);
  const Rgb backdrop = SnapToDepth(30, 60, 90, s);
  const int32_t own = s.colourZero == 1 ? s.coloursPerPalette - 2 : s.coloursPerPalette - 1;
  std::vector<std::vector<Rgb>> sets(static_cast<size_t>(groups));
  for (std::vector<Rgb>& set : sets) {
    while (int32_t(set.size()) < own) {
      const Rgb c = SnapToDepth(int32_t(random() % 256), int32_t(random() % 256), int32_t(random() % 256), s);
      if (c != backdrop && std::find(set.begin(), set.end(), c) == set.end()) set.push_back(c);
    }
  }
  const int32_t tw = s.tileWidth, th = s.tileHeight;
  Picture p(across * tw, down * th);
  for (int32_t ty = 0; ty < down; ++ty)
    for (int32_t tx = 0; tx < across; ++tx) {
      const std::vector<Rgb>& set = sets[random() % size_t(groups)];
      for (int32_t i = 0; i < tw * th; ++i) {
        const int32_t x = tx * tw + i % tw, y = ty * th + i / tw;
        if (i < int32_t(set.size())) {
          p.Set(x, y, set[size_t(i)]);
        } else if (s.colourZero == 1 && random() % 2) {
          p.Set(x, y, backdrop);
        } else if (random() % 8 == 0) {
          p.Set(x, y, {uint8_t(random()), 0, 0}, uint8_t(random() % 128));
        } else {
          p.Set(x, y, set[random() % set.size()]);
        }
      }
    }
  return p;
}

Picture NoisePicture(int32_t width, int32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  Picture p(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // Smooth colours with noise, and a few see-through pixels.
      const int32_t n = int32_t(random() % 40);
      p.Set(x, y, {uint8_t(std::min(255, x * 2 + n)), uint8_t(std::min(255, y * 3 + n)), uint8_t((x * y) % 256)},
            random() % 16 == 0 ? 0 : 255);
    }
  return p;
}

// What every result keeps: sizes, limits, colour zero in front, colours at
// the depth, see-through pixels at 0 and opaque ones off a transparent 0.
void CheckLimits(const Picture& p, const TilePaletteSettings& s, const TilePaletteResult& r) {
  const int32_t C = s.coloursPerPalette, P = s.palettes;
  const int32_t across = (p.width + s.tileWidth - 1) / s.tileWidth, down = (p.height + s.tileHeight - 1) / s.tileHeight;
  ASSERT_EQ(r.pixels.size(), size_t(p.width) * size_t(p.height));
  ASSERT_EQ(r.tilePalettes.size(), size_t(across) * size_t(down));
  ASSERT_EQ(r.colours.size(), size_t(P) * size_t(C));
  EXPECT_EQ(r.tileCount, across * down);
  std::set<int32_t> used(r.tilePalettes.begin(), r.tilePalettes.end());
  EXPECT_EQ(r.palettesUsed, int32_t(used.size()));
  EXPECT_GE(*used.begin(), 0);
  EXPECT_LT(*used.rbegin(), P);

  Rgb zero{};
  if (s.colourZero == 1) {
    std::map<uint32_t, int32_t> counts;
    for (size_t i = 0; i < r.pixels.size(); ++i) ++counts[SnappedColourKey(&p.rgba[i * 4], s)];
    int32_t most = 0;
    for (const auto& kv : counts) most = std::max(most, kv.second);
    zero = r.colours[0];
    EXPECT_EQ(counts[uint32_t(zero.r) << 16 | uint32_t(zero.g) << 8 | zero.b], most) << "not the commonest";
  }
  for (int32_t pal = 0; pal < P; ++pal) EXPECT_EQ(r.colours[size_t(pal) * size_t(C)], zero) << "palette " << pal;
  for (Rgb c : r.colours) EXPECT_EQ(SnapToDepth(c.r, c.g, c.b, s), c);

  std::set<uint32_t> sourceColours;
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      const uint8_t index = r.pixels[size_t(y) * size_t(p.width) + size_t(x)];
      ASSERT_LT(index, C);
      if (!p.Opaque(x, y)) {
        ASSERT_EQ(index, 0) << x << ", " << y;
      } else if (s.colourZero == 0) {
        ASSERT_NE(index, 0) << x << ", " << y;
      }
      if (p.Opaque(x, y)) sourceColours.insert(PackRgba(p.At(x, y)));
    }
  EXPECT_EQ(r.sourceColours, int32_t(sourceColours.size()));
}

// The same answer again, and on one thread.
void CheckRepeatable(const Picture& p, const TilePaletteSettings& s, const TilePaletteResult& r) {
  TilePaletteResult again, oneThread;
  ASSERT_TRUE(Choose(p, s, again));
  WorkerPool::OverrideThreadCount(1);
  const bool ok = Choose(p, s, oneThread);
  WorkerPool::OverrideThreadCount(0);
  ASSERT_TRUE(ok);
  for (const TilePaletteResult* other : {&again, &oneThread}) {
    EXPECT_EQ(other->pixels, r.pixels);
    EXPECT_EQ(other->tilePalettes, r.tilePalettes);
    EXPECT_EQ(other->colours, r.colours);
    EXPECT_EQ(other->palettesUsed, r.palettesUsed);
    EXPECT_EQ(other->meanError, r.meanError);
  }
}

struct PropertyCase {
  const char* name;
  TilePaletteSettings settings;
  int32_t groups;  // colour sets of the grouped picture, at most the palettes
};

const std::vector<PropertyCase>& PropertyCases() {
  static const std::vector<PropertyCase> cases = {
      {"SNES, 8 of 16, RGB555", Settings(8, 16, 8, 0, 5, 0), 8},
      {"Mega Drive, 4 of 16, RGB333, backdrop, Floyd-Steinberg", Settings(8, 16, 4, 1, 3, 2), 4},
      {"Next, 16 of 16, RGB333, Atkinson", Settings(8, 16, 16, 0, 3, 3), 11},
      {"4 x 4 tiles, 3 of 4, 24-bit, backdrop", Settings(4, 4, 3, 1, 8, 0), 3},
      {"2 colours, 5 palettes, RGB222", Settings(4, 2, 5, 0, 2, 0), 5},
      {"16 x 8 of 8, RGB444, ordered", [] {
         TilePaletteSettings s = Settings(16, 8, 6, 0, 4, 1);
         s.tileHeight = 8;
         return s;
       }(), 0},
  };
  return cases;
}

TEST(TileSubPalettes, ColoursFitExactlyWhenAFitExists) {
  RoundingScope rounding(kRoundNearest);
  for (const PropertyCase& c : PropertyCases()) {
    if (c.groups == 0) continue;  // ordered dither moves colours on purpose
    for (uint32_t seed : {1u, 2u}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
      const Picture p = GroupedPicture(c.settings, c.groups, 9, 7, seed);
      TilePaletteResult r;
      ASSERT_TRUE(Choose(p, c.settings, r));
      CheckLimits(p, c.settings, r);
      for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
          if (!p.Opaque(x, y)) continue;
          ASSERT_EQ(ColourGot(r, c.settings, p.width, x, y), p.At(x, y)) << x << ", " << y;
        }
      EXPECT_EQ(r.meanError, 0.0);
      EXPECT_LE(r.palettesUsed, c.groups);
    }
  }
}

TEST(TileSubPalettes, EveryResultKeepsItsLimitsAndRepeats) {
  RoundingScope rounding(kRoundNearestSeen);  // the rounding that snaps all guns together
  for (const PropertyCase& c : PropertyCases()) {
    SCOPED_TRACE(c.name);
    // Sides that don't divide into tiles, so edge tiles are clipped.
    const Picture p = NoisePicture(93, 61, 5);
    TilePaletteResult r;
    ASSERT_TRUE(Choose(p, c.settings, r));
    CheckLimits(p, c.settings, r);
    CheckRepeatable(p, c.settings, r);
    EXPECT_GT(r.meanError, 0.0);
    EXPECT_LT(r.meanError, 441.7);
    if (c.settings.dither != 0) continue;
    // Without dither each pixel gets the nearest colour of its palette (the
    // block's trailing colour-zero fill aside, which the palette may lack).
    const int32_t C = c.settings.coloursPerPalette, first = c.settings.colourZero == 1 ? 0 : 1;
    for (int32_t y = 0; y < p.height; ++y)
      for (int32_t x = 0; x < p.width; ++x) {
        if (!p.Opaque(x, y)) continue;
        const int32_t across = (p.width + c.settings.tileWidth - 1) / c.settings.tileWidth;
        const int32_t pal = r.tilePalettes[size_t(y / c.settings.tileHeight) * size_t(across) +
                                           size_t(x / c.settings.tileWidth)];
        const Rgb* block = &r.colours[size_t(pal) * size_t(C)];
        int32_t end = C;
        while (end > first + 1 && block[end - 1] == block[0]) --end;
        const Rgb snapped = SnapToDepth(p.At(x, y).r, p.At(x, y).g, p.At(x, y).b, c.settings);
        const int32_t got = ColourDistance(snapped, ColourGot(r, c.settings, p.width, x, y));
        for (int32_t k = first; k < end; ++k) ASSERT_LE(got, ColourDistance(snapped, block[k])) << x << ", " << y;
      }
  }
}

}  // namespace
}  // namespace sub_palettes_test
}  // namespace qrl
