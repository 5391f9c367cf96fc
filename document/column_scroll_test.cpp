/*
 * Checks the column scroll functions on small hand-made layers whose results can be worked out on
 * paper. Two builders make the layers, one with a table and one with links, and many tests run a
 * list of named cases through one loop. The cases lean on the edges: negative values, halves, the
 * ends of the 16-bit and 32-bit ranges, NaN, rings of links and empty tables. Edits are checked
 * both for what they write and for leaving the layer equal to a copy when they refuse. The last
 * test writes real files in a temporary folder that is removed when the test ends.
 */
#include "document/column_scroll.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

namespace qrl {
namespace {

namespace fs = std::filesystem;

// With no arguments the table is empty, which stands for column scroll turned off. Content is left
// at its default, which the edits accept as a tile layer.
MapLayerInfo ScrollTableLayer(std::vector<int16_t> table = {}, int32_t width = 16) {
  MapLayerInfo layer;
  layer.columnScrolls = std::move(table);
  layer.columnWidth = width;
  return layer;
}

// The ratio scales the scrolls of the layers reached through this layer's link, not its own
// scrollX. A link of -1 ends the walk.
MapLayerInfo LinkedScroll(int32_t scrollX, float ratioX, int32_t linked, uint8_t follow = 0) {
  MapLayerInfo layer;
  layer.scrollX = scrollX;
  layer.ratioX = ratioX;
  layer.linkedLayer = linked;
  layer.columnsFollow = follow;
  return layer;
}

// Each case multiplies speed by seconds, takes the floor and wraps it into the table. Going
// backwards past one turn, -300 leaves a remainder of -6 in a table of 7, and 7 - 6 = 1. The case
// far along reaches 240e9 columns, too many for 32 bits but still exact in a double.
TEST(ColumnScroll, PhaseTurnsWithTheClockForEitherSignOfTheSpeed) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float speed;
    double seconds;
    bool playing;
    size_t entries;
    int32_t want;
  } cases[] = {
      {"speed 2 at 1.7 s", 2.0f, 1.7, true, 10, 3},
      {"speed -2 at 1.7 s: floor of -3.4 is -4", -2.0f, 1.7, true, 10, 6},
      {"stopped clock", 2.0f, 1.7, false, 10, 0},
      {"still table", 0.0f, 5.0, true, 10, 0},
      {"one entry", 5.0f, 3.3, true, 1, 0},
      {"no table", 2.0f, 1.7, true, 0, 0},
      {"past one turn", 3.0f, 100.0, true, 7, 300 % 7},
      {"past one turn backwards", -3.0f, 100.0, true, 7, 1},
      {"whole turns", 1.0f, 20.0, true, 10, 0},
      {"speed not a number", nan, 1.0, true, 10, 0},
      {"no finite product", 240.0f, 1e308, true, 10, 0},
      {"far along, exactly", 240.0f, 1e9, true, 7, int32_t(int64_t(240e9) % 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry values do not matter here, since the phase depends on the table's length alone. A
    // length of 0 gives the case without a table.
    MapLayerInfo layer = ScrollTableLayer(std::vector<int16_t>(c.entries, 0));
    layer.columnSpeed = c.speed;
    EXPECT_EQ(ColumnScrollPhase(layer, {c.playing, c.seconds}), c.want);
  }
}

TEST(ColumnScroll, OriginFollowsTheScreenTheLayerOrTheMap) {
  // Layer 2 links to layer 1 at half speed, layer 1 to layer 0.
  const std::vector<MapLayerInfo> chain = {LinkedScroll(100, 1.0f, -1), LinkedScroll(7, 1.0f, 0),
                                           LinkedScroll(10, 0.5f, 1)};
  // The list is taken by value, so each call sets the mode on its own copy and chain stays the
  // same for the next check.
  auto follow = [](std::vector<MapLayerInfo> layers, int32_t index, uint8_t mode) {
    layers[size_t(index)].columnsFollow = mode;
    return ColumnScrollOrigin(layers, index);
  };
  EXPECT_EQ(follow(chain, 2, 0), 0);
  EXPECT_EQ(follow(chain, 2, 1), 10 + 4 + 50);  // halves rounded away from zero
  // Following the map starts at layer 0 whichever layer asks, so layer 2's own scroll of 10 plays
  // no part.
  EXPECT_EQ(follow(chain, 2, 2), 100);          // layer 0 links nowhere
  EXPECT_EQ(follow(chain, 2, 3), 0);
  // Layer 1 adds its own 7 and then layer 0's 100 at ratio 1.
  EXPECT_EQ(follow(chain, 1, 1), 107);
  // An index just past the list, a negative one and an empty list each give 0 instead of reading a
  // layer.
  EXPECT_EQ(ColumnScrollOrigin(chain, 3), 0);
  EXPECT_EQ(ColumnScrollOrigin(chain, -1), 0);
  EXPECT_EQ(ColumnScrollOrigin({}, 0), 0);

  // The map's scroll: layer 0 follows layer 1 at half speed, which links
  // back to layer 0, where the walk ends.
  std::vector<MapLayerInfo> back = {LinkedScroll(100, 0.5f, 1), LinkedScroll(7, 3.0f, 0), LinkedScroll(0, 1.0f, -1, 2)};
  // Layer 0 gives 100 and layer 1 gives 7 x 0.5 = 3.5, rounded to 4. Layer 1's ratio of 3 is not
  // used, because its link to layer 0 ends the walk.
  EXPECT_EQ(ColumnScrollOrigin(back, 2), 104);
  back[1].scrollX = -7;  // -3.5 rounds to -4
  EXPECT_EQ(ColumnScrollOrigin(back, 2), 96);

  // Two layers linked to each other: each scroll once.
  std::vector<MapLayerInfo> pair = {LinkedScroll(0, 1.0f, -1), LinkedScroll(7, 2.0f, 2), LinkedScroll(10, 0.5f, 1, 1)};
  // Layer 2 gives 10 and layer 1 gives 3.5, rounded to 4. A second visit to layer 2 would add
  // another 10 and show as 24.
  EXPECT_EQ(ColumnScrollOrigin(pair, 2), 14);

  // Loops that miss the start: 16 scrolls for the layer, the map's walk 16
  // links (17 scrolls).
  std::vector<MapLayerInfo> loop = {LinkedScroll(1, 1.0f, 1), LinkedScroll(1, 1.0f, 2), LinkedScroll(1, 1.0f, 1),
                                    LinkedScroll(1, 1.0f, 1, 1)};
  // Every scroll and ratio is 1, so the result is simply the number of layers added on the way 3,
  // 1, 2, 1 and so on.
  EXPECT_EQ(ColumnScrollOrigin(loop, 3), 16);
  loop[3].columnsFollow = 2;
  EXPECT_EQ(ColumnScrollOrigin(loop, 3), 17);
}

TEST(ColumnScroll, OriginHoldsHugeAndBrokenScrolls) {
  const int32_t big = std::numeric_limits<int32_t>::max();
  std::vector<MapLayerInfo> layers = {LinkedScroll(big, 1.0f, -1), LinkedScroll(big, 1.0f, 0, 1)};
  // The true sum is twice the largest 32-bit value; a 32-bit addition would wrap it to a negative
  // origin.
  EXPECT_EQ(ColumnScrollOrigin(layers, 1), big);
  layers[0].scrollX = layers[1].scrollX = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(ColumnScrollOrigin(layers, 1), std::numeric_limits<int32_t>::min());
  layers[1].scrollX = 5;
  layers[1].ratioX = std::numeric_limits<float>::quiet_NaN();
  // Layer 0's scroll times NaN counts as 0, so layer 1's own 5 is left.
  EXPECT_EQ(ColumnScrollOrigin(layers, 1), 5);
  layers[1].ratioX = std::numeric_limits<float>::infinity();
  layers[0].scrollX = 3;
  // 3 times infinity is held to the largest 32-bit value, and adding 5 must not push the total
  // past it.
  EXPECT_EQ(ColumnScrollOrigin(layers, 1), big);
  layers[0].linkedLayer = 7;  // a link past the list ends the walk
  layers[1].columnsFollow = 2;
  EXPECT_EQ(ColumnScrollOrigin(layers, 1), 3);
}

// Each entry holds its own index, so the entry number and the shift must be equal and one expected
// value serves both. Column x -1 has to show entry 6, the last one, and x -17 entry 5. In the last
// case 2^31 / 16 is 2^27 columns, which leaves 1 in a table of 7.
TEST(ColumnScroll, CanvasColumnsShowTheirEntries) {
  const MapLayerInfo layer = ScrollTableLayer({0, 1, 2, 3, 4, 5, 6});
  struct Case {
    int32_t origin, phase, x, entry;
  } cases[] = {
      {0, 0, 0, 0},   {0, 0, 15, 0},
      {0, 0, 16, 1},  {0, 0, 111, 6},
      {0, 0, 112, 0}, {0, 0, -1, 6},
      {0, 0, -16, 6}, {0, 0, -17, 5},
      {0, 3, 0, 3},   {0, 3, 64, 0},
      {5, 0, 11, 1},  {-5, 0, 4, 6},
      {0, -1, 0, 6},  {std::numeric_limits<int32_t>::max(), 0, 1, 1},  // 2^27 columns on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "origin " << c.origin << " phase " << c.phase << " x " << c.x);
    EXPECT_EQ(ColumnScrollEntry(layer, c.origin, c.phase, c.x), c.entry);
    EXPECT_EQ(ColumnScrollShift(layer, c.origin, c.phase, c.x), c.entry);
  }
  // An empty table gives -1 as the entry but 0 as the shift, so a caller of the shift needs no
  // test of its own.
  EXPECT_EQ(ColumnScrollEntry(ScrollTableLayer(), 0, 0, 5), -1);
  EXPECT_EQ(ColumnScrollShift(ScrollTableLayer(), 0, 0, 5), 0);
  EXPECT_EQ(ColumnScrollEntry(ScrollTableLayer({9, 8, 7}, 0), 0, 0, 2), 2);  // a width of 0 counts as 1
}

// Follows one layer through on, off, width and fit, each step starting from the state the one
// before left. The error string is shared because these calls are expected to succeed.
TEST(ColumnScroll, TurningOnCoversTheMapAndWidthChangesKeepTheEntries) {
  std::string error;
  MapLayerInfo layer = ScrollTableLayer({}, 0);
  // The width of 0 is replaced by 16, and 100 pixels need 7 columns, the last only partly on the
  // map.
  ASSERT_TRUE(SetColumnScrollOn(layer, true, 100, error)) << error;
  EXPECT_EQ(layer.columnWidth, 16);
  EXPECT_EQ(layer.columnScrolls, std::vector<int16_t>(7, 0));

  layer.columnScrolls = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_TRUE(SetColumnScrollOn(layer, true, 100, error));  // already on: kept
  EXPECT_EQ(layer.columnScrolls.size(), 7u);
  ASSERT_TRUE(SetColumnScrollOn(layer, false, 100, error));
  EXPECT_TRUE(layer.columnScrolls.empty());
  // Turning off throws the entries away, so turning on again starts from zeros and does not bring
  // 1 to 7 back.
  ASSERT_TRUE(SetColumnScrollOn(layer, true, 100, error));
  EXPECT_EQ(layer.columnScrolls, std::vector<int16_t>(7, 0));

  layer.columnScrolls = {1, 2, 3, 4, 5, 6, 7};
  // 100 pixels at width 8 need 13 columns: the 7 entries stay in front and 6 zeros follow.
  ASSERT_TRUE(SetColumnWidth(layer, 8, 100, error)) << error;
  EXPECT_EQ(layer.columnWidth, 8);
  EXPECT_EQ(layer.columnScrolls, (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0}));
  // One column of 256 covers the whole map, so the other 12 entries are cut off.
  ASSERT_TRUE(SetColumnWidth(layer, 256, 100, error));
  EXPECT_EQ(layer.columnScrolls, std::vector<int16_t>{1});

  // The fields are set directly to get a table shorter than its map, a state that SetColumnWidth
  // would not leave behind.
  layer.columnWidth = 8;
  layer.columnScrolls = {1, 2, 3};
  EXPECT_EQ(ColumnsForWidth(100, layer.columnWidth), 13);
  // 50 pixels at width 8 need 7 columns, so the table grows; the map of 9 pixels below needs 2, so
  // it shrinks.
  ASSERT_TRUE(FitColumnTable(layer, 50, error));
  EXPECT_EQ(layer.columnScrolls, (std::vector<int16_t>{1, 2, 3, 0, 0, 0, 0}));
  ASSERT_TRUE(FitColumnTable(layer, 9, error));
  EXPECT_EQ(layer.columnScrolls, (std::vector<int16_t>{1, 2}));
  EXPECT_EQ(ColumnsForWidth(0, 8), 1);
  EXPECT_EQ(ColumnsForWidth(100, -3), 100);

  // The longest table a project file keeps, and no longer.
  MapLayerInfo fine = ScrollTableLayer({}, 1);
  // Width 1 makes the column count equal to the map width, which puts the table exactly on the
  // limit. One pixel more is refused in the test of bad input.
  ASSERT_TRUE(SetColumnScrollOn(fine, true, kMaxColumnScrolls, error)) << error;
  EXPECT_EQ(fine.columnScrolls.size(), size_t(kMaxColumnScrolls));
}

// The waves 8 high and 8 long move 45 degrees a column, so entry 1 is 8 x 0.707 = 5.66, rounded to
// 6. With wavelength 0 counted as 1, every column is a whole turn on and rounds to 0. The highest
// wave starts at 270 degrees, where -32768 x -1 is one more than 16 bits hold. The half slopes
// show 0.5 going to 1 and -0.5 to -1.
TEST(ColumnScroll, WavesAndSlopesFillTheTable) {
  std::string error;
  struct Case {
    const char* name;
    size_t entries;
    std::function<bool(MapLayerInfo&)> edit;
    std::vector<int16_t> want;
  } cases[] = {
      {"wave 8 high, 8 long",
       9,
       [&](MapLayerInfo& l) { return MakeColumnWave(l, 8, 8, 0, error); },
       {0, 6, 8, 6, 0, -6, -8, -6, 0}},
      {"wave a quarter on", 4, [&](MapLayerInfo& l) { return MakeColumnWave(l, 8, 8, 90, error); }, {8, 6, 0, -6}},
      {"wave upside down", 3, [&](MapLayerInfo& l) { return MakeColumnWave(l, -8, 8, 0, error); }, {0, -6, -8}},
      {"wavelength 0 counts as 1", 3, [&](MapLayerInfo& l) { return MakeColumnWave(l, 100, 0, 0, error); }, {0, 0, 0}},
      {"highest wave", 2, [&](MapLayerInfo& l) { return MakeColumnWave(l, -32768, 2, 270, error); }, {32767, -32768}},
      {"slope 0 to 16", 5, [&](MapLayerInfo& l) { return MakeColumnSlope(l, 0, 16, error); }, {0, 4, 8, 12, 16}},
      {"slope halves up", 3, [&](MapLayerInfo& l) { return MakeColumnSlope(l, 0, 1, error); }, {0, 1, 1}},
      {"slope halves down", 3, [&](MapLayerInfo& l) { return MakeColumnSlope(l, 0, -1, error); }, {0, -1, -1}},
      {"slope of one entry", 1, [&](MapLayerInfo& l) { return MakeColumnSlope(l, 5, 16, error); }, {5}},
      {"widest slope", 2, [&](MapLayerInfo& l) { return MakeColumnSlope(l, 32767, -32768, error); }, {32767, -32768}},
      {"flat", 3, [&](MapLayerInfo& l) { return FlattenColumnScroll(l, error); }, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The entries start at 99, a value no case expects, so an entry that the edit skips stands
    // out.
    MapLayerInfo layer = ScrollTableLayer(std::vector<int16_t>(c.entries, 99));
    ASSERT_TRUE(c.edit(layer)) << error;
    EXPECT_EQ(layer.columnScrolls, c.want);
  }
}

TEST(ColumnScroll, StripDrawingFillsTheColumnsBetweenOnALine) {
  std::vector<int16_t> table(12, 0);
  ColumnStroke stroke;
  // False, because a 0 is written over a 0. The stroke must still remember column 2, as the next
  // step draws its line from there.
  EXPECT_FALSE(DrawColumnScroll(table, stroke, 2, 0));  // the first step sets only its column
  EXPECT_EQ(stroke.lastColumn, 2);
  // The value rises 70 over 7 columns, so columns 3 to 8 take steps of 10 between the two ends.
  EXPECT_TRUE(DrawColumnScroll(table, stroke, 9, 70));
  EXPECT_EQ(table, (std::vector<int16_t>{0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 0, 0}));
  // Back from 70 to -5 over 3 columns is 25 a column: 45 at column 8 and 20 at column 7. The end
  // at column 9 keeps its 70.
  EXPECT_TRUE(DrawColumnScroll(table, stroke, 6, -5));  // and back
  EXPECT_EQ(table, (std::vector<int16_t>{0, 0, 0, 10, 20, 30, -5, 20, 45, 70, 0, 0}));
  EXPECT_TRUE(DrawColumnScroll(table, stroke, 11, 40000));  // held to 16 bits
  EXPECT_EQ(table[11], 32767);
  EXPECT_EQ(stroke.lastValue, 32767);
  // Column 10 lies 4 of 5 columns along the line from -5 to the held 32767, about 26213. A line
  // aimed at the raw 40000 would give 31999 there.
  EXPECT_EQ(table[10], int16_t(std::lround(-5 + (32767 + 5) * 4 / 5.0)));

  const std::vector<int16_t> before = table;
  const ColumnStroke keep = stroke;
  // Column 12 is one past the last entry. Neither the table nor the stroke may change, so a
  // pointer that leaves and returns goes on from the last good column.
  EXPECT_FALSE(DrawColumnScroll(table, stroke, 12, 1));
  EXPECT_FALSE(DrawColumnScroll(table, stroke, -1, 1));
  EXPECT_EQ(table, before);
  EXPECT_EQ(stroke.lastColumn, keep.lastColumn);

  std::vector<int16_t> none;
  ColumnStroke fresh;
  EXPECT_FALSE(DrawColumnScroll(none, fresh, 0, 3));
  EXPECT_EQ(fresh.lastColumn, -1);
}

TEST(ColumnScroll, StripArithmetic) {
  // Half of 90 less the margin of 4 is 41. The largest entry is only 3, so 8 is used as the
  // divisor.
  EXPECT_FLOAT_EQ(ColumnStripScale({1, -3}, 90.0f), 41.0f / 8.0f);  // at least 8
  // The size of -32768 is 32768, which does not fit in 16 bits and so must be taken in a wider
  // type.
  EXPECT_FLOAT_EQ(ColumnStripScale({1, -32768}, 90.0f), 41.0f / 32768.0f);
  EXPECT_EQ(ColumnStripColumn(10.0f, 10.0f, 100.0f, 10), 0);
  // Ten columns on 100 units make slots of 10: (29.9 - 10) / 10 = 1.99, which is still column 1.
  EXPECT_EQ(ColumnStripColumn(29.9f, 10.0f, 100.0f, 10), 1);
  EXPECT_EQ(ColumnStripColumn(-50.0f, 10.0f, 100.0f, 10), 0);
  EXPECT_EQ(ColumnStripColumn(500.0f, 10.0f, 100.0f, 10), 9);
  EXPECT_EQ(ColumnStripColumn(50.0f, 10.0f, 0.0f, 10), 0);
  EXPECT_EQ(ColumnStripColumn(50.0f, 10.0f, 100.0f, 0), 0);
  // The pointer lies 10 units above the zero line, and at 2 units for each pixel of scroll that is
  // 5.
  EXPECT_EQ(ColumnStripValue(40.0f, 50.0f, 2.0f), 5);
  EXPECT_EQ(ColumnStripValue(55.0f, 50.0f, 2.0f), -3);  // -2.5 away from zero
  // The quotient is about 1e12, past even 32 bits, and must end at the 16-bit limit.
  EXPECT_EQ(ColumnStripValue(-1e9f, 50.0f, 0.001f), 32767);
  EXPECT_EQ(ColumnStripValue(40.0f, 50.0f, 0.0f), 0);

  const MapLayerInfo layer = ScrollTableLayer({0, 0, 0, -5});
  EXPECT_EQ(ColumnHoverText(layer, 3), "Column 3 (x 48 to 63): -5");
  EXPECT_EQ(ColumnHoverText(layer, 4), "");
  EXPECT_EQ(ColumnHoverText(layer, -1), "");
}

// Each case makes one bad edit and expects false, a sentence and an unchanged layer. The object
// layer does have a table, so nothing but its kind can be the reason for the refusal. The case of
// width 1 passes the width check and fails on the length of 70000, which shows that the width is
// not stored before the length is known.
TEST(ColumnScroll, BadInputGetsASentenceAndChangesNothing) {
  MapLayerInfo objects = ScrollTableLayer({1, 2, 3});
  objects.content = ObjectLayerPart{};
  MapLayerInfo off = ScrollTableLayer();
  const MapLayerInfo on = ScrollTableLayer({1, 2, 3}, 16);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    // Each case owns its layer, so an edit that did change something could not reach the next
    // case.
    MapLayerInfo layer;
    std::function<bool(MapLayerInfo&, std::string&)> edit;
  } cases[] = {
      {"on for an object layer", objects,
       [](MapLayerInfo& l, std::string& e) { return SetColumnScrollOn(l, true, 100, e); }},
      {"off for an object layer", objects,
       [](MapLayerInfo& l, std::string& e) { return SetColumnScrollOn(l, false, 100, e); }},
      {"speed of an object layer", objects, [](MapLayerInfo& l, std::string& e) { return SetColumnSpeed(l, 1.0f, e); }},
      {"follow of an object layer", objects, [](MapLayerInfo& l, std::string& e) { return SetColumnsFollow(l, 1, e); }},
      {"on for a map 0 wide", off, [](MapLayerInfo& l, std::string& e) { return SetColumnScrollOn(l, true, 0, e); }},
      {"on for a map -5 wide", off, [](MapLayerInfo& l, std::string& e) { return SetColumnScrollOn(l, true, -5, e); }},
      {"more columns than a file keeps", ScrollTableLayer({}, 1),
       [](MapLayerInfo& l, std::string& e) { return SetColumnScrollOn(l, true, kMaxColumnScrolls + 1, e); }},
      {"width 0", on, [](MapLayerInfo& l, std::string& e) { return SetColumnWidth(l, 0, 100, e); }},
      {"width 257", on, [](MapLayerInfo& l, std::string& e) { return SetColumnWidth(l, 257, 100, e); }},
      {"width of 2^31 - 1", on,
       [](MapLayerInfo& l, std::string& e) { return SetColumnWidth(l, std::numeric_limits<int32_t>::max(), 100, e); }},
      {"width 1 for too wide a map", on,
       [](MapLayerInfo& l, std::string& e) { return SetColumnWidth(l, 1, 70000, e); }},
      {"width of a table that is off", off,
       [](MapLayerInfo& l, std::string& e) { return SetColumnWidth(l, 8, 100, e); }},
      {"fit for a map 0 wide", on, [](MapLayerInfo& l, std::string& e) { return FitColumnTable(l, 0, e); }},
      {"fit a table that is off", off, [](MapLayerInfo& l, std::string& e) { return FitColumnTable(l, 100, e); }},
      {"wave 32768 high", on, [](MapLayerInfo& l, std::string& e) { return MakeColumnWave(l, 32768, 8, 0, e); }},
      {"wave on a table that is off", off,
       [](MapLayerInfo& l, std::string& e) { return MakeColumnWave(l, 8, 8, 0, e); }},
      {"slope to 32768", on, [](MapLayerInfo& l, std::string& e) { return MakeColumnSlope(l, 0, 32768, e); }},
      {"slope from -2^31", on,
       [](MapLayerInfo& l, std::string& e) { return MakeColumnSlope(l, std::numeric_limits<int32_t>::min(), 0, e); }},
      {"slope on a table that is off", off,
       [](MapLayerInfo& l, std::string& e) { return MakeColumnSlope(l, 0, 8, e); }},
      {"flat on a table that is off", off, [](MapLayerInfo& l, std::string& e) { return FlattenColumnScroll(l, e); }},
      {"follow 3", on, [](MapLayerInfo& l, std::string& e) { return SetColumnsFollow(l, 3, e); }},
      {"follow -1", on, [](MapLayerInfo& l, std::string& e) { return SetColumnsFollow(l, -1, e); }},
      {"speed 241", on, [](MapLayerInfo& l, std::string& e) { return SetColumnSpeed(l, 241.0f, e); }},
      {"speed not a number", on, [nan](MapLayerInfo& l, std::string& e) { return SetColumnSpeed(l, nan, e); }},
      {"endless speed", on,
       [](MapLayerInfo& l, std::string& e) { return SetColumnSpeed(l, -std::numeric_limits<float>::infinity(), e); }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MapLayerInfo before = c.layer;
    // A new string for each case, so a sentence from an earlier refusal cannot satisfy the checks
    // below.
    std::string error;
    EXPECT_FALSE(c.edit(c.layer, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.back(), '.');
    // Compares the whole layer and not just the table, so a stray write to the width, the speed or
    // the follow mode shows too.
    EXPECT_EQ(c.layer, before);
  }
}

TEST(ColumnScroll, GoodSettingsAreTaken) {
  std::string error;
  MapLayerInfo layer = ScrollTableLayer({1});
  ASSERT_TRUE(SetColumnsFollow(layer, 2, error));
  EXPECT_EQ(layer.columnsFollow, 2);
  // The limit itself is accepted; 241 is refused in the test above.
  ASSERT_TRUE(SetColumnSpeed(layer, -240.0f, error));
  EXPECT_EQ(layer.columnSpeed, -240.0f);
  // Speeds may be fractions: 0.05 turns the table one column in 20 seconds and must not be rounded
  // away.
  ASSERT_TRUE(SetColumnSpeed(layer, 0.05f, error));
  EXPECT_EQ(layer.columnSpeed, 0.05f);
}

// Ties the folder to the test's scope, so it is removed even when a failed ASSERT leaves the test
// early. The process id keeps test programs running at the same time out of each other's folder.
// The path is set before the constructor's body runs, which is why the body can use it.
struct ColumnScrollFolder {
  fs::path path = fs::temp_directory_path() / ("qrl-column-scroll-" + std::to_string(getpid()));
  ColumnScrollFolder() { fs::create_directories(path); }
  ~ColumnScrollFolder() { fs::remove_all(path); }
};

std::string ReadColumnScrollFile(const fs::path& path) {
  // Binary mode keeps line-end bytes as they are, and the stream buffer iterator does not skip
  // white space, so the result matches the file byte for byte.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ColumnScroll, ExportsTheTableAsBytesCOrAssembler) {
  // In two's complement -2 is 0xFFFE, so FE comes first here and FF first in the check below. The
  // asymmetric 0x1234 would show swapped bytes at once.
  EXPECT_EQ(ColumnScrollBytes({1, -2, 0x1234}, false), (std::vector<uint8_t>{0x01, 0x00, 0xFE, 0xFF, 0x34, 0x12}));
  EXPECT_EQ(ColumnScrollBytes({1, -2, 0x1234}, true), (std::vector<uint8_t>{0x00, 0x01, 0xFF, 0xFE, 0x12, 0x34}));
  EXPECT_TRUE(ColumnScrollBytes({}, true).empty());

  // The accented letter is two bytes in UTF-8, so it turns into two underscores. An empty path and
  // a leading digit both get the prefix.
  struct Name {
    const char* path;
    const char* symbol;
  } names[] = {{"Level 1 water.inc", "Level_1_water"},
               {"/a/b/1st.h", "columns_1st"},
               {"x-y.bin", "x_y"},
               {"dir/Wave\xC3\xA9.asm", "Wave__"},
               {"", "columns_"},
               {"9", "columns_9"}};
  for (const Name& n : names) {
    SCOPED_TRACE(n.path);
    EXPECT_EQ(ColumnScrollSymbol(n.path), n.symbol);
  }

  MapLayerInfo layer = ScrollTableLayer({1, -2});
  EXPECT_EQ(ColumnScrollComment(layer, true), "Column scroll: 2 columns of 16 pixels, signed 16-bit big-endian");
  layer.columnSpeed = -1.5f;
  // A width of 0 is described as 1, the same width that the lookup uses for it.
  layer.columnWidth = 0;
  EXPECT_EQ(ColumnScrollComment(layer, false),
            "Column scroll: 2 columns of 1 pixels, signed 16-bit little-endian (the table turns along as it plays)");
  layer.columnSpeed = 0.0f;
  layer.columnWidth = 16;

  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(ColumnScrollFile(layer, "Level 1 water.inc", true, file, error)) << error;
  EXPECT_EQ(std::string(file.begin(), file.end()),
            "; Column scroll: 2 columns of 16 pixels, signed 16-bit big-endian\n"
            "Level_1_water:\n"
            "    db $00,$01,$FF,$FE\n");
  // The capital H still selects C text. The array size of 4 counts bytes, two for each of the two
  // entries.
  ASSERT_TRUE(ColumnScrollFile(layer, "1st.H", false, file, error)) << error;
  EXPECT_EQ(std::string(file.begin(), file.end()),
            "// Column scroll: 2 columns of 16 pixels, signed 16-bit little-endian\n"
            "const unsigned char columns_1st[4] = {\n"
            "    0x01, 0x00, 0xFE, 0xFF,\n"
            "};\n");
  ASSERT_TRUE(ColumnScrollFile(layer, "t.bin", true, file, error));
  EXPECT_EQ(file, (std::vector<uint8_t>{0x00, 0x01, 0xFF, 0xFE}));

  // Nine entries make eighteen bytes: a full line of sixteen, then two.
  layer.columnScrolls.assign(9, 0x0102);
  ASSERT_TRUE(ColumnScrollFile(layer, "w.s", true, file, error));
  EXPECT_EQ(std::string(file.begin(), file.end()),
            "; Column scroll: 9 columns of 16 pixels, signed 16-bit big-endian\nw:\n"
            "    db $01,$02,$01,$02,$01,$02,$01,$02,$01,$02,$01,$02,$01,$02,$01,$02\n"
            "    db $01,$02\n");

  // The single 7 is a marker: it has to survive the refusal, since the output is written only on
  // success.
  file = {7};
  EXPECT_FALSE(ColumnScrollFile(ScrollTableLayer(), "t.bin", true, file, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(file, std::vector<uint8_t>{7});
}

TEST(ColumnScroll, ExportWritesTheWholeFileOrSaysWhy) {
  ColumnScrollFolder dir;
  std::string error;
  // Low byte first, -1 is FF FF and 256 is 00 01, so the file holds a zero byte in the middle.
  const MapLayerInfo layer = ScrollTableLayer({-1, 256});
  const fs::path path = dir.path / "water columns.bin";
  { std::ofstream(path) << "an older and longer file"; }
  ASSERT_TRUE(ExportColumnScroll(layer, path, false, error)) << error;
  // The length of 4 is given because the text would otherwise end at the zero byte. The old file
  // was longer, so leftover bytes at its end would show here.
  EXPECT_EQ(ReadColumnScrollFile(path), std::string("\xFF\xFF\x00\x01", 4));

  // The parent folder does not exist: the write has to fail with a sentence, and the folder must
  // not be made on the way.
  EXPECT_FALSE(ExportColumnScroll(layer, dir.path / "missing" / "a.bin", false, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(dir.path / "missing"));

  // Cleared so that the sentence of the failed write above cannot pass for the one expected next.
  error.clear();
  EXPECT_FALSE(ExportColumnScroll(ScrollTableLayer(), dir.path / "off.bin", false, error));
  EXPECT_FALSE(error.empty());
  // The refusal comes before the writer is called, so no empty file may appear.
  EXPECT_FALSE(fs::exists(dir.path / "off.bin"));
}

}  // namespace
}  // namespace qrl
