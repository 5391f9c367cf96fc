#include "document/tile_cubes.h"

#include <gtest/gtest.h>

#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A palette picture whose tiles are each filled with one colour number (the
// tile's index + 1), see-through 0.
std::unique_ptr<Document> Tiles(int width, int height, int tile) {
  auto doc = testing::BlankPicture(width, height, 256);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      doc->layers[0].pixels[size_t(y * width + x)] = uint8_t(1 + (y / tile) * (width / tile) + x / tile);
  return doc;
}

TEST(TileCubes, CellsAndGridFollowTheViewAndTiles) {
  const struct {
    int width, height, view, cellWidth, cellHeight;
    int wantCellWidth, wantCellHeight, across, down;
  } cases[] = {
      {64, 32, 0, 0, 0, 32, 36, 4, 2},   // isometric: twice the tile across
      {70, 40, 0, 0, 0, 32, 36, 4, 2},   // part tiles are left out
      {64, 32, 1, 0, 0, 16, 23, 4, 2},   // three-quarter: a pixel a tile pixel
      {64, 32, 0, 40, 0, 40, 45, 4, 2},  // a width alone scales; the height rounds up
      {64, 32, 0, 0, 40, 32, 36, 4, 2},  // a height alone is ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " view " << c.view << " cell " << c.cellWidth
                                      << "x" << c.cellHeight);
    CubesView view;
    view.view = c.view;
    view.cellWidth = c.cellWidth;
    view.cellHeight = c.cellHeight;
    std::string error;
    auto out = CubesFromTiles(*Tiles(c.width, c.height, 16), 16, 16, view, error);
    ASSERT_TRUE(out) << error;
    EXPECT_EQ(out->width, c.wantCellWidth * c.across);
    EXPECT_EQ(out->height, c.wantCellHeight * c.down);
    EXPECT_EQ(out->layers[0].name, "Cubes");
  }
}

TEST(TileCubes, EachCubeWearsItsTileInTheTilesOrder) {
  auto doc = Tiles(32, 16, 16);
  // Tile 1 (right) is empty: its cell stays see-through.
  for (int y = 0; y < 16; ++y)
    for (int x = 16; x < 32; ++x) doc->layers[0].pixels[size_t(y * 32 + x)] = 0;
  CubesView view;
  view.view = 1;  // three-quarter: the top faces up the picture
  std::string error;
  auto out = CubesFromTiles(*doc, 16, 16, view, error);
  ASSERT_TRUE(out) << error;
  const int cw = out->width / 2;
  int topColour = 0, right = 0;
  for (int y = 0; y < out->height; ++y)
    for (int x = 0; x < out->width; ++x) {
      const uint8_t n = out->layers[0].pixels[size_t(y * out->width + x)];
      if (x >= cw) right += n != 0;
      if (x < cw && y == 2) topColour = std::max<int>(topColour, n);
    }
  EXPECT_EQ(right, 0);
  EXPECT_EQ(topColour, 1);  // the top drawn exactly as the tile
  EXPECT_EQ(doc->layers[0].pixels[0], 1);  // the source is left as it was
}

TEST(TileCubes, BadTileSetsGetASentence) {
  CubesView view;
  std::string error;
  auto doc = Tiles(64, 32, 16);
  for (int tile : {0, 65}) {
    EXPECT_FALSE(CubesFromTiles(*doc, tile, 16, view, error));
    EXPECT_EQ(error, "The tile size doesn't fit the picture.");
  }
  view.cellWidth = view.cellHeight = 16;
  auto wide = testing::BlankPicture(300, 1, 16);
  EXPECT_FALSE(CubesFromTiles(*wide, 1, 1, view, error));
  EXPECT_EQ(error, "The cubes would make a picture too big: use a smaller cell or fewer tiles.");
  view.cellWidth = view.cellHeight = 13;
  EXPECT_TRUE(CubesFromTiles(*wide, 1, 1, view, error)) << error;
  // 100,000 tiles of one pixel.
  view.cellWidth = view.cellHeight = 1;
  auto many = testing::BlankPicture(400, 250, 16);
  many->layers[0].pixels.assign(400 * 250, 3);
  auto out = CubesFromTiles(*many, 1, 1, view, error);
  ASSERT_TRUE(out) << error;
  EXPECT_EQ(out->width, 400);
}

}  // namespace
}  // namespace qrl
