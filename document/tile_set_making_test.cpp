/*
 * Runs the picture-to-tile-map conversion on tiny hand-made pictures and checks exact tile counts,
 * cell entries, counters and error sentences. Most tests draw known tiles into a grid with a small
 * picture builder, set a few options and run the conversion through one wrapper, so the expected
 * result can be worked out by hand. The merging of near matches is also driven directly on
 * hand-built results, and the tile-set picture is checked pixel by pixel. The last test takes its
 * picture and expected answer from an outside Python script and skips itself when Python or Pillow
 * is missing.
 */
#include "document/tile_set_making.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

#include "base/json.h"
#include "document/jobs.h"
#include "document/png_file.h"
#include "document/tests/test_pictures.h"
#include "tilemap/orientation.h"

namespace qrl {
namespace {

using TsmPixels = std::vector<uint8_t>;

// A picture put together from tiles, cell by cell.
struct TsmPicture {
  // Tile sides are in pixels, columns and rows in cells. The picture is a whole number of cells,
  // so a test of partial cells has to pass raw pixels instead of using this type.
  int32_t tw, th, columns, rows;
  TsmPixels pixels;
  TsmPicture(int32_t tileW, int32_t tileH, int32_t across, int32_t down, uint8_t fill = 0)
      : tw(tileW), th(tileH), columns(across), rows(down),
        pixels(size_t(tileW) * size_t(across) * size_t(tileH) * size_t(down), fill) {}
  int32_t Width() const { return tw * columns; }
  int32_t Height() const { return th * rows; }
  // Draws `tile` with orientation o into cell (cx, cy).
  void Put(int32_t cx, int32_t cy, const TsmPixels& tile, int32_t o = 0) {
    // The drawn tile is read back as tw x th whatever o is, so orientations 4-7, which swap the
    // sides, belong with square tiles. The tile must hold tw x th colours.
    const TsmPixels drawn = TransformCellGrid(tile, tw, th, o);
    // Cell (cx, cy) must lie inside the picture, as no bounds are checked. With 4 x 4 tiles and 3
    // columns the picture is 12 wide, so pixel (1, 1) of cell (2, 0) lands at 1 * 12 + 9 = 21.
    for (int32_t y = 0; y < th; ++y)
      for (int32_t x = 0; x < tw; ++x)
        pixels[size_t(cy * th + y) * size_t(Width()) + size_t(cx * tw + x)] = drawn[size_t(y * tw + x)];
  }
  // Reads back what Put drew, with its orientation already applied, as a row-by-row copy that can
  // be compared directly with a stored tile.
  TsmPixels Cell(int32_t cx, int32_t cy) const {
    TsmPixels out(size_t(tw) * size_t(th));
    for (int32_t y = 0; y < th; ++y)
      for (int32_t x = 0; x < tw; ++x)
        out[size_t(y * tw + x)] = pixels[size_t(cy * th + y) * size_t(Width()) + size_t(cx * tw + x)];
    return out;
  }
};

// A tile of w x h with no symmetry: every pixel its own colour from `first` on
// (w x h colours), or, with `colours` given, the two colours in a lopsided
// pattern.
TsmPixels TsmLopsided(int32_t w, int32_t h, uint8_t first = 1) {
  // Colours wrap past 255: an 8 x 16 tile from 130 runs 130..255 and then 0, 1. Up to 256 pixels
  // no colour repeats within a tile, so each orientation looks different.
  TsmPixels t(size_t(w) * size_t(h));
  for (size_t k = 0; k < t.size(); ++k) t[k] = uint8_t(first + k);
  return t;
}
// Unlike TsmLopsided this uses two colours, so the same shape can be drawn in several colour
// schemes. The extra pixel under the top row's left end breaks the symmetry: at 4 x 4, pixels 0-4
// are ink and the other 11 paper, and no mirror or turn gives the same tile. It needs at least two
// rows, because index w is written.
TsmPixels TsmShape(int32_t w, int32_t h, uint8_t ink, uint8_t paper) {
  TsmPixels t(size_t(w) * size_t(h), paper);
  for (int32_t x = 0; x < w; ++x) t[size_t(x)] = ink;  // top row
  t[size_t(w + 0)] = ink;                             // one more at the left of row 1
  return t;
}

// Blue runs against red and green, but what matters is that all 256 entries differ. Two colour
// numbers are then alike in true colour only where a test makes them so.
std::vector<Rgb> TsmGreys() {
  std::vector<Rgb> p(256);
  for (size_t k = 0; k < 256; ++k) p[k] = Rgb{uint8_t(k), uint8_t(k), uint8_t(255 - k)};
  return p;
}

// Every cell's tile drawn with the cell's orientation gives the cell back
// (with banks, the bank numbers inside the tile are compared).
void TsmExpectCellsReproduced(const TileSetResult& r, const TsmPicture& picture) {
  // A failed ASSERT leaves only this helper, not the calling test. The size has to be right before
  // the loop, which indexes the map by the picture's columns.
  ASSERT_EQ(r.map.width, picture.columns);
  ASSERT_EQ(r.map.height, picture.rows);
  for (int32_t cy = 0; cy < picture.rows; ++cy)
    for (int32_t cx = 0; cx < picture.columns; ++cx) {
      const TileCell& c = r.map.cells[size_t(cy * picture.columns + cx)];
      // An empty cell holds tile -1, so both bounds are checked before the number is used as an
      // index.
      ASSERT_GE(c.tile, 0);
      ASSERT_LT(size_t(c.tile), r.tiles.size());
      // The comparison is with the picture's own colour numbers. That suits the callers here,
      // which run without banks and without merging, so tiles keep those numbers.
      EXPECT_EQ(TransformCellGrid(r.tiles[size_t(c.tile)], r.tileWidth, r.tileHeight, CellOrientation(c)),
                picture.Cell(cx, cy))
          << "cell " << cx << ", " << cy;
    }
}

// By default the palette has no two equal colours, colour 0 is see-through and there is no
// progress object, so such a run cannot be cancelled. The result object is passed on as it is,
// which lets a test reuse one.
bool TsmRun(const TsmPicture& picture, const TileSetOptions& options, TileSetResult& r, std::string& error,
         const std::vector<Rgb>& palette = TsmGreys(), uint8_t seeThrough = 0, Progress* progress = nullptr) {
  return PictureToTileMap(picture.pixels, picture.Width(), picture.Height(), palette, seeThrough, options, r, error,
                          progress);
}

// Leaves the other options at their defaults: no banks, the full tile limit, and no colour
// matching, merging or reduction. A test then switches on just the feature it looks at.
TileSetOptions TsmTiles(int32_t w, int32_t h, bool mirrored = false, bool turned = false) {
  TileSetOptions o;
  o.tileWidth = w;
  o.tileHeight = h;
  o.shareMirrored = mirrored;
  o.shareTurned = turned;
  return o;
}

TEST(PictureToTileMap, CutsPartialCellsFilledWithTheSeeThroughColour) {
  // 17 x 8 with 8 x 8 tiles: three cells, the last one pixel wide.
  TsmPixels pixels(17 * 8);
  // Column x has colour 10 + x, so the lone column of the third cell is 10 + 16 = 26. Colour 5
  // does not occur in the picture, so a 5 in a tile can only be filling.
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = uint8_t(10 + k % 17);
  TileSetResult r;
  std::string error;
  ASSERT_TRUE(PictureToTileMap(pixels, 17, 8, TsmGreys(), 5, TsmTiles(8, 8), r, error, nullptr)) << error;
  EXPECT_EQ(r.map.width, 3);
  EXPECT_EQ(r.map.height, 1);
  EXPECT_EQ(r.cellCount, 3);
  EXPECT_EQ(r.map.tileWidth, 8);
  // The map carries the default colours per bank even though no banks are in use, while the
  // palette and bank count stay empty.
  EXPECT_EQ(r.map.bankSize, 16);
  EXPECT_EQ(r.map.shape.kind, MapShape::kSquare);
  ASSERT_EQ(r.tiles.size(), 3u);
  // The three cells all differ and tiles are numbered in the order they are first met, so the
  // narrow last cell is tile 2.
  const TsmPixels& last = r.tiles[2];
  for (int32_t y = 0; y < 8; ++y) {
    EXPECT_EQ(last[size_t(y * 8)], 26);
    for (int32_t x = 1; x < 8; ++x) EXPECT_EQ(last[size_t(y * 8 + x)], 5);
  }
  EXPECT_TRUE(r.palette.empty());
  EXPECT_EQ(r.bankCount, 0);
}

TEST(PictureToTileMap, ANewPictureResetsTheResultAndSizesBelowOneCountAsOne) {
  TileSetResult r;
  // Stale values are planted on purpose: a leftover count, and a tile of a size that fits nothing.
  // Either would show up below if the result were added to instead of started afresh.
  r.exact = 99;
  r.tiles.push_back(TsmPixels(3));
  std::string error;
  const TsmPixels pixels = {1, 2, 3, 4, 5, 6};
  // Sizes 0 and -4 both become 1, so the 3 x 2 picture has six cells of one pixel. The six colours
  // differ, which gives six tiles and no reuse.
  ASSERT_TRUE(PictureToTileMap(pixels, 3, 2, TsmGreys(), 0, TsmTiles(0, -4), r, error, nullptr));
  EXPECT_EQ(r.tileWidth, 1);
  EXPECT_EQ(r.tileHeight, 1);
  EXPECT_EQ(r.cellCount, 6);
  EXPECT_EQ(r.tiles.size(), 6u);
  EXPECT_EQ(r.exact, 0);
}

TEST(PictureToTileMap, RefusesEmptyPicturesHugeTilesAndMapsPastTheLimits) {
  struct Case {
    int32_t width, height, tw, th;
    const char* error;
  } cases[] = {
      {0, 8, 8, 8, "The picture is empty."},
      {8, -1, 8, 8, "The picture is empty."},
      {8, 8, 1025, 8, "Tiles can be at most 1024 x 1024 pixels."},
      {8, 8, 8, 100000, "Tiles can be at most 1024 x 1024 pixels."},
      {65536, 1, 1, 1,
       "This picture would make a map of 65536 x 1 cells, more than a map can hold (65535 cells a side and 16777216 "
       "in all). Use bigger tiles."},
      {4097, 4096, 1, 1,
       "This picture would make a map of 4097 x 4096 cells, more than a map can hold (65535 cells a side and "
       "16777216 in all). Use bigger tiles."},
  };
  // The two map limits are crossed separately: 65536 x 1 is one cell past the side limit with a
  // small total, while 4097 x 4096 keeps both sides legal but makes 16781312 cells, 4096 too many.
  for (const Case& c : cases) {
    TileSetResult r;
    std::string error;
    // The pixel list may be short: missing pixels count as see-through, so
    // no picture's worth of memory is needed to be refused.
    EXPECT_FALSE(PictureToTileMap(TsmPixels(4), c.width, c.height, TsmGreys(), 0, TsmTiles(c.tw, c.th), r, error,
                                  nullptr));
    EXPECT_EQ(error, c.error) << c.width << " x " << c.height;
  }
  // The largest side accepted.
  TileSetResult r;
  std::string error;
  // A side of exactly 1024 is accepted, and 2048 / 1024 gives two cells. The four pixels supplied
  // are 0, the see-through colour, so they look the same as the missing ones.
  EXPECT_TRUE(PictureToTileMap(TsmPixels(4), 2048, 1024, TsmGreys(), 0, TsmTiles(1024, 1024), r, error, nullptr));
  EXPECT_EQ(r.cellCount, 2);
}

// One cell stored first, a second cell drawn from it in some orientation.
struct OrientationCase {
  const char* what;
  int32_t tw, th;
  bool mirrored, turned;
  bool diagonal;  // the stored tile is the same across its main diagonal
  // This differs from the orientation found only when the tile has a symmetry, because then an
  // earlier candidate already fits.
  int32_t drawn;  // the second cell is the first tile drawn with this orientation
  int32_t tiles;  // tiles made
  int32_t found;  // the second cell's orientation (when it reuses tile 0)
  // These count the second cell alone. The first cell stores the tile and is no reuse, so at most
  // one of the three is 1.
  int32_t exact, mirroredCount, turnedCount;
};

TEST(PictureToTileMap, CandidateOrientationsComeInTheirOrder) {
  // The first fitting candidate wins, so the order 0, mirrors 1-3, turns 4-7 is part of the
  // result. With turning alone, only 0 and 4 are tried: a tile drawn with 3 or 7 becomes a second
  // tile. With both kinds of sharing, 3 is found as a mirror and 5-7 as turns.
  const OrientationCase cases[] = {
      {"the same cell is exact", 8, 8, true, true, false, 0, 1, 0, 1, 0, 0},
      {"mirrored across", 8, 8, true, false, false, 1, 1, 1, 0, 1, 0},
      {"mirrored down", 8, 8, true, false, false, 2, 1, 2, 0, 1, 0},
      {"turned 180 degrees is mirrored both ways", 8, 8, true, true, false, 3, 1, 3, 0, 1, 0},
      {"turned 90 degrees", 8, 8, false, true, false, 4, 1, 4, 0, 0, 1},
      {"turned and mirrored across", 8, 8, true, true, false, 5, 1, 5, 0, 0, 1},
      {"turned and mirrored down", 8, 8, true, true, false, 6, 1, 6, 0, 0, 1},
      {"turned 270 degrees", 8, 8, true, true, false, 7, 1, 7, 0, 0, 1},
      {"turned only: 180 degrees makes a new tile", 8, 8, false, true, false, 3, 2, 0, 0, 0, 0},
      {"turned only: 270 degrees makes a new tile", 8, 8, false, true, false, 7, 2, 0, 0, 0, 0},
      {"turned only: a mirror makes a new tile", 8, 8, false, true, false, 1, 2, 0, 0, 0, 0},
      {"nothing shared: a mirror makes a new tile", 8, 8, false, false, false, 1, 2, 0, 0, 0, 0},
      {"mirrors come before turns", 8, 8, true, true, true, 4, 1, 1, 0, 1, 0},
      {"8 x 16 tiles: mirrors still found", 8, 16, true, true, false, 3, 1, 3, 0, 1, 0},
      {"8 x 16 tiles, turned only: nothing but 0 tried", 8, 16, false, true, false, 2, 2, 0, 0, 0, 0},
  };
  for (const OrientationCase& c : cases) {
    SCOPED_TRACE(c.what);
    TsmPixels tile = TsmLopsided(c.tw, c.th);
    // Copies the half above the main diagonal onto the half below, so in an 8 x 8 tile index 8
    // takes the 2 from index 1. Swapping rows and columns now changes nothing, which makes a
    // 90-degree turn look the same as mirroring across: drawn with 4, found as 1.
    if (c.diagonal)
      for (int32_t y = 0; y < c.th; ++y)
        for (int32_t x = 0; x < y; ++x) tile[size_t(y * c.tw + x)] = tile[size_t(x * c.tw + y)];
    TsmPicture picture(c.tw, c.th, 2, 1);
    picture.Put(0, 0, tile);
    picture.Put(1, 0, tile, c.drawn);
    TileSetResult r;
    std::string error;
    ASSERT_TRUE(TsmRun(picture, TsmTiles(c.tw, c.th, c.mirrored, c.turned), r, error)) << error;
    EXPECT_EQ(int32_t(r.tiles.size()), c.tiles);
    const TileCell& second = r.map.cells[1];
    if (c.tiles == 1) {
      EXPECT_EQ(second.tile, 0);
      EXPECT_EQ(CellOrientation(second), c.found);
    } else {
      // A new tile is stored the way the cell shows it, so its own cell has orientation 0 whatever
      // orientation was used to draw it.
      EXPECT_EQ(second.tile, 1);
      EXPECT_EQ(CellOrientation(second), 0);
    }
    EXPECT_EQ(r.exact, c.exact);
    EXPECT_EQ(r.mirrored, c.mirroredCount);
    EXPECT_EQ(r.turned, c.turnedCount);
    EXPECT_EQ(r.map.cells[0].tile, 0);
    EXPECT_EQ(r.otherBank, 0);
    TsmExpectCellsReproduced(r, picture);
  }
}

TEST(PictureToTileMap, TallTilesAreNeverTurned) {
  // The fixed seed gives the same orientations on every run, so a failure can be repeated.
  std::mt19937 random(3);
  const TsmPixels a = TsmLopsided(8, 16), b = TsmLopsided(8, 16, 130);
  TsmPicture picture(8, 16, 6, 4);
  // Only orientations 0-3 are drawn, since a turned 8 x 16 tile would not fit its cell. Turning is
  // still switched on in the options, so the test shows that it is ignored for tiles that are not
  // square.
  for (int32_t k = 0; k < 24; ++k) picture.Put(k % 6, k / 6, k % 2 ? a : b, int32_t(random() % 4));
  TileSetResult r;
  std::string error;
  ASSERT_TRUE(TsmRun(picture, TsmTiles(8, 16, true, true), r, error)) << error;
  EXPECT_EQ(r.tiles.size(), 2u);
  EXPECT_EQ(r.turned, 0);
  for (const TileCell& c : r.map.cells) EXPECT_EQ(c.turn, 0);
  TsmExpectCellsReproduced(r, picture);
}

TEST(PictureToTileMap, TheTileLimitStopsAtTheFirstCellPastIt) {
  struct Case {
    uint32_t limit;
    const char* message;
  } cases[] = {
      {0,
       "This needs more than 0 different tiles (1 of the 4 cells so far needed a new one), more than a tile set can "
       "hold at this tile size. Try bigger tiles, sharing mirrored or turned tiles, or fewer colours."},
      {2,
       "This needs more than 2 different tiles (4 of the 4 cells so far needed a new one), more than a tile set can "
       "hold at this tile size. Try bigger tiles, sharing mirrored or turned tiles, or fewer colours."},
      {3, ""},
  };
  // Three different tiles in four cells, with cell 2 repeating cell 0. Under a limit of 2, cells 0
  // and 1 fill the set, cell 2 reuses tile 0 and cell 3 needs a third tile, so the run stops at
  // the fourth cell. A limit of 3 just fits.
  TsmPicture picture(4, 4, 4, 1);
  picture.Put(0, 0, TsmLopsided(4, 4, 1));
  picture.Put(1, 0, TsmLopsided(4, 4, 30));
  picture.Put(2, 0, TsmLopsided(4, 4, 1));
  picture.Put(3, 0, TsmLopsided(4, 4, 60));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    TileSetOptions options = TsmTiles(4, 4);
    options.tileLimit = c.limit;
    TileSetResult r;
    std::string error;
    // A case without a message is one that must succeed, so the expected return value is taken
    // from the message.
    EXPECT_EQ(TsmRun(picture, options, r, error), c.message[0] == 0);
    EXPECT_EQ(error, c.message);
  }
}

TEST(PictureToTileMap, OwnBanksRefuseFirstColoursMixedBanksAndTooManyBanks) {
  struct Case {
    const char* what;
    uint8_t first[2], second[2];  // ink and paper of cells 0 and 1
    int32_t mostBanks;
    const char* message;
  } cases[] = {
      {"colour 16 starts a bank", {17, 16}, {18, 0}, 16,
       "Colour 16 is the first colour of a bank, which is kept for transparency. Move it, or choose \"Build banks "
       "from the colours\"."},
      {"a cell of banks 1 and 2", {17, 0}, {17, 33}, 16,
       "The cell at column 1, row 0 uses colours from more than one bank of 16."},
      {"bank 3 with two allowed", {17, 0}, {49, 50}, 2, "The image uses bank 3, more than the 2 allowed."},
      {"the first cell decides", {17, 33}, {16, 0}, 16,
       "The cell at column 0, row 0 uses colours from more than one bank of 16."},
  };
  // A bank is the colour number divided by 16: 17 is in bank 1, 33 in bank 2 and 49 in bank 3.
  // Colour 0 is see-through here and belongs to no bank, so 17 with 0 is a legal cell. In the last
  // case both cells are wrong and the error must be about cell 0, as cells are checked in order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TsmPicture picture(4, 4, 2, 1);
    picture.Put(0, 0, TsmShape(4, 4, c.first[0], c.first[1]));
    picture.Put(1, 0, TsmShape(4, 4, c.second[0], c.second[1]));
    TileSetOptions options = TsmTiles(4, 4);
    options.bankMode = 1;
    options.mostBanks = c.mostBanks;
    TileSetResult r;
    std::string error;
    EXPECT_FALSE(TsmRun(picture, options, r, error));
    EXPECT_EQ(error, c.message);
  }
}

