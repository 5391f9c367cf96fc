/*
 * Checks the terrain set functions together with their JSON form. The first tests cover the blob
 * masks, the standard layouts and the weighted choice of tiles. The JSON tests compare written
 * text character for character, read sets back for equality, and feed in values of the wrong type
 * or size to pin down what each one turns into.
 */
#include "tileset/wang_set.h"

#include <gtest/gtest.h>

#include <limits>

#include "tileset/wang_set_json.h"

namespace qrl {
namespace {

WangSet GrassSet() {
  WangSet set;
  set.name = "Terrain set 1";
  set.colours.push_back({"Grass", {60, 180, 60}, 1.0f});
  // Terrain 1 at the odd positions, the four corners, which are the ones that count for the
  // default Corner kind.
  set.wangIds[12] = WangId{0, 1, 0, 1, 0, 1, 0, 1};
  return set;
}

TEST(WangSet, BlobMasks) {
  const std::vector<uint8_t>& masks = BlobMasks();
  ASSERT_EQ(masks.size(), 47u);
  // 2, 3 and 6 are missing because each sets corner bit 1 without both side bits 0 and 2; 7 has
  // all three.
  EXPECT_EQ(std::vector<uint8_t>(masks.begin(), masks.begin() + 6),
            (std::vector<uint8_t>{0, 1, 4, 5, 7, 16}));
  // 247 is 255 without corner bit 3. Only 253 and 255 follow it, since clearing a side bit would
  // rule out the corners beside it.
  EXPECT_EQ(masks[44], 247);
  EXPECT_EQ(masks.back(), 255);
}

TEST(WangSet, StandardLayouts) {
  WangSet set;
  // Starts as Edge to show that the layout replaces the kind.
  set.kind = WangSetKind::Edge;
  TerrainLayoutTiles(set, 2, 100, 1, 0);
  EXPECT_EQ(set.kind, WangSetKind::Mixed);
  EXPECT_EQ(set.wangIds.size(), 47u);
  EXPECT_EQ(set.wangIds[100], WangId{});
  // Tile 100 + 46 takes the last mask, 255, so terrain 1 lies at every position.
  EXPECT_EQ(set.wangIds[146], (WangId{1, 1, 1, 1, 1, 1, 1, 1}));

  WangSet corners;
  TerrainLayoutTiles(corners, 0, 0, 2, 1);
  EXPECT_EQ(corners.wangIds.size(), 16u);
  // 5 has bits 0 and 2 set, which are positions 1 and 5; the side positions stay 0 in a corner
  // layout.
  EXPECT_EQ(corners.wangIds[5], (WangId{0, 2, 0, 1, 0, 2, 0, 1}));
}

TEST(WangSet, ChoosingTiles) {
  WangSet set;
  set.kind = WangSetKind::Corner;
  set.colours = {{"a", {}, 1.0f}, {"b", {}, 1.0f}};
  set.wangIds[1] = WangId{0, 2, 0, 2, 0, 2, 0, 2};  // clashes everywhere with all-1
  uint32_t tile = 99;
  // Four clashes score -4, below the starting best of -1, so there is no candidate.
  EXPECT_FALSE(set.ChooseTile(WangId{0, 1, 0, 1, 0, 1, 0, 1}, 0, 0, tile));

  set.wangIds[2] = WangId{0, 1, 0, 1, 0, 1, 0, 1};
  set.wangIds[3] = WangId{0, 1, 0, 1, 0, 1, 0, 1};
  // Tiles 2 and 3 both score 8, leaving the choice to their weights of 1 and 3.
  set.tileProbabilities[3] = 3.0f;
  int threes = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      ASSERT_TRUE(set.ChooseTile(WangId{0, 1, 0, 1, 0, 1, 0, 1}, x, y, tile));
      // Starts from a number that is no member, so equality also shows that the second call wrote
      // its result.
      uint32_t again = 0;
      set.ChooseTile(WangId{0, 1, 0, 1, 0, 1, 0, 1}, x, y, again);
      EXPECT_EQ(tile, again);
      EXPECT_NE(tile, 1u);
      threes += tile == 3;
    }
  }
  // Of 1600 cells, three quarters would be 1200; the bounds leave 100 on either side for the
  // spread of the hash.
  EXPECT_GT(threes, 1100);  // about three in four
  EXPECT_LT(threes, 1300);
}

