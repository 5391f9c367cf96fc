/*
 * Checks the outline packer from its geometry up to whole sheets. The hull and pixel-cover
 * functions are tried on small hand-worked shapes, then generated sprites are packed, either
 * through PackSheet with polygons switched on or by calling PackSheetByOutlines with a chosen
 * thread count. Most of the packed sheets go through ExpectDrawnPixelsKept, which compares them
 * with the source sprites pixel by pixel, so those tests hold for whatever layout the packer
 * picks.
 */
#include "sprites/outline_packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sprites/sheet_sprites.h"

namespace qrl {
namespace outline_packer_test {

constexpr uint32_t kInk = 0xFF00FF00u;

using Points = std::vector<OutlinePoint2>;

// Builds a sprite from text rows, '#' drawn and the rest fully transparent. There must be at least
// one row, and all must be as long as the first, since the width is taken from that one alone.
PackSprite FromRows(const std::string& name, const std::vector<std::string>& rows, uint32_t ink = kInk) {
  PackSprite s;
  s.name = name;
  s.height = int32_t(rows.size());
  s.width = int32_t(rows.front().size());
  for (const std::string& r : rows)
    for (char c : r) s.pixels.push_back(c == '#' ? ink : 0u);
  return s;
}

// Each pixel down the diagonal gets its own colour, ink + i, so a sprite stored one step off along
// its own line still fails the pixel comparison.
PackSprite Diagonal(const std::string& name, int32_t n, uint32_t ink) {
  PackSprite s;
  s.name = name;
  s.width = s.height = n;
  s.pixels.assign(size_t(n) * n, 0);
  for (int32_t i = 0; i < n; ++i) s.pixels[size_t(i) * n + i] = ink + uint32_t(i);
  return s;
}

TEST(OutlinePacker, Hulls) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    Points hull;
  };
  // In the diagonal case the middle pixel's corners (2, 1) and (1, 2) lie exactly on the two
  // slanted edges, so six points remain. The order of points matters too, as the lists are
  // compared element by element.
  const std::vector<Case> cases = {
      {"one pixel", {"#"}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {"nothing drawn", {"..", ".."}, {}},
      {"block with blank edges", {"....", ".##.", ".##.", "...."}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}},
      {"diagonal", {"#..", ".#.", "..#"}, {{0, 0}, {1, 0}, {3, 2}, {3, 3}, {2, 3}, {0, 1}}},
      {"triangle drops points on straight edges", {"#..", "##.", "###"}, {{0, 0}, {1, 0}, {3, 2}, {3, 3}, {0, 3}}},
  };
  for (const Case& c : cases) {
    PackSprite s = FromRows(c.what, c.rows);
    EXPECT_EQ(OutlineHull(s.pixels.data(), s.width, s.height), c.hull) << c.what;
  }
}

TEST(OutlinePacker, PixelCoverage) {
  // The same square in both winding orders, as the answer must not depend on the direction of the
  // outline.
  const Points square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Points backwards = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  struct Case {
    double x, y, margin;
    bool covered;
  };
  // A one-pixel outline grown by half a padding of 1: the 3 x 3 mask round it.
  const std::vector<Case> cases = {
      {0.5, 0.5, 0, true},   {1.5, 0.5, 0, false},  // a square only touching the edge is outside
      {1.5, 0.5, 0.5, true}, {-0.5, -0.5, 0.5, true}, {2.5, 0.5, 0.5, false}, {0.5, -1.5, 0.5, false},
  };
  // With margin 0.5 the tested square reaches 1 either way from its centre: at x = 1.5 it spans
  // 0.5 to 2.5 and enters the outline, at x = 2.5 it starts at 1.5 and misses it.
  for (const Case& c : cases) {
    EXPECT_EQ(HullCoversPixel(square, c.x, c.y, c.margin), c.covered) << c.x << "," << c.y << " m " << c.margin;
    EXPECT_EQ(HullCoversPixel(backwards, c.x, c.y, c.margin), c.covered) << c.x << "," << c.y << " backwards";
  }
  EXPECT_FALSE(HullCoversPixel({{0, 0}, {4, 0}}, 1, 0, 5));
}

