/*
 * Pins down the renumbering rules with small hand-checked palettes. The tests first build maps and
 * compare every entry, then apply maps to single numbers, colour lists and cycle ranges, and last
 * check which maps are refused. Expected maps read as old number to new number, so the value at
 * index i tells where colour i goes, not which colour ends up at i. User-facing sentences are
 * compared word for word, so rewording one means changing it here too.
 */
#include "palette/colour_map.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(ColourNumberMap, MoveAndSwap) {
  // Entry 2 becomes 5 and colours 3 to 5 step down by one; the next line is the same move
  // backwards, where colours 2 to 4 step up.
  EXPECT_EQ(MakeMoveColourMap(8, 2, 5), (ColourNumberMap{0, 1, 5, 2, 3, 4, 6, 7}));
  EXPECT_EQ(MakeMoveColourMap(8, 5, 2), (ColourNumberMap{0, 1, 3, 4, 5, 2, 6, 7}));
  EXPECT_EQ(MakeMoveColourMap(4, 1, 9), (ColourNumberMap{0, 1, 2, 3}));
  EXPECT_EQ(MakeMoveColourMap(4, -1, 2), (ColourNumberMap{0, 1, 2, 3}));
  EXPECT_EQ(MakeSwapColourMap(4, 0, 3), (ColourNumberMap{3, 1, 2, 0}));
  EXPECT_EQ(MakeSwapColourMap(4, 2, 2), (ColourNumberMap{0, 1, 2, 3}));
  EXPECT_EQ(MakeSwapColourMap(4, 2, 4), (ColourNumberMap{0, 1, 2, 3}));
}

// The map has three entries, so numbers 0 to 2 test clamping of entries and larger numbers test
// the path past the map's end.
TEST(ColourNumberMap, MappedValuesClampAndPassOutsideNumbers) {
  ColourNumberMap map{3, -2, 40};
  EXPECT_EQ(MapColourNumber(map, 8, 0), 3);
  EXPECT_EQ(MapColourNumber(map, 8, 1), 0);
  EXPECT_EQ(MapColourNumber(map, 8, 2), 7);
  EXPECT_EQ(MapColourNumber(map, 8, 5), 5);
  EXPECT_EQ(MapColourNumber(map, 8, 200), 7);
  EXPECT_EQ(MapColourNumber(map, 0, 5), 0);    // size below 1 counts as 1
  EXPECT_EQ(MapColourNumber(map, 900, 200), 200);  // above 256 counts as 256
  // 255 is outside the map, so it falls to the last colour of a palette of eight.
  EXPECT_EQ(ColourMapTable(map, 8)[255], 7);
}

TEST(ColourNumberMap, GatherPutsUsedAndSeeThroughFirst) {
  std::vector<uint64_t> uses(256, 0);
  uses[0] = 5;
  uses[3] = 1;
  uses[9] = 7;
  int32_t used = 0;
  // Colours 0, 3 and 9 are used and 15 is see-through, so they get 0 to 3; colour 1 is the first
  // unused one and gets 4.
  EXPECT_EQ(MakeGatherColourMap(uses, 16, 15, used),
            (ColourNumberMap{0, 4, 5, 1, 6, 7, 8, 9, 10, 2, 11, 12, 13, 14, 15, 3}));
  EXPECT_EQ(used, 4);
  std::vector<uint64_t> none(256, 0);
  MakeGatherColourMap(none, 16, 15, used);
  // The see-through colour is kept even when no pixel uses it.
  EXPECT_EQ(used, 1);
}

