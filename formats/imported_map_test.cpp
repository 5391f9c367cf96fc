// A map read from Tiled turned into tile-set pictures and map-layer records.
#include "formats/imported_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/png_file.h"
#include "document/tests/png_test_support.h"
#include "document/picture_import.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// A fresh folder for the test, removed with the value.
struct Folder : testing::TempFolder {
  Folder() : TempFolder("imported_map") {}
};

// A colour that tells the 16 x 16 squares of a picture apart, and odd from
// even columns and rows within them (few colours, so none are fitted).
uint32_t PixelColour(int32_t x, int32_t y, uint8_t blue) {
  // Red steps by 40 for each 16-pixel column and green by 60 for each row, with 7 or 5 more on odd
  // pixels, wrapped to a byte. Pixel (67, 5) gives red 4 * 40 + 7 = 167 and green 0 + 5 = 5. A
  // tile copied from the wrong column or shifted by one pixel therefore shows as a different
  // colour.
  const uint32_t r = uint32_t(x / 16 * 40 + (x & 1) * 7) & 0xFF, g = uint32_t(y / 16 * 60 + (y & 1) * 5) & 0xFF;
  return r | g << 8 | uint32_t(blue) << 16 | 0xFF000000u;
}

// Writes a w x h PNG of PixelColour into the folder.
void WritePicture(const fs::path& path, int32_t w, int32_t h, uint8_t blue = 7) {
  // Must return void, because a fatal gtest assertion compiles only in such a function. A failed
  // ASSERT leaves this helper alone, so the calling test runs on without the picture.
  std::vector<uint8_t> rgba;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = PixelColour(x, y, blue);
      // Lowest byte first gives the order red, green, blue, alpha that the encoder takes, matching
      // the packing in PixelColour.
      for (int k = 0; k < 4; ++k) rgba.push_back(uint8_t(c >> (8 * k)));
    }
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(EncodePngRgba8(rgba, w, h, png, error)) << error;
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // converter can read the file straight away.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// With `count` left at 0 the converter has to work out the number of tiles from the picture: an 80
// x 64 sheet of 16 x 16 tiles gives 20. The name and the image are the same text, so notes that
// quote both repeat it.
TiledTileset SheetTileset(const std::string& image, int32_t firstGid, int32_t tw, int32_t th, int32_t count = 0) {
  TiledTileset t;
  t.name = image;
  t.image = image;
  t.firstGid = firstGid;
  t.tileWidth = tw;
  t.tileHeight = th;
  t.tileCount = count;
  return t;
}

// The cells are global ids, with flip bits or-ed in where wanted, and 0 means empty. Nothing here
// checks that there are w * h of them; the caller must pass a matching list.
TiledLayer TileLayer(const std::string& name, int32_t w, int32_t h, std::vector<uint32_t> cells) {
  TiledLayer l;
  l.name = name;
  l.width = w;
  l.height = h;
  l.cells = std::move(cells);
  return l;
}

// The map's tile size matters beyond the grid: group 0, the main tile set, is expected at this
// size even when no tile set of the map uses it.
TiledMap SmallMap(int32_t tw = 16, int32_t th = 16) {
  TiledMap m;
  m.width = 2;
  m.height = 1;
  m.tileWidth = tw;
  m.tileHeight = th;
  return m;
}

// The colour of pixel (x, y) of a document's first frame, as RGBA bytes.
uint32_t DocumentPixel(const Document& d, int32_t x, int32_t y) {
  // Converts the whole frame on each call and packs one pixel with red in the low byte, so the
  // result compares directly with PixelColour. Pixel (67, 5) of a 256-wide picture starts at byte
  // (5 * 256 + 67) * 4 = 5388. There is no range check: x and y must lie inside the picture.
  const std::vector<uint8_t> rgba = FrameToRgba(d);
  const size_t at = (size_t(y) * size_t(d.width) + size_t(x)) * 4;
  return uint32_t(rgba[at]) | uint32_t(rgba[at + 1]) << 8 | uint32_t(rgba[at + 2]) << 16 |
         uint32_t(rgba[at + 3]) << 24;
}