// Every drawn pixel of every sprite is on the sheet where its placement says,
// and no drawn pixels of two different stored sprites come closer than one
// pixel apart (4-neighbours) when the padding is at least 1.
void ExpectDrawnPixelsKept(const std::vector<PackSprite>& sprites, const PackedSheet& sheet, int32_t padding) {
  // For each sheet pixel, a key for the placement that drew it, or -1 for none. The first pass
  // fills it and the second compares neighbours.
  std::vector<int32_t> owner(sheet.pixels.size(), -1);
  for (size_t i = 0; i < sprites.size(); ++i) {
    const SheetSprite& p = sheet.data.sprites[i];
    EXPECT_FALSE(p.rotated) << p.name;
    // Six values are three points, the fewest that make an outline.
    EXPECT_GE(p.outline.size(), 6u) << p.name;
    const PackSprite& s = sprites[i];
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x) {
        const uint32_t v = s.pixels[size_t(y) * s.width + x];
        // A zero top byte means fully transparent, so nothing is expected on the sheet there.
        if (v < 0x01000000u) continue;
        // An untrimmed sprite has source size 0 and no offset. For a trimmed one, the source pixel
        // moves back by the trim to land inside the stored rectangle.
        const int32_t tx = p.sourceW > 0 ? p.trimX : 0, ty = p.sourceH > 0 ? p.trimY : 0;
        const int32_t qx = p.x + x - tx, qy = p.y + y - ty;
        // ASSERT_TRUE leaves only this helper, before a bad position is used as an index; the
        // calling test carries on.
        ASSERT_TRUE(qx >= 0 && qy >= 0 && qx < sheet.width && qy < sheet.height) << p.name;
        EXPECT_EQ(sheet.pixels[size_t(qy) * sheet.width + qx], v) << p.name;
        owner[size_t(qy) * sheet.width + qx] = p.x * 65536 + p.y;  // identical sprites share a place
      }
  }
  if (padding < 1) return;
  for (int32_t y = 0; y < sheet.height; ++y)
    for (int32_t x = 0; x + 1 < sheet.width; ++x) {
      // Looking right and down is enough, since the left and upper neighbours were compared from
      // their own side. Pixels that meet only at a corner are not compared.
      const int32_t a = owner[size_t(y) * sheet.width + x], b = owner[size_t(y) * sheet.width + x + 1];
      EXPECT_FALSE(a >= 0 && b >= 0 && a != b) << x << "," << y;
      if (y + 1 < sheet.height) {
        const int32_t c = owner[size_t(y + 1) * sheet.width + x];
        EXPECT_FALSE(a >= 0 && c >= 0 && a != c) << x << "," << y;
      }
    }
}

TEST(OutlinePacker, DiagonalsNestWithTheirPixelsApart) {
  std::vector<PackSprite> sprites;
  // Colours start 100 apart and a sprite uses 40 of them, so no two sprites share a colour and
  // none can be merged as identical.
  for (int32_t i = 0; i < 6; ++i) sprites.push_back(Diagonal("d" + std::to_string(i), 40, 0xFF000000u + 100u * i));
  SheetPackSettings settings;
  settings.polygons = true;
  settings.pot = false;
  settings.padding = 2;
  PackedSheet sheet;
  std::string reason;
  ASSERT_TRUE(PackSheet(sprites, settings, sheet, reason)) << reason;
  ExpectDrawnPixelsKept(sprites, sheet, 2);
  std::string a, b;
  EXPECT_TRUE(FindOverlappingPlacements(sheet.data, a, b));  // the rectangles overlap, the lines don't
  // Six 40-pixel squares with 2 pixels of padding each would take 6 * 42 * 42 = 10584 pixels;
  // nesting has to beat that.
  EXPECT_LT(int64_t(sheet.width) * sheet.height, 6 * 42 * 42);
  EXPECT_EQ(sheet.data.sprites[0].outline, (std::vector<int32_t>{0, 0, 1, 0, 40, 39, 40, 40, 39, 40, 0, 1}));
}

