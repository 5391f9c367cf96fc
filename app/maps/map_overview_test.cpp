// The map overview: dots, parts of tiles, layers settling dots, banks, and
// making a picture of it.
#include "app/maps/map_overview.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A sheet of tiles side by side, each tile's pixels given row by row.
struct OverviewSheet {
  std::vector<uint8_t> pixels;
  LayerSheet sheet;
  OverviewSheet(int32_t w, int32_t h, const std::vector<std::vector<uint8_t>>& tiles) {
    const int32_t width = w * int32_t(tiles.size());
    pixels.assign(size_t(width) * size_t(h), 0);
    for (size_t t = 0; t < tiles.size(); ++t)
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          pixels[size_t(y) * size_t(width) + t * size_t(w) + size_t(x)] = tiles[t][size_t(y * w + x)];
    sheet = LayerSheet{&pixels, width, h};
  }
};

std::vector<uint8_t> FilledTile(int32_t n, uint8_t c) { return std::vector<uint8_t>(size_t(n), c); }

MapLayerInfo OverviewLayer(int32_t cw, int32_t ch, int32_t w, int32_t h, std::vector<TileCell> cells) {
  MapLayerInfo layer;
  layer.map.tileWidth = cw;
  layer.map.tileHeight = ch;
  layer.map.Reset(w, h);
  layer.map.cells = std::move(cells);
  return layer;
}

OverviewDots BuildDots(const std::vector<MapLayerInfo>& layers, const std::vector<LayerSheet>& sheets,
                   OverviewSettings settings) {
  std::vector<OverviewTileCache> caches;
  OverviewDots out;
  BuildMapOverview(caches, layers, sheets, std::vector<uint64_t>(layers.size(), 1), 0, settings, out);
  return out;
}

TEST(MapOverview, PartsFallBackToWhatTheCellSizeDivides) {
  struct Case {
    int32_t cell, parts, wantW;
  };
  // A 2 x 1 map: quarters of 6-pixel cells become halves, of 5-pixel cells one dot a cell.
  const Case cases[] = {{8, 4, 8}, {6, 4, 4}, {6, 2, 4}, {5, 4, 2}, {5, 2, 2}, {8, 1, 2}};
  for (const Case& c : cases) {
    OverviewSheet s(c.cell, c.cell, {FilledTile(c.cell * c.cell, 3)});
    const OverviewDots d = BuildDots({OverviewLayer(c.cell, c.cell, 2, 1, {TileCell{0}, TileCell{0}})}, {s.sheet},
                                 OverviewSettings{c.parts, 1, -1});
    EXPECT_EQ(d.width, c.wantW) << c.cell << " " << c.parts;
    for (uint16_t dot : d.dots) EXPECT_EQ(dot, 3);
  }
  EXPECT_EQ(OverviewDotPixels(6, 6, OverviewSettingsFor(0, -1)), std::make_pair(3, 3));
  EXPECT_EQ(OverviewDotPixels(8, 8, OverviewSettingsFor(4, -1)), std::make_pair(32, 32));
}

TEST(MapOverview, BlocksTakeTheCommonestColourAndSkipMissingTiles) {
  // Tile 0 all colour 2, tile 1 all colour 5, tile 2 half 7 and half 4.
  std::vector<uint8_t> split = FilledTile(16, 7);
  for (size_t i = 8; i < 16; ++i) split[i] = 4;
  OverviewSheet s(4, 4, {FilledTile(16, 2), FilledTile(16, 5), split});
  // A 3 x 2 map in 2 x 2 blocks: block 0 has tiles 0, 1, 1 and an empty cell.
  const std::vector<TileCell> cells = {TileCell{0}, TileCell{1}, TileCell{-1}, TileCell{1}, EmptyTileCell(),
                                       TileCell{9}};
  const OverviewDots d = BuildDots({OverviewLayer(4, 4, 3, 2, cells)}, {s.sheet}, OverviewSettingsFor(3, -1));
  ASSERT_EQ(d.width, 2);
  ASSERT_EQ(d.height, 1);
  EXPECT_EQ(d.dots[0], 5);
  EXPECT_EQ(d.dots[1], 0);  // tile -1 and a tile past the last add nothing

  // Equal weights: the lower colour number.
  const OverviewDots tie = BuildDots({OverviewLayer(4, 4, 1, 1, {TileCell{2}})}, {s.sheet}, OverviewSettingsFor(2, -1));
  EXPECT_EQ(tie.dots, (std::vector<uint16_t>{4}));
}

