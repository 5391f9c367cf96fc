/*
 * Exercises the copper list from editing to export: sorting, palettes and layer values for each
 * line, rendering, gradients, waves, the limit on changes per line and the Amiga words. Lists
 * handed straight to a reader are written in line order by hand, because only Sort and the
 * builders that call it put changes in order. Two tests use very long lists to get past the 16-bit
 * limits.
 */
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
  // The first four each break one rule: a negative line, a colour number above 255, one below 0
  // and a negative layer. Number 255 is the highest that stays.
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
  // The 65,535 palettes are numbered from 0, so the last is 65534.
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
  // One pixel of data for a 2 x 2 picture, into a buffer holding three 7s: it has to grow to 16
  // bytes and lose its old contents.
  RenderThroughCopper(out, list, palette, {1}, 2, 2, 0);
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out[3], 255);
  EXPECT_EQ(out[7], 0);
  EXPECT_TRUE(RenderThroughCopper(list, palette, pixels, -2, 3, 0).empty());

  // Off: every row uses the palette as it is.
  list.on = false;
  rgba = RenderThroughCopper(list, palette, pixels, 2, 3, 0);
  // Byte 12 is the red of the second pixel in row 1, which holds number 2: 40 from the palette,
  // where the change would give 200.
  EXPECT_EQ(rgba[12], 40);
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// Splits each word high byte first, so the expected lists below can be read as copper
// instructions: 0x2C07 becomes 2C 07.
std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) bytes.insert(bytes.end(), {uint8_t(w >> 8), uint8_t(w)});
  return bytes;
}

