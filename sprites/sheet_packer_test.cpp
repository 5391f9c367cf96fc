/*
 * Packs made-up sprite sets with PackSheet and PackSheets, then checks sheet sizes, placements,
 * refusal sentences and the pixels themselves. Solid, Framed and RandomSprites build the input in
 * code, with fixed seeds where chance is involved, so a failing set can be made again. The main
 * proof is a round trip: ExpectEverySpriteRestored has Restore read each sprite back from the
 * sheet through its placement, and the result must equal the input value for value. The tests
 * share only these helpers and kInk, so they can run in any order.
 */
#include "sprites/sheet_packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sprites/outline_packer.h"

namespace qrl {
namespace sheet_packer_test {

// The alpha byte is 0xFF, so the packer counts it as drawn. Adding a small number, as several
// tests do, changes the value but leaves the alpha byte alone: kInk + 299 is 0xFF00022A.
constexpr uint32_t kInk = 0xFF0000FFu;

// A `value` of 0 makes a blank sprite. A width or height of 0 leaves `pixels` empty, which the
// refusal cases use.
PackSprite Solid(const std::string& name, int32_t w, int32_t h, uint32_t value = kInk) {
  PackSprite s;
  s.name = name;
  s.width = w;
  s.height = h;
  s.pixels.assign(size_t(w) * size_t(h), value);
  return s;
}

// A sprite of distinct values with a see-through frame of `margin` pixels.
PackSprite Framed(const std::string& name, int32_t w, int32_t h, int32_t margin, uint32_t seed) {
  PackSprite s;
  s.name = name;
  s.width = w;
  s.height = h;
  s.pixels.assign(size_t(w) * size_t(h), 0);
  // The value rises by 1 along a row and by 131 from row to row, so no two drawn pixels of a
  // sprite narrower than 131 match. A sprite stored turned the wrong way or shifted therefore
  // can't restore by luck. The seed moves all values by 7919 a step, which keeps sprites of the
  // same size but different seeds from being taken for identical ones.
  for (int32_t y = margin; y < h - margin; ++y)
    for (int32_t x = margin; x < w - margin; ++x) s.pixels[size_t(y) * w + x] = 0xFF000000u | (seed * 7919u + y * 131u + x);
  return s;
}

// Fills a whole rectangle with random drawn values, or with `round` only the ellipse that fits in
// it. The same arguments give the same sprites within one standard library; another library's
// distribution may turn the same seed into other sizes.
std::vector<PackSprite> RandomSprites(int32_t count, int32_t lo, int32_t hi, uint32_t seed, bool round) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> side(lo, hi);
  std::vector<PackSprite> out;
  for (int32_t i = 0; i < count; ++i) {
    PackSprite s;
    s.name = "s" + std::to_string(i);
    s.width = side(rng);
    s.height = side(rng);
    s.pixels.assign(size_t(s.width) * s.height, 0);
    // Centres are measured between pixel centres. A 20 x 20 sprite has its centre at 9.5, so its
    // corner gives 0.95 * 0.95 twice, about 1.8, and stays see-through. A side of 1 gives a
    // distance of 0, so even the smallest round sprite has a drawn pixel.
    const double cx = (s.width - 1) / 2.0, cy = (s.height - 1) / 2.0;
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x) {
        const double dx = (x - cx) / (s.width / 2.0), dy = (y - cy) / (s.height / 2.0);
        // The generator advances only for drawn pixels, so changing `round` also changes the sizes
        // of the sprites that follow.
        if (!round || dx * dx + dy * dy <= 1.0) s.pixels[size_t(y) * s.width + x] = 0xFF000000u | uint32_t(rng() & 0xFFFFFF);
      }
    out.push_back(std::move(s));
  }
  return out;
}