TEST(ColourNumberMap, RemapColourListDropsAndLowestWins) {
  // Each channel is the colour's number plus one, so {4, 4, 4} in a result is old colour 3.
  std::vector<Rgb> c{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
  // Gather-and-remove: colours 1 and 2 go past the new size of 2 and are dropped.
  EXPECT_EQ(RemapColourList(c, 4, {0, 2, 3, 1}, 2), (std::vector<Rgb>{{1, 1, 1}, {4, 4, 4}}));
  // Two colours aiming at one slot: the lower number wins, the empty slot is black.
  EXPECT_EQ(RemapColourList(c, 4, {1, 1, 2, 3}, 4), (std::vector<Rgb>{{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {4, 4, 4}}));
  // Only the first `oldSize` colours take part.
  EXPECT_EQ(RemapColourList(c, 2, {1, 0, 2, 3}, 4), (std::vector<Rgb>{{2, 2, 2}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}}));
}

TEST(ColourNumberMap, SortKeys) {
  // Greys (saturation below 0.08) go after every colour, darkest first; equal keys keep their order.
  std::vector<Rgb> c{{200, 200, 200}, {0, 0, 255}, {50, 50, 50}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
  ColourNumberMap byHue = MakeSortColourMap(c, 6, 0, 0, ColourSortKind::Hue, {});
  // Identity when the run is one colour; sort the whole run instead.
  EXPECT_EQ(byHue, (ColourNumberMap{0, 1, 2, 3, 4, 5}));
  byHue = MakeSortColourMap(c, 6, 0, 5, ColourSortKind::Hue, {});
  // Sorted by key the old numbers run 3, 5, 1, 4, 2, 0: red, green, the two blues in their old
  // order, then the darker grey before the lighter.
  EXPECT_EQ(byHue, (ColourNumberMap{5, 2, 4, 0, 3, 1}));
  // From 4 to 1 given the other way round: only colours 1..4 move.
  ColourNumberMap bright = MakeSortColourMap(c, 6, 4, 1, ColourSortKind::Brightness, {});
  // The two blues weigh about 29, the dark grey 50 and red about 76, giving the old order 1, 4, 2,
  // 3; colour 4 thus lands at 2.
  EXPECT_EQ(bright, (ColourNumberMap{0, 1, 3, 4, 2, 5}));
  std::vector<uint64_t> uses{1, 9, 3, 9, 0, 0};
  ColourNumberMap most = MakeSortColourMap(c, 6, 0, 5, ColourSortKind::MostUsed, uses);
  // Colours 1 and 3 tie at nine uses and keep their order, followed by 2 with three uses and 0
  // with one.
  EXPECT_EQ(most, (ColourNumberMap{3, 0, 2, 1, 4, 5}));
  EXPECT_STREQ(ColourSortName(ColourSortKind::MostUsed), "Most used first");
}

TEST(ColourNumberMap, CycleRangesFollowTheirColours) {
  CycleRange apart;  // kind 0 over 4..7, split by swapping 5 and 9
  apart.firstSlot = 4;
  apart.lastSlot = 7;
  CycleRange backwards;  // given 7..4, moved along whole
  backwards.firstSlot = 7;
  backwards.lastSlot = 4;
  CycleRange hue;
  hue.kind = 3;
  hue.firstSlot = 4;
  hue.lastSlot = 7;
  hue.name = "Sky";
  CycleRange chosen;
  chosen.kind = 1;
  chosen.slots = {5, 9, 1};
  CycleRange own;
  own.kind = 2;
  own.firstSlot = 9;
  // The vector holds copies, so the results are read from `cycles` and not from the ranges set up
  // above.
  std::vector<CycleRange> cycles{apart, hue, chosen, own};
  std::vector<std::string> messages;
  RemapCycleRanges(cycles, MakeSwapColourMap(16, 5, 9), 16, messages);
  EXPECT_EQ(cycles[0].kind, 1);
  EXPECT_EQ(cycles[0].slots, (std::vector<uint8_t>{4, 9, 6, 7}));
  EXPECT_EQ(cycles[1].kind, 3);
  EXPECT_EQ(cycles[1].firstSlot, 4);
  // A hue shift has no chosen-slot form here, so its ends stay at 4 and 7 and only a message is
  // added.
  EXPECT_EQ(cycles[1].lastSlot, 7);
  EXPECT_EQ(cycles[2].slots, (std::vector<uint8_t>{9, 5, 1}));
  EXPECT_EQ(cycles[3].firstSlot, 5);
  // Only the split range and the hue shift report, in the order of the ranges; chosen slots and
  // own colours are renumbered silently.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "a colour cycle now uses chosen slots, since its colours moved apart.");
  EXPECT_EQ(messages[1], "\"Sky\" covers colours that moved apart; check its range.");

  std::vector<CycleRange> along{backwards};
  // RemapCycleRanges appends to the list, so the earlier messages must go before the final check
  // for none.
  messages.clear();
  // Moving colour 0 to 10 shifts colours 1 to 10 down by one, so slots 4 to 7 stay together as 3
  // to 6.
  RemapCycleRanges(along, MakeMoveColourMap(16, 0, 10), 16, messages);
  EXPECT_EQ(along[0].firstSlot, 3);
  EXPECT_EQ(along[0].lastSlot, 6);
  EXPECT_TRUE(messages.empty());
}

TEST(ColourNumberMap, CheckRefusesWhatNamesNoColour) {
  std::string error;
  EXPECT_TRUE(CheckColourMap(MakeSwapColourMap(256, 0, 255), error));
  // The 257 case needs parentheses to mean 257 zeros; braces would make a map of two entries.
  struct Case { ColourNumberMap map; const char* sentence; } cases[] = {
      {{}, "The colour map is empty, so no colour would have a place to go."},
      {ColourNumberMap(257, 0), "The colour map has 257 entries, but a palette holds at most 256 colours."},
      {{0, 300}, "The colour map sends colour 1 to 300, which is not a colour number (0 to 255)."},
      {{-1}, "The colour map sends colour 0 to -1, which is not a colour number (0 to 255)."},
  };
  for (const Case& c : cases) {
    // Names the failing case in the test output, since all cases share the same two checks.
    SCOPED_TRACE(c.sentence);
    EXPECT_FALSE(CheckColourMap(c.map, error));
    EXPECT_EQ(error, c.sentence);
  }
}

}  // namespace
}  // namespace qrl
