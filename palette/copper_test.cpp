#include "palette/copper.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(CopperList, Defaults) {
  CopperList list;
  EXPECT_TRUE(list.on);
  EXPECT_TRUE(list.changes.empty());
  EXPECT_EQ(list.maxPerLine, 0);
  CopperList copy = list;
  copy.changes.push_back(CopperChange::ColourChange(1, 1, {}));
  EXPECT_NE(copy, list);
}

TEST(CopperList, SortKeepsOrderAndReplacesTargets) {
  CopperList list;
  list.changes = {CopperChange::ColourChange(10, 5, {1, 1, 1}), CopperChange::ColourChange(3, 1, {}), CopperChange::ColourChange(10, 6, {}),
                  CopperChange::ColourChange(10, 5, {2, 2, 2}), CopperChange::LayerChange(4, CopperKind::ScrollAcross, 1, 3),
                  CopperChange::LayerChange(4, CopperKind::ScrollDown, 1, 7)};
  list.Sort();
  ASSERT_EQ(list.changes.size(), 5u);
  EXPECT_EQ(list.changes[0].line, 3);
  EXPECT_EQ(list.changes[1].kind, CopperKind::ScrollAcross);
  EXPECT_EQ(list.changes[2].kind, CopperKind::ScrollDown);
  // The later change of colour 5 on line 10 took the earlier one's place.
  EXPECT_EQ(list.changes[3].index, 5);
  EXPECT_EQ(list.changes[3].colour, (Rgb{2, 2, 2}));
  EXPECT_EQ(list.changes[4].index, 6);
}

TEST(CopperList, SortDropsBadChanges) {
  CopperList list;
  list.on = false;
  list.maxPerLine = 4;
  list.changes = {CopperChange::ColourChange(-1, 0, {}), CopperChange::ColourChange(2, 256, {}), CopperChange::ColourChange(2, -1, {}),
                  CopperChange::LayerChange(2, CopperKind::Hide, -1, 1), CopperChange::ColourChange(2, 255, {}),
                  CopperChange::LayerChange(2, CopperKind::Hide, 300, 1)};
  list.Sort();
  ASSERT_EQ(list.changes.size(), 2u);
  EXPECT_EQ(list.changes[0].index, 255);
  EXPECT_EQ(list.changes[1].layer, 300);  // kept for when the layer list grows
  EXPECT_FALSE(list.on);
  EXPECT_EQ(list.maxPerLine, 4);
}

TEST(CopperPalettes, Build) {
  std::vector<Rgb> base = {{1, 2, 3}, {4, 5, 6}};
  CopperList list;
  CopperPalettes empty = CopperPalettes::Build(list, base, 5);
  ASSERT_EQ(empty.palettes.size(), 1u);
  EXPECT_EQ(empty.lineIndex, std::vector<uint16_t>(5, 0));
  EXPECT_EQ(empty.palettes[0][1], (Rgb{4, 5, 6}));
  EXPECT_EQ(empty.palettes[0][2], (Rgb{0, 0, 0}));

  list.changes = {CopperChange::ColourChange(2, 1, {9, 9, 9})};
  CopperPalettes one = CopperPalettes::Build(list, base, 1000);
  ASSERT_EQ(one.palettes.size(), 2u);
  EXPECT_EQ(one.lineIndex[1], 0);
  EXPECT_EQ(one.lineIndex[2], 1);
  EXPECT_EQ(one.lineIndex[999], 1);
  EXPECT_EQ(one.palettes[1][1], (Rgb{9, 9, 9}));
  EXPECT_EQ(one.palettes[1][0], (Rgb{1, 2, 3}));

  list.on = false;
  EXPECT_EQ(CopperPalettes::Build(list, base, 10).palettes.size(), 1u);
  list.on = true;

  // A change to the colour the slot already has makes no second palette.
  list.changes = {CopperChange::ColourChange(2, 1, {4, 5, 6})};
  EXPECT_EQ(CopperPalettes::Build(list, base, 10).palettes.size(), 1u);

  EXPECT_TRUE(CopperPalettes::Build(list, base, -3).lineIndex.empty());
}

TEST(CopperPalettes, CapsThePaletteCount) {
  CopperList list;
  const int lines = 70000;
  for (int y = 0; y < lines; ++y) list.changes.push_back(CopperChange::ColourChange(y, 0, {uint8_t(y), uint8_t(y >> 8), 1}));
  CopperPalettes p = CopperPalettes::Build(list, {}, lines);
  EXPECT_EQ(p.palettes.size(), CopperPalettes::kMaxPalettes);
  EXPECT_EQ(p.lineIndex[lines - 1], 65534);
}

TEST(CopperLayerLines, Cases) {
  CopperList list;
  list.changes = {CopperChange::ColourChange(0, 1, {1, 1, 1}), CopperChange::LayerChange(2, CopperKind::ScrollAcross, 1, 5),
                  CopperChange::LayerChange(3, CopperKind::Hide, 1, 5), CopperChange::LayerChange(4, CopperKind::ScrollDown, 1, -2),
                  CopperChange::LayerChange(5, CopperKind::Hide, 1, 0), CopperChange::LayerChange(1, CopperKind::Hide, 2, 1)};
  list.Sort();
  EXPECT_TRUE(CopperLayerLines(list, 0, 10).empty());  // only colour changes mention 0
  EXPECT_TRUE(CopperLayerLines(list, 1, 0).empty());
  std::vector<CopperLayerLine> lines = CopperLayerLines(list, 1, 7);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], (CopperLayerLine{0, 0, 0}));
  EXPECT_EQ(lines[2], (CopperLayerLine{5, 0, 0}));
  EXPECT_EQ(lines[3], (CopperLayerLine{5, 0, 1}));
  EXPECT_EQ(lines[4], (CopperLayerLine{5, -2, 1}));
  EXPECT_EQ(lines[5], (CopperLayerLine{5, -2, 0}));
  EXPECT_EQ(lines[6], (CopperLayerLine{5, -2, 0}));
  list.on = false;
  EXPECT_TRUE(CopperLayerLines(list, 1, 7).empty());
}

TEST(RenderThroughCopper, ColoursRowsAndLeavesSeeThrough) {
  CopperList list;
  list.changes = {CopperChange::ColourChange(1, 2, {200, 100, 50})};
  std::vector<Rgb> palette = {{0, 0, 0}, {10, 20, 30}, {40, 50, 60}};
  std::vector<uint8_t> pixels = {2, 1, 0, 2, 2, 1};  // 2 x 3
  std::vector<uint8_t> rgba = RenderThroughCopper(list, palette, pixels, 2, 3, 0);
  ASSERT_EQ(rgba.size(), 24u);
  const std::vector<uint8_t> expected = {40, 50, 60, 255, 10, 20, 30, 255,  // row 0: base palette
                                         0, 0, 0, 0, 200, 100, 50, 255,    // see-through, changed 2
                                         200, 100, 50, 255, 10, 20, 30, 255};
  EXPECT_EQ(rgba, expected);

  // Pixels past the end of the picture's data stay transparent; no crash.
  std::vector<uint8_t> out(3, 7);
  RenderThroughCopper(out, list, palette, {1}, 2, 2, 0);
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out[3], 255);
  EXPECT_EQ(out[7], 0);
  EXPECT_TRUE(RenderThroughCopper(list, palette, pixels, -2, 3, 0).empty());

  // Off: every row uses the palette as it is.
  list.on = false;
  rgba = RenderThroughCopper(list, palette, pixels, 2, 3, 0);
  EXPECT_EQ(rgba[12], 40);
}

}  // namespace
}  // namespace qrl