// The sprite as the sheet and its placement give it back: the untrimmed
// size, see-through (0) outside the stored rectangle and, with an outline,
// outside the outline.
std::vector<uint32_t> Restore(const PackedSheet& sheet, const SheetSprite& p, int32_t& w, int32_t& h) {
  // A source width of 0 marks a sprite stored uncut, whose full size is then the stored rectangle
  // itself.
  const bool trimmed = p.sourceW > 0;
  w = trimmed ? p.sourceW : p.w;
  h = trimmed ? p.sourceH : p.h;
  std::vector<OutlinePoint2> outline;
  // The outline is a flat list of x, y pairs measured from the stored rectangle's corner, as the
  // test below uses it with sx and sy.
  for (size_t i = 0; i + 1 < p.outline.size(); i += 2) outline.push_back({p.outline[i], p.outline[i + 1]});
  std::vector<uint32_t> out(size_t(w) * size_t(h), 0);
  for (int32_t sy = 0; sy < p.h; ++sy)
    for (int32_t sx = 0; sx < p.w; ++sx) {
      // The pixel's centre is tested, hence the 0.5. Pixels outside the outline stay 0, so
      // whatever else the sheet holds there isn't read into this sprite.
      if (!outline.empty() && !HullCoversPixel(outline, sx + 0.5, sy + 0.5, 0)) continue;
      // `w` and `h` stay those of the unturned sprite, and only the place read on the sheet
      // changes. Turned a quarter clockwise, the top row becomes the rightmost column: for a 30 x
      // 100 sprite, pixel 0, 0 lies at x + 99, y and pixel 0, 99 at x, y.
      const int32_t qx = p.rotated ? p.x + p.h - 1 - sy : p.x + sx;
      const int32_t qy = p.rotated ? p.y + sx : p.y + sy;
      EXPECT_TRUE(qx >= 0 && qy >= 0 && qx < sheet.width && qy < sheet.height) << p.name;
      // The EXPECT above reports a bad position but lets the loop go on, so this line is what
      // prevents a read outside the sheet.
      if (qx < 0 || qy < 0 || qx >= sheet.width || qy >= sheet.height) continue;
      // The trim offsets move the stored rectangle back to its place in the full sprite. They are
      // added after the turn has been undone, since they are in the unturned sprite's pixels.
      out[size_t(sy + (trimmed ? p.trimY : 0)) * w + size_t(sx + (trimmed ? p.trimX : 0))] =
          sheet.pixels[size_t(qy) * sheet.width + qx];
    }
  return out;
}

// See-through input pixels must be exactly 0 for this to hold, because Restore writes 0 wherever
// nothing was stored. An ASSERT that fails here leaves only this helper, and the calling test
// carries on.
void ExpectEverySpriteRestored(const std::vector<PackSprite>& sprites, const PackedSheet& sheet) {
  ASSERT_EQ(sheet.data.sprites.size(), sprites.size());
  ASSERT_EQ(sheet.pixels.size(), size_t(sheet.width) * sheet.height);
  EXPECT_EQ(sheet.data.width, sheet.width);
  EXPECT_EQ(sheet.data.height, sheet.height);
  for (size_t i = 0; i < sprites.size(); ++i) {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> back = Restore(sheet, sheet.data.sprites[i], w, h);
    EXPECT_EQ(sheet.data.sprites[i].name, sprites[i].name);
    // Sizes are compared first, since pixel lists of different shapes can have the same length.
    ASSERT_EQ(w, sprites[i].width) << sprites[i].name;
    ASSERT_EQ(h, sprites[i].height) << sprites[i].name;
    EXPECT_TRUE(back == sprites[i].pixels) << sprites[i].name;
  }
}

// Other tests lean on these defaults, such as the 2048 x 2048 in the expected sentences and the
// padding of 1 in the size sums.
TEST(SheetPacker, NewSettingsHoldTheDefaults) {
  SheetPackSettings s;
  EXPECT_TRUE(s.trim);
  EXPECT_EQ(s.padding, 1);
  EXPECT_EQ(s.border, 0);
  EXPECT_EQ(s.extrude, 0);
  EXPECT_TRUE(s.pot);
  EXPECT_FALSE(s.square);
  EXPECT_EQ(s.maxWidth, 2048);
  EXPECT_EQ(s.maxHeight, 2048);
  EXPECT_TRUE(s.aliases);
  EXPECT_FALSE(s.rotate);
  EXPECT_FALSE(s.multipack);
  EXPECT_FALSE(s.polygons);
}

