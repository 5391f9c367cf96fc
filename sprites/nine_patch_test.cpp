/*
 * Checks the frame in both directions with one small block: built pictures are compared pixel by
 * pixel, then fed to the stripping, which must return the same block and borders. Further cases
 * damage or clear parts of a built frame to reach the refusals and the one-axis reading. File
 * names are tested on their own, without pixels.
 */
#include "sprites/nine_patch.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

constexpr uint32_t kBlack = 0xFF000000u;

// A 4 x 3 block of distinct opaque colours.
std::vector<uint32_t> Block() {
  std::vector<uint32_t> p;
  // The colours run from 0xFF000010 to 0xFF00001B, so none equals the black of a mark and a block
  // pixel can't pass for one.
  for (uint32_t i = 0; i < 12; ++i) p.push_back(0xFF000010u + i);
  return p;
}

TEST(NinePatch, BuildMarksStretchAndContentAndLeavesCornersClear) {
  const std::vector<uint32_t> out = BuildNinePatchPixels(Block(), 4, 3, 1, 1, 1, 1);
  ASSERT_EQ(out.size(), 6u * 5u);
  auto at = [&](int x, int y) { return out[size_t(y * 6 + x)]; };
  // Top row: columns 2 and 3 (x 1 and 2 of the sprite) stretch.
  for (int x = 0; x < 6; ++x) EXPECT_EQ(at(x, 0), (x == 2 || x == 3) ? kBlack : 0u) << x;
  // Left column: row 2 only.
  for (int y = 0; y < 5; ++y) EXPECT_EQ(at(0, y), y == 2 ? kBlack : 0u) << y;
  for (int x = 1; x <= 4; ++x) EXPECT_EQ(at(x, 4), kBlack);
  for (int y = 1; y <= 3; ++y) EXPECT_EQ(at(5, y), kBlack);
  EXPECT_EQ(at(0, 0), 0u);
  EXPECT_EQ(at(5, 0), 0u);
  EXPECT_EQ(at(0, 4), 0u);
  EXPECT_EQ(at(5, 4), 0u);
  EXPECT_EQ(at(1, 1), 0xFF000010u);
  // The block's last pixel, index 11, is 0x10 + 11 = 0x1B.
  EXPECT_EQ(at(4, 3), 0xFF00001Bu);
}

TEST(NinePatch, StripGivesBackTheBlockAndItsBorders) {
  PackSprite s;
  // The capitals show that the ending is matched in any case while the letters that remain keep
  // theirs.
  s.name = "Button.9.PNG";
  s.width = 6, s.height = 5;
  s.pixels = BuildNinePatchPixels(Block(), 4, 3, 1, 1, 1, 1);
  ASSERT_TRUE(StripNinePatchBorder(s));
  EXPECT_EQ(s.width, 4);
  EXPECT_EQ(s.height, 3);
  EXPECT_EQ(s.pixels, Block());
  EXPECT_EQ(s.ninePatch[0], 1);
  EXPECT_EQ(s.ninePatch[1], 1);
  EXPECT_EQ(s.ninePatch[2], 1);
  EXPECT_EQ(s.ninePatch[3], 1);
  EXPECT_EQ(s.name, "Button.PNG");
}

TEST(NinePatch, StripReadsOneAxisRefusesOddFramesAndKeepsTheSprite) {
  // Marks only along the top: top and bottom come back 0.
  PackSprite top;
  top.width = 6, top.height = 5;
  top.pixels = BuildNinePatchPixels(Block(), 4, 3, 1, 0, 2, 0);
  // Borders of 0 mark all three rows on the left, so they are cleared by hand. The top keeps a
  // single mark at column 2, which gives left 2 - 1 = 1 and right 6 - 2 - 2 = 2.
  for (int y = 1; y <= 3; ++y) top.pixels[size_t(y * 6)] = 0;
  ASSERT_TRUE(StripNinePatchBorder(top));
  EXPECT_EQ(top.ninePatch[0], 1);
  EXPECT_EQ(top.ninePatch[2], 2);
  EXPECT_EQ(top.ninePatch[1], 0);
  EXPECT_EQ(top.ninePatch[3], 0);

  // left + right covering the width leaves no top marks: read back as 0, 0.
  PackSprite wide;
  wide.width = 6, wide.height = 5;
  wide.pixels = BuildNinePatchPixels(Block(), 4, 3, 3, 1, 3, 1);
  // The marks down the left are enough for the frame to be accepted.
  ASSERT_TRUE(StripNinePatchBorder(wide));
  EXPECT_EQ(wide.ninePatch[0], 0);
  EXPECT_EQ(wide.ninePatch[2], 0);
  EXPECT_EQ(wide.ninePatch[1], 1);
  EXPECT_EQ(wide.ninePatch[3], 1);

  PackSprite grey;
  grey.width = 6, grey.height = 5;
  grey.pixels = BuildNinePatchPixels(Block(), 4, 3, 1, 1, 1, 1);
  // Row 3 of the right edge: one opaque pixel that isn't black spoils the whole frame, even on a
  // side that gives no borders.
  grey.pixels[3 * 6 + 5] = 0xFF808080u;
  const PackSprite before = grey;
  EXPECT_FALSE(StripNinePatchBorder(grey));
  EXPECT_EQ(grey.pixels, before.pixels);
  EXPECT_EQ(grey.width, 6);

  PackSprite unmarked;  // a plain frame of see-through pixels
  unmarked.width = 6, unmarked.height = 5;
  unmarked.pixels = BuildNinePatchPixels(Block(), 4, 3, 0, 0, 0, 0);
  // Clears the marks only, as the block holds no pure black. The frame is then valid but has no
  // mark on the top or left, which is refused.
  for (uint32_t& v : unmarked.pixels)
    if (v == kBlack) v = 0;
  EXPECT_FALSE(StripNinePatchBorder(unmarked));

  PackSprite tiny;  // too small to have a frame and an inside
  tiny.width = 2, tiny.height = 2;
  tiny.pixels.assign(4, kBlack);
  EXPECT_FALSE(StripNinePatchBorder(tiny));
}

TEST(NinePatch, NamesEndingInNinePng) {
  struct Case {
    const char* path;
    bool nine;
  } cases[] = {{"hero.9.png", true}, {"HERO.9.PNG", true}, {"dir/a.9.png", true}, {".9.png", false},
               {"hero.png", false},  {"hero.9.gif", false}, {"x.9.png.bak", false}};
  for (const Case& c : cases) EXPECT_EQ(IsNinePatchName(c.path), c.nine) << c.path;
}

}  // namespace
}  // namespace qrl
