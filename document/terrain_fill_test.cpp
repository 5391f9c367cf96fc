// The terrain fill: which member tile each cell round the painted ones gets,
// judged against tables written out by hand.
#include "document/terrain_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "document/project_file.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// The published 47-tile blob set, tiles in ascending order of their
// neighbour value, where a neighbour holding the terrain adds
// N 1, NE 2, E 4, SE 8, S 16, SW 32, W 64, NW 128 and a corner only counts
// when both sides beside it hold the terrain too.
constexpr int kBlobTable[47] = {0,   1,   4,   5,   7,   16,  17,  20,  21,  23,  28,  29,  31,  64,  65,  68,
                                69,  71,  80,  81,  84,  85,  87,  92,  93,  95,  112, 113, 116, 117, 119, 124,
                                125, 127, 193, 197, 199, 209, 213, 215, 221, 223, 241, 245, 247, 253, 255};

// The blob value the published layout gives a neighbourhood: corners kept
// only with both their sides.
int BlobReduce(int n) {
  const int north = 1, ne = 2, east = 4, se = 8, south = 16, sw = 32, west = 64, nw = 128;
  int out = n & (north | east | south | west);
  if ((n & ne) && (n & north) && (n & east)) out |= ne;
  if ((n & se) && (n & south) && (n & east)) out |= se;
  if ((n & sw) && (n & south) && (n & west)) out |= sw;
  if ((n & nw) && (n & north) && (n & west)) out |= nw;
  return out;
}

TileMap EmptyMap(int32_t w, int32_t h) {
  TileMap map;
  map.Reset(w, h);
  return map;
}

TEST(TerrainFill, EveryBlobNeighbourhoodGetsTheTileOfThePublishedLayout) {
  constexpr uint32_t kFirst = 100;
  WangSet set;
  set.colours = {{"Wall", {200, 200, 200}, 1.0f}};
  TerrainLayoutTiles(set, 2, kFirst, 1, 0);
  ASSERT_EQ(set.wangIds.size(), 47u);
  // Neighbour positions for the bits N, NE, E, SE, S, SW, W, NW round (1, 1).
  const int dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  for (int n = 0; n < 256; ++n) {
    SCOPED_TRACE("neighbourhood " + std::to_string(n));
    TileMap map = EmptyMap(3, 3);
    for (int b = 0; b < 8; ++b)
      if (n & (1 << b)) map.Set(1 + dx[b], 1 + dy[b], TileCell{int32_t(kFirst + 46)});  // the solid tile
    CellJournal journal = CellJournal::For(map);
    ASSERT_TRUE(TerrainFill(map, set, {{1, 1}}, 1, &journal, nullptr));
    const int reduced = BlobReduce(n);
    const int* at = std::find(std::begin(kBlobTable), std::end(kBlobTable), reduced);
    ASSERT_NE(at, std::end(kBlobTable));
    const int32_t expected = int32_t(kFirst) + int32_t(at - std::begin(kBlobTable));
    EXPECT_EQ(map.At(1, 1).tile, expected);
    // Its id holds the wall exactly where the neighbourhood does.
    const WangId& id = set.wangIds.at(uint32_t(map.At(1, 1).tile));
    for (int k = 0; k < 8; ++k) EXPECT_EQ(id[size_t(k)], (reduced >> k) & 1) << "position " << k;
  }
}

// A 16-tile corner set: tile n has grass (1) at the corners of n's bits
// (1 top-right, 2 bottom-right, 4 bottom-left, 8 top-left), water (2) at the
// others: tile 0 is all water, tile 15 all grass.
WangSet GrassOverWater() {
  WangSet set;
  set.colours = {{"Grass", {60, 180, 60}, 1.0f}, {"Water", {60, 110, 220}, 1.0f}};
  TerrainLayoutTiles(set, 0, 0, 1, 2);
  return set;
}