// PackSheets runs on all cases, and those without `multipack` also go straight to PackSheet, which
// must give the same sentence.
TEST(SheetPacker, RefusalsLeaveTheSheetEmptyWithASentence) {
  struct Case {
    const char* what;
    std::vector<PackSprite> sprites;
    bool polygons, multipack;
    const char* reason;
  };
  PackSprite wrongCount = Solid("short", 4, 4);
  // Leaves 15 values for a 4 x 4 sprite. A count that doesn't match the size is refused with the
  // same sentence as no pixels at all.
  wrongCount.pixels.pop_back();
  SheetPackSettings small;
  // The cases keep pointers into this string, so it has to outlive them.
  const std::string dontFit = "The sprites don't fit on one 2048 x 2048 sheet: allow a bigger sheet, or pack fewer.";
  const std::vector<Case> cases = {
      {"empty", {}, false, false, "There's nothing to pack."},
      {"empty by outlines", {}, true, false, "There's nothing to pack."},
      {"empty set", {}, false, true, "There's nothing to pack."},
      {"zero width", {Solid("ok", 2, 2), Solid("flat", 0, 3)}, false, false, "\"flat\" has no pixels."},
      {"zero height by outlines", {Solid("flat", 3, 0)}, true, false, "\"flat\" has no pixels."},
      {"wrong pixel count", {wrongCount}, false, false, "\"short\" has no pixels."},
      {"too wide", {Solid("wide", 3000, 8)}, false, false, dontFit.c_str()},
      {"too wide by outlines", {Solid("wide", 3000, 8)}, true, false, dontFit.c_str()},
      {"too big for a set", {Solid("a", 8, 8), Solid("wide", 3000, 8)}, false, true,
       "\"wide\" is bigger than the largest sheet (2048 x 2048)."},
  };
  for (const Case& c : cases) {
    SheetPackSettings settings;
    settings.polygons = c.polygons;
    settings.multipack = c.multipack;
    std::vector<PackedSheet> sheets;
    std::string reason;
    EXPECT_FALSE(PackSheets(c.sprites, settings, sheets, reason)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
    if (!c.multipack) {
      PackedSheet sheet;
      // A leftover value shows that a refusal resets the sheet and doesn't merely leave it alone.
      sheet.width = 5;
      // Without this, the sentence from PackSheets would still be there and could pass for
      // PackSheet's own.
      reason.clear();
      EXPECT_FALSE(PackSheet(c.sprites, settings, sheet, reason)) << c.what;
      EXPECT_EQ(reason, c.reason) << c.what;
      EXPECT_EQ(sheet.width, 0) << c.what;
      EXPECT_TRUE(sheet.pixels.empty() && sheet.data.sprites.empty()) << c.what;
    }
  }
}

TEST(SheetPacker, TrimmingAndBlankSprites) {
  std::vector<PackSprite> sprites = {Framed("framed", 10, 8, 2, 1), Solid("blank", 7, 5, 0), Solid("full", 4, 4)};
  SheetPackSettings settings;
  PackedSheet sheet;
  std::string reason;
  ASSERT_TRUE(PackSheet(sprites, settings, sheet, reason)) << reason;
  const SheetSprite& framed = sheet.data.sprites[0];
  // The frame of 2 comes off both sides: 10 - 4 is 6 wide and 8 - 4 is 4 high, starting at 2, 2.
  EXPECT_EQ(framed.w, 6);
  EXPECT_EQ(framed.h, 4);
  EXPECT_EQ(framed.trimX, 2);
  EXPECT_EQ(framed.trimY, 2);
  EXPECT_EQ(framed.sourceW, 10);
  EXPECT_EQ(framed.sourceH, 8);
  const SheetSprite& blank = sheet.data.sprites[1];
  // With no drawn pixel to trim to, one pixel at 0, 0 is stored and the source size brings the 7 x
  // 5 sprite back.
  EXPECT_EQ(blank.w, 1);
  EXPECT_EQ(blank.h, 1);
  EXPECT_EQ(blank.trimX, 0);
  EXPECT_EQ(blank.trimY, 0);
  EXPECT_EQ(blank.sourceW, 7);
  EXPECT_EQ(blank.sourceH, 5);
  const SheetSprite& full = sheet.data.sprites[2];
  // Nothing was cut from this sprite, so its source size is left at 0 although `trim` is on.
  EXPECT_EQ(full.sourceW, 0);
  EXPECT_EQ(full.w, 4);
  EXPECT_FALSE(framed.rotated || framed.anticlockwise || framed.hasPivot);
  EXPECT_EQ(framed.duration, 0);
  EXPECT_EQ(framed.page, 0);
  ExpectEverySpriteRestored(sprites, sheet);

  // This call refills the sheet that the references above point into, so they must not be used
  // after it.
  settings.trim = false;
  ASSERT_TRUE(PackSheet(sprites, settings, sheet, reason)) << reason;
  for (const SheetSprite& p : sheet.data.sprites) EXPECT_EQ(p.sourceW + p.sourceH + p.trimX + p.trimY, 0) << p.name;
  EXPECT_EQ(sheet.data.sprites[0].w, 10);
  ExpectEverySpriteRestored(sprites, sheet);
}

// Identity is judged on the trimmed pixels. The same 10 x 10 picture sits at 1, 1 in a 12 x 12
// sprite and at 3, 2 in a 14 x 12 one: the two may share a spot on the sheet, yet each keeps its
// own trim and nine-patch values.
TEST(SheetPacker, IdenticalSpritesAreStoredOnceWithAliases) {
  PackSprite a = Framed("a", 12, 12, 1, 5);
  PackSprite b = Framed("b", 14, 12, 2, 5);  // same trimmed pixels, other trim
  // Wipes what Framed drew, so that only the copy of a's picture remains.
  b.pixels.assign(size_t(14) * 12, 0);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) b.pixels[size_t(y + 2) * 14 + x + 3] = a.pixels[size_t(y + 1) * 12 + x + 1];
  b.ninePatch[0] = 3;
  const std::vector<PackSprite> sprites = {a, Solid("c", 5, 5), b};
  for (bool aliases : {true, false}) {
    SheetPackSettings settings;
    settings.aliases = aliases;
    PackedSheet sheet;
    std::string reason;
    ASSERT_TRUE(PackSheet(sprites, settings, sheet, reason)) << reason;
    const SheetSprite& pa = sheet.data.sprites[0];
    const SheetSprite& pb = sheet.data.sprites[2];
    EXPECT_EQ(sheet.distinct, aliases ? 2 : 3);
    // Compares the answer with the setting itself: the positions must be equal with aliases on and
    // must differ with them off.
    EXPECT_EQ(pa.x == pb.x && pa.y == pb.y, aliases);
    EXPECT_EQ(pb.trimX, 3);
    EXPECT_EQ(pb.trimY, 2);
    EXPECT_EQ(pb.nineLeft, 3);
    ExpectEverySpriteRestored(sprites, sheet);
  }
}