TEST(AmigaCopperWords, Cases) {
  // The last three changes cannot be expressed and make up the leftOut of 3. The first of them
  // misses by one colour number, since 31 is the highest.
  CopperList sky;
  sky.changes = {CopperChange::ColourChange(0, 0, {0, 0, 255}), CopperChange::ColourChange(0, 1, {255, 136, 0}),
                 CopperChange::ColourChange(220, 0, {17, 34, 51}),
                 CopperChange::ColourChange(230, 31, {255, 255, 255}),
                 CopperChange::ColourChange(240, 32, {1, 2, 3}),                 // no COLOR32
                 CopperChange::LayerChange(240, CopperKind::ScrollAcross, 0, 4),  // not a colour
                 CopperChange::ColourChange(300, 2, {9, 9, 9})};                 // display line 344
  struct Case {
    const char* name;
    CopperList list;
    int32_t first;
    std::vector<uint8_t> bytes;
    int32_t leftOut;
  } cases[] = {
      {"empty", CopperList{}, 0x2C, Words({0xFFFF, 0xFFFE}), 0},
      {"sky from line $2C", sky, 0x2C,
       Words({0x2C07, 0xFFFE, 0x0180, 0x000F, 0x0182, 0x0F80,  // line 0: two colours share one WAIT
              0xFFDF, 0xFFFE, 0x0807, 0xFFFE, 0x0180, 0x0123,  // line 220 = display 264: the wrap first
              0x1207, 0xFFFE, 0x01BE, 0x0FFF,                  // display 274, COLOR31, no second wrap
              0xFFFF, 0xFFFE}),
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at -1 so that the empty list, which leaves nothing out, proves that 0 is written.
    int32_t leftOut = -1;
    EXPECT_EQ(AmigaCopperWords(c.list, c.first, leftOut), c.bytes);
    EXPECT_EQ(leftOut, c.leftOut);
  }
}

TEST(CopperList, Gradients) {
  CopperList list;
  list.changes = {CopperChange::ColourChange(5, 3, {1, 1, 1}), CopperChange::ColourChange(50, 3, {2, 2, 2})};
  list.AddGradient(10, 0, 3, {100, 0, 0}, {0, 0, 100}, 5, {});  // backwards: lines 0..10 from blue to red
  EXPECT_EQ(list.changes, (std::vector<CopperChange>{CopperChange::ColourChange(0, 3, {0, 0, 100}),
                                                     CopperChange::ColourChange(5, 3, {50, 0, 50}),
                                                     CopperChange::ColourChange(10, 3, {100, 0, 0}),
                                                     CopperChange::ColourChange(50, 3, {2, 2, 2})}));
  CopperList one;
  // Number 300 is clamped to 255 and the step of 0 is raised to 1. On a single line t is 0, so the
  // first colour is used.
  one.AddGradient(7, 7, 300, {10, 20, 30}, {200, 200, 200}, 0, {});
  EXPECT_EQ(one.changes, (std::vector<CopperChange>{CopperChange::ColourChange(7, 255, {10, 20, 30})}));
  // Four bits a gun: black to white over 101 lines makes one change a level.
  auto snap = [](Rgb c) { return Rgb{uint8_t(c.r / 17 * 17), uint8_t(c.g / 17 * 17), uint8_t(c.b / 17 * 17)}; };
  CopperList grey;
  grey.AddGradient(0, 100, 0, {0, 0, 0}, {255, 255, 255}, 0, snap);
  ASSERT_EQ(grey.changes.size(), 16u);
  EXPECT_EQ(grey.changes.back().colour, (Rgb{255, 255, 255}));
  EXPECT_EQ(grey.changes.back().line, 100);
}

TEST(CopperList, Waves) {
  CopperList list;
  list.changes = {CopperChange::LayerChange(6, CopperKind::ScrollAcross, 1, 77),
                  CopperChange::LayerChange(6, CopperKind::ScrollDown, 1, 5)};
  list.AddWave(5, 3, 1, true, 10, 1, 90);  // period 2: +10, -10, +10 on lines 3..5, then 0 on line 6
  auto across = [](int32_t line, int32_t v) { return CopperChange::LayerChange(line, CopperKind::ScrollAcross, 1, v); };
  // The old scroll-down change of line 6 stays, ahead of the new change there.
  EXPECT_EQ(list.changes, (std::vector<CopperChange>{across(3, 10), across(4, -10), across(5, 10),
                                                     CopperChange::LayerChange(6, CopperKind::ScrollDown, 1, 5),
                                                     across(6, 0)}));
  CopperList flat;
  // Amplitude 0 gives 0 on each line, yet the first line still writes its change, so that a scroll
  // set further up cannot carry on into the run.
  flat.AddWave(0, 9, 0, false, 0, 4, 0);  // one change for the run and one below it
  EXPECT_EQ(flat.changes.size(), 2u);
  EXPECT_EQ(flat.changes[1].line, 10);
}

TEST(CopperList, LinesAndTheMachineLimit) {
  auto on = [](int32_t line, int32_t count) {
    std::vector<CopperChange> changes;
    for (int32_t i = 0; i < count; ++i) changes.push_back(CopperChange::ColourChange(line, i, {1, 2, 3}));
    return changes;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> lines;  // line, changes on it
    int32_t limit;
    int32_t lineCount;
    std::string warning;
  } cases[] = {
      {"no limit", {{10, 3}, {40, 4}}, 0, 2, ""},
      {"two over", {{10, 3}, {20, 2}, {40, 4}}, 2, 3, "2 lines have more than 2 changes: 10 (3), 40 (4)"},
      {"at the limit", {{10, 2}}, 2, 1, ""},
      {"more than six",
       {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}},
       1,
       7,
       "7 lines have more than 1 changes: 1 (2), 2 (2), 3 (2), 4 (2), 5 (2), 6 (2), ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CopperList list;
    list.maxPerLine = c.limit;
    for (auto [line, count] : c.lines)
      for (const CopperChange& change : on(line, count)) list.changes.push_back(change);
    EXPECT_EQ(CopperLineCount(list), c.lineCount);
    // A line exactly at the limit is allowed: two changes under a limit of 2 give no warning.
    EXPECT_EQ(CopperLimitWarning(list), c.warning);
  }
}

TEST(CopperList, AHundredThousandChangesKeepTheirLines) {
  // A tall map's list: every change kept exactly by sorting, and a save or a
  // table export refused with a sentence rather than merged (the palettes'
  // cap is CopperPalettes.CapsThePaletteCount's).
  CopperList list;
  // One change on each line, already in order, so sorting has nothing to move, merge or drop.
  for (int32_t y = 0; y < 100000; ++y)
    list.changes.push_back(CopperChange::ColourChange(y, y % 2, {uint8_t(y), uint8_t(y >> 8), 0}));
  CopperList sorted = list;
  sorted.Sort();
  EXPECT_EQ(sorted, list);
  EXPECT_NE(CopperSaveRefusal(list).find("line 65537"), std::string::npos);
  std::string refusal;
  // The first 65,536 changes would fit, but the table comes back empty rather than cut short.
  EXPECT_TRUE(CopperTableBytes(list, refusal).empty());
  EXPECT_NE(refusal.find("line 65537"), std::string::npos);
}

}  // namespace
}  // namespace qrl