TileMap WaterMap(int32_t w, int32_t h) {
  TileMap map = EmptyMap(w, h);
  std::fill(map.cells.begin(), map.cells.end(), TileCell{0});
  return map;
}

std::vector<int32_t> Tiles(const TileMap& map) {
  std::vector<int32_t> out;
  for (const TileCell& c : map.cells) out.push_back(c.tile);
  return out;
}

TEST(TerrainFill, GrassOnWaterTakesTheCornerTilesRoundIt) {
  const WangSet set = GrassOverWater();
  TileMap map = WaterMap(5, 5);
  map.Set(2, 1, TileCell{0, 0, 0, 0, 0, 0, 0x5A});  // attributes stay
  CellJournal journal = CellJournal::For(map);
  ASSERT_TRUE(TerrainFill(map, set, {{2, 2}}, 1, &journal, nullptr));
  // Each neighbour shows grass at the corners it shares with the painted cell.
  EXPECT_EQ(Tiles(map), (std::vector<int32_t>{0, 0, 0, 0, 0,   //
                                              0, 2, 6, 4, 0,   //
                                              0, 3, 15, 12, 0,  //
                                              0, 1, 9, 8, 0,   //
                                              0, 0, 0, 0, 0}));
  EXPECT_EQ(map.At(2, 1).attributes, 0x5A);
  EXPECT_EQ(journal.touchedRect, (IntRect{1, 1, 3, 3}));

  // A stroke across it: a row of grass, then the same again changes nothing.
  map = WaterMap(6, 3);
  ASSERT_TRUE(TerrainFill(map, set, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}, 1, nullptr, nullptr));
  EXPECT_EQ(Tiles(map), (std::vector<int32_t>{2, 6, 6, 6, 6, 4,  //
                                              3, 15, 15, 15, 15, 12,  //
                                              1, 9, 9, 9, 9, 8}));
  EXPECT_FALSE(TerrainFill(map, set, {{2, 1}}, 1, nullptr, nullptr));

  // Erasing one cell takes the terrain off its corners: no tile has corners
  // all 0, so the cells round it whose corners are all 0 now become empty.
  TileMap single = WaterMap(3, 3);
  single.cells.assign(9, TileCell{15});
  ASSERT_TRUE(TerrainFill(single, set, {{1, 1}}, 0, nullptr, nullptr));
  EXPECT_TRUE(single.At(1, 1).IsEmpty());
  // The neighbours keep grass on the corners away from it; their shared
  // corners read 0 and score nothing, so the grassiest fit wins.
  EXPECT_FALSE(single.At(0, 0).IsEmpty());
}

TEST(TerrainFill, CellsThatAreNotPlainMembersOrNotSelectedStay) {
  const WangSet set = GrassOverWater();
  TileMap map = WaterMap(5, 5);
  map.Set(1, 1, TileCell{0, 1});              // flipped member: stays
  map.Set(3, 1, TileCell{40});                // not a member: stays
  map.Set(1, 3, TileCell{0, 0, 0, 0, 1});     // turned: stays
  ASSERT_TRUE(TerrainFill(map, set, {{2, 2}}, 1, nullptr, nullptr));
  EXPECT_EQ(map.At(1, 1), (TileCell{0, 1}));
  EXPECT_EQ(map.At(3, 1).tile, 40);
  EXPECT_EQ(map.At(1, 3).turn, 1);
  EXPECT_EQ(map.At(2, 1).tile, 6);

  // A painted non-member is replaced.
  map = WaterMap(3, 3);
  map.Set(1, 1, TileCell{40});
  ASSERT_TRUE(TerrainFill(map, set, {{1, 1}}, 1, nullptr, nullptr));
  EXPECT_EQ(map.At(1, 1).tile, 15);

  // With a selection, only selected cells are painted or change.
  map = WaterMap(5, 5);
  const Selection sel = Selection::Rectangle(2, 0, 4, 4, 5, 5);
  CellJournal journal = CellJournal::For(map);
  ASSERT_TRUE(TerrainFill(map, set, {{1, 2}, {2, 2}}, 1, &journal, &sel));
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(map.At(x, y).tile, 0) << x << "," << y;
  EXPECT_EQ(map.At(2, 2).tile, 15);
  EXPECT_EQ(map.At(3, 2).tile, 12);

  // Nothing to do: no cells, all outside, no members, an empty map.
  EXPECT_FALSE(TerrainFill(map, set, {}, 1, nullptr, nullptr));
  EXPECT_FALSE(TerrainFill(map, set, {{-1, 0}, {5, 9}}, 1, nullptr, nullptr));
  EXPECT_FALSE(TerrainFill(map, WangSet(), {{0, 0}}, 1, nullptr, nullptr));
  TileMap none;
  EXPECT_FALSE(TerrainFill(none, set, {{0, 0}}, 1, nullptr, nullptr));
}

