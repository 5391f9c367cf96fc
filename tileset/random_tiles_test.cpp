/*
 * Checks that a weighted tile choice honours its weights, carries the base cell through and
 * repeats for the same cell and seed. Each test fills a set by hand and samples one or more cells.
 */
#include "tileset/random_tiles.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(RandomTiles, ZeroWeightIsNeverChosen) {
  RandomTiles r;
  r.entries = {{3, 1.0f}, {4, 0.0f}, {5, -2.0f}};
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(r.Pick(x, y).tile, 3);
}

TEST(RandomTiles, NoWeightGivesAnEmptyCell) {
  RandomTiles r;
  EXPECT_EQ(r.Pick(1, 2).tile, -1);
  r.entries = {{3, 0.0f}};
  EXPECT_FALSE(r.HasWeight());
  EXPECT_EQ(r.Pick(1, 2).tile, -1);
}

TEST(RandomTiles, ChoicesFollowTheSeedAndTheCell) {
  RandomTiles r;
  r.entries = {{1, 1.0f}, {2, 3.0f}};
  r.flipX = true;
  r.seed = 7;
  r.baseCell = TileCell{0, 0, 0, 2, 0, 1, 5};
  int twos = 0;
  for (uint32_t y = 0; y < 40; ++y) {
    for (uint32_t x = 0; x < 40; ++x) {
      TileCell c = r.Pick(x, y);
      EXPECT_EQ(c, r.Pick(x, y));
      EXPECT_EQ(c.bank, 2);
      EXPECT_EQ(c.priority, 1);
      EXPECT_EQ(c.attributes, 5);
      EXPECT_EQ(c.flipY, 0);  // switch off: stays clear
      EXPECT_EQ(c.turn, 0);
      twos += c.tile == 2;
    }
  }
  // Weights 1 and 3: about three cells in four take tile 2.
  EXPECT_GT(twos, 1100);
  // 40 x 40 cells at 3/4 give 1200 expected; 100 either way leaves room for the hash's unevenness.
  EXPECT_LT(twos, 1300);

  // Only the seed differs, so a cell that changes shows that the seed reaches the choice.
  RandomTiles other = r;
  other.seed = 8;
  int differ = 0;
  for (uint32_t x = 0; x < 64; ++x) differ += !(r.Pick(x, 0) == other.Pick(x, 0));
  EXPECT_GT(differ, 0);
}

}  // namespace
}  // namespace qrl