TEST(PictureToTileMap, OwnBanksShareOneShapeInTwoBanks) {
  std::vector<Rgb> palette = TsmGreys();
  // Colours 0 and 7 are made clearly different because 7 is the see-through colour in this run.
  // The check of the bank palette's first entry can then tell which of the two was put there.
  palette[0] = Rgb{1, 2, 3};
  palette[7] = Rgb{9, 9, 9};
  TsmPicture picture(4, 4, 3, 1);
  picture.Put(0, 0, TsmShape(4, 4, 17, 18));
  picture.Put(1, 0, TsmShape(4, 4, 33, 34));
  picture.Put(2, 0, TsmPixels(16, 7));  // see-through only
  TileSetOptions options = TsmTiles(4, 4);
  options.bankMode = 1;
  TileSetResult r;
  std::string error;
  ASSERT_TRUE(TsmRun(picture, options, r, error, palette, 7)) << error;
  ASSERT_EQ(r.tiles.size(), 2u);
  // Colours 17 and 18 become 1 and 2 inside bank 1, and 33 and 34 become 1 and 2 inside bank 2, so
  // both cells give one tile. See-through pixels are stored as 0 whatever their number in the
  // picture, so the cell of 7s is all 0.
  EXPECT_EQ(r.tiles[0], TsmShape(4, 4, 1, 2));
  EXPECT_EQ(r.tiles[1], TsmPixels(16, 0));
  EXPECT_EQ(r.map.cells[0].bank, 1);
  EXPECT_EQ(r.map.cells[1].bank, 2);
  EXPECT_EQ(r.map.cells[1].tile, 0);
  EXPECT_EQ(r.map.cells[2].bank, 0);
  // Only cell 1 counts, since it reuses tile 0 in bank 2 after bank 1 stored it. Cell 2 brings its
  // own tile.
  EXPECT_EQ(r.otherBank, 1);
  // The highest bank in use is 2, so banks 0-2 are kept and the palette has 3 * 16 = 48 entries.
  EXPECT_EQ(r.bankCount, 3);
  ASSERT_EQ(r.palette.size(), 48u);
  EXPECT_EQ(r.palette[0], (Rgb{9, 9, 9}));  // the see-through colour
  EXPECT_EQ(r.palette[17], palette[17]);
  EXPECT_EQ(r.palette[47], palette[47]);
}

