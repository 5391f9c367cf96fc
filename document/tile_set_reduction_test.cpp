/*
 * Checks ReduceTileSet by building small results by hand, reducing them, and comparing the tiles,
 * the map cells and the statistics with what is expected. The helpers supply a palette and a map
 * one row high, so a cell's index in the vector is also its column. The random generators have
 * fixed seeds, so a run repeats exactly. Two tests keep a copy of the result from before the call,
 * because the function changes it in place.
 */
#include "document/tile_set_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "document/jobs.h"
#include "document/tile_set_making.h"

namespace qrl {
namespace {

using TsrPixels = std::vector<uint8_t>;

// The generator is made anew with the same seed on each call, so separate calls give the same 256
// colours.
std::vector<Rgb> TsrPalette() {
  std::vector<Rgb> p(256);
  std::mt19937 random(5);
  for (Rgb& c : p) c = Rgb{uint8_t(random()), uint8_t(random()), uint8_t(random())};
  return p;
}

// Leaves the result's palette and bank count at their defaults; a test that needs banks sets both
// afterwards.
TileSetResult TsrResult(const std::vector<TsrPixels>& tiles, const std::vector<TileCell>& cells, int32_t w, int32_t h) {
  TileSetResult r;
  r.tileWidth = w;
  r.tileHeight = h;
  r.tiles = tiles;
  r.map.tileWidth = w;
  r.map.tileHeight = h;
  r.map.width = int32_t(cells.size());
  r.map.height = 1;
  r.map.cells = cells;
  r.cellCount = int32_t(cells.size());
  return r;
}

// A tile of -1 makes an empty cell.
TileCell TsrCell(int32_t tile, uint8_t bank = 0) { return TileCell{tile, 0, 0, bank, 0, 0, 0}; }

TEST(ReduceTileSet, ATargetAtOrAboveTheCountChangesNothing) {
  const TileSetResult before =
      TsrResult({TsrPixels(4, 1), TsrPixels(4, 2), TsrPixels(4, 3)}, {TsrCell(0), TsrCell(1), TsrCell(2)}, 2, 2);
  // The tile count itself is the boundary: 3 tiles with a target of 3 must already count as
  // nothing to do.
  for (int32_t target : {3, 4, 1000}) {
    TileSetResult r = before;
    // The statistics start with values other than zero, so the comparison below fails if the early
    // return leaves them as they were.
    TileReduceStats stats{5, 1.0, 2.0};
    ASSERT_TRUE(ReduceTileSet(r, TsrPalette(), 0, target, stats, nullptr));
    EXPECT_EQ(stats, TileReduceStats{});
    EXPECT_EQ(r.tiles, before.tiles);
    EXPECT_EQ(r.map, before.map);
  }
}

TEST(ReduceTileSet, TenTilesToThreeKeepsUnchangedCopies) {
  std::mt19937 random(11);
  std::vector<TsrPixels> tiles;
  std::vector<TileCell> cells;
  for (int32_t k = 0; k < 10; ++k) {
    TsrPixels t(64);
    // Values run from 1 to 200, so no pixel has colour 0, which the call passes as the see-through
    // number.
    for (uint8_t& p : t) p = uint8_t(1 + random() % 200);
    tiles.push_back(t);
    // Tile k gets k % 3 + 1 cells: tiles 0, 3, 6 and 9 one each, 1, 4 and 7 two, 2, 5 and 8 three.
    // That makes 19 used cells with uneven weights.
    for (int32_t n = 0; n <= k % 3; ++n) cells.push_back(TsrCell(k));
  }
  cells.push_back(TsrCell(-1));
  TileSetResult r = TsrResult(tiles, cells, 8, 8);
  TileReduceStats stats;
  Progress progress;
  ASSERT_TRUE(ReduceTileSet(r, TsrPalette(), 0, 3, stats, &progress));
  EXPECT_EQ(progress.Text(), "Using the kept tiles...");
  ASSERT_EQ(r.tiles.size(), 3u);
  for (const TsrPixels& t : r.tiles) EXPECT_NE(std::find(tiles.begin(), tiles.end(), t), tiles.end());
  // Both finds return positions in the original list, so comparing them shows that the kept tiles
  // stay in their old order.
  EXPECT_LT(std::find(tiles.begin(), tiles.end(), r.tiles[0]), std::find(tiles.begin(), tiles.end(), r.tiles[1]));
  EXPECT_LT(std::find(tiles.begin(), tiles.end(), r.tiles[1]), std::find(tiles.begin(), tiles.end(), r.tiles[2]));
  // The bound i + 1 leaves out the last cell, which is the empty one and is checked by itself.
  for (size_t i = 0; i + 1 < r.map.cells.size(); ++i) {
    EXPECT_GE(r.map.cells[i].tile, 0);
    EXPECT_LT(r.map.cells[i].tile, 3);
  }
  EXPECT_EQ(r.map.cells.back().tile, -1);  // empty cells stay empty
  // A kept tile's own cells still show it.
  for (size_t i = 0; i + 1 < r.map.cells.size(); ++i) {
    // The old cells still hold the old tile numbers, so they tell which picture each cell showed
    // before the reduction.
    if (std::find(r.tiles.begin(), r.tiles.end(), tiles[size_t(cells[i].tile)]) != r.tiles.end()) {
      EXPECT_EQ(r.tiles[size_t(r.map.cells[i].tile)], tiles[size_t(cells[i].tile)]);
    }
  }
  EXPECT_EQ(stats.tilesMerged, 7);
  EXPECT_GT(stats.averageDifference, 0.0);
  EXPECT_GE(stats.largestDifference, stats.averageDifference);
}

TEST(ReduceTileSet, OfTwoEqualTilesTheMoreUsedIsKept) {
  // Tile 0 is used three times, its copy (tile 2) once. (Between equal
  // copies the refining rounds keep the lower number, so the more used copy
  // comes first here.)
  const TsrPixels same(16, 7), other(16, 90);
  TileSetResult r = TsrResult({same, other, same},
                              {TsrCell(0), TsrCell(1), TsrCell(2), TsrCell(0), TsrCell(0)}, 4, 4);
  TileReduceStats stats;
  ASSERT_TRUE(ReduceTileSet(r, TsrPalette(), 0, 2, stats, nullptr));
  ASSERT_EQ(r.tiles.size(), 2u);
  EXPECT_EQ(r.tiles[0], same);
  EXPECT_EQ(r.tiles[1], other);
  // Only cell 2 changes: it held tile 2, the copy, and now shows tile 0. Tile 1 keeps its number
  // because nothing before it went away.
  const std::vector<int32_t> expected = {0, 1, 0, 0, 0};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(r.map.cells[i].tile, expected[i]) << i;
  EXPECT_EQ(stats.tilesMerged, 1);
  EXPECT_EQ(stats.largestDifference, 0.0);
  EXPECT_EQ(stats.averageDifference, 0.0);
}

TEST(ReduceTileSet, AMergedCellTakesTheKeptTilesMostUsedBank) {
  // Banks of 4 colours; tiles 0 and 1 look the same through their banks.
  std::vector<Rgb> bankPalette(12);
  // Colour 1 of bank b is entry 4 * b + 1, so banks 0 and 2 give the same red (entries 1 and 9)
  // and bank 1 gives blue (entry 5).
  bankPalette[1] = bankPalette[9] = Rgb{200, 10, 10};
  bankPalette[5] = Rgb{10, 10, 200};
  TileSetResult r = TsrResult({TsrPixels(4, 1), TsrPixels(4, 1), TsrPixels(4, 1)},
                              {TsrCell(0, 2), TsrCell(0, 2), TsrCell(0, 0), TsrCell(1, 0), TsrCell(2, 1)}, 2, 2);
  r.palette = bankPalette;
  r.bankCount = 3;
  TileReduceStats stats;
  // The palette argument is empty, so the colours can only come from the result's bank palette.
  ASSERT_TRUE(ReduceTileSet(r, {}, 0, 2, stats, nullptr));
  ASSERT_EQ(r.tiles.size(), 2u);
  EXPECT_EQ(r.map.cells[0], TsrCell(0, 2));
  EXPECT_EQ(r.map.cells[2], TsrCell(0, 0));  // kept: keeps its bank
  EXPECT_EQ(r.map.cells[3], TsrCell(0, 2));  // merged: the kept tile's most used bank
  // Tile 2 becomes tile 1 once the old tile 1 is gone; its cell keeps bank 1.
  EXPECT_EQ(r.map.cells[4], TsrCell(1, 1));
  EXPECT_EQ(stats.tilesMerged, 1);
  EXPECT_EQ(stats.largestDifference, 0.0);
}

TEST(ReduceTileSet, CancellingLeavesTheResultAsItWas) {
  std::vector<TsrPixels> tiles;
  std::vector<TileCell> cells;
  for (int32_t k = 0; k < 20; ++k) {
    // Each tile is one flat colour, from 1 up to 19 * 9 + 1 = 172, so no two are equal and no
    // value wraps.
    tiles.push_back(TsrPixels(4, uint8_t(k * 9 + 1)));
    cells.push_back(TsrCell(k));
  }
  const TileSetResult before = TsrResult(tiles, cells, 2, 2);
  TileSetResult r = before;
  Progress stopped;
  // The stop is asked for before the call, so it is already pending when the work starts.
  stopped.AskStop();
  TileReduceStats stats;
  EXPECT_FALSE(ReduceTileSet(r, TsrPalette(), 0, 4, stats, &stopped));
  EXPECT_EQ(r.tiles, before.tiles);
  EXPECT_EQ(r.map, before.map);
}

TEST(ReduceTileSet, ManyTilesAreGroupedFirstAndReachTheTarget) {
  std::mt19937 random(17);
  std::vector<TsrPixels> tiles;
  std::vector<TileCell> cells;
  std::set<TsrPixels> seen;
  while (tiles.size() < 20000) {
    TsrPixels t(4);
    for (uint8_t& p : t) p = uint8_t(1 + random() % 255);
    // A repeated tile is drawn again, so the loop ends with exactly 20000 different tiles, each
    // used by one cell.
    if (!seen.insert(t).second) continue;
    cells.push_back(TsrCell(int32_t(tiles.size())));
    tiles.push_back(t);
  }
  TileSetResult r = TsrResult(tiles, cells, 2, 2);
  TileReduceStats stats;
  ASSERT_TRUE(ReduceTileSet(r, TsrPalette(), 0, 512, stats, nullptr));
  // The count may end below the target, so the merged number is worked out from the tiles that are
  // left.
  EXPECT_LE(r.tiles.size(), 512u);
  EXPECT_GE(r.tiles.size(), 1u);
  EXPECT_EQ(stats.tilesMerged, int32_t(20000 - r.tiles.size()));
  // The cast turns a negative tile number into a huge one, so this check also catches a cell that
  // became empty.
  for (const TileCell& c : r.map.cells) EXPECT_LT(size_t(c.tile), r.tiles.size());
}

}  // namespace
}  // namespace qrl
