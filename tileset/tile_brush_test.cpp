#include "tileset/tile_brush.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(TileBrush, CopiesShareRandomTilesAndVariations) {
  TileBrush b;
  EXPECT_EQ(b.width, 1);
  ASSERT_EQ(b.cells.size(), 1u);
  EXPECT_EQ(b.cells[0].tile, 0);
  auto random = std::make_shared<RandomTiles>();
  b.randomTiles = random;
  b.variations = std::make_shared<std::vector<TileBrush>>(2);
  TileBrush copy = b;
  EXPECT_EQ(copy.randomTiles.get(), random.get());
  EXPECT_EQ(copy.variations.get(), b.variations.get());
}

}  // namespace
}  // namespace qrl