TEST(PictureToTileMap, GivenBanksAreClampedAndMustCoverEveryCell) {
  TsmPicture picture(2, 1, 3, 1);
  picture.Put(0, 0, {3, 20});
  picture.Put(1, 0, {3, 20});
  picture.Put(2, 0, {3, 4});
  TileSetOptions options = TsmTiles(2, 1);
  options.bankMode = 1;
  options.mostBanks = 4;
  // Two banks for three cells: a short list is refused rather than filled up.
  std::vector<int32_t> banks = {2, 9};
  options.givenBanks = &banks;
  TileSetResult r;
  std::string error;
  EXPECT_FALSE(TsmRun(picture, options, r, error));
  EXPECT_EQ(error, "The palettes don't cover every tile.");

  // The options hold a pointer to this vector, so the new list is picked up without setting them
  // again, and the vector must outlive the run. With four banks allowed, 9 is held to 3 and -5 to
  // 0.
  banks = {2, 9, -5};
  std::vector<Rgb> shortPalette(40, Rgb{5, 5, 5});
  ASSERT_TRUE(TsmRun(picture, options, r, error, shortPalette)) << error;
  ASSERT_EQ(r.tiles.size(), 2u);
  // With given banks the pixels already count as numbers inside a bank, so 3 stays 3. A number
  // that does not fit in the bank becomes 0.
  EXPECT_EQ(r.tiles[0], (TsmPixels{3, 0}));  // 20 is past a bank of 16
  EXPECT_EQ(r.map.cells[0].bank, 2);
  EXPECT_EQ(r.map.cells[1].bank, 3);
  EXPECT_EQ(r.map.cells[2].bank, 0);
  EXPECT_EQ(r.otherBank, 1);
  // Banks 0-3 are kept because 3 is the highest used, though bank 1 shows in no cell. That makes
  // 64 palette entries: the 40 supplied colours reach index 39 and the rest are default colours.
  EXPECT_EQ(r.bankCount, 4);
  ASSERT_EQ(r.palette.size(), 64u);
  EXPECT_EQ(r.palette[39], (Rgb{5, 5, 5}));
  EXPECT_EQ(r.palette[40], (Rgb{}));
}