TEST(OutlinePacker, PowerOfTwoWidthsAndHeights) {
  std::vector<PackSprite> sprites;
  for (int32_t i = 0; i < 30; ++i) {
    PackSprite s = Diagonal("d" + std::to_string(i), 20 + i, 0xFF000000u + 1000u * i);
    sprites.push_back(s);
  }
  SheetPackSettings settings;
  settings.polygons = true;
  PackedSheet sheet;
  std::string reason;
  ASSERT_TRUE(PackSheet(sprites, settings, sheet, reason)) << reason;
  EXPECT_EQ(sheet.width & (sheet.width - 1), 0);
  EXPECT_EQ(sheet.height & (sheet.height - 1), 0);
  // The sprites run from 20 to 49 pixels, and the largest has to fit without being turned.
  EXPECT_GE(sheet.width, 49);
  ExpectDrawnPixelsKept(sprites, sheet, 1);
  settings.square = true;
  ASSERT_TRUE(PackSheet(sprites, settings, sheet, reason)) << reason;
  EXPECT_EQ(sheet.width, sheet.height);
  ExpectDrawnPixelsKept(sprites, sheet, 1);
}

TEST(OutlinePacker, SameSheetWithOneThreadOrSixteen) {
  std::vector<PackSprite> sprites;
  for (int32_t i = 0; i < 80; ++i) {
    // Sizes run from 8 to 37 in a mixed order and repeat after 30 sprites; the different inks keep
    // sprites of equal size distinct.
    const int32_t n = 8 + (i * 7) % 30;
    PackSprite s = Diagonal("d" + std::to_string(i), n, 0xFF000000u + 77u * i);
    for (int32_t k = 0; k < n; ++k) s.pixels[size_t(k) * n + (n - 1 - k)] = 0xFF123456u;  // an X
    sprites.push_back(s);
  }
  // Same pixels under another name: 81 sprites go in, but only 80 distinct pictures may be stored,
  // and both names must get the same place and outline.
  sprites.push_back(sprites[3]);
  sprites.back().name = "again";
  for (bool pot : {true, false}) {
    SheetPackSettings settings;
    settings.pot = pot;
    settings.border = 2;
    PackedSheet one, many;
    std::string reason;
    ASSERT_TRUE(PackSheetByOutlines(sprites, settings, one, reason, 1)) << reason;
    ASSERT_TRUE(PackSheetByOutlines(sprites, settings, many, reason, 16)) << reason;
    EXPECT_TRUE(one.pixels == many.pixels && one.data == many.data);
    EXPECT_EQ(one.distinct, 80);
    EXPECT_EQ(one.data.sprites[3].x, one.data.sprites.back().x);
    EXPECT_EQ(one.data.sprites[3].outline, one.data.sprites.back().outline);
    ExpectDrawnPixelsKept(sprites, one, 1);
    for (const SheetSprite& p : one.data.sprites) {
      EXPECT_GE(p.x, 2);
      EXPECT_GE(p.y, 2);
    }
  }
}

TEST(OutlinePacker, OnePixelSpriteAndBlankSprite) {
  // The dot's outline is relative to its trimmed rectangle, hence it starts at 0, 0 although the
  // pixel sits at (1, 1). The blank sprite has no hull, yet still gets a one-pixel square as its
  // outline.
  const std::vector<PackSprite> sprites = {FromRows("dot", {"...", ".#.", "..."}), FromRows("blank", {"..", ".."})};
  SheetPackSettings settings;
  settings.polygons = true;
  PackedSheet sheet;
  std::string reason;
  ASSERT_TRUE(PackSheet(sprites, settings, sheet, reason)) << reason;
  EXPECT_EQ(sheet.data.sprites[0].outline, (std::vector<int32_t>{0, 0, 1, 0, 1, 1, 0, 1}));
  EXPECT_EQ(sheet.data.sprites[0].trimX, 1);
  EXPECT_EQ(sheet.data.sprites[0].sourceW, 3);
  EXPECT_EQ(sheet.data.sprites[1].outline, (std::vector<int32_t>{0, 0, 1, 0, 1, 1, 0, 1}));
  EXPECT_EQ(sheet.width, 16);
  EXPECT_EQ(sheet.height, 16);
}

}  // namespace outline_packer_test
}  // namespace qrl