// Padding counts only between sprites, so one 20 x 20 sprite gives a 20 x 20 sheet, or 26 x 26
// with a border of 3 on each side. Three in a row take 3 * 20 + 2 * 1 = 62 pixels, which fits 64 x
// 32.
TEST(SheetPacker, SheetSizes) {
  struct Case {
    const char* what;
    bool pot, square;
    int32_t maxWidth, maxHeight, border;
    int32_t sprites, side;
    int32_t width, height;
  };
  // 20 x 20 sprites with padding 1 take 21 x 21 each.
  const std::vector<Case> cases = {
      {"one sprite, power of two", true, false, 2048, 2048, 0, 1, 20, 32, 32},
      {"one sprite, cut to size", false, false, 2048, 2048, 0, 1, 20, 20, 20},
      {"one sprite, border", false, false, 2048, 2048, 3, 1, 20, 26, 26},
      {"three in a row, power of two", true, false, 2048, 2048, 0, 3, 20, 64, 32},
      {"three, square", true, true, 2048, 2048, 0, 3, 20, 64, 64},
      {"largest below 16 still tries 16", true, false, 8, 8, 0, 1, 10, 16, 16},
  };
  for (const Case& c : cases) {
    std::vector<PackSprite> sprites;
    // Each sprite gets its own value; equal ones would be stored once and the sheet would need
    // room for only one.
    for (int32_t i = 0; i < c.sprites; ++i) sprites.push_back(Solid("s" + std::to_string(i), c.side, c.side, kInk + i));
    SheetPackSettings settings;
    settings.pot = c.pot;
    settings.square = c.square;
    settings.maxWidth = c.maxWidth;
    settings.maxHeight = c.maxHeight;
    settings.border = c.border;
    PackedSheet sheet;
    std::string reason;
    ASSERT_TRUE(PackSheet(sprites, settings, sheet, reason)) << c.what << ": " << reason;
    // Sizes of equal area and shape may come either way round.
    EXPECT_EQ(std::min(sheet.width, sheet.height), std::min(c.width, c.height)) << c.what;
    EXPECT_EQ(std::max(sheet.width, sheet.height), std::max(c.width, c.height)) << c.what;
    for (const SheetSprite& p : sheet.data.sprites) {
      EXPECT_GE(p.x, c.border) << c.what;
      EXPECT_LE(p.x + p.w + c.border, sheet.width) << c.what;
      EXPECT_LE(p.y + p.h + c.border, sheet.height) << c.what;
    }
    ExpectEverySpriteRestored(sprites, sheet);
  }
}