TEST(PictureToTileMap, BuiltBanksOfAnAllSeeThroughPicture) {
  // The picture is filled with colour 4, which is also passed as see-through, so no cell has a
  // colour to put in a bank.
  TsmPicture picture(8, 8, 3, 2, 4);
  TileSetOptions options = TsmTiles(8, 8);
  options.bankMode = 2;
  TileSetResult r;
  std::string error;
  ASSERT_TRUE(TsmRun(picture, options, r, error, TsmGreys(), 4)) << error;
  // One bank remains even with nothing to store in it, so bank 0 of the cells always has palette
  // entries behind it. Its first entry is the see-through colour and the others are defaults.
  EXPECT_EQ(r.bankCount, 1);
  ASSERT_EQ(r.tiles.size(), 1u);
  EXPECT_EQ(r.tiles[0], TsmPixels(64, 0));
  for (const TileCell& c : r.map.cells) EXPECT_EQ(c, (TileCell{0, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(r.palette.size(), 16u);
  EXPECT_EQ(r.palette[0], TsmGreys()[4]);
  EXPECT_EQ(r.palette[1], Rgb{});
}

TEST(PictureToTileMap, BuiltBanksPreferringFewerTilesPutSchemesAtTheirPattern) {
  // One shape in two colour pairs, so there is a choice to make. With fewer tiles preferred, each
  // pair gets its own bank at matching places and one tile serves both cells. Otherwise all four
  // colours fit in one bank, but the cells then need two tiles.
  const uint8_t red = 10, blue = 11, green = 12, yellow = 13;
  TsmPicture picture(4, 4, 2, 1);
  picture.Put(0, 0, TsmShape(4, 4, red, blue));
  picture.Put(1, 0, TsmShape(4, 4, green, yellow));
  struct Case {
    bool prefer;
    size_t tiles;
    int32_t banks;
    uint8_t secondBank;
  } cases[] = {{true, 1, 2, 1}, {false, 2, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefer);
    TileSetOptions options = TsmTiles(4, 4);
    options.bankMode = 2;
    options.preferFewerTiles = c.prefer;
    TileSetResult r;
    std::string error;
    ASSERT_TRUE(TsmRun(picture, options, r, error)) << error;
    EXPECT_EQ(r.tiles.size(), c.tiles);
    EXPECT_EQ(r.bankCount, c.banks);
    EXPECT_EQ(r.map.cells[0].bank, 0);
    EXPECT_EQ(r.map.cells[1].bank, c.secondBank);
    // Every cell shows its own colours through its bank.
    for (int32_t cell = 0; cell < 2; ++cell) {
      const TileCell& tc = r.map.cells[size_t(cell)];
      const TsmPixels& tile = r.tiles[size_t(tc.tile)];
      const TsmPixels original = picture.Cell(cell, 0);
      // Compares colours instead of places, as the test does not fix which place in a bank a
      // colour gets. A pixel of 1 in a cell of bank 1 looks up entry 1 * 16 + 1 = 17.
      for (size_t k = 0; k < tile.size(); ++k)
        EXPECT_EQ(r.palette[size_t(tc.bank) * 16 + tile[k]], TsmGreys()[original[k]]);
    }
  }
}

TEST(PictureToTileMap, BuiltBanksRefuseTooManyColoursAndTooManyBanks) {
  // Each cell has three colours besides see-through 0, and the two cells share none. Banks of 3
  // hold two colours and fail at the first cell. Banks of 4 hold one cell each, so one bank is too
  // few and two are enough. One bank of 7 takes all six colours.
  TsmPicture picture(2, 2, 2, 1);
  picture.Put(0, 0, {1, 2, 3, 0});
  picture.Put(1, 0, {4, 5, 6, 0});
  struct Case {
    int32_t colours, mostBanks;
    const char* message;
  } cases[] = {
      {3, 4, "The cell at column 0, row 0 uses 3 colours: a bank holds 2 plus transparency."},
      {4, 1, "The colours need more than 1 banks of 3 colours. Allow more banks, or use fewer colours per area."},
      {4, 2, ""},
      {7, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The preference may change how colours are placed but not whether the picture fits, so both
    // settings must give the same outcome and the same sentence.
    for (bool prefer : {false, true}) {
      TileSetOptions options = TsmTiles(2, 2);
      options.bankMode = 2;
      options.coloursPerBank = c.colours;
      options.mostBanks = c.mostBanks;
      options.preferFewerTiles = prefer;
      TileSetResult r;
      std::string error;
      EXPECT_EQ(TsmRun(picture, options, r, error), c.message[0] == 0);
      EXPECT_EQ(error, c.message);
    }
  }
}

TEST(PictureToTileMap, BuiltBanksFindTheSchemeOfMirroredCells) {
  // The same two-colour shape mirrored: with sharing of mirrored tiles, both
  // cells have one scheme and share one tile.
  TsmPicture picture(4, 4, 2, 1);
  const TsmPixels shape = TsmShape(4, 4, 20, 21);
  picture.Put(0, 0, shape);
  // Orientation 3 mirrors both ways, so compared pixel by pixel the two cells look like different
  // patterns. One shared tile and one bank show that mirrored cells are recognised as alike with
  // banks built from the colours.
  picture.Put(1, 0, shape, 3);
  TileSetOptions options = TsmTiles(4, 4, true);
  options.bankMode = 2;
  TileSetResult r;
  std::string error;
  ASSERT_TRUE(TsmRun(picture, options, r, error)) << error;
  EXPECT_EQ(r.bankCount, 1);
  EXPECT_EQ(r.tiles.size(), 1u);
  EXPECT_EQ(CellOrientation(r.map.cells[1]), 3);
}

TEST(PictureToTileMap, TrueColoursShareATileAcrossEqualColours) {
  std::vector<Rgb> palette = TsmGreys();
  // Numbers 40 and 41 now show the same colour while their pixels still differ as numbers, which
  // is the case the option is for.
  palette[40] = palette[41] = Rgb{200, 100, 50};
  TsmPicture picture(4, 4, 3, 1);
  picture.Put(0, 0, TsmShape(4, 4, 40, 3));
  picture.Put(1, 0, TsmShape(4, 4, 41, 3));
  picture.Put(2, 0, TsmShape(4, 4, 41, 3), 1);
  for (bool match : {true, false}) {
    SCOPED_TRACE(match);
    TileSetOptions options = TsmTiles(4, 4, true);
    options.matchTrueColours = match;
    TileSetResult r;
    std::string error;
    ASSERT_TRUE(TsmRun(picture, options, r, error, palette)) << error;
    EXPECT_EQ(r.tiles.size(), match ? 1u : 2u);
    // With matching on, cells 1 and 2 both join tile 0 and count as colour matches, so the
    // mirrored cell 2 is not counted as mirrored too. With matching off, 41 makes tile 1 and cell
    // 2 is a plain mirror of it.
    EXPECT_EQ(r.colourMatched, match ? 2 : 0);
    EXPECT_EQ(r.mirrored, match ? 0 : 1);
    EXPECT_EQ(r.map.cells[2].tile, match ? 0 : 1);
    EXPECT_EQ(CellOrientation(r.map.cells[2]), 1);
  }
}

TEST(PictureToTileMap, TrueColoursShareATileAcrossBanks) {
  // Bank 1 and bank 2 hold the same colours at their first two places.
  std::vector<Rgb> palette = TsmGreys();
  // The two colours are swapped between the banks: cell 0 has numbers 1 and 2 inside bank 1, and
  // cell 1 has 2 and 1 inside bank 2. The numbers alone would make two tiles, so only the true
  // colours can join them.
  palette[17] = palette[34] = Rgb{1, 200, 3};
  palette[18] = palette[33] = Rgb{4, 5, 250};
  TsmPicture picture(4, 4, 2, 1);
  picture.Put(0, 0, TsmShape(4, 4, 17, 18));
  picture.Put(1, 0, TsmShape(4, 4, 34, 33));
  TileSetOptions options = TsmTiles(4, 4);
  options.bankMode = 1;
  options.matchTrueColours = true;
  TileSetResult r;
  std::string error;
  ASSERT_TRUE(TsmRun(picture, options, r, error, palette)) << error;
  EXPECT_EQ(r.tiles.size(), 1u);
  EXPECT_EQ(r.colourMatched, 1);
  // The shared tile shows the right colours only through the bank it was stored with, so cell 1
  // moves from bank 2 to bank 1. It therefore does not count as reuse in another bank.
  EXPECT_EQ(r.map.cells[1].bank, 1);  // the bank of the registered picture
  EXPECT_EQ(r.otherBank, 0);
}

TEST(PictureToTileMap, NearMatchesMergeIntoTheMoreUsedTileKeepingFlips) {
  const TsmPixels a = TsmLopsided(4, 4, 1);
  TsmPixels b = a;
  // One pixel apart. The row below uses a three times and b twice, so b is the one merged away.
  b[5] = 200;
  TsmPicture picture(4, 4, 5, 1);
  picture.Put(0, 0, a);
  picture.Put(1, 0, b);
  picture.Put(2, 0, a, 1);
  picture.Put(3, 0, b, 2);
  picture.Put(4, 0, a);
  for (int32_t n : {0, 1}) {
    SCOPED_TRACE(n);
    TileSetOptions options = TsmTiles(4, 4, true);
    options.nearMatchPixels = n;
    TileSetResult r;
    std::string error;
    // The progress text left at the end tells which stage started last, so it shows that merging
    // is not even begun when n is 0.
    Progress progress;
    ASSERT_TRUE(TsmRun(picture, options, r, error, TsmGreys(), 0, &progress)) << error;
    if (n == 0) {
      EXPECT_EQ(r.tiles.size(), 2u);
      EXPECT_EQ(progress.Text(), "Finding repeated tiles...");
      continue;
    }
    EXPECT_EQ(progress.Text(), "Merging near matches...");
    ASSERT_EQ(r.tiles.size(), 1u);
    EXPECT_EQ(r.tiles[0], a);
    EXPECT_EQ(r.nearMerged, 1);
    // One differing pixel times the two cells that showed b. The flips of those cells are kept, so
    // cell 3 still has orientation 2.
    EXPECT_EQ(r.pixelsChanged, 2);
    for (const TileCell& c : r.map.cells) EXPECT_EQ(c.tile, 0);
    EXPECT_EQ(CellOrientation(r.map.cells[1]), 0);
    EXPECT_EQ(CellOrientation(r.map.cells[2]), 1);
    EXPECT_EQ(CellOrientation(r.map.cells[3]), 2);
  }
}

// Builds a one-row result without cutting a picture, so a test can set exactly how often each tile
// is used. A tile number of -1 makes an empty cell. Only the fields set here are filled; the
// counters start at 0.
TileSetResult TsmResultOf(const std::vector<TsmPixels>& tiles, const std::vector<int32_t>& cellTiles, int32_t w,
                          int32_t h) {
  TileSetResult r;
  r.tileWidth = w;
  r.tileHeight = h;
  r.tiles = tiles;
  r.map.width = int32_t(cellTiles.size());
  r.map.height = 1;
  for (int32_t t : cellTiles) r.map.cells.push_back(TileCell{t, 0, 0, 0, 0, 0, 0});
  r.cellCount = int32_t(cellTiles.size());
  return r;
}

TEST(MergeNearMatches, OnceChosenOnlyMoreUsedTilesAreCandidates) {
  // 8 x 8 tiles and one pixel: two bands of 32 bytes. V differs from X in
  // the second band and from Y in the first; X and Y differ in two pixels.
  TsmPixels v(64, 1);
  TsmPixels x = v, y = v;
  x[40] = 9;
  y[5] = 9;
  struct Case {
    const char* what;
    int32_t usesX, usesY;
    int32_t keptOfV;  // the tile V's cell shows afterwards, in the new numbering
  } cases[] = {
      {"Y as used as X is not looked at", 2, 2, 0},
      {"Y more used than X is taken in the later band", 2, 3, 1},
  };
  // X is found first and becomes V's choice. After that only a tile used more than X can replace
  // it: at 2 against 2 V stays with X, and at 2 against 3 it goes to Y.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> cells;
    for (int32_t k = 0; k < c.usesX; ++k) cells.push_back(0);
    for (int32_t k = 0; k < c.usesY; ++k) cells.push_back(1);
    cells.push_back(2);
    TileSetResult r = TsmResultOf({x, y, v}, cells, 8, 8);
    ASSERT_TRUE(r.MergeNearMatches(1, nullptr));
    // X and Y are two pixels apart, past the allowed one, so they stay separate and keep numbers 0
    // and 1 once V is gone.
    ASSERT_EQ(r.tiles.size(), 2u);
    EXPECT_EQ(r.tiles[0], x);
    EXPECT_EQ(r.tiles[1], y);
    EXPECT_EQ(r.map.cells.back().tile, c.keptOfV);
    EXPECT_EQ(r.nearMerged, 1);
    EXPECT_EQ(r.pixelsChanged, 1);
  }
}

TEST(MergeNearMatches, FewerThanTwoTilesOrNoneCloseChangeNothing) {
  TileSetResult one = TsmResultOf({TsmPixels(4, 1)}, {0, 0}, 2, 2);
  ASSERT_TRUE(one.MergeNearMatches(3, nullptr));
  EXPECT_EQ(one.tiles.size(), 1u);
  // Three of four pixels differ: n = 2 keeps both; at n = 3 the fourth
  // pixel is the band they share. The empty cell stays empty.
  TileSetResult far = TsmResultOf({TsmPixels{1, 1, 1, 1}, TsmPixels{2, 2, 2, 1}}, {0, 1, -1}, 2, 2);
  // The first call must leave everything alone, and the second then works on the same object. The
  // copy is what shows that the first changed neither tiles nor cells.
  const TileSetResult before = far;
  ASSERT_TRUE(far.MergeNearMatches(2, nullptr));
  EXPECT_EQ(far.tiles, before.tiles);
  EXPECT_EQ(far.map, before.map);
  EXPECT_EQ(far.nearMerged, 0);
  ASSERT_TRUE(far.MergeNearMatches(3, nullptr));
  EXPECT_EQ(far.tiles.size(), 1u);
  // Both tiles are used once, and on this tie the later tile goes into the earlier one.
  EXPECT_EQ(far.map.cells[1].tile, 0);
  EXPECT_EQ(far.map.cells[2].tile, -1);
  EXPECT_EQ(far.pixelsChanged, 3);
  // Tiles that differ everywhere share no band, however large n is.
  TileSetResult apart = TsmResultOf({TsmPixels(4, 1), TsmPixels(4, 2)}, {0, 1}, 2, 2);
  ASSERT_TRUE(apart.MergeNearMatches(100, nullptr));
  EXPECT_EQ(apart.tiles.size(), 2u);
}

TEST(PictureToTileMap, AReductionTargetAtOrAboveTheTileCountDoesNothing) {
  TsmPicture picture(2, 2, 4, 1);
  // The tiles start at colours 1, 41, 81 and 121 and have four colours each, so no two share a
  // colour and none is merged before the reduction.
  for (int32_t k = 0; k < 4; ++k) picture.Put(k, 0, TsmLopsided(2, 2, uint8_t(1 + 40 * k)));
  for (int32_t target : {4, 5, 0}) {
    SCOPED_TRACE(target);
    TileSetOptions options = TsmTiles(2, 2);
    options.reductionTarget = target;
    TileSetResult r;
    std::string error;
    ASSERT_TRUE(TsmRun(picture, options, r, error)) << error;
    EXPECT_EQ(r.tiles.size(), 4u);
    // Default statistics show that the reduction had no part in the result: targets 4 and 5 are
    // already met by four tiles, and 0 turns it off.
    EXPECT_EQ(r.reduction, TileReduceStats{});
  }
  TileSetOptions options = TsmTiles(2, 2);
  options.reductionTarget = 2;
  TileSetResult r;
  std::string error;
  ASSERT_TRUE(TsmRun(picture, options, r, error)) << error;
  EXPECT_EQ(r.tiles.size(), 2u);
  EXPECT_EQ(r.reduction.tilesMerged, 2);
}

TEST(PictureToTileMap, CancellingStopsEveryStage) {
  TsmPicture picture(4, 4, 3, 1);
  const TsmPixels a = TsmLopsided(4, 4, 1);
  TsmPixels b = a;
  b[0] = 99;
  picture.Put(0, 0, a);
  picture.Put(1, 0, a);
  picture.Put(2, 0, b);
  Progress stopped;
  // The stop is asked for before any work starts, and the same object is used for all the
  // cancelled calls below, so each must notice the request by itself.
  stopped.AskStop();
  for (int32_t bankMode : {0, 2}) {
    TileSetOptions options = TsmTiles(4, 4);
    options.bankMode = bankMode;
    // A cell here has 16 colours, one more than a bank of 16 holds beside transparency. Banks of
    // 256 rule out that refusal, so the only error left is the cancelling.
    options.coloursPerBank = 256;
    TileSetResult r;
    std::string error;
    EXPECT_FALSE(TsmRun(picture, options, r, error, TsmGreys(), 0, &stopped));
    EXPECT_EQ(error, "Cancelled.");
  }
  TileSetOptions options = TsmTiles(4, 4);
  TileSetResult r;
  std::string error;
  ASSERT_TRUE(TsmRun(picture, options, r, error)) << error;
  // Called directly, the two later stages must leave tiles and map as they were when stopped. Both
  // would have work to do otherwise: the two tiles are one pixel apart, and the target of 1 is
  // below their count.
  const TileSetResult before = r;
  EXPECT_FALSE(r.MergeNearMatches(1, &stopped));
  EXPECT_EQ(r.tiles, before.tiles);
  EXPECT_EQ(r.map, before.map);
  TileReduceStats stats;
  EXPECT_FALSE(ReduceTileSet(r, TsmGreys(), 0, 1, stats, &stopped));
  EXPECT_EQ(r.tiles, before.tiles);
  EXPECT_EQ(r.map, before.map);
}

TEST(MakeTileSetPicture, LaysTheTilesOutInRows) {
  auto source = testing::PalettePicture(8, 8, TsmGreys(), 1, 3);
  // The source is given colour-cell settings and a shared colour so that the checks below can show
  // they are not carried over to the tile-set picture.
  source->mode.cellWidth = 8;
  source->mode.cellHeight = 8;
  source->mode.sharedColour = 1;
  TileSetResult r;
  r.tileWidth = 16;
  r.tileHeight = 16;
  // Tile k is filled with colour 100 + k, so any single pixel tells which tile lies there.
  for (int32_t k = 0; k < 10; ++k) r.tiles.push_back(TsmPixels(256, uint8_t(100 + k)));
  struct Case {
    int32_t columns, w, h;
  } cases[] = {{4, 64, 48}, {0, 16, 160}, {-2, 16, 160}, {20, 160, 16}, {1, 16, 160}};
  // Ten tiles in 4 columns need 3 rows, hence 64 x 48. Column counts of 0 and -2 act as 1, and 20
  // columns shrink to the ten tiles there are, giving 160 x 16.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    auto picture = MakeTileSetPicture(*source, r, c.columns);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, c.w);
    ASSERT_EQ(picture->height, c.h);
    EXPECT_EQ(picture->mode.name, "Tile set 16 x 16");
    EXPECT_FALSE(picture->mode.HasCells());
    EXPECT_EQ(picture->mode.sharedColour, -1);
    EXPECT_EQ(picture->seeThrough, 3);
    EXPECT_EQ(picture->palettes[0].colours, source->palettes[0].colours);
    EXPECT_TRUE(picture->changed);
    const int32_t across = c.w / 16;
    const TsmPixels& px = picture->layers[0].pixels;
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) {
        // In the 4-column case pixel (40, 33) gives 2 * 4 + 2 = 10, a place past the last tile,
        // which must show the see-through colour 3.
        const int32_t k = (y / 16) * across + x / 16;
        ASSERT_EQ(px[size_t(y * c.w + x)], k < 10 ? 100 + k : 3) << x << ", " << y;
      }
  }
  // No tiles: one see-through place.
  auto empty = MakeTileSetPicture(*source, TileSetResult{}, 4);
  // A result without tiles still gives a picture one default tile in size, 8 x 8, rather than an
  // empty one.
  EXPECT_EQ(empty->width, 8);
  EXPECT_EQ(empty->height, 8);
}

// The outside judge: a picture Pillow drew from a known tile set and map
// (tests/tile_map_judge.py) comes back as that tile set, up to tile order,
// with every cell's flips and turn found.
TEST(PictureToTileMapJudge, APillowPictureComesBackAsItsTilesAndMap) {
  constexpr const char* kPython = "/usr/bin/python3";
  if (!std::filesystem::exists(kPython)) GTEST_SKIP() << "no " << kPython;
  // The process number in the name keeps test runs going on at the same time out of each other's
  // files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qrl_tile_map_judge_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string command = std::string(kPython) + " " + QRL_SOURCE_DIR + "/document/tests/tile_map_judge.py " +
                              dir.string() + " 41";
  const int status = std::system(command.c_str());
  // Exit code 3 is how the script says that Pillow is missing, which skips the test. Any other
  // nonzero status fails it below.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "Pillow is missing for " << kPython;
  }
  ASSERT_EQ(status, 0) << command;

  std::ifstream pngFile(dir / "picture.png", std::ios::binary);
  const TsmPixels png((std::istreambuf_iterator<char>(pngFile)), std::istreambuf_iterator<char>());
  std::ifstream jsonFile(dir / "expected.json");
  const std::string text((std::istreambuf_iterator<char>(jsonFile)), std::istreambuf_iterator<char>());
  // Both files have been read into memory by now, so the directory can go before the checks, and a
  // failing check leaves nothing behind.
  std::filesystem::remove_all(dir);
  TsmPixels numbers, rgba;
  uint32_t width = 0, height = 0;
  ASSERT_EQ(DecodePngIndexed(png, numbers, rgba, width, height), 0u);
  json::Value expected;
  ASSERT_TRUE(json::Parse(text, expected));
  const int32_t tw = int32_t(expected.GetNumber("tileWidth", 0)), th = int32_t(expected.GetNumber("tileHeight", 0));
  const int32_t columns = int32_t(expected.GetNumber("columns", 0)), rows = int32_t(expected.GetNumber("rows", 0));
  ASSERT_EQ(int32_t(width), columns * tw);
  ASSERT_EQ(int32_t(height), rows * th);
  // Each expected tile as Pillow draws it in the eight orientations.
  std::vector<std::array<TsmPixels, 8>> drawn;
  for (const json::Value& tile : expected.Find("tiles")->items) {
    std::array<TsmPixels, 8> views;
    for (size_t o = 0; o < 8; ++o)
      for (const json::Value& p : tile.items[o].items) views[o].push_back(uint8_t(p.number));
    drawn.push_back(views);
  }
  const std::vector<json::Value>& cells = expected.Find("cells")->items;
  ASSERT_EQ(cells.size(), size_t(columns) * size_t(rows));

  std::vector<Rgb> palette;
  // The palette comes as four bytes a colour, and the fourth is dropped because Rgb has no place
  // for it.
  for (size_t k = 0; k + 3 < rgba.size(); k += 4) palette.push_back(Rgb{rgba[k], rgba[k + 1], rgba[k + 2]});
  TileSetResult r;
  std::string error;
  ASSERT_TRUE(
      PictureToTileMap(numbers, int32_t(width), int32_t(height), palette, 0, TsmTiles(tw, th, true, true), r, error,
                       nullptr))
      << error;
  ASSERT_EQ(r.tiles.size(), drawn.size());
  ASSERT_EQ(r.map.width, columns);
  ASSERT_EQ(r.map.height, rows);

  // Our tiles are theirs, one for one, each in some orientation.
  std::map<int32_t, int32_t> theirsOf;  // our tile -> their tile
  std::set<int32_t> taken;
  // A stored tile has the orientation of the first cell that showed it, which need not be the one
  // the script calls 0, so all eight views are tried.
  for (size_t k = 0; k < r.tiles.size(); ++k)
    for (size_t e = 0; e < drawn.size(); ++e)
      for (const TsmPixels& view : drawn[e])
        if (view == r.tiles[k]) theirsOf[int32_t(k)] = int32_t(e);
  // Each of our tiles found a partner. With the next check, that as many different partners were
  // taken as there are tiles, this makes the pairing one to one.
  ASSERT_EQ(theirsOf.size(), r.tiles.size());
  for (const auto& pair : theirsOf) taken.insert(pair.second);
  EXPECT_EQ(taken.size(), drawn.size());

  // Every cell: our tile under our orientation is their tile under theirs.
  for (size_t i = 0; i < cells.size(); ++i) {
    const int32_t theirTile = int32_t(cells[i].items[0].number), theirO = int32_t(cells[i].items[1].number);
    const TileCell& ours = r.map.cells[i];
    SCOPED_TRACE("cell " + std::to_string(i));
    EXPECT_EQ(theirsOf[ours.tile], theirTile);
    // Compares pixels, not orientation numbers. Those may differ when our stored tile is itself a
    // mirrored or turned view of theirs, though the cell looks the same.
    EXPECT_EQ(TransformCellGrid(r.tiles[size_t(ours.tile)], tw, th, CellOrientation(ours)),
              drawn[size_t(theirTile)][size_t(theirO)]);
  }
  // Each cell either stores a new tile or reuses one in exactly one of the three ways, so the
  // counts add up to the cells. This relies on colour matching, merging and reduction being off.
  EXPECT_EQ(r.exact + r.mirrored + r.turned + int32_t(r.tiles.size()), r.cellCount);
}

}  // namespace
}  // namespace qrl