TEST(TerrainFill, EdgeSetsFollowTheCentresAndEraseEmpties) {
  // Edge layout: tile n has the road (1) on the sides of n's bits (1 top,
  // 2 right, 4 bottom, 8 left).
  WangSet set;
  set.colours = {{"Road", {140, 90, 50}, 1.0f}};
  TerrainLayoutTiles(set, 1, 0, 1, 0);
  TileMap map = EmptyMap(5, 3);
  map.Set(0, 0, TileCell{0, 0, 0, 0, 0, 0, 0x33});
  // A lone cell wants all sides 0: tile 0.
  ASSERT_TRUE(TerrainFill(map, set, {{2, 1}}, 1, nullptr, nullptr));
  EXPECT_EQ(map.At(2, 1).tile, 0);
  // A road across: ends point inwards, the middle runs both ways.
  ASSERT_TRUE(TerrainFill(map, set, {{1, 1}, {2, 1}, {3, 1}}, 1, nullptr, nullptr));
  EXPECT_EQ(map.At(1, 1).tile, 2);
  EXPECT_EQ(map.At(2, 1).tile, 10);
  EXPECT_EQ(map.At(3, 1).tile, 8);
  EXPECT_TRUE(map.At(2, 0).IsEmpty());
  // Erasing the middle empties it (attributes too) and re-tiles the ends;
  // the cell at (0, 0) outside the region is left as it was.
  map.Set(2, 1, TileCell{10, 0, 0, 0, 0, 0, 0x11});
  ASSERT_TRUE(TerrainFill(map, set, {{2, 1}}, 0, nullptr, nullptr));
  EXPECT_EQ(map.At(2, 1), EmptyTileCell());
  EXPECT_EQ(map.At(1, 1).tile, 0);
  EXPECT_EQ(map.At(3, 1).tile, 0);
  EXPECT_EQ(map.At(0, 0).attributes, 0x33);
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

TEST(TerrainSetsInTheProjectFile, LongSetsComeBackWhole) {
  auto doc = testing::BlankPicture(32, 32, 16);
  WangSet blob;
  blob.name = "Walls";
  blob.colours = {{"Wall", {200, 200, 200}, 0.5f}, {"Floor", {10, 20, 30}, 1.0f}};
  TerrainLayoutTiles(blob, 2, 0, 1, 2);
  WangSet wide;
  wide.name = "Many";
  wide.kind = WangSetKind::Edge;
  wide.colours = {{"Road", {140, 90, 50}, 1.0f}};
  for (uint32_t t = 0; t < 20000; ++t) wide.wangIds[t * 3] = WangId{1, 0, uint8_t(t & 1), 0, 1, 0, 0, 0};
  wide.tileProbabilities[9] = 0.5f;
  doc->wangSets = {blob, wide};
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(WriteProject(*doc, bytes, error)) << error;
  auto back = ReadProject(bytes, error);
  ASSERT_NE(back, nullptr) << error;
  EXPECT_EQ(back->wangSets, doc->wangSets);
}

}  // namespace
}  // namespace qrl
