/*
 * Checks machine profiles and their screen modes: default values, copying, names, lookups, colour
 * counts, export ids and the per-cell colour rules. Machine builds a profile from a group and a
 * name, and Cell builds the colour histogram the rule functions read. The lookups answer with
 * index 0 when nothing matches. The cell-rule table runs BrokenCellRule and IsCellLegal on the
 * same histograms, so the two have to agree.
 */
#include "machines/system_profile.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace qrl {
namespace {

// Fields other than group and name keep their defaults, so a test using this helper depends on
// those two alone.
SystemProfile Machine(std::string group, std::string name) {
  SystemProfile s;
  s.group = std::move(group);
  s.name = std::move(name);
  return s;
}

TEST(SystemProfile, DefaultsAndValueSemantics) {
  SystemProfile s;
  EXPECT_EQ(s.model, ColourModel::Bits);
  EXPECT_EQ(s.bits, 8);
  EXPECT_EQ(s.hues, 16);
  EXPECT_EQ(s.saturations, 2);
  EXPECT_EQ(s.brightnesses, 8);
  EXPECT_FLOAT_EQ(s.topSaturation, 0.6f);
  EXPECT_TRUE(s.table.empty());
  EXPECT_TRUE(s.modes.empty());

  ScreenMode m;
  EXPECT_EQ(m.width, 320);
  EXPECT_EQ(m.height, 200);
  EXPECT_EQ(m.maxColours, 256);
  EXPECT_EQ(m.cellColours, 2);
  EXPECT_EQ(m.sharedColour, -1);
  EXPECT_EQ(m.freeColour, -1);
  EXPECT_FALSE(m.HasCells());

  s.modes.push_back(StandardScreenMode());
  SystemProfile copy = s;
  EXPECT_EQ(copy, s);
  // The copy must own its modes: renaming one in it may not reach the profile it came from.
  copy.modes[0].name = "Other";
  EXPECT_EQ(s.modes[0].name, "Standard");
  EXPECT_NE(copy, s);
}

TEST(SystemProfile, StandardScreenMode) {
  ScreenMode m = StandardScreenMode();
  EXPECT_EQ(m.name, "Standard");
  EXPECT_EQ(m.width, 320);
  EXPECT_EQ(m.height, 200);
  EXPECT_EQ(m.maxColours, 16);
  EXPECT_FALSE(m.HasCells());
}

TEST(SystemProfile, FullNameAndFind) {
  // An empty group adds no leading space to the name.
  EXPECT_EQ(Machine("", "Generic").FullName(), "Generic");
  EXPECT_EQ(Machine("IBM PC", "CGA").FullName(), "IBM PC CGA");

  std::vector<SystemProfile> list = {Machine("", "Generic"), Machine("Sinclair", "ZX Spectrum"),
                                     Machine("IBM PC", "CGA")};
  EXPECT_EQ(FindSystemIndex(list, "Sinclair ZX Spectrum"), 1);
  EXPECT_EQ(FindSystemIndex(list, "IBM PC CGA"), 2);
  // Matching is case sensitive, and a miss gives 0, the same answer as a match on the first entry.
  // An empty list gives 0 too, so the result has to be bounds-checked before it is used as an
  // index.
  EXPECT_EQ(FindSystemIndex(list, "sinclair zx spectrum"), 0);
  EXPECT_EQ(FindSystemIndex(list, "Nothing"), 0);
  EXPECT_EQ(FindSystemIndex({}, "Generic"), 0);

  SystemProfile modes = Machine("", "M");
  EXPECT_EQ(modes.FindMode("a"), 0);
  // "b" and "B" differ only in case, so finding them at 1 and 2 shows that mode names are compared
  // exactly.
  for (const char* name : {"a", "b", "B"}) {
    modes.modes.push_back(StandardScreenMode());
    modes.modes.back().name = name;
  }
  EXPECT_EQ(modes.FindMode("B"), 2);
  EXPECT_EQ(modes.FindMode("b"), 1);
  EXPECT_EQ(modes.FindMode("c"), 0);
}

TEST(SystemProfile, DescribeColours) {
  SystemProfile s;
  EXPECT_EQ(s.DescribeColours(), "any 24-bit colour");
  // With no channel set on its own, all three follow bits: 3 + 3 + 3 = 9 bits, or 512 colours.
  s.bits = 3;
  EXPECT_EQ(s.DescribeColours(), "RGB333 (512 colours)");
  s.redBits = 3;
  s.greenBits = 3;
  s.blueBits = 2;
  EXPECT_EQ(s.DescribeColours(), "RGB332 (256 colours)");
  // Starting afresh drops the red and green widths. Only blue is then overridden, the others use
  // the default 8: 8 + 8 + 2 = 18 bits, 262144 colours.
  s = SystemProfile();
  s.blueBits = 2;
  EXPECT_EQ(s.DescribeColours(), "RGB882 (262144 colours)");

  s.model = ColourModel::Table;
  // The count comes from the table's length; the blueBits still set from above plays no part.
  s.table.assign(16, Rgb{});
  EXPECT_EQ(s.DescribeColours(), "a fixed table of 16 colours");
  s.model = ColourModel::Hsv;
  EXPECT_EQ(s.DescribeColours(), "16 hues, 2 saturation and 8 brightness levels");
}

TEST(SystemProfile, ColoursForMode) {
  SystemProfile table;
  table.model = ColourModel::Table;
  // The table is smaller than the mode's 16 colours, so its 9 entries are the limit.
  table.table.assign(9, Rgb{});
  ScreenMode m;
  m.maxColours = 16;
  EXPECT_EQ(table.ColoursForMode(m), 9);

  SystemProfile bits;
  // The mode's figure is held within 2 to 256: 1 is raised to 2, and 300 is cut to 256.
  m.maxColours = 1;
  EXPECT_EQ(bits.ColoursForMode(m), 2);
  m.maxColours = 300;
  EXPECT_EQ(bits.ColoursForMode(m), 256);

  // An empty table sets no limit; otherwise the mode would be left with no colours.
  SystemProfile emptyTable;
  emptyTable.model = ColourModel::Table;
  m.maxColours = 16;
  EXPECT_EQ(emptyTable.ColoursForMode(m), 16);
}

TEST(SystemProfile, ExportId) {
  SystemProfile s = Machine("Sinclair", "ZX Spectrum");
  EXPECT_EQ(ExportIdForSystem(s), "spectrum");
  // An id set on the profile wins over the one worked out from its name.
  s.exports = "next";
  EXPECT_EQ(ExportIdForSystem(s), "next");
  EXPECT_EQ(ExportIdForSystem(Machine("Sinclair", "ZX Spectrum Next")), "next");
  EXPECT_EQ(ExportIdForSystem(Machine("Commodore", "64")), "c64");
  EXPECT_EQ(ExportIdForSystem(Machine("Atari", "ST")), "atari");
  // The group and the name both count: another Atari, or a "64" without its group, gives an empty
  // id.
  EXPECT_EQ(ExportIdForSystem(Machine("Atari", "800")), "");
  EXPECT_EQ(ExportIdForSystem(Machine("", "64")), "");
}

// Counts start at zero and each listed colour adds one. Colours must be valid histogram indexes,
// as nothing here checks them.
CellHistogram Cell(std::initializer_list<int> colours) {
  CellHistogram h{};
  for (int c : colours) h[size_t(c)] += 1;
  return h;
}

TEST(CellRule, Cases) {
  ScreenMode spectrum;
  spectrum.cellWidth = spectrum.cellHeight = 8;
  spectrum.cellColours = 2;
  spectrum.groupSize = 8;
  spectrum.freeColour = 0;

  // Here the 16 colours split at 8, and a cell may take one from each half: 3 with 12 is fine, 3
  // with 5 is not.
  ScreenMode halves;
  halves.cellWidth = halves.cellHeight = 8;
  halves.cellColours = 2;
  halves.groupSize = 16;
  halves.halves = true;

  // The shared colour 0 comes on top of the three: 0, 1, 2, 3 passes, while 1, 2, 3, 4 has four of
  // its own.
  ScreenMode shared;
  shared.cellWidth = 4;
  shared.cellHeight = 8;
  shared.cellColours = 3;
  shared.sharedColour = 0;

  struct Case {
    const ScreenMode* mode;
    std::initializer_list<int> colours;
    // The number BrokenCellRule should return: 0 for a legal cell, 3 for too many colours, 4 for
    // mixed groups, 5 for two colours in one half.
    int broken;
  };
  const Case cases[] = {
      {&spectrum, {0, 9}, 0},      // 0 is also the bright group's black
      {&spectrum, {8, 1}, 0},      // 8 is the bright copy of the free colour
      {&spectrum, {9, 10}, 0},
      {&spectrum, {1, 9}, 4},      // two groups
      {&spectrum, {1, 2, 3}, 3},   // three colours
      {&spectrum, {0, 8, 1}, 0},   // 0 and 8 count as one
      {&spectrum, {0, 10}, 0},
      {&spectrum, {1, 10}, 4},
      {&spectrum, {0, 8, 2}, 0},
      {&spectrum, {}, 0},
      {&halves, {3, 12}, 0},
      {&halves, {3, 5}, 5},        // both in the first half
      {&halves, {3}, 0},
      {&shared, {0, 1, 2, 3}, 0},
      {&shared, {1, 2, 3, 4}, 3},
  };
  for (const Case& c : cases) {
    CellHistogram h = Cell(c.colours);
    EXPECT_EQ(BrokenCellRule(*c.mode, h), c.broken);
    EXPECT_EQ(IsCellLegal(*c.mode, h), c.broken == 0);
  }
}

TEST(CellRule, SharedColourAndOneColour) {
  ScreenMode one;
  one.cellWidth = one.cellHeight = 8;
  one.cellColours = 1;
  one.sharedColour = 5;
  // Colour 5 is shared and isn't counted, which leaves only 7. In the next cell 6 and 7 both
  // count, one too many.
  EXPECT_TRUE(IsCellLegal(one, Cell({5, 7})));
  EXPECT_FALSE(IsCellLegal(one, Cell({6, 7})));
  // A free colour or shared colour past 255 simply never applies.
  one.sharedColour = 300;
  EXPECT_FALSE(IsCellLegal(one, Cell({5, 7})));
}

}  // namespace
}  // namespace qrl
