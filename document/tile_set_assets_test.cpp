#include "document/tile_set_assets.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/document.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A map of three layers drawing from `mapTiles`; layer 1 has tile set
// `ownTiles` of its own.
MapData ThreeLayers(TileSetHandle mapTiles, TileSetHandle ownTiles) {
  MapData map;
  map.layers.resize(3);
  map.tileSet = mapTiles;
  map.layers[1].tileSet = ownTiles;
  return map;
}

TEST(TileSetAssets, LayersFindTheirOwnTileSetElseTheMaps) {
  TileSetAssets assets;
  std::unique_ptr<Document> sheet = testing::BlankPicture(8, 8), own = testing::BlankPicture(4, 4);
  const TileSetHandle a = assets.Add(sheet), b = assets.Add(own);
  EXPECT_TRUE(a && b && !(a == b));
  const MapData map = ThreeLayers(a, b);
  const struct {
    int32_t layer;
    const Document* found;
  } cases[] = {{0, sheet.get()}, {1, own.get()}, {2, sheet.get()}, {3, sheet.get()}, {-1, sheet.get()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer);
    EXPECT_EQ(assets.LayerTileSet(map, c.layer), c.found);
  }
  EXPECT_EQ(assets.Find(TileSetHandle()), nullptr);
  EXPECT_EQ(assets.LayerTileSet(MapData{}, 0), nullptr);
}

// A tile set that closes leaves the map's link as it was; the link finds
// nothing from then on, also after the same document takes a handle again,
// and a layer of its own does not fall back to the map's tile set.
TEST(TileSetAssets, AClosedTileSetIsFoundNoMore) {
  TileSetAssets assets;
  std::unique_ptr<Document> sheet = testing::BlankPicture(8, 8), own = testing::BlankPicture(4, 4);
  const TileSetHandle a = assets.Add(sheet), b = assets.Add(own);
  const MapData map = ThreeLayers(a, b);
  assets.Remove(b);
  EXPECT_EQ(assets.Find(b), nullptr);
  EXPECT_EQ(assets.LayerTileSet(map, 1), nullptr);
  EXPECT_EQ(assets.LayerTileSet(map, 0), sheet.get());
  const TileSetHandle again = assets.Add(own);
  EXPECT_FALSE(again == b);
  EXPECT_EQ(assets.LayerTileSet(map, 1), nullptr);
  assets.Remove(TileSetHandle());
  assets.Remove(b);
  EXPECT_EQ(assets.Size(), 2u);
  EXPECT_EQ(assets.Find(again), own.get());
}

TEST(TileSetAssets, ADocumentSwappedInItsHolderIsFound) {
  TileSetAssets assets;
  std::unique_ptr<Document> holder = testing::BlankPicture(8, 8);
  const TileSetHandle h = assets.Add(holder);
  holder = testing::BlankPicture(16, 16);
  ASSERT_NE(assets.Find(h), nullptr);
  EXPECT_EQ(assets.Find(h)->width, 16);
  holder.reset();
  EXPECT_EQ(assets.Find(h), nullptr);
}

// Layers sharing a tile set share one flat sheet; a layer whose tile set
// isn't open gets none.
TEST(TileSetAssets, SheetsAreFlattenedOnceATileSet) {
  TileSetAssets assets;
  std::unique_ptr<Document> sheet = testing::BlankPicture(8, 4), own = testing::BlankPicture(4, 2);
  sheet->layers[0].pixels[5] = 7;
  own->layers[0].pixels[1] = 3;
  const TileSetHandle a = assets.Add(sheet), b = assets.Add(own);
  MapData map = ThreeLayers(a, b);
  std::vector<std::vector<uint8_t>> store(5);
  std::vector<LayerSheet> sheets = FlattenTileSetSheets(assets, map, store);
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(store.size(), 2u);
  EXPECT_EQ(sheets[0].pixels, sheets[2].pixels);
  ASSERT_NE(sheets[0].pixels, nullptr);
  EXPECT_EQ((*sheets[0].pixels)[5], 7);
  EXPECT_EQ(sheets[0].width, 8);
  EXPECT_EQ(sheets[0].height, 4);
  ASSERT_NE(sheets[1].pixels, nullptr);
  EXPECT_EQ((*sheets[1].pixels)[1], 3);
  EXPECT_EQ(sheets[1].width, 4);

  assets.Remove(b);
  sheets = FlattenTileSetSheets(assets, map, store);
  EXPECT_EQ(sheets[1].pixels, nullptr);
  EXPECT_EQ(store.size(), 1u);
}

}  // namespace
}  // namespace qrl