TEST(WangSetJson, WritesTheDocumentedForm) {
  EXPECT_EQ(WriteWangSetsJson({GrassSet()}),
            R"([{"name":"Terrain set 1","type":"corner","colours":)"
            R"([{"name":"Grass","colour":"#3CB43C","probability":1}],)"
            R"("tiles":[[12,0,1,0,1,0,1,0,1]]}])");
  EXPECT_EQ(WriteWangSetsJson({}), "[]");
}

TEST(WangSetJson, WritesEdgeSetsProbabilitiesAndEscapesExactly) {
  WangSet road;
  road.name = "Road \"A\"\\";
  road.kind = WangSetKind::Edge;
  road.colours = {{"Road", {140, 90, 50}, 1.0f}, {"Mud", {10, 11, 255}, 0.25f}};
  road.wangIds[12] = WangId{};
  road.wangIds[3] = WangId{1, 0, 2, 0, 1, 0, 2, 0};
  road.tileProbabilities[3] = 1.0f;
  road.tileProbabilities[12] = 0.5f;
  road.tileProbabilities[40] = 2.0f;  // no member: not written
  EXPECT_EQ(WriteWangSetsJson({road, WangSet()}),
            R"([{"name":"Road \"A\"\\","type":"edge","colours":[{"name":"Road","colour":"#8C5A32","probability":1},)"
            R"({"name":"Mud","colour":"#0A0BFF","probability":0.25}],)"
            R"("tiles":[[3,1,0,2,0,1,0,2,0,1],[12,0,0,0,0,0,0,0,0,0.5]]},)"
            R"({"name":"","type":"corner","colours":[],"tiles":[]}])");
}

TEST(WangSetJson, SetsReadBackEqual) {
  WangSet empty;
  WangSet edge = GrassSet();
  // A quote, a backslash and a line break must all come through escaping and parsing unchanged.
  edge.name = "q\"b\\\nx";
  edge.kind = WangSetKind::Edge;
  edge.colours.push_back({"Water", {0, 0, 255}, 0.25f});
  edge.wangIds[3] = WangId{1, 0, 2, 0, 1, 0, 2, 0};
  edge.tileProbabilities[3] = 1.0f;  // set explicitly: written as a tenth element
  // 0.1 has no exact binary form, so the written digits must be enough to give back the very same
  // float.
  edge.tileProbabilities[12] = 0.1f;
  WangSet mixed;
  mixed.kind = WangSetKind::Mixed;
  // The tiles that stand for a set and its terrains.
  mixed.tile = 15;
  // Tile 0 is a real standing tile and gets written, while -1 leaves the member out.
  mixed.colours = {{"Sea", {0, 0, 200}, 1.0f, 0}, {"Sand", {200, 200, 0}, 1.0f, -1}};
  std::vector<WangSet> sets = {empty, edge, mixed};
  std::string text = WriteWangSetsJson(sets);
  EXPECT_NE(text.find("[3,1,0,2,0,1,0,2,0,1]"), std::string::npos);
  EXPECT_NE(text.find(R"("probability":1,"tile":0})"), std::string::npos);
  EXPECT_NE(text.find(R"("tiles":[],"tile":15})"), std::string::npos);
  std::vector<WangSet> back;
  ASSERT_TRUE(ReadWangSetsJson(text, back));
  EXPECT_EQ(back, sets);
}