// A height of 100 can't fit in 32 rows. Turned, the sprite covers 100 x 30, and the 28 columns
// left over hold the padding and the 3 x 3 dot.
TEST(SheetPacker, TurnsASpriteOnlyWhenAllowed) {
  const std::vector<PackSprite> sprites = {Framed("tall", 30, 100, 0, 9), Solid("dot", 3, 3)};
  SheetPackSettings settings;
  settings.maxWidth = 128;
  settings.maxHeight = 32;
  PackedSheet sheet;
  std::string reason;
  EXPECT_FALSE(PackSheet(sprites, settings, sheet, reason));
  EXPECT_EQ(reason, "The sprites don't fit on one 128 x 32 sheet: allow a bigger sheet, or pack fewer.");
  settings.rotate = true;
  ASSERT_TRUE(PackSheet(sprites, settings, sheet, reason)) << reason;
  EXPECT_TRUE(sheet.data.sprites[0].rotated);
  EXPECT_FALSE(sheet.data.sprites[0].anticlockwise);
  // The placement keeps the unturned size, with `rotated` alone telling that the sheet area is 100
  // x 30.
  EXPECT_EQ(sheet.data.sprites[0].w, 30);
  EXPECT_EQ(sheet.data.sprites[0].h, 100);
  ExpectEverySpriteRestored(sprites, sheet);
}

TEST(SheetPacker, ExtrusionRingsEachSpriteWithItsEdge) {
  const std::vector<PackSprite> sprites = {Framed("a", 6, 6, 0, 1), Framed("b", 6, 6, 0, 2), Framed("c", 5, 7, 0, 3)};
  SheetPackSettings settings;
  settings.extrude = 2;
  settings.padding = 1;
  settings.pot = false;
  PackedSheet sheet;
  std::string reason;
  ASSERT_TRUE(PackSheet(sprites, settings, sheet, reason)) << reason;
  ExpectEverySpriteRestored(sprites, sheet);
  const auto& ps = sheet.data.sprites;
  for (size_t i = 0; i < ps.size(); ++i) {
    // The ring repeats the edge pixels.
    for (int32_t d = 1; d <= 2; ++d) {
      // The ring's corner is filled from the sprite's corner pixel, so stepping diagonally by 1 or
      // 2 must give that same value.
      EXPECT_EQ(sheet.pixels[size_t(ps[i].y - d) * sheet.width + ps[i].x - d], sheet.pixels[size_t(ps[i].y) * sheet.width + ps[i].x]);
      EXPECT_EQ(sheet.pixels[size_t(ps[i].y + ps[i].h - 1 + d) * sheet.width + ps[i].x + 1],
                sheet.pixels[size_t(ps[i].y + ps[i].h - 1) * sheet.width + ps[i].x + 1]);
    }
    for (size_t j = i + 1; j < ps.size(); ++j) {
      // A gap is negative where two sprites overlap along that axis. Being clear along one axis is
      // enough, so the larger gap counts: each sprite's ring of 2 plus the padding of 1 makes 2 +
      // 1 + 2 = 5.
      const int32_t gapX = std::max(ps[j].x - (ps[i].x + ps[i].w), ps[i].x - (ps[j].x + ps[j].w));
      const int32_t gapY = std::max(ps[j].y - (ps[i].y + ps[i].h), ps[i].y - (ps[j].y + ps[j].h));
      EXPECT_GE(std::max(gapX, gapY), 5) << i << " " << j;
    }
  }
}

// Packing the same input twice must give the same pixels and data, for each mix of turning and
// power-of-two sides.
TEST(SheetPacker, ManySpritesRestoreAndRepeat) {
  const std::vector<PackSprite> sprites = RandomSprites(300, 1, 40, 7, true);
  for (bool rotate : {false, true})
    for (bool pot : {false, true}) {
      SheetPackSettings settings;
      settings.rotate = rotate;
      settings.pot = pot;
      settings.extrude = 1;
      PackedSheet first, second;
      std::string reason;
      ASSERT_TRUE(PackSheet(sprites, settings, first, reason)) << reason;
      ASSERT_TRUE(PackSheet(sprites, settings, second, reason)) << reason;
      EXPECT_TRUE(first.pixels == second.pixels && first.data == second.data);
      ExpectEverySpriteRestored(sprites, first);
      std::string a, b;
      EXPECT_FALSE(first.data.FindOverlap(a, b)) << a << " " << b;
    }
}