TEST(MapOverview, FrontLayersSettleDotsTheyCoverByHalf) {
  // Tile 0: colour 6 in the top row only (a quarter); tile 1: the top two
  // rows (a half); tile 2: the top three rows of colour 8 (behind).
  std::vector<uint8_t> quarter = FilledTile(16, 0), halfTile = FilledTile(16, 0), most = FilledTile(16, 0);
  for (size_t i = 0; i < 4; ++i) quarter[i] = 6;
  for (size_t i = 0; i < 8; ++i) halfTile[i] = 6;
  for (size_t i = 0; i < 12; ++i) most[i] = 8;
  OverviewSheet s(4, 4, {quarter, halfTile, most});
  std::vector<MapLayerInfo> layers = {OverviewLayer(4, 4, 2, 1, {TileCell{2}, TileCell{2}}),
                                      OverviewLayer(4, 4, 2, 1, {TileCell{0}, TileCell{1}})};
  const OverviewDots d = BuildDots(layers, {s.sheet, s.sheet}, OverviewSettingsFor(2, -1));
  EXPECT_EQ(d.dots, (std::vector<uint16_t>{8, 6}));
  layers[1].visible = false;
  EXPECT_EQ(BuildDots(layers, {s.sheet, s.sheet}, OverviewSettingsFor(2, -1)).dots, (std::vector<uint16_t>{8, 8}));
  EXPECT_EQ(BuildDots(layers, {s.sheet, s.sheet}, OverviewSettingsFor(2, 1)).dots, (std::vector<uint16_t>{6, 6}));
}

TEST(MapOverview, MirroredAndTurnedCellsAndBanks) {
  // A 4 x 4 tile: the left column colour 1, the right column 3, the rest 2.
  std::vector<uint8_t> tile = FilledTile(16, 2);
  for (int y = 0; y < 4; ++y) {
    tile[size_t(y * 4)] = 1;
    tile[size_t(y * 4 + 3)] = 3;
  }
  OverviewSheet s(4, 4, {tile});
  TileCell mirrored{0};
  mirrored.flipX = 1;
  TileCell turned{0};
  turned.turn = 1;
  const OverviewDots d = BuildDots({OverviewLayer(4, 4, 3, 1, {TileCell{0}, mirrored, turned})}, {s.sheet},
                               OverviewSettingsFor(0, -1));
  ASSERT_EQ(d.width, 12);
  EXPECT_EQ(d.dots[0], 1);
  EXPECT_EQ(d.dots[3], 3);
  EXPECT_EQ(d.dots[4], 3);  // the mirrored cell's left quarter shows the tile's right one
  EXPECT_EQ(d.dots[7], 1);
  EXPECT_EQ(d.dots[8], 1);  // turned: the top row shows the tile's left column
  EXPECT_EQ(d.dots[8 + 3 * 12], 3);

  TileCell banked{0};
  banked.bank = 1;
  MapLayerInfo layer = OverviewLayer(4, 4, 1, 1, {banked});
  layer.map.bankSize = 16;
  const OverviewDots b = BuildDots({layer}, {s.sheet}, OverviewSettingsFor(2, -1));
  EXPECT_EQ(b.dots, (std::vector<uint16_t>{18}));  // colour 2 counts as 18
  EXPECT_EQ(OverviewPictureRefusal(b), "");
  OverviewDots high = b;
  high.dots[0] = 256;
  EXPECT_EQ(OverviewPictureRefusal(high),
            "The overview uses colours past 255 (palette banks), and a picture's pixels hold colours 0-255.");
  OverviewDots wide;
  wide.width = 5000;
  wide.height = 10;
  wide.dots.assign(50000, 1);
  EXPECT_EQ(OverviewPictureRefusal(wide), "The overview is too large for a picture.");
}