TEST(ConvertImportedMap, TileSetPicturesAreSixteenTilesARow) {
  Folder folder;
  WritePicture(folder.path() / "a.png", 80, 64);  // 5 x 4 tiles of 16
  // Twenty tiles need a second row, and so do 17, where one tile spills over. Five tiles make a
  // picture only 5 * 16 = 80 wide, not padded to a full row. A count of 0 must give the same
  // result as 20, the number that fits the sheet.
  struct Case {
    int32_t count, width, height;
  } cases[] = {{20, 16 * 16, 2 * 16}, {5, 5 * 16, 16}, {0, 16 * 16, 2 * 16}, {17, 16 * 16, 2 * 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    TiledMap map = SmallMap();
    map.tilesets.push_back(SheetTileset("a.png", 1, 16, 16, c.count));
    map.layers.push_back(TileLayer("Ground", 2, 1, {1, 5}));
    ImportedMapParts parts;
    std::string error;
    ASSERT_TRUE(ConvertImportedMap(map, folder.path(), parts, error)) << error;
    ASSERT_TRUE(parts.mainTileSet);
    EXPECT_EQ(parts.mainTileSet->width, c.width);
    EXPECT_EQ(parts.mainTileSet->height, c.height);
    EXPECT_TRUE(parts.furtherDocuments.empty());
    ASSERT_EQ(parts.layers.size(), 1u);
    EXPECT_EQ(parts.layers[0].map.cells[0].tile, 0);
    // Global id 5 less the first id 1 is tile 4; the tile set is the first of its group, so
    // nothing is added for earlier tiles.
    EXPECT_EQ(parts.layers[0].map.cells[1].tile, 4);
    // Tile 4 is cut at column 4 of the source's first row and put at column 4.
    EXPECT_EQ(DocumentPixel(*parts.mainTileSet, 4 * 16 + 3, 5), PixelColour(4 * 16 + 3, 5, 7));
  }
}

TEST(ConvertImportedMap, OpaqueTileSetsKeepEveryColourOutOfSeeThrough) {
  // Sixteen 16 x 16 tiles fill the picture's one row, so it has no gap;
  // one set of few colours (kept exactly), one of many (fitted).
  for (bool many : {false, true}) {
    SCOPED_TRACE(many);
    Folder folder;
    std::vector<uint8_t> rgba;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 256; ++x) {
        // In the many-colour case x gives 256 reds and y gives 16 greens, so all 4096 pixels
        // differ, far more than the 8-bit colour numbers of a picture can tell apart. That forces
        // the fitting path.
        const uint32_t c = many ? uint32_t(x) | uint32_t(y * 16) << 8 | uint32_t((x * 7 + y) & 0xFF) << 16
                                : PixelColour(x, y, 7);
        for (int k = 0; k < 3; ++k) rgba.push_back(uint8_t(c >> (8 * k)));
        // Alpha is written by itself because the many-colour value leaves its top byte 0; copying
        // four bytes of it would make the whole picture transparent.
        rgba.push_back(255);
      }
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(EncodePngRgba8(rgba, 256, 16, png, error)) << error;
    std::ofstream(folder.path() / "opaque.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    TiledMap map = SmallMap();
    map.tilesets.push_back(SheetTileset("opaque.png", 1, 16, 16));
    map.layers.push_back(TileLayer("Ground", 2, 1, {1, 16}));
    ImportedMapParts parts;
    ASSERT_TRUE(ConvertImportedMap(map, folder.path(), parts, error)) << error;
    ASSERT_TRUE(parts.mainTileSet);
    const Document& tiles = *parts.mainTileSet;
    const std::vector<uint8_t>& numbers = tiles.layers[0].pixels;
    // Counts the stored colour numbers rather than looking at colours: one opaque pixel given the
    // see-through number would turn into a hole, whatever colour the palette holds there.
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), tiles.seeThrough), 0);
    EXPECT_EQ(DocumentPixel(tiles, 3, 5) >> 24, 255u);
  }
}