// Free sizes for many sprites: 1,500 sprites fit on every sheet allowance
// that has room for the near-square sheet they need, that sheet is well
// filled, and allowing more room never gives a bigger sheet. An allowance
// narrower than that sheet gives a tall one of that width.
TEST(SheetPacker, FreeSizesForManySpritesFitAndMoreRoomIsNeverWorse) {
  const std::vector<PackSprite> sprites = RandomSprites(1500, 16, 64, 21, false);
  // These sprites are drawn all over, so trimming takes nothing off and the full sizes can be
  // summed.
  int64_t bound = 0;  // each sprite with its padding
  for (const PackSprite& s : sprites) bound += int64_t(s.width + 1) * (s.height + 1);
  struct Case {
    int32_t maxWidth, maxHeight;
  };
  // The order matters. Square allowances come first and grow, each compared with the one before;
  // the last two are then compared with the area found for 16384 x 16384.
  const Case cases[] = {{1800, 1800}, {1900, 1900}, {2000, 2000}, {2048, 2048}, {4096, 4096},
                        {8192, 8192}, {16384, 16384}, {4096, 1900}, {1900, 4096}};
  int64_t previous = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxWidth) + " x " + std::to_string(c.maxHeight));
    SheetPackSettings settings;
    settings.pot = false;
    settings.maxWidth = c.maxWidth;
    settings.maxHeight = c.maxHeight;
    PackedSheet sheet;
    std::string reason;
    ASSERT_TRUE(PackSheet(sprites, settings, sheet, reason)) << reason;
    EXPECT_LE(sheet.width, c.maxWidth);
    EXPECT_LE(sheet.height, c.maxHeight);
    const int64_t area = int64_t(sheet.width) * sheet.height;
    EXPECT_GE(double(bound) / double(area), 0.9) << sheet.width << " x " << sheet.height;
    if (c.maxWidth == c.maxHeight) {
      if (previous > 0) EXPECT_LE(area, previous) << sheet.width << " x " << sheet.height;
      previous = area;
    } else {
      // The same sheet whatever the allowance, once the allowance holds it.
      EXPECT_EQ(area, previous) << sheet.width << " x " << sheet.height;
    }
    std::string a, b;
    EXPECT_FALSE(sheet.data.FindOverlap(a, b)) << a << " " << b;
    ExpectEverySpriteRestored(sprites, sheet);
  }
  // Narrower than the sheet they need: a tall sheet of that width, still well
  // filled; less room than their area: the sentence at once.
  SheetPackSettings narrow;
  narrow.pot = false;
  // Sides average about 40, so with padding the sprites need some 41 * 41 * 1500, or 2.5 million
  // pixels. A sheet 1000 wide must then be over 2,500 high, well within 8192.
  narrow.maxWidth = 1000;
  narrow.maxHeight = 8192;
  PackedSheet tall;
  std::string reason;
  ASSERT_TRUE(PackSheet(sprites, narrow, tall, reason)) << reason;
  EXPECT_LE(tall.width, 1000);
  EXPECT_GE(double(bound) / (double(tall.width) * tall.height), 0.9);
  ExpectEverySpriteRestored(sprites, tall);
  // 1500 x 1500 is 2.25 million pixels, less than the sprites' area, so no arrangement can work.
  narrow.maxWidth = narrow.maxHeight = 1500;
  EXPECT_FALSE(PackSheet(sprites, narrow, tall, reason));
  EXPECT_EQ(reason, "The sprites don't fit on one 1500 x 1500 sheet: allow a bigger sheet, or pack fewer.");
}