// Covers a colour without "#", a probability that is text, items that are plain numbers, and tile
// arrays that are too short, too long or repeated.
TEST(WangSetJson, ReadingLenientMembers) {
  std::vector<WangSet> back;
  ASSERT_TRUE(ReadWangSetsJson(
      R"([{"type":"Edge","colours":[{"colour":"3cb43c","probability":"x"},5],)"
      R"("tiles":[[1,2,3,4,5,6,7,8],[2,1,1,1,1,1,1,1,258,0.5,9],[2,0,0,0,0,0,0,0,-1],"z"]},7])",
      back));
  ASSERT_EQ(back.size(), 2u);
  const WangSet& s = back[0];
  EXPECT_EQ(s.kind, WangSetKind::Corner);  // the comparison is exact
  ASSERT_EQ(s.colours.size(), 2u);
  EXPECT_EQ(s.colours[0].colour, (Rgb{60, 180, 60}));
  EXPECT_EQ(s.colours[0].probability, 1.0f);
  EXPECT_EQ(s.colours[1].colour, (Rgb{255, 0, 0}));
  ASSERT_EQ(s.wangIds.size(), 1u);  // the 8-element array is skipped
  EXPECT_EQ(s.wangIds.at(2), (WangId{0, 0, 0, 0, 0, 0, 0, 255}));  // the later entry wins
  // The second entry for tile 2 has nine elements and so leaves the first one's 0.5 in place.
  EXPECT_EQ(s.tileProbabilities.at(2), 0.5f);
  EXPECT_EQ(back[1], WangSet());
  // A standing tile that is no whole number of 0 or more is none.
  ASSERT_TRUE(ReadWangSetsJson(R"([{"tile":-3,"colours":[{"tile":"4"},{"tile":1e12},{"tile":7.5}]}])", back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].tile, -1);
  ASSERT_EQ(back[0].colours.size(), 3u);
  // The text "4" is not a number, and 1e12 lies past the int32_t range; both give -1.
  EXPECT_EQ(back[0].colours[0].tile, -1);
  EXPECT_EQ(back[0].colours[1].tile, -1);
  EXPECT_EQ(back[0].colours[2].tile, 7);
}

// The first read clamps -1e300 and 4e40 to the float limits. Writing and reading once more must
// then change nothing.
TEST(WangSetJson, ProbabilitiesPastTheFloatRangeHoldAtItsEndsAndReadBackTheSame) {
  std::vector<WangSet> back;
  ASSERT_TRUE(ReadWangSetsJson(R"([{"colours":[{"probability":-1e300}],"tiles":[[3,1,0,1,0,1,0,1,0,4e40]]}])", back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].colours.at(0).probability, -std::numeric_limits<float>::max());
  EXPECT_EQ(back[0].tileProbabilities.at(3), std::numeric_limits<float>::max());
  std::vector<WangSet> again;
  ASSERT_TRUE(ReadWangSetsJson(WriteWangSetsJson(back), again));
  EXPECT_EQ(again, back);
}

TEST(WangSetJson, BadTextsReadAsNoSets) {
  // Filled beforehand, so that an empty result proves the reader cleared it.
  std::vector<WangSet> back = {GrassSet()};
  EXPECT_TRUE(ReadWangSetsJson("", back));
  EXPECT_TRUE(back.empty());

  std::string error;
  back = {GrassSet()};
  // Valid JSON, but an object where an array is needed.
  EXPECT_FALSE(ReadWangSetsJson("{}", back, &error));
  EXPECT_TRUE(back.empty());
  EXPECT_EQ(error, "The terrain sets couldn't be read: the text isn't a list.");
  EXPECT_FALSE(ReadWangSetsJson("[{\"name\":\"a", back, &error));
  // The text is 11 characters long, so column 12 is just past its end. The reader adds the closing
  // full stop to the parser's message.
  EXPECT_EQ(error, "The terrain sets couldn't be read: an unfinished string at line 1, column 12.");
}

}  // namespace
}  // namespace qrl