TEST(ConvertImportedMap, TwoTileSizesMakeTwoPicturesAndALayerEach) {
  Folder folder;
  WritePicture(folder.path() / "small.png", 32, 16);
  WritePicture(folder.path() / "big.png", 64, 32, 9);
  TiledMap map = SmallMap();
  map.tilesets.push_back(SheetTileset("small.png", 1, 16, 16));  // gids 1, 2
  map.tilesets.push_back(SheetTileset("big.png", 3, 32, 32));    // gids 3, 4
  // Id 2 belongs to the 16 x 16 group and id 4 to the 32 x 32 one, so this single layer has to be
  // split into two records.
  map.layers.push_back(TileLayer("Ground", 2, 1, {2, 4 | kTiledFlipY}));
  map.layers.push_back(TileLayer("", 2, 1, {1, 0}));
  ImportedMapParts parts;
  std::string error;
  ASSERT_TRUE(ConvertImportedMap(map, folder.path(), parts, error)) << error;
  ASSERT_EQ(parts.furtherDocuments.size(), 1u);
  EXPECT_EQ(parts.furtherDocuments[0]->width, 64);
  EXPECT_EQ(parts.furtherDocuments[0]->height, 32);
  ASSERT_EQ(parts.layers.size(), 3u);
  EXPECT_EQ(parts.layers[0].name, "Ground");
  EXPECT_EQ(parts.layers[1].name, "Ground (32 x 32 tiles)");
  // An unnamed layer is numbered by its place in the source map, here the second, although
  // splitting the layer below makes it the third record.
  EXPECT_EQ(parts.layers[2].name, "Layer 2");
  EXPECT_EQ(parts.tileSetIndices, (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(parts.layers[0].map.cells[0].tile, 1);
  // Each half of a split layer keeps the full grid and leaves the other group's cells empty, so
  // the two drawn together hold every tile once.
  EXPECT_TRUE(parts.layers[0].map.cells[1].IsEmpty());
  EXPECT_TRUE(parts.layers[1].map.cells[0].IsEmpty());
  EXPECT_EQ(parts.layers[1].map.cells[1].tile, 1);
  EXPECT_EQ(parts.layers[1].map.cells[1].flipY, 1);
  // The grid stays at the map's 16-pixel step while the art is 32 wide. Taking the art size for
  // the step would spread the tiles to twice their distance.
  EXPECT_EQ(parts.layers[1].map.tileWidth, 16);
  EXPECT_EQ(parts.layers[1].map.artWidth, 32);
  EXPECT_TRUE(parts.layers[1].ownColours);
  EXPECT_TRUE(parts.notes.empty());
}

// The tiles that stand for a terrain set and its terrains move with the
// tiles of their tile set; one past the tile set's tiles stands for none.
TEST(ConvertImportedMap, TerrainSetsKeepTheTilesThatStandForThem) {
  Folder folder;
  WritePicture(folder.path() / "a.png", 32, 16);
  WritePicture(folder.path() / "b.png", 48, 16, 9);
  TiledMap map = SmallMap();
  map.tilesets.push_back(SheetTileset("a.png", 1, 16, 16));  // 2 tiles
  map.tilesets.push_back(SheetTileset("b.png", 3, 16, 16));  // 3 tiles, numbers 2 to 4 of the group
  WangSet set;
  set.name = "ground";
  set.tile = 1;
  set.colours = {WangColour{"grass", Rgb{0, 200, 0}, 1.0f, 2}, WangColour{"far", Rgb{9, 9, 9}, 1.0f, 7}};
  map.tilesets[1].wangSets.push_back(set);
  map.layers.push_back(TileLayer("Ground", 2, 1, {1, 3}));
  ImportedMapParts parts;
  std::string error;
  ASSERT_TRUE(ConvertImportedMap(map, folder.path(), parts, error)) << error;
  ASSERT_EQ(parts.mainTileSet->wangSets.size(), 1u);
  const WangSet& got = parts.mainTileSet->wangSets[0];
  // The first tile set has put 2 tiles in the group, so local tile 1 becomes 2 + 1 = 3 and the
  // grass terrain's tile 2 becomes 4. Tile 7 is past the second set's 3 tiles and becomes -1, not
  // 9, which would point at a tile that isn't there.
  EXPECT_EQ(got.tile, 3);
  ASSERT_EQ(got.colours.size(), 2u);
  EXPECT_EQ(got.colours[0].tile, 4);
  EXPECT_EQ(got.colours[1].tile, -1);
}

TEST(ConvertImportedMap, FlipBitsBecomeTurnsAndFlips) {
  Folder folder;
  WritePicture(folder.path() / "a.png", 16, 16);
  // The source's diagonal flip swaps the axes and comes before its other flips, while a cell is
  // turned a quarter first and flipped afterwards. Swapping the axes equals a quarter turn
  // followed by a sideways flip, so the diagonal bit sets turn and toggles flipX. Diagonal with
  // FlipX therefore leaves a plain turn, and diagonal with FlipY gives a turn with both flips.
  struct Case {
    uint32_t bits;
    uint8_t turn, flipX, flipY;
  } cases[] = {{0, 0, 0, 0},
               {kTiledFlipX, 0, 1, 0},
               {kTiledFlipY, 0, 0, 1},
               {kTiledFlipDiagonal, 1, 1, 0},
               {kTiledFlipDiagonal | kTiledFlipX, 1, 0, 0},
               {kTiledFlipDiagonal | kTiledFlipY, 1, 1, 1},
               {0x10000000u, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    TiledMap map = SmallMap();
    map.tilesets.push_back(SheetTileset("a.png", 1, 16, 16));
    // The flags share the number with the id, so they must be masked off before the id is looked
    // up. The last case has a bit that changes nothing in the cell but still must not spoil the
    // lookup.
    map.layers.push_back(TileLayer("L", 2, 1, {1 | c.bits, 0}));
    ImportedMapParts parts;
    std::string error;
    ASSERT_TRUE(ConvertImportedMap(map, folder.path(), parts, error)) << error;
    const TileCell cell = parts.layers[0].map.cells[0];
    EXPECT_EQ(cell.tile, 0);
    EXPECT_EQ(cell.turn, c.turn);
    EXPECT_EQ(cell.flipX, c.flipX);
    EXPECT_EQ(cell.flipY, c.flipY);
  }
}

TEST(ConvertImportedMap, CollectionsSitBottomLeftAndGapsAreTransparent) {
  Folder folder;
  WritePicture(folder.path() / "tall.png", 32, 48, 1);
  WritePicture(folder.path() / "small.png", 16, 16, 2);
  TiledMap map = SmallMap();
  TiledTileset collection;
  collection.name = "things";
  collection.isCollection = true;
  collection.firstGid = 1;
  // The readable pictures set the group's tile size, the widest and tallest being 32 x 48. Local
  // ids keep their numbers, so ids 1 to 4 stay as transparent tiles, and the unreadable picture at
  // id 6 leaves the count at 5 + 1 = 6.
  collection.tileImages = {{0, "tall.png"}, {5, "small.png"}, {6, "gone.png"}};
  collection.tileProperties[5] = {Property{}};
  // Tile 9 is past the 6 tiles kept, so its properties must be dropped, while those of tile 5
  // stay.
  collection.tileProperties[9] = {Property{}};
  map.tilesets.push_back(collection);
  map.layers.push_back(TileLayer("L", 2, 1, {6, 1}));
  ImportedMapParts parts;
  std::string error;
  ASSERT_TRUE(ConvertImportedMap(map, folder.path(), parts, error)) << error;
  // No 16 x 16 tile: the main picture is one transparent tile; the 32 x 48
  // group holds tiles 0 to 5.
  EXPECT_EQ(parts.mainTileSet->width, 16);
  EXPECT_EQ(parts.mainTileSet->height, 16);
  ASSERT_EQ(parts.furtherDocuments.size(), 1u);
  const Document& group = *parts.furtherDocuments[0];
  EXPECT_EQ(group.width, 6 * 32);
  EXPECT_EQ(group.height, 48);
  // The 16 x 16 picture sits in a 48-high tile, so its top is at 48 - 16 = 32. Its pixel (3, 4) is
  // found at row 32 + 4 and at column 3 of tile 5.
  EXPECT_EQ(DocumentPixel(group, 5 * 32 + 3, 32 + 4), PixelColour(3, 4, 2));  // bottom-left
  EXPECT_EQ(DocumentPixel(group, 5 * 32 + 3, 4) >> 24, 0u);                  // above it
  EXPECT_EQ(DocumentPixel(group, 5 * 32 + 20, 40) >> 24, 0u);                 // right of it
  EXPECT_EQ(DocumentPixel(group, 2 * 32 + 1, 1) >> 24, 0u);                   // ids 1 to 4
  EXPECT_EQ(DocumentPixel(group, 31, 47), PixelColour(31, 47, 1));
  EXPECT_EQ(group.tileProperties.size(), 1u);
  EXPECT_EQ(group.tileProperties.count(5), 1u);
  // The layer holds tiles of the collection only: one record, of that group.
  ASSERT_EQ(parts.layers.size(), 1u);
  EXPECT_EQ(parts.layers[0].name, "L");
  EXPECT_EQ(parts.tileSetIndices, (std::vector<int32_t>{1}));
  EXPECT_EQ(parts.layers[0].map.cells[0].tile, 5);
  EXPECT_EQ(parts.layers[0].map.cells[1].tile, 0);
  ASSERT_EQ(parts.notes.size(), 1u);
  // A search with rfind from position 0 matches only at the start. The reason after the colon
  // comes from reading the file and is left unchecked.
  EXPECT_EQ(parts.notes[0].rfind("The tile picture gone.png couldn't be read: ", 0), 0u) << parts.notes[0];
}

TEST(ConvertImportedMap, WhatCannotBeUsedIsNotedOrRefused) {
  Folder folder;
  WritePicture(folder.path() / "a.png", 16, 16);
  {
    TiledMap map = SmallMap();
    map.tilesets.push_back(SheetTileset("missing.png", 1, 16, 16));
    map.layers.push_back(TileLayer("L", 2, 1, {1, 0}));
    ImportedMapParts parts;
    std::string error;
    EXPECT_FALSE(ConvertImportedMap(map, folder.path(), parts, error));
    // Why, with the tile set named.
    EXPECT_EQ(error.rfind("None of the map's tile sets could be used. The picture missing.png of the tile set "
                          "\"missing.png\" couldn't be read: ",
                          0),
              0u)
        << error;
    EXPECT_FALSE(parts.mainTileSet);
  }
  {
    TiledMap map = SmallMap();
    map.notes = {"From the reader."};
    map.tilesets.push_back(SheetTileset("a.png", 1, 16, 16));
    // The declared count of 4 makes ids 2 to 5 belong to this tile set even though its picture
    // can't be read.
    map.tilesets.push_back(SheetTileset("missing.png", 2, 16, 16, 4));
    map.tilesets.push_back(TiledTileset{});
    map.tilesets.back().isCollection = true;
    map.tilesets.back().name = "empty";
    map.tilesets.back().firstGid = 10;
    map.tilesets.back().tileImages = {{0, "gone.png"}};
    // Ids 3 and 10 here and id 2 in the next layer all fall in tile sets that were left out. The
    // cells are counted over the whole map, which gives the 3 in the last note.
    map.layers.push_back(TileLayer("L", 2, 1, {3, 10}));
    map.layers.push_back(TileLayer("M", 1, 1, {2}));
    ImportedMapParts parts;
    std::string error;
    ASSERT_TRUE(ConvertImportedMap(map, folder.path(), parts, error)) << error;
    // The order is part of what is checked: the reader's own notes first, then those on tile sets
    // in map order, then the cell count, which is known only after the layers are converted.
    ASSERT_EQ(parts.notes.size(), 5u);
    EXPECT_EQ(parts.notes[0], "From the reader.");
    EXPECT_EQ(parts.notes[1].rfind("The picture missing.png of the tile set \"", 0), 0u);
    EXPECT_EQ(parts.notes[2].rfind("The tile picture gone.png couldn't be read: ", 0), 0u);
    EXPECT_EQ(parts.notes[3],
              "The tile set \"empty\" is a collection of pictures, none of which could be read: left out.");
    EXPECT_EQ(parts.notes[4], "3 cells used tiles from tile sets that were left out: they're empty.");
  }
  {
    TiledMap map = SmallMap();
    map.tilesets.push_back(SheetTileset("a.png", 1, 16, 16));
    ImportedMapParts parts;
    std::string error;
    EXPECT_FALSE(ConvertImportedMap(map, folder.path(), parts, error));
    EXPECT_EQ(error, "The map has no tile layers.");
  }
  {
    // 16 tiles a row of 16 x 16 and 300 tiles: 19 rows fit; 300 rows of 16 high do not.
    TiledMap map = SmallMap();
    // The declared count decides, not the one-tile picture on disk: 16 * 300 = 4800 tiles make 300
    // rows, 300 * 16 = 4800 pixels high against a limit of 4096.
    map.tilesets.push_back(SheetTileset("a.png", 1, 16, 16, 16 * 300));
    map.layers.push_back(TileLayer("L", 2, 1, {1, 0}));
    ImportedMapParts parts;
    std::string error;
    EXPECT_FALSE(ConvertImportedMap(map, folder.path(), parts, error));
    EXPECT_EQ(error,
              "The tile set \"a.png\" brings the 16 x 16 tiles to 4800: their picture, 16 a row, would be 256 x 4800 "
              "pixels, past the most a picture may be (4096 x 4096).");
  }
}

TEST(ConvertImportedMap, LayersKeepTheirSettingsAndFollowTheParallaxReference) {
  Folder folder;
  WritePicture(folder.path() / "a.png", 16, 16);
  for (bool skyFirst : {true, false}) {
    SCOPED_TRACE(skyFirst);
    TiledMap map = SmallMap();
    map.tilesets.push_back(SheetTileset("a.png", 1, 16, 16));
    TiledLayer sky = TileLayer("Sky", 2, 1, {1, 1});
    sky.parallaxX = sky.parallaxY = 0.5f;
    sky.opacity = 0.555f;
    sky.offsetX = 4;
    sky.offsetY = -2;
    sky.visible = false;
    sky.tintColour = "#80ff0000";
    TiledLayer ground = TileLayer("Ground", 2, 1, {1, 0});
    ground.locked = true;
    map.layers = skyFirst ? std::vector<TiledLayer>{sky, ground} : std::vector<TiledLayer>{ground, sky};
    ImportedMapParts parts;
    std::string error;
    ASSERT_TRUE(ConvertImportedMap(map, folder.path(), parts, error)) << error;
    const MapLayerInfo& s = parts.layers[skyFirst ? 0 : 1];
    const MapLayerInfo& g = parts.layers[skyFirst ? 1 : 0];
    // The link is an index into the output records, so it has to be right whether the followed
    // layer lies above or below the one that follows it.
    EXPECT_EQ(s.linkedLayer, skyFirst ? 1 : 0);
    EXPECT_FLOAT_EQ(s.ratioX, 0.5f);
    // Opacity turns from a fraction into a whole percentage, rounded: 0.555 is 55.5 percent and
    // becomes 56.
    EXPECT_EQ(s.opacity, 56);
    // The signs swap: a layer offset moves the picture, while a scroll position moves the view
    // over it. An offset of (4, -2) is a scroll of (-4, 2).
    EXPECT_EQ(s.scrollX, -4);
    EXPECT_EQ(s.scrollY, 2);
    EXPECT_FALSE(s.visible);
    EXPECT_EQ(s.tintColour, "#80ff0000");
    EXPECT_EQ(g.tintColour, "");
    EXPECT_EQ(g.linkedLayer, -1);
    EXPECT_TRUE(g.locked);
  }
  TiledMap map = SmallMap();
  map.tilesets.push_back(SheetTileset("a.png", 1, 16, 16));
  for (int i = 0; i < 2; ++i) {
    map.layers.push_back(TileLayer("", 2, 1, {1, 1}));
    map.layers.back().parallaxX = 0.5f;
  }
  ImportedMapParts parts;
  std::string error;
  ASSERT_TRUE(ConvertImportedMap(map, folder.path(), parts, error)) << error;
  // Both layers move at half rate across, so there is no full-rate layer to follow and both links
  // stay at -1.
  for (const MapLayerInfo& layer : parts.layers) EXPECT_EQ(layer.linkedLayer, -1);
}

TEST(ConvertImportedMap, ObjectLayersImageLayersAndTemplates) {
  Folder folder;
  WritePicture(folder.path() / "a.png", 32, 16);
  WritePicture(folder.path() / "big.png", 64, 32);
  WritePicture(folder.path() / "sky.png", 40, 30);
  TiledMap map = SmallMap();
  map.tilesets.push_back(SheetTileset("a.png", 1, 16, 16));
  map.tilesets.push_back(SheetTileset("big.png", 3, 32, 32));
  TiledLayer image;
  image.isImageLayer = true;
  image.image = "sky.png";
  image.repeatX = true;
  TiledLayer objects;
  objects.isObjectLayer = true;
  MapObject tile;
  tile.kind = MapObject::kTile;
  // A tile object carries its global id and flip bits in one signed field. The converter has to
  // read it as unsigned to separate the two, giving tile 2 - 1 = 1 with flipX set.
  tile.tile = int32_t(2 | kTiledFlipX);
  MapObject other = tile;
  other.tile = 3;
  MapObject box;
  // These values are leftovers that no template name backs up. The list of template names below
  // has no entry for this third object, so both must come out as 0.
  box.templateId = 4;
  box.overrides = 1;
  objects.objects = {tile, other, box};
  objects.objectTemplates = {"", "t.tx"};
  TiledTemplate templ;
  templ.source = "t.tx";
  templ.object.kind = MapObject::kTile;
  templ.object.tile = 4;
  // A template has no place of its own on the map, so this position must be cleared to 0 in the
  // result.
  templ.object.x = 5;
  map.templates = {templ};
  map.layers = {image, TileLayer("G", 2, 1, {1, 2}), objects};
  ImportedMapParts parts;
  std::string error;
  ASSERT_TRUE(ConvertImportedMap(map, folder.path(), parts, error)) << error;
  ASSERT_EQ(parts.layers.size(), 4u);
  const MapLayerInfo& picture = parts.layers[0];
  EXPECT_EQ(picture.name, "Picture 1");
  EXPECT_TRUE(picture.IsImageLayer());
  EXPECT_TRUE(picture.wrap);
  EXPECT_EQ(picture.wrapAxes, 1);
  EXPECT_EQ(picture.map.tileWidth, 40);
  EXPECT_EQ(picture.map.tileHeight, 30);
  // Group 1 (32 x 32) first, then the image layer's picture.
  ASSERT_EQ(parts.furtherDocuments.size(), 2u);
  EXPECT_EQ(parts.furtherDocuments[1]->width, 40);
  // The object layer's tile objects of the 32 x 32 tile set come in as a
  // layer of their own beside it, drawn from that tile set at its size.
  EXPECT_EQ(parts.tileSetIndices, (std::vector<int32_t>{2, 0, 0, 1}));
  const MapLayerInfo& layer = parts.layers[2];
  EXPECT_EQ(layer.name, "Objects 3");
  const std::vector<MapObject>& o = layer.ObjectPart()->objects;
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[0].tile, 1);
  EXPECT_TRUE(o[0].flipX);
  // The object was given no size, so it takes that of its tile: 16 here, and 32 for the one drawn
  // from the larger group.
  EXPECT_EQ(o[0].w, 16);
  EXPECT_EQ(o[1].templateId, 0);
  EXPECT_EQ(o[1].overrides, 0u);
  const MapLayerInfo& big = parts.layers[3];
  EXPECT_EQ(big.name, "Objects 3 (32 x 32 tiles)");
  EXPECT_EQ(big.map.ArtWidth(), 32);
  EXPECT_EQ(big.map.ArtHeight(), 32);
  ASSERT_EQ(big.ObjectPart()->objects.size(), 1u);
  const MapObject& other32 = big.ObjectPart()->objects[0];
  EXPECT_EQ(other32.tile, 0);  // gid 3: tile 0 of the 32 x 32 group
  EXPECT_EQ(other32.w, 32);
  EXPECT_EQ(other32.templateId, 1);
  ASSERT_EQ(parts.templates.size(), 1u);
  EXPECT_EQ(parts.templates[0].id, 1);
  EXPECT_EQ(parts.templates[0].x, 0);
  EXPECT_EQ(parts.templates[0].tile, 1);  // gid 4: tile 1 of the 32 x 32 group
  EXPECT_EQ(parts.templates[0].w, 32);
  for (const std::string& note : parts.notes) EXPECT_EQ(note.find("empty boxes"), std::string::npos) << note;
}

TEST(ConvertImportedMap, IsometricObjectsComeToMapPixels) {
  Folder folder;
  WritePicture(folder.path() / "a.png", 32, 16);
  TiledMap map = SmallMap(32, 16);
  // The height of 4 sets where the diamond's top corner lies: 4 * 32 / 2 = 64 pixels from the
  // left. Every converted position is shifted by that much.
  map.width = map.height = 4;
  map.orientation = "isometric";
  map.shape.kind = MapShape::kIsometric;
  map.tilesets.push_back(SheetTileset("a.png", 1, 32, 16));
  TiledLayer objects;
  objects.isObjectLayer = true;
  MapObject box;
  box.x = 16;
  box.y = 16;
  MapObject line;
  line.kind = MapObject::kPolyline;
  line.x = 16;
  // Points are offsets from the line's own position, so they go through the same slant but without
  // the 64-pixel shift: (16, 0) becomes (16, 8).
  line.points = {{0, 0}, {16, 0}};
  MapObject tile;
  tile.kind = MapObject::kTile;
  tile.tile = 1;
  tile.x = 32;
  objects.objects = {box, line, tile};
  map.layers = {TileLayer("G", 4, 4, std::vector<uint32_t>(16, 1)), objects};
  ImportedMapParts parts;
  std::string error;
  ASSERT_TRUE(ConvertImportedMap(map, folder.path(), parts, error)) << error;
  const std::vector<MapObject>& o = parts.layers[1].ObjectPart()->objects;
  // x' = (x - y) / 16 * 32 / 2 + 4 * 32 / 2, y' = (x + y) / 2.
  EXPECT_DOUBLE_EQ(o[0].x, 64);
  EXPECT_DOUBLE_EQ(o[0].y, 16);
  EXPECT_DOUBLE_EQ(o[1].x, 80);
  EXPECT_DOUBLE_EQ(o[1].y, 8);
  EXPECT_EQ(o[1].points, (std::vector<MapPoint>{{0, 0}, {16, 8}}));
  EXPECT_DOUBLE_EQ(o[2].x, 96 - 16);  // a tile object moves left by half its width
  EXPECT_DOUBLE_EQ(o[2].y, 16);
  ASSERT_FALSE(parts.notes.empty());
  EXPECT_EQ(parts.notes.back(),
            "Rectangles, ellipses and text on an isometric map come in at their places, but upright (Tiled draws "
            "them along the diamond's sides).");
}

TEST(ExpandToRgba, PaletteColoursSeeThroughAndNumbersPastThePalette) {
  DecodedImage p;
  p.width = 3;
  p.height = 1;
  p.isPalette = true;
  p.indices = {0, 1, 5};
  p.palette = {{10, 20, 30}, {40, 50, 60}};
  p.seeThrough = 1;
  ExpandToRgba(p);
  EXPECT_FALSE(p.isPalette);
  // Number 0 gives 10, 20, 30 with red in the low byte, so 0xFF1E140A. Number 1 is see-through:
  // its alpha is 0 but its colour stays. Number 5 is past the two palette entries and gives opaque
  // black instead of reading beyond the list.
  EXPECT_EQ(p.rgba, (std::vector<uint32_t>{0xFF1E140Au, 0x003C3228u, 0xFF000000u}));
}

}  // namespace
}  // namespace qrl