// Allowing a bigger sheet never gives a bigger one, for sets of few and of
// many sprites, turned or not: 26 sprites once took 221 x 254 when allowed
// 260 pixels a side and 208 x 271 when allowed 308.
TEST(SheetPacker, MoreRoomNeverGivesABiggerSheet) {
  struct Set {
    int32_t count, lo, hi;
    uint32_t seed;
    bool rotate;
  };
  const Set sets[] = {{26, 25, 60, 54, true},      {200, 8, 64, 1, false},     {300, 4, 80, 2, true},
                      {500, 8, 40, 8, false},     {1500, 16, 64, 21, false},  {1500, 16, 64, 5, true},
                      {2500, 4, 48, 9, true},     {3000, 1, 40, 3, true}};
  // Must stay in rising order, since each area is compared with that of the last allowance that
  // fitted.
  const int32_t sides[] = {260, 308, 400, 500, 640, 800, 1024, 1400, 1800, 1900, 2000, 2048, 3000, 4096, 16384};
  for (const Set& set : sets) {
    const std::vector<PackSprite> sprites = RandomSprites(set.count, set.lo, set.hi, set.seed, false);
    // Below 0 means no allowance has fitted yet. Small ones may fail for the large sets, but once
    // one has fitted, a refusal at a bigger one is an error.
    int64_t previous = -1;
    for (int32_t side : sides) {
      SCOPED_TRACE(std::to_string(set.count) + " sprites of " + std::to_string(set.lo) + " to " +
                   std::to_string(set.hi) + (set.rotate ? ", turned" : "") + ", allowing " + std::to_string(side));
      SheetPackSettings settings;
      settings.pot = false;
      settings.rotate = set.rotate;
      settings.maxWidth = settings.maxHeight = side;
      PackedSheet sheet;
      std::string reason;
      if (!PackSheet(sprites, settings, sheet, reason)) {
        EXPECT_LT(previous, 0) << "fitted a narrower allowance but not this one: " << reason;
        continue;
      }
      const int64_t area = int64_t(sheet.width) * sheet.height;
      if (previous >= 0) EXPECT_LE(area, previous) << sheet.width << " x " << sheet.height;
      previous = area;
    }
  }
}

TEST(SheetPacker, HugeInputsAnswerWithoutHanging) {
  // 100,000 sprites: too many for one 2048 sheet, a sentence at once.
  std::vector<PackSprite> many;
  many.reserve(100000);
  // The index makes each picture different, so aliases can't shrink the set. It stays below 2^24
  // and so never reaches the alpha byte.
  for (int32_t i = 0; i < 100000; ++i) many.push_back(Solid("m" + std::to_string(i), 16, 16, 0xFF000000u + uint32_t(i)));
  SheetPackSettings settings;
  PackedSheet sheet;
  std::string reason;
  EXPECT_FALSE(PackSheet(many, settings, sheet, reason));
  EXPECT_EQ(reason, "The sprites don't fit on one 2048 x 2048 sheet: allow a bigger sheet, or pack fewer.");
  settings.polygons = true;
  EXPECT_FALSE(PackSheet(many, settings, sheet, reason));
  // All the same picture: one stored copy.
  for (PackSprite& s : many) s.pixels.assign(s.pixels.size(), kInk);
  settings.polygons = false;
  ASSERT_TRUE(PackSheet(many, settings, sheet, reason)) << reason;
  EXPECT_EQ(sheet.distinct, 1);
  // A single stored sprite needs no padding, so 16 pixels are enough.
  EXPECT_EQ(sheet.width, 16);
}

// Runs padding, border and extrusion at the largest int32_t, where adding even 1 to the raw
// setting would overflow. Spacing caps such values at one past the largest sheet side.
TEST(SheetPacker, HugeSpacingsAnswerAtOnce) {
  // Two different sprites are needed for padding to matter, as one alone has no neighbour to keep
  // away from.
  const std::vector<PackSprite> sprites = {Solid("a", 20, 10), Solid("b", 20, 11, kInk + 1)};
  for (int32_t which = 0; which < 3; ++which)
    for (bool polygons : {false, true})
      for (bool multipack : {false, true}) {
        SheetPackSettings settings;
        settings.polygons = polygons;
        settings.multipack = multipack;
        settings.maxWidth = settings.maxHeight = INT32_MAX;
        (which == 0 ? settings.padding : which == 1 ? settings.border : settings.extrude) = INT32_MAX;
        std::vector<PackedSheet> sheets;
        std::string reason;
        const bool packed = PackSheets(sprites, settings, sheets, reason);
        // Outlines ignore extrusion; everything else can't fit a sheet.
        EXPECT_EQ(packed, which == 2 && polygons) << which << polygons << multipack << reason;
        if (!packed) {
          EXPECT_NE(reason.find("don't fit"), std::string::npos) << reason;
        }
      }
}