TEST(MapOverview, CachesKeepTileColoursUntilTheKeyChanges) {
  OverviewSheet s(4, 4, {FilledTile(16, 2)});
  std::vector<OverviewTileCache> caches;
  OverviewDots out;
  const std::vector<MapLayerInfo> layers = {OverviewLayer(4, 4, 1, 1, {TileCell{0}})};
  BuildMapOverview(caches, layers, {s.sheet}, {7}, 0, OverviewSettingsFor(2, -1), out);
  EXPECT_EQ(out.dots, (std::vector<uint16_t>{2}));
  s.pixels.assign(16, 9);  // the sheet changed, its change value did not: kept
  BuildMapOverview(caches, layers, {s.sheet}, {7}, 0, OverviewSettingsFor(2, -1), out);
  EXPECT_EQ(out.dots, (std::vector<uint16_t>{2}));
  BuildMapOverview(caches, layers, {s.sheet}, {8}, 0, OverviewSettingsFor(2, -1), out);
  EXPECT_EQ(out.dots, (std::vector<uint16_t>{9}));
  EXPECT_EQ(OverviewScale(10, 5, 100, 100, 1, 1), 10.0f);
  EXPECT_EQ(OverviewScale(10, 5, 35, 100, 1, 1), 3.0f);  // rounded down from 3.5
  EXPECT_FLOAT_EQ(OverviewScale(100, 5, 250, 100, 1, 1), 2.5f);
  EXPECT_EQ(OverviewScale(10, 5, 100, 100, 2, 1), 5.0f);
}

TEST(MapOverview, TheAppBuildsItForAViewAndMakesAPicture) {
  testing::HeadlessApp t;
  App& app = t.app;
  auto sheet = testing::PalettePicture(16, 8, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) sheet->layers[0].pixels[size_t(y) * 16 + x] = uint8_t(x / 8 + 1);
  Session* tiles = app.AddSession(std::move(sheet));
  Session* map = t.Open(testing::PalettePicture(24, 16, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}));
  map->name = "level";
  map->SetKind(MapContent());
  map->map->tileSet = tiles->tileSetHandle;
  map->map->liveMap.tileWidth = map->map->liveMap.tileHeight = 8;
  map->map->liveMap.Reset(3, 2);
  for (int32_t i = 0; i < 6; ++i) map->map->liveMap.cells[size_t(i)] = TileCell{i % 2};
  EXPECT_TRUE(app.maps->UpdateMapOverview(*t.view));
  EXPECT_EQ(app.maps->overview.result.dots, (std::vector<uint16_t>{1, 2, 1, 2, 1, 2}));
  app.maps->overview.pictureMade = true;
  EXPECT_FALSE(app.maps->UpdateMapOverview(*t.view));  // nothing changed
  app.maps->overview.dotChoice = 1;
  EXPECT_TRUE(app.maps->UpdateMapOverview(*t.view));
  EXPECT_EQ(app.maps->overview.result.width, 6);
  app.maps->overview.dotChoice = 2;
  app.maps->UpdateMapOverview(*t.view);

  const size_t before = app.workspace.sessions.size();
  ASSERT_TRUE(app.maps->MakeOverviewPicture(*map));
  ASSERT_EQ(app.workspace.sessions.size(), before + 1);
  const Session& made = *app.workspace.sessions.back();
  EXPECT_EQ(made.name, "level overview");
  EXPECT_EQ(made.Head().width, 3);
  EXPECT_EQ(made.Head().height, 2);
  EXPECT_EQ(made.document->layers[0].name, "Overview");
  EXPECT_EQ(made.document->layers[0].pixels, (std::vector<uint8_t>{1, 2, 1, 2, 1, 2}));
  EXPECT_EQ(made.Head().mode.name, "Map overview");
  EXPECT_EQ(app.shell.status.text, "Made a picture of the map's overview (3 x 2). It's a new, unsaved image.");
  EXPECT_FALSE(app.maps->MakeOverviewPicture(*tiles));  // not the session it was built for
}

}  // namespace
}  // namespace qrl
