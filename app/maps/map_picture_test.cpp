// A map drawn as one picture for a copy and the tile sheets its layers draw
// from, on a headless App.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/maps/maps_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

const std::vector<Rgb> kPictureColours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// An isometric 2 x 2 map of 16 x 8 cells (a 32 x 16 picture) on a tile set
// of two 16 x 8 diamond tiles, see-through (colour 0) outside the diamond:
// tile 0 colour 1, tile 1 colour 2. Tiles are drawn whole, so the diamonds
// meet as the cells do.
struct PictureApp : testing::HeadlessApp {
  Session* tiles = nullptr;
  Session* map = nullptr;

  PictureApp() {
    auto sheet = testing::PalettePicture(32, 8, kPictureColours);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 32; ++x) {
        const double across = std::abs(x % 16 + 0.5 - 8.0) / 8.0, down = std::abs(y + 0.5 - 4.0) / 4.0;
        sheet->layers[0].pixels[size_t(y) * 32 + x] = across + down > 1.0 ? 0 : x < 16 ? 1 : 2;
      }
    tiles = app.AddSession(std::move(sheet));
    auto level = testing::PalettePicture(32, 16, kPictureColours, 2);
    for (Layer& l : level->layers) l.pixels.clear();
    map = app.AddSession(std::move(level));
    map->SetKind(MapContent());
    map->map->tileSet = tiles->tileSetHandle;
    TileMap& grid = map->map->liveMap;
    grid.tileWidth = 16;
    grid.tileHeight = 8;
    grid.shape.kind = MapShape::kIsometric;
    grid.Reset(2, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) grid.Set(x, y, TileCell{(x + y) % 2});
  }
  std::vector<uint8_t> picture;
  uint8_t Pixel(int x, int y) const { return picture[size_t(y) * 32 + size_t(x)]; }
};

TEST(MapToOnePicture, DrawsEveryShape) {
  PictureApp t;
  std::string error;
  ASSERT_TRUE(t.app.maps->MapToOnePicture(*t.map, t.picture, error)) << error;
  EXPECT_EQ(t.Pixel(16, 4), 1);   // cell (0, 0): the top diamond
  EXPECT_EQ(t.Pixel(8, 8), 2);    // cell (0, 1): the left one
  EXPECT_EQ(t.Pixel(24, 8), 2);   // cell (1, 0): the right one
  EXPECT_EQ(t.Pixel(16, 12), 1);  // cell (1, 1): the bottom one
  EXPECT_EQ(t.Pixel(0, 0), 0);    // the corners lie outside every cell
  EXPECT_EQ(t.map->document, nullptr);  // drawn for the caller; the map holds no picture
}

TEST(MapToOnePicture, TakesTheDocumentsCopperList) {
  PictureApp t;
  t.map->Head().copper.on = true;
  t.map->Head().copper.changes = {CopperChange::LayerChange(8, CopperKind::Hide, 0, 1)};
  std::string error;
  ASSERT_TRUE(t.app.maps->MapToOnePicture(*t.map, t.picture, error)) << error;
  EXPECT_EQ(t.Pixel(16, 4), 1);
  EXPECT_EQ(t.Pixel(16, 12), 0);
  // A copper list that is off changes nothing.
  t.map->Head().copper.on = false;
  ASSERT_TRUE(t.app.maps->MapToOnePicture(*t.map, t.picture, error)) << error;
  EXPECT_EQ(t.Pixel(16, 12), 1);
}

TEST(MapToOnePicture, WithoutItsTileSetTheMapIsAllSeeThrough) {
  PictureApp t;
  t.map->Head().seeThrough = 3;
  t.map->map->tileSet = TileSetHandle(999);
  std::string error;
  ASSERT_TRUE(t.app.maps->MapToOnePicture(*t.map, t.picture, error)) << error;
  EXPECT_EQ(t.picture, std::vector<uint8_t>(32 * 16, 3));
}

TEST(MapToOnePicture, RefusesEitherSideAbove8192AndBanksPast255) {
  struct Case { const char* name; int32_t w, h, bank; const char* sentence; };
  const Case cases[] = {
      {"8192 x 8193", 8192, 8193, 0, "too large"},
      {"8193 x 8192", 8193, 8192, 0, "too large"},
      {"bank 16 of 16", 32, 16, 16, "more than 256 colours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureApp t;
    t.map->map->liveMap.bankSize = 16;
    t.map->map->liveMap.Set(1, 1, TileCell{0, 0, 0, uint8_t(c.bank)});
    t.map->Head().width = c.w;  // the size alone decides; nothing that large is made
    t.map->Head().height = c.h;
    std::string error;
    EXPECT_FALSE(t.app.maps->MapToOnePicture(*t.map, t.picture, error));
    EXPECT_NE(error.find(c.sentence), std::string::npos) << error;
    EXPECT_TRUE(t.picture.empty());
  }
}

TEST(FlattenLayerSheets, EachTileSetIsFlattenedOnceAndClosedOnesGiveNoPixels) {
  PictureApp t;
  t.map->map->layers.resize(3);
  t.map->map->layers[2].tileSet = TileSetHandle(999);  // not open
  std::vector<std::vector<uint8_t>> store{{1, 2, 3}};
  const std::vector<LayerSheet> sheets = t.app.maps->FlattenLayerSheets(*t.map, store);
  ASSERT_EQ(sheets.size(), 3u);
  ASSERT_EQ(store.size(), 1u);
  EXPECT_EQ(sheets[0].pixels, &store[0]);
  EXPECT_EQ(sheets[1].pixels, &store[0]);
  EXPECT_EQ(sheets[2].pixels, nullptr);
  EXPECT_EQ(sheets[0].width, 32);
  EXPECT_EQ(sheets[0].height, 8);
  EXPECT_EQ(store[0], t.tiles->document->layers[0].pixels);
}

TEST(MapStatusOf, TheCellAndTileUnderThePointerOnTheActiveLayer) {
  PictureApp t;
  View view;
  view.session = t.map;
  view.inside = true;
  // Isometric: the top corner's diamond is cell (0, 0), tile 0; the one
  // right below the middle is cell (1, 1), tile 0; (1, 0) holds tile 1.
  struct Case {
    int32_t x, y;
    bool onCell;
    int32_t column, row, tile;
  } cases[] = {{16, 2, true, 0, 0, 0}, {16, 13, true, 1, 1, 0}, {24, 6, true, 1, 0, 1}, {1, 1, false, 0, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x * 100 + c.y);
    view.pointerX = c.x;
    view.pointerY = c.y;
    const MapStatus status = t.app.maps->MapStatusOf(*t.map, view);
    EXPECT_EQ(status.layer, "Map");
    EXPECT_EQ(status.onCell, c.onCell);
    if (!c.onCell) continue;
    EXPECT_EQ(status.column, c.column);
    EXPECT_EQ(status.row, c.row);
    EXPECT_EQ(status.tile, c.tile);
  }
  view.pointerX = 16;
  view.pointerY = 2;
  const MapStatus status = t.app.maps->MapStatusOf(*t.map, view);
  EXPECT_EQ(CanvasStatusText(view, ~0u, &status).substr(0, 29), "16, 2    cell 0, 0    tile 0 ");
  view.inside = false;
  EXPECT_FALSE(t.app.maps->MapStatusOf(*t.map, view).onCell);
}

}  // namespace
}  // namespace qrl