// When one sheet is enough, `multipack` must change nothing, so both results are compared whole.
TEST(SheetPacker, MultipackSpreadsOverSheets) {
  const std::vector<PackSprite> sprites = RandomSprites(60, 20, 60, 3, false);
  SheetPackSettings settings;
  settings.multipack = true;
  std::vector<PackedSheet> sheets, single;
  std::string reason;
  ASSERT_TRUE(PackSheets(sprites, settings, sheets, reason)) << reason;
  settings.multipack = false;
  ASSERT_TRUE(PackSheets(sprites, settings, single, reason)) << reason;
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_TRUE(sheets[0].data == single[0].data && sheets[0].pixels == single[0].pixels);

  settings.multipack = true;
  settings.maxWidth = 128;
  settings.maxHeight = 128;
  ASSERT_TRUE(PackSheets(sprites, settings, sheets, reason)) << reason;
  // The sprites need roughly 41 * 41 * 60, or 100,000 pixels, and a 128 x 128 sheet has 16,384.
  // That is about six sheets at best, so more than 3 leaves slack for other random sizes.
  EXPECT_GT(sheets.size(), 3u);
  size_t placed = 0;
  for (const PackedSheet& s : sheets) {
    EXPECT_LE(s.width, 128);
    EXPECT_LE(s.height, 128);
    // Each sheet carries its own data, so the page number doesn't count up from sheet to sheet.
    for (const SheetSprite& p : s.data.sprites) EXPECT_EQ(p.page, 0);
    placed += s.data.sprites.size();
  }
  // Identical sprites get placements too, so the sum is the input count and not the number of
  // stored pictures.
  EXPECT_EQ(placed, sprites.size());

  std::vector<PackSprite> big;
  // Two sprites 100 wide can't share 128 pixels in either direction, so 300 of them need 300
  // sheets. The differing values keep them from collapsing into one.
  for (int32_t i = 0; i < 300; ++i) big.push_back(Solid("b" + std::to_string(i), 100, 100, kInk + i));
  EXPECT_FALSE(PackSheets(big, settings, sheets, reason));
  EXPECT_EQ(reason, "That would take more than 256 sheets.");
}

TEST(SheetPacker, MultipackByOutlinesKeepsEveryDrawnPixel) {
  const std::vector<PackSprite> sprites = RandomSprites(40, 16, 48, 11, true);
  SheetPackSettings settings;
  settings.multipack = true;
  settings.polygons = true;
  // Forty ellipses averaging 32 x 32 draw about 32,000 pixels, twice what a 128 x 128 sheet has,
  // so one sheet can't hold them however closely their outlines fit.
  settings.maxWidth = 128;
  settings.maxHeight = 128;
  std::vector<PackedSheet> sheets;
  std::string reason;
  ASSERT_TRUE(PackSheets(sprites, settings, sheets, reason)) << reason;
  EXPECT_GT(sheets.size(), 1u);
  // A sprite left out, or placed on two sheets, would throw this sum off.
  size_t placed = 0;
  for (const PackedSheet& s : sheets) placed += s.data.sprites.size();
  EXPECT_EQ(placed, sprites.size());
}

TEST(SheetPacker, MultipackFallsBackToRectanglesForOneSheetOnly) {
  // The wide sprite fits the sheets only turned, which outlines never do.
  std::vector<PackSprite> sprites = {Solid("wide", 50, 10)};
  // Equal limits of 20 make all eight the same size. With the wide sprite they draw about 3,000
  // pixels against the 2,048 of a 32 x 64 sheet, so at least two sheets are needed.
  for (PackSprite& s : RandomSprites(8, 20, 20, 5, true)) sprites.push_back(std::move(s));
  SheetPackSettings settings;
  settings.multipack = true;
  settings.polygons = true;
  settings.rotate = true;
  // The wide sprite's 50 pixels exceed this width but fit the height of 64, so it can go in only
  // as 10 x 50.
  settings.maxWidth = 32;
  settings.maxHeight = 64;
  std::vector<PackedSheet> sheets;
  std::string reason;
  ASSERT_TRUE(PackSheets(sprites, settings, sheets, reason)) << reason;
  ASSERT_GE(sheets.size(), 2u);
  int32_t byRects = 0, byOutlines = 0;
  for (const PackedSheet& sheet : sheets) {
    bool turned = false, outlines = true;
    for (const SheetSprite& p : sheet.data.sprites) {
      turned = turned || p.rotated;
      outlines = outlines && !p.outline.empty();
    }
    // A sheet counts as packed by rectangles when it holds a turned sprite and at least one
    // placement without an outline, and as packed by outlines when nothing is turned and each
    // placement has one. A sheet that mixes the signs adds to neither sum, so the checks below
    // fail. With three sheets they expect 1 and 2.
    byRects += turned && !outlines;
    byOutlines += !turned && outlines;
  }
  EXPECT_EQ(byRects, 1);
  EXPECT_EQ(byOutlines, int32_t(sheets.size()) - 1);
}

}  // namespace sheet_packer_test
}  // namespace qrl
