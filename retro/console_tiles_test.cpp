// The Mega Drive's and the SNES's tile data against bytes worked out by hand:
// the tile colour check and its limits, packed and planar tiles, plane and
// map entries with the SNES's 32 x 32 screens, colour RAM words, and every
// warning of the hardware checks. Then an outside reader, written from the
// consoles' layouts in Python, decodes random tile sets, maps and palettes
// back to the same colour numbers and fields.
#include "retro/console_tiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "document/tests/png_test_support.h"
#include "machines/colour_model.h"
#include "mapobjects/map_layer.h"
#include "tilemap/tile_map.h"

namespace qrl::exporter {
namespace console_tiles_test {

using Bytes = std::vector<uint8_t>;

// Spelt out in full, so that a change to the wording fails the tests that expect it.
const char* const kTooSmall = "The tile set is smaller than one 8 x 8 tile.";

// Holds one rounding method for the length of a block. The setting is global, so without the
// restore a test's choice would leak into the tests run after it.
class RoundingScope {
 public:
  explicit RoundingScope(int32_t method) { SetColourRounding(method); }
  ~RoundingScope() { SetColourRounding(saved_); }

 private:
  // A member initialiser runs before the constructor's body, so this reads the old method before
  // the body sets the new one.
  int32_t saved_ = ColourRounding();
};

struct TileSet {
  int32_t width = 0;
  int32_t height = 0;
  Bytes pixels;
  // `fill` colours the whole picture, any part-tile strips included, which lets a test put bad
  // colours where nothing should read.
  TileSet(int32_t w, int32_t h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
  // No range check: (x, y) must be inside the picture.
  void Set(int32_t x, int32_t y, uint8_t colour) { pixels[size_t(y) * size_t(width) + size_t(x)] = colour; }
};

// The warning tests rely on what this leaves alone: a new map has 16-colour banks and cells that
// raise no warning, so a listed warning comes from the test's own change.
TileMap MapOf(int32_t width, int32_t height, int32_t tileSize = 8) {
  TileMap map;
  map.tileWidth = map.tileHeight = tileSize;
  map.Reset(width, height);
  return map;
}

// The fields are narrowed to a byte, so flags and banks can be tried up to 255. A tile of -1 makes
// an empty cell.
TileCell Cell(int32_t tile, int flipX, int flipY, int bank, int priority, int turn = 0) {
  TileCell cell;
  cell.tile = tile;
  cell.flipX = uint8_t(flipX);
  cell.flipY = uint8_t(flipY);
  cell.bank = uint8_t(bank);
  cell.priority = uint8_t(priority);
  cell.turn = uint8_t(turn);
  return cell;
}

// ---------------------------------------------------------------------------
// The tile colour check, through every writer that runs it.

TEST(ConsoleTileColours, EveryWriterRefusesAtTheFirstPixelInTileOrder) {
  // Tile 5 of six holds colour 16 at (3, 2) and 99 later; tile 4 is clean.
  TileSet six(24, 16);
  // A picture 24 wide has 3 tiles across, so tile 5 is the last of the second row and starts at
  // (16, 8).
  six.Set(16 + 3, 8 + 2, 16);
  // A later pixel of the same tile: the message must name 16, the first one met, not this 99.
  six.Set(16 + 6, 8 + 7, 99);
  // A bad pixel in tile 1's top row comes before tile 0's bottom row in a
  // raster walk, but tile 0 is checked first.
  TileSet order(16, 8);
  // x 9 puts this pixel in tile 1. The expected message names tile 0 and colour 30 instead.
  order.Set(9, 0, 40);
  order.Set(2, 7, 30);
  // Each of the first two has plenty of pixels but one side of 7, which leaves 7 / 8 = 0 whole
  // tiles that way.
  TileSet tiny(7, 64), flat(64, 7), none(0, 0);
  TileSet eightBit(16, 8, 255);
  TileSet threes(8, 8, 3), fours(8, 8, 4);
  // Builds the whole sentence, so that the tile, the colour and the limit are all compared.
  const auto message = [](int tile, int colour, int highest) {
    return "Tile " + std::to_string(tile) + " uses colour " + std::to_string(colour) +
           ", but these tiles can only use colours 0-" + std::to_string(highest) +
           ". (With palette banks, each tile's colours are 0-15 of its bank.)";
  };
  // The rows hold references to the sets above, so those must be named variables that live as long
  // as the table.
  const struct {
    const char* name;
    const TileSet& set;
    int32_t bits;       // 0: Mega Drive
    std::string error;  // empty: written
  } cases[] = {
      {"colour 16 in tile 5", six, 0, message(5, 16, 15)},
      {"tile order", order, 0, message(0, 30, 15)},
      {"narrower than a tile", tiny, 0, kTooSmall},
      {"shorter than a tile", flat, 4, kTooSmall},
      {"empty", none, 2, kTooSmall},
      {"2-bit colour 4", fours, 2, message(0, 4, 3)},
      {"2-bit colour 3", threes, 2, ""},
      {"4-bit colour 16", six, 4, message(5, 16, 15)},
      {"8-bit never refuses a colour", eightBit, 8, ""},
      {"8-bit with 99 and 16", six, 8, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with old bytes, so the check for an empty result proves that the writer cleared them.
    Bytes out{1, 2, 3};
    std::string error;
    const bool ok = c.bits == 0 ? CheckMegaDriveTiles(c.set.pixels, c.set.width, c.set.height, out, error)
                                : CheckSnesTiles(c.set.pixels, c.set.width, c.set.height, c.bits, out, error);
    EXPECT_EQ(ok, c.error.empty());
    EXPECT_EQ(error, c.error);
    if (!ok) {
      EXPECT_TRUE(out.empty());
    }
    // A value no check would give, so a count that was never written can't pass for a right one.
    int32_t tiles = -1;
    error.clear();
    // The same limit each writer works out for itself: 15 for the Mega Drive, 3, 15 or 255 for the
    // SNES depths.
    const int32_t highest = c.bits == 0 ? 15 : (1 << c.bits) - 1;
    // Called directly, the check must give the verdict and words the writer gave, since the writer
    // passes its message on unchanged.
    EXPECT_EQ(CheckTileColours(c.set.pixels, c.set.width, c.set.height, highest, tiles, error), c.error.empty());
    EXPECT_EQ(error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(tiles, (c.set.width / 8) * (c.set.height / 8));
    }
  }
}

TEST(ConsoleTileColours, StripsPastTheLastWholeTileAreNeverRead) {
  // 20 x 20 makes 2 x 2 tiles; the 4-pixel strips hold colours no tile may use.
  TileSet set(20, 20, 200);
  // Colours 0-3 go into the 16 x 16 pixels that make whole tiles, low enough for even the 2-bit
  // writer.
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) set.Set(x, y, uint8_t((x + y) & 3));
  int32_t tiles = 0;
  std::string error;
  // With 3 as the highest colour, reading a single 200 from a strip would fail the check.
  ASSERT_TRUE(CheckTileColours(set.pixels, 20, 20, 3, tiles, error)) << error;
  EXPECT_EQ(tiles, 4);
  Bytes out;
  ASSERT_TRUE(CheckMegaDriveTiles(set.pixels, 20, 20, out, error)) << error;
  EXPECT_EQ(out.size(), 4u * 32);
  ASSERT_TRUE(CheckSnesTiles(set.pixels, 20, 20, 2, out, error)) << error;
  // 2 bits make 16 bytes a tile, so byte 16 is the first of tile 1.
  EXPECT_EQ(out.size(), 4u * 16);
  // Tile 1 starts at x 8 of the first row: its first row is colours 0-3 twice.
  EXPECT_EQ(out[16], 0x55);
  // The upper plane is set for colours 2 and 3: bits 00110011.
  EXPECT_EQ(out[17], 0x33);
}

TEST(ConsoleTileColours, ShortPixelListsReadAsColourZero) {
  // Ten pixels for a picture that needs 256: row 0 stops two pixels into tile 1.
  const Bytes few(10, 5);
  Bytes out;
  std::string error;
  ASSERT_TRUE(CheckMegaDriveTiles(few, 16, 16, out, error)) << error;
  ASSERT_EQ(out.size(), 4u * 32);
  // Byte 3 packs pixels 6 and 7 of row 0, the end of tile 0's first row, which the list still
  // covers.
  EXPECT_EQ(out[3], 0x55);
  EXPECT_EQ(out[4], 0x00);   // tile 0's second row starts at pixel 16
  EXPECT_EQ(out[32], 0x55);  // pixels 8 and 9 begin tile 1
  EXPECT_EQ(out[33], 0x00);
  // A huge size over a short list is counted, not walked tile by tile.
  EXPECT_FALSE(CheckMegaDriveTiles(few, 1 << 20, 1 << 20, out, error));
  // 1,048,576 / 8 = 131,072 tiles each way, and their product is the number here. It also shows
  // that the message uses the exact count, not one capped to 32 bits.
  EXPECT_EQ(error, "The Mega Drive can address 2,048 tiles; this set has 17179869184.");
  EXPECT_TRUE(out.empty());
}

// Tests each limit from both sides, so an off-by-one in either direction fails.
TEST(ConsoleTileLimits, TheLastAddressableTileIsWrittenAndOneMoreRefused) {
  const struct {
    int32_t tiles;
    int32_t bits;  // 0: Mega Drive
    std::string error;
  } cases[] = {
      {2048, 0, ""},
      {2049, 0, "The Mega Drive can address 2,048 tiles; this set has 2049."},
      {1024, 4, ""},
      {1025, 2, "An SNES background can address 1,024 tiles; this set has 1025."},
      {1025, 8, "An SNES background can address 1,024 tiles; this set has 1025."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tiles) + " tiles at " + std::to_string(c.bits));
    // A strip one tile high, so its width alone sets the count. Colour 1 is allowed at each depth,
    // which leaves the number of tiles as the only thing to refuse.
    const TileSet set(8 * c.tiles, 8, 1);
    Bytes out;
    std::string error;
    const bool ok = c.bits == 0 ? CheckMegaDriveTiles(set.pixels, set.width, 8, out, error)
                                : CheckSnesTiles(set.pixels, set.width, 8, c.bits, out, error);
    EXPECT_EQ(ok, c.error.empty());
    EXPECT_EQ(error, c.error);
    // The tile size is 32 bytes for the Mega Drive and 8 bytes a plane for the SNES; a refusal
    // must leave nothing.
    EXPECT_EQ(out.size(), ok ? size_t(c.tiles) * (c.bits == 0 ? 32 : 8 * size_t(c.bits)) : 0u);
  }
}

TEST(ConsoleTileLimits, OtherSnesDepthsAreRefusedFirst) {
  // Colour 200 would also fail the colour check at a low depth, so the message shows which check
  // ran first.
  const TileSet set(8, 8, 200);
  for (const int32_t bits : {0, 1, 3, 5, 16}) {
    Bytes out{9};
    std::string error;
    EXPECT_FALSE(CheckSnesTiles(set.pixels, 8, 8, bits, out, error));
    EXPECT_EQ(error, "SNES tiles are 2, 4 or 8 bits a pixel.");
    EXPECT_TRUE(out.empty());
  }
  Bytes out;
  std::string error;
  // An empty picture at a bad depth has two faults, and the depth must win here as well.
  EXPECT_FALSE(CheckSnesTiles({}, 0, 0, 3, out, error));
  EXPECT_EQ(error, "SNES tiles are 2, 4 or 8 bits a pixel.");
}

// ---------------------------------------------------------------------------
// Tile bytes.

TEST(ConsoleTileBytes, MegaDriveTilesPackTwoPixelsAByteLeftHigh) {
  TileSet set(16, 8);
  // Each row starts one colour higher than the last, so a swapped row or pixel changes the bytes:
  // row 0 is 0-7 and row 7 is 7-14.
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) set.Set(x, y, uint8_t((x + y) & 15));
  // The first and last pixels of tile 1 mark its ends: 15 on the left gives 0xF0 in byte 32, and 9
  // on the right gives 0x09 in byte 63.
  set.Set(8, 0, 15);
  set.Set(15, 7, 9);
  Bytes out;
  std::string error;
  ASSERT_TRUE(CheckMegaDriveTiles(set.pixels, 16, 8, out, error)) << error;
  ASSERT_EQ(out.size(), 64u);
  const Bytes firstRows = {0x01, 0x23, 0x45, 0x67, 0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), firstRows);
  // Row 7 starts at byte 7 * 4 = 28.
  EXPECT_EQ(Bytes(out.begin() + 28, out.begin() + 32), Bytes({0x78, 0x9A, 0xBC, 0xDE}));
  EXPECT_EQ(out[32], 0xF0);
  EXPECT_EQ(out[63], 0x09);
}

// Each picture lights few planes, so a byte in the wrong place shows up as a difference against
// zeros or a fixed pattern.
TEST(ConsoleTileBytes, SnesTilesAreRowsOfPlanePairs) {
  // Row 0 of a 2-bit tile: colours 0, 1, 2, 3 twice.
  TileSet two(8, 8);
  for (int32_t x = 0; x < 8; ++x) two.Set(x, 0, uint8_t(x & 3));
  Bytes want2(16, 0);
  // Plane 0 is set for colours 1 and 3, which gives bits 01010101; plane 1 is set for 2 and 3,
  // which gives 00110011 in the next byte.
  want2[0] = 0x55;
  want2[1] = 0x33;
  // A 4-bit tile all colour 5 (planes 0 and 2): pair 0 then pair 1.
  const TileSet five(8, 8, 5);
  // 5 is binary 0101: in both pairs the lower plane is full and the upper is empty, so each row is
  // 0xFF, 0x00.
  Bytes want4;
  for (int32_t pair = 0; pair < 2; ++pair)
    for (int32_t row = 0; row < 8; ++row) want4.insert(want4.end(), {0xFF, 0x00});
  // An 8-bit tile whose only set bit is plane 7 of its bottom-right pixel:
  // the last byte, the upper plane of pair 3's last row.
  TileSet corner(8, 8);
  corner.Set(7, 7, 0x80);
  Bytes want8(64, 0);
  // Pair 3 starts at byte 48 and row 7 is 14 bytes on, so the upper plane's byte is 48 + 14 + 1 =
  // 63. The rightmost pixel is bit 0.
  want8[63] = 0x01;
  // Plane 0 of the top-left pixel at 8 bits: the first byte's top bit.
  TileSet first(8, 8);
  // 0x41 has bits 0 and 6 set, so this one pixel must appear in two pairs.
  first.Set(0, 0, 0x41);
  Bytes wantFirst(64, 0);
  wantFirst[0] = 0x80;
  wantFirst[48] = 0x80;  // plane 6: pair 3's lower byte of row 0
  const struct {
    const char* name;
    const TileSet& set;
    int32_t bits;
    const Bytes& want;
  } cases[] = {
      {"2-bit", two, 2, want2},
      {"4-bit", five, 4, want4},
      {"8-bit corner", corner, 8, want8},
      {"8-bit first pixel", first, 8, wantFirst},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    std::string error;
    ASSERT_TRUE(CheckSnesTiles(c.set.pixels, 8, 8, c.bits, out, error)) << error;
    EXPECT_EQ(out, c.want);
  }
}

// ---------------------------------------------------------------------------
// Plane and map entries.

TEST(ConsoleMapEntries, EachFieldLandsInItsBitsAndByteOrder) {
  // The same cell is written for both consoles, whose fields differ in place and byte order. In
  // "every bit", bank 3 adds 0x6000 on the Mega Drive but 0x0C00 on the SNES. A 0 in the last two
  // rows stands where that console refuses the cell, and isn't compared.
  const struct {
    const char* name;
    TileCell cell;
    uint16_t megaDrive;
    uint16_t snes;
  } cases[] = {
      {"flip x, bank 2, priority", Cell(5, 1, 0, 2, 1), 0xC805, 0x6805},
      {"flip y", Cell(7, 0, 1, 0, 0), 0x1007, 0x8007},
      {"flags count when not zero", Cell(0, 2, 3, 0, 200), 0x9800, 0xE000},
      {"empty keeps its own flags", Cell(-1, 0, 1, 1, 1), 0xB000, 0xA400},
      {"turn is not written", Cell(1, 0, 0, 0, 0, 1), 0x0001, 0x0001},
      {"every bit", Cell(1023, 1, 1, 3, 1), 0xFBFF, 0xEFFF},
      {"highest Mega Drive tile", Cell(2047, 0, 0, 0, 0), 0x07FF, 0},
      {"highest SNES bank", Cell(0, 0, 0, 7, 0), 0, 0x1C00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TileMap map = MapOf(1, 1);
    map.cells[0] = c.cell;
    Bytes out;
    std::string error;
    // Leaves out cells the SNES writer refuses, such as tile 2047; those belong to the refusal
    // test.
    if (c.cell.tile < 1024 && c.cell.bank <= 7) {
      ASSERT_TRUE(CheckSnesMap(map, out, error)) << error;
      // Even one cell is written as a whole 32 x 32 screen of two-byte entries.
      ASSERT_EQ(out.size(), 2048u);
      EXPECT_EQ(out[0], c.snes & 0xFF);
      EXPECT_EQ(out[1], c.snes >> 8);
    }
    // Bank 7 suits the SNES but not the Mega Drive, so that row skips this half.
    if (c.cell.bank <= 3) {
      ASSERT_TRUE(CheckMegaDrivePlane(map, out, error)) << error;
      EXPECT_EQ(out, Bytes({uint8_t(c.megaDrive >> 8), uint8_t(c.megaDrive & 0xFF)}));
    }
  }
}

TEST(ConsoleMapEntries, WritersRefuseAtTheFirstBadCellAndDropTheirBytes) {
  TileMap big = MapOf(2, 2, 16);
  TileMap tall = MapOf(2, 2);
  // Only the height is wrong, so a check of the width alone would let this map through.
  tall.tileHeight = 16;
  TileMap mdTile = MapOf(3, 1);
  mdTile.cells[1] = Cell(2048, 0, 0, 0, 0);
  // A second bad cell with a different fault: the error must be about tile 2048 in the cell before
  // it.
  mdTile.cells[2] = Cell(0, 0, 0, 9, 0);
  TileMap mdBank = MapOf(3, 1);
  // Bank 4 is too high for the Mega Drive but fine for the SNES, which is expected to write this
  // map.
  mdBank.cells[0] = Cell(1, 0, 0, 4, 0);
  TileMap both = MapOf(1, 1);
  both.cells[0] = Cell(3000, 0, 0, 9, 0);  // the tile is checked first
  TileMap snesTile = MapOf(2, 1);
  // Tile 1024 is the first one the SNES can't address, and well within the Mega Drive's range.
  snesTile.cells[1] = Cell(1024, 0, 0, 0, 0);
  TileMap snesBank = MapOf(2, 1);
  // The tile is the highest the SNES allows, so the bank is the only reason to refuse.
  snesBank.cells[1] = Cell(1023, 0, 0, 8, 0);
  // The SNES walks screen by screen: (0, 20) in the first screen comes before
  // (35, 0) in the second, though the map's order has it the other way.
  TileMap screens = MapOf(40, 40);
  // Tile 2000 is allowed on the Mega Drive, so there the bank 9 cell is the only fault and its
  // expected message differs.
  screens.Set(0, 20, Cell(2000, 0, 0, 0, 0));
  screens.Set(35, 0, Cell(0, 0, 0, 9, 0));
  const struct {
    const char* name;
    const TileMap& map;
    std::string megaDrive;
    std::string snes;
  } cases[] = {
      {"16 x 16 tiles", big, "Mega Drive planes use 8 x 8 tiles.", "SNES maps here use 8 x 8 tiles."},
      {"8 x 16 tiles", tall, "Mega Drive planes use 8 x 8 tiles.", "SNES maps here use 8 x 8 tiles."},
      {"tile 2048", mdTile, "Mega Drive plane entries can address tiles 0-2047; this map uses tile 2048.",
       "SNES map entries can address tiles 0-1023; this map uses tile 2048."},
      {"bank 4", mdBank, "Mega Drive planes have palette lines 0-3; a cell uses bank 4.", ""},
      {"tile before bank", both, "Mega Drive plane entries can address tiles 0-2047; this map uses tile 3000.",
       "SNES map entries can address tiles 0-1023; this map uses tile 3000."},
      {"tile 1024", snesTile, "", "SNES map entries can address tiles 0-1023; this map uses tile 1024."},
      {"bank 8", snesBank, "Mega Drive planes have palette lines 0-3; a cell uses bank 8.",
       "SNES maps have palettes 0-7; a cell uses bank 8."},
      {"screen order", screens, "Mega Drive planes have palette lines 0-3; a cell uses bank 9.",
       "SNES map entries can address tiles 0-1023; this map uses tile 2000."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Old bytes again, to catch a refusal that returns without clearing.
    Bytes out{1, 2};
    std::string error;
    EXPECT_EQ(CheckMegaDrivePlane(c.map, out, error), c.megaDrive.empty());
    EXPECT_EQ(error, c.megaDrive);
    if (!c.megaDrive.empty()) {
      EXPECT_TRUE(out.empty());
    }
    // Filled again because the Mega Drive call has replaced or cleared the first bytes.
    out = {1, 2};
    // Success leaves `error` untouched, so the last writer's message would otherwise still be
    // here.
    error.clear();
    EXPECT_EQ(CheckSnesMap(c.map, out, error), c.snes.empty());
    EXPECT_EQ(error, c.snes);
    if (!c.snes.empty()) {
      EXPECT_TRUE(out.empty());
    }
  }
}

TEST(ConsoleMapEntries, SnesMapsAreCutIntoPaddedScreens) {
  // 40 x 20 cells: two screens side by side; columns 40-63 and rows 20-31
  // are 0.
  TileMap map = MapOf(40, 20);
  // Adding 1 keeps each tile number above 0, so a map cell can't be mistaken for padding. The 800
  // cells stay below the modulus of 1,000, so no two share a number.
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) map.Set(x, y, Cell(1 + (x + y * 40) % 1000, 0, 0, 0, 0));
  Bytes out;
  std::string error;
  ASSERT_TRUE(CheckSnesMap(map, out, error)) << error;
  ASSERT_EQ(out.size(), 4096u);
  // Holds `out` by reference, so it reads whatever the latest call wrote; the 33 x 33 map below
  // uses it too.
  const auto entry = [&out](size_t screen, int32_t column, int32_t row) {
    // A screen is 2,048 bytes and an entry is 2: column 7, row 19 of screen 1 is at 2048 + (19 *
    // 32 + 7) * 2 = 3278.
    const size_t at = screen * 2048 + size_t(row * 32 + column) * 2;
    return int32_t(out[at] | out[at + 1] << 8);
  };
  EXPECT_EQ(entry(0, 0, 0), 1);
  EXPECT_EQ(entry(0, 31, 19), 1 + (31 + 19 * 40) % 1000);
  // Screen 1 starts at x 32, so its column 1 is the map's x 33.
  EXPECT_EQ(entry(1, 1, 2), 1 + (33 + 2 * 40) % 1000);
  // The map's last cell, (39, 19), right beside the padding.
  EXPECT_EQ(entry(1, 7, 19), 1 + (39 + 19 * 40) % 1000);
  // Counted and compared once, so a broken writer gives one failure instead of one for each padded
  // place.
  int32_t nonZeroPadding = 0;
  for (size_t screen = 0; screen < 2; ++screen)
    for (int32_t row = 0; row < 32; ++row)
      for (int32_t column = 0; column < 32; ++column) {
        // Screen 1 holds x 32-63 and the map ends at x 39, so its columns from 8 on lie outside.
        const bool outside = row >= 20 || (screen == 1 && column >= 8);
        if (outside && entry(screen, column, row) != 0) ++nonZeroPadding;
      }
  EXPECT_EQ(nonZeroPadding, 0);

  // Screens go across, then down: 33 x 33 makes four.
  TileMap square = MapOf(33, 33);
  // The first cell past 32 both ways: it must open the fourth screen, while (0, 32) opens the
  // third.
  square.Set(32, 32, Cell(9, 0, 0, 0, 0));
  square.Set(0, 32, Cell(8, 0, 0, 0, 0));
  ASSERT_TRUE(CheckSnesMap(square, out, error)) << error;
  ASSERT_EQ(out.size(), 4u * 2048);
  EXPECT_EQ(entry(2, 0, 0), 8);
  EXPECT_EQ(entry(3, 0, 0), 9);

  // The Mega Drive writes the whole map in its own order, however big.
  TileMap wide = MapOf(200, 3);
  // The last cell of the map, so its word is the last of the 200 * 3 * 2 = 1,200 bytes.
  wide.Set(199, 2, Cell(77, 0, 0, 0, 0));
  ASSERT_TRUE(CheckMegaDrivePlane(wide, out, error)) << error;
  ASSERT_EQ(out.size(), 1200u);
  EXPECT_EQ(out[1198], 0);
  EXPECT_EQ(out[1199], 77);

  // An empty map writes nothing and succeeds.
  TileMap empty;
  // The map is left as constructed, so this also relies on a new TileMap having 8 x 8 tiles;
  // otherwise the writer would refuse it.
  ASSERT_TRUE(CheckSnesMap(empty, out, error));
  EXPECT_TRUE(out.empty());
}

TEST(ConsoleMapEntries, ACellListShorterThanTheMapWritesEmptyCells) {
  TileMap map = MapOf(4, 4);
  // Cuts the list to 3 cells while the map still claims 16.
  map.cells.assign(3, Cell(5, 1, 0, 1, 0));
  Bytes out;
  std::string error;
  ASSERT_TRUE(CheckMegaDrivePlane(map, out, error)) << error;
  ASSERT_EQ(out.size(), 32u);
  // The third cell, the last one present: flip x 0x0800, bank 1 as 0x2000 and tile 5 make 0x2805,
  // high byte first.
  EXPECT_EQ(out[4], 0x28);
  // The fourth cell is past the end of the list and reads as empty.
  EXPECT_EQ(out[6], 0x00);
  ASSERT_TRUE(CheckSnesMap(map, out, error)) << error;
  // The same cell as an SNES entry is 0x4000 + 0x0400 + 5 = 0x4405, whose high byte comes second.
  EXPECT_EQ(out[5], 0x44);
  EXPECT_EQ(out[7], 0x00);
}

// ---------------------------------------------------------------------------
// Colour RAM.

TEST(ConsoleColourRam, WordsHoldTheReducedGunsInTheirBits) {
  // The expected words hold for this rounding method alone, so the test can't depend on the
  // setting it finds.
  const RoundingScope nearest(kRoundNearest);
  // {36, 73, 255} tells the guns apart: on 3 bits the levels are 1, 2 and 7, so the word is 0x0E00
  // + 0x0040 + 0x0002. For 128, nearest gives level 4 of 7 and level 16 of 31.
  const struct {
    Rgb colour;
    uint16_t cram;
    uint16_t cgram;
  } cases[] = {
      {{255, 0, 0}, 0x000E, 0x001F},     {{0, 255, 0}, 0x00E0, 0x03E0},   {{0, 0, 255}, 0x0E00, 0x7C00},
      {{255, 255, 255}, 0x0EEE, 0x7FFF}, {{36, 73, 255}, 0x0E42, 0x7D24}, {{0, 0, 0}, 0x0000, 0x0000},
      {{128, 128, 128}, 0x0888, 0x4210},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.colour.r) + "," + std::to_string(c.colour.g) + "," + std::to_string(c.colour.b));
    const Bytes cram = MegaDriveCram({c.colour});
    ASSERT_EQ(cram.size(), 128u);
    EXPECT_EQ(cram[0], c.cram >> 8);
    EXPECT_EQ(cram[1], c.cram & 0xFF);
    EXPECT_EQ(SnesCgram({c.colour}), Bytes({uint8_t(c.cgram & 0xFF), uint8_t(c.cgram >> 8)}));
  }
}

TEST(ConsoleColourRam, CramIsAlways64WordsAndCgramOneAnEntryUpTo256) {
  const RoundingScope nearest(kRoundNearest);
  std::vector<Rgb> ten(10, Rgb{255, 255, 255});
  const Bytes cram = MegaDriveCram(ten);
  ASSERT_EQ(cram.size(), 128u);
  // Word 9, the last of the ten colours, is at bytes 18 and 19.
  EXPECT_EQ(cram[18], 0x0E);
  EXPECT_EQ(cram[19], 0xEE);
  // The other 54 words must be there and be black: 108 zero bytes.
  EXPECT_EQ(Bytes(cram.begin() + 20, cram.end()), Bytes(108, 0));
  EXPECT_EQ(SnesCgram(ten).size(), 20u);

  std::vector<Rgb> many(300);
  // Marks both sides of each limit: 63 and 255 are the last entries written, while 64 and 256 must
  // leave no trace.
  many[63] = {0, 0, 255};
  many[64] = {255, 255, 255};
  many[255] = {255, 0, 0};
  many[256] = {255, 255, 255};
  const Bytes bigCram = MegaDriveCram(many);
  ASSERT_EQ(bigCram.size(), 128u);
  // Word 63 starts at byte 126, and blue at level 7 is 0x0E00.
  EXPECT_EQ(bigCram[126], 0x0E);
  const Bytes cgram = SnesCgram(many);
  ASSERT_EQ(cgram.size(), 512u);
  // Entry 255 is at byte 510, and full red is 0x001F with the low byte first.
  EXPECT_EQ(cgram[510], 0x1F);
  EXPECT_TRUE(SnesCgram({}).empty());
  EXPECT_EQ(MegaDriveCram({}), Bytes(128, 0));
}

TEST(ConsoleColourRam, ThePaletteWritersFollowTheRoundingSetting) {
  // 31 on 3 bits: dropping the low bits gives 0, rounding gives 1.
  {
    // The braces end this scope before the next one begins, so the two settings are undone one at
    // a time.
    const RoundingScope mask(kRoundMask);
    // 31 is just below 32, the first value with a top 3 bits of 1, so masking gives 0. For the
    // SNES's 5 bits, 7 is just below 8 in the same way.
    EXPECT_EQ(MegaDriveCram({{31, 0, 0}})[1], 0x00);
    EXPECT_EQ(SnesCgram({{7, 0, 0}})[0], 0x00);
  }
  const RoundingScope nearest(kRoundNearest);
  // 31 * 7 / 255 is about 0.85, which rounds to level 1; red's place one bit up makes that 0x02.
  EXPECT_EQ(MegaDriveCram({{31, 0, 0}})[1], 0x02);
  EXPECT_EQ(SnesCgram({{7, 0, 0}})[0], 0x01);
}

// ---------------------------------------------------------------------------
// The hardware checks.

std::vector<Rgb> ExactGreys(size_t n) { return std::vector<Rgb>(n, Rgb{36, 73, 255}); }

// Each map breaks one rule, so its warning must stand alone; the last case breaks them together to
// fix the order.
TEST(ConsoleChecks, MegaDrivePlaneWarnings) {
  const std::string sizeWarning =
      "A Mega Drive plane is 32, 64 or 128 cells each way, at most 4,096 cells (e.g. 64 x 64, 128 x 32); this map is ";
  const std::string fine = ". Fine if your program streams it in.";
  const std::string turned = " turned 90 degrees: the Mega Drive can't rotate tiles, so they'd show unturned.";
  const std::string banks = " a palette bank above 3: the Mega Drive has 4 palette lines.";
  const std::string rounded = " one the Mega Drive can show (3 bits a gun): they'll be rounded.";
  TileMap clean = MapOf(64, 64);
  // Uses flips, priority and bank 3, the highest allowed, to show that legal features don't warn.
  clean.cells.assign(clean.cells.size(), Cell(1, 1, 1, 3, 1));
  TileMap bigTiles = MapOf(64, 32, 16);
  TileMap odd = MapOf(40, 20);
  // Both sides are legal, but 128 * 64 = 8,192 cells is too many. The 128 x 32 map below has
  // exactly 4,096 and passes.
  TileMap tooMany = MapOf(128, 64);
  TileMap wideStrip = MapOf(128, 32);
  TileMap turnedOne = MapOf(32, 32);
  turnedOne.Set(3, 3, Cell(0, 0, 0, 0, 0, 1));
  turnedOne.Set(4, 3, Cell(-1, 0, 0, 9, 0, 1));  // empty cells aren't counted
  // Copies the map with one turned cell and one empty turned cell, then adds two more: the
  // expected 3 again leaves out the empty one.
  TileMap turnedThree = turnedOne;
  turnedThree.Set(5, 3, Cell(2, 0, 0, 0, 0, 1));
  turnedThree.Set(6, 3, Cell(2, 0, 0, 0, 0, 1));
  TileMap highBanks = MapOf(32, 32);
  // Bank 4 is the first that is too high, and 255 is the most a byte can hold.
  highBanks.Set(0, 0, Cell(0, 0, 0, 4, 0));
  highBanks.Set(1, 0, Cell(0, 0, 0, 255, 0));
  TileMap smallBanks = MapOf(32, 32);
  smallBanks.bankSize = 4;
  TileMap tile2048 = MapOf(32, 32);
  // Tile numbers start at 0, so using tile 2048 needs 2,049 tiles even when the set itself is
  // small.
  tile2048.Set(0, 0, Cell(2048, 0, 0, 0, 0));
  std::vector<Rgb> oneOff = ExactGreys(64);
  // 36, 73 and 255 are exact 3-bit levels; 37 rounds back to 36, so this entry counts as one
  // colour off.
  oneOff[3] = {37, 73, 255};
  oneOff.push_back({1, 2, 3});  // entry 64 isn't looked at
  std::vector<Rgb> twoOff = ExactGreys(5);
  // One gun off in each of the two colours, a different gun each time, so the check must look at
  // more than red.
  twoOff[0] = {0, 0, 1};
  twoOff[4] = {255, 254, 255};
  // Tile size, map size, turn, bank, bank size and tile number are all wrong at once.
  TileMap everything = MapOf(10, 10, 16);
  everything.bankSize = 256;
  everything.Set(0, 0, Cell(3000, 0, 0, 5, 0, 1));
  // The tile counts sit at the edges: 1,536 is silent, 1,537 warns of memory, and 2,049 gives the
  // addressing warning alone. "exact levels" runs through the eight 3-bit levels, 0 to 255.
  const struct {
    const char* name;
    const TileMap& map;
    int32_t tiles;
    std::vector<Rgb> palette;
    std::vector<std::string> want;
  } cases[] = {
      {"a clean plane", clean, 1536, ExactGreys(64), {}},
      {"exact levels", clean, 0, {{0, 36, 73}, {109, 146, 182}, {219, 255, 0}}, {}},
      {"16 x 16 tiles", bigTiles, 0, {}, {"Mega Drive tiles are 8 x 8; this map's are 16 x 16."}},
      {"40 x 20", odd, 0, {}, {sizeWarning + "40 x 20" + fine}},
      {"128 x 64 is too many cells", tooMany, 0, {}, {sizeWarning + "128 x 64" + fine}},
      {"128 x 32", wideStrip, 0, {}, {}},
      {"one turned", turnedOne, 0, {}, {"1 cell is" + turned}},
      {"three turned", turnedThree, 0, {}, {"3 cells are" + turned}},
      {"banks above 3", highBanks, 0, {}, {"2 cells use" + banks}},
      {"4-colour banks", smallBanks, 0, {}, {"Mega Drive palette lines are 16 colours; this map's banks are 4."}},
      {"2,049 tiles in the set", clean, 2049, {}, {"More than 2,048 tiles: the Mega Drive can't address them."}},
      {"tile 2048 used", tile2048, 10, {}, {"More than 2,048 tiles: the Mega Drive can't address them."}},
      {"1,537 tiles",
       clean,
       1537,
       {},
       {"1537 tiles: that's most of video memory, leaving little room for the planes and sprites."}},
      {"one colour off", clean, 0, oneOff, {"1 colour isn't" + rounded}},
      {"two colours off", clean, 0, twoOff, {"2 colours aren't" + rounded}},
      {"everything, in order",
       everything,
       0,
       {{37, 73, 255}},
       {"Mega Drive tiles are 8 x 8; this map's are 16 x 16.", sizeWarning + "10 x 10" + fine, "1 cell is" + turned,
        "1 cell uses" + banks, "Mega Drive palette lines are 16 colours; this map's banks are 256.",
        "More than 2,048 tiles: the Mega Drive can't address them.", "1 colour isn't" + rounded}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckMegaDrivePlaneSize(c.map, c.tiles, c.palette), c.want);
  }
}

TEST(ConsoleChecks, SnesMapWarnings) {
  const std::string turned = " turned 90 degrees: the SNES can't rotate tiles, so they'd show unturned.";
  const std::string banks = " a palette bank above 7: SNES backgrounds have 8 palettes.";
  const std::string rounded = " one the SNES can show (5 bits a gun): they'll be rounded.";
  const std::string tooBig = "More than 1,024 tiles: an SNES background can't address them.";
  TileMap clean = MapOf(64, 32);
  // Each cell is at the SNES's limits, tile 1023 and bank 7, and must still raise nothing.
  clean.cells.assign(clean.cells.size(), Cell(1023, 1, 1, 7, 1));
  // The tile width is wrong and the map's 16 x 8 cells are no legal size either, so two warnings
  // are expected.
  TileMap wide = MapOf(16, 8);
  wide.tileHeight = 8;
  wide.tileWidth = 16;
  TileMap odd = MapOf(40, 20);
  // A size the Mega Drive accepts, to show that the two consoles' size rules aren't shared.
  TileMap mdSize = MapOf(128, 32);
  TileMap turned2 = MapOf(32, 32);
  turned2.Set(0, 0, Cell(0, 0, 0, 0, 0, 1));
  turned2.Set(0, 1, Cell(0, 0, 0, 0, 0, 1));
  TileMap bank8 = MapOf(32, 32);
  bank8.Set(0, 0, Cell(0, 0, 0, 8, 0));
  // Bank 7 is the last legal one, so the count must be 1, not 2.
  bank8.Set(1, 0, Cell(0, 0, 0, 7, 0));
  TileMap smallBanks = MapOf(32, 32);
  smallBanks.bankSize = 4;
  TileMap tile1024 = MapOf(32, 32);
  // The case passes 0 for the set's tiles, so the warning can come only from this cell.
  tile1024.Set(9, 9, Cell(1024, 0, 0, 0, 0));
  std::vector<Rgb> oneOff(256, Rgb{8, 0, 255});  // 8 is a 5-bit level
  // 9 rounds to 5-bit level 1, which expands to 8, so the colour isn't exact.
  oneOff[100] = {9, 0, 255};
  oneOff.push_back({1, 1, 1});  // entry 256 isn't looked at
  // 1,024 tiles pass and 1,025 warn. The case with 1,000 tiles shows there is no SNES match for
  // the Mega Drive's memory warning.
  const struct {
    const char* name;
    const TileMap& map;
    int32_t tiles;
    std::vector<Rgb> palette;
    std::vector<std::string> want;
  } cases[] = {
      {"a clean map", clean, 1024, {{0, 8, 255}}, {}},
      {"16 x 8 tiles",
       wide,
       0,
       {},
       {"These SNES maps use 8 x 8 tiles; this map's are 16 x 8.",
        "An SNES background is 32 or 64 cells each way; this map is 16 x 8. It's "
        "written in 32 x 32 screens (padded); fine if your program streams it in."}},
      {"40 x 20",
       odd,
       0,
       {},
       {"An SNES background is 32 or 64 cells each way; this map is 40 x 20. It's written in 32 x 32 screens "
        "(padded); fine if your program streams it in."}},
      {"128 x 32",
       mdSize,
       0,
       {},
       {"An SNES background is 32 or 64 cells each way; this map is 128 x 32. It's written in 32 x 32 screens "
        "(padded); fine if your program streams it in."}},
      {"two turned", turned2, 0, {}, {"2 cells are" + turned}},
      {"bank 8", bank8, 0, {}, {"1 cell uses" + banks}},
      {"4-colour banks", smallBanks, 0, {}, {"4-bit SNES palettes are 16 colours; this map's banks are 4."}},
      {"1,025 tiles", clean, 1025, {}, {tooBig}},
      {"tile 1024 used", tile1024, 0, {}, {tooBig}},
      {"no video memory warning", clean, 1000, {}, {}},
      {"one colour off", clean, 0, oneOff, {"1 colour isn't" + rounded}},
      {"two colours off", clean, 0, {{9, 0, 0}, {0, 0, 254}}, {"2 colours aren't" + rounded}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckSnesMapSize(c.map, c.tiles, c.palette), c.want);
  }
}

TEST(ConsoleChecks, ColumnScrollOnPlanesAAndBOnly) {
  const auto layer = [](const char* name, int32_t columns, int32_t width, uint8_t follows) {
    MapLayerInfo info;
    info.name = name;
    // The scroll amount is arbitrary: the check looks at how many columns there are, and 0 makes a
    // layer without column scroll.
    info.columnScrolls.assign(size_t(columns), int16_t(3));
    info.columnWidth = width;
    info.columnsFollow = follows;
    return info;
  };
  const std::string only =
      " has column scroll, but the Mega Drive scrolls columns on planes A and B only (the first two layers).";
  const std::string fixed = ": the Mega Drive's columns are fixed on the screen (\"Columns follow the screen\").";
  // "Top" has a wrong width, wrong following and too many columns, yet expects one warning,
  // because a later layer's details are never looked at. The layers before it have no columns and
  // still take up the two planes.
  const struct {
    const char* name;
    std::vector<MapLayerInfo> layers;
    std::vector<std::string> want;
  } cases[] = {
      {"no column table, any width", {layer("A", 0, 8, 2), layer("B", 0, 3, 1), layer("C", 0, 8, 0)}, {}},
      {"20 columns pass", {layer("A", 20, 16, 0)}, {}},
      {"21 columns",
       {layer("Sky", 21, 16, 0)},
       {"\"Sky\"'s table has 21 columns: the Mega Drive's vertical scroll memory holds 20 (320 pixels in H40), so "
        "the game would update it as the screen moves."}},
      {"8-pixel columns",
       {layer("A", 0, 16, 0), layer("Hills", 4, 8, 0)},
       {"\"Hills\"'s columns are 8 pixels: the Mega Drive's are 2 cells (16 pixels)."}},
      {"following the layer", {layer("A", 4, 16, 1)}, {"\"A\"'s columns follow the layer" + fixed}},
      {"following the map", {layer("A", 4, 16, 2)}, {"\"A\"'s columns follow the map" + fixed}},
      {"all three, in order",
       {layer("A", 30, 32, 2)},
       {"\"A\"'s columns are 32 pixels: the Mega Drive's are 2 cells (16 pixels).",
        "\"A\"'s columns follow the map" + fixed,
        "\"A\"'s table has 30 columns: the Mega Drive's vertical scroll memory holds 20 (320 pixels in H40), so the "
        "game would update it as the screen moves."}},
      {"the third layer gets one warning, even at 16",
       {layer("A", 0, 16, 0), layer("B", 0, 16, 0), layer("Clouds", 4, 16, 0), layer("Top", 40, 8, 2)},
       {"\"Clouds\"" + only, "\"Top\"" + only}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckMegaDriveColumnScroll(c.layers), c.want);
  }
}

TEST(ConsoleChecks, CountPhrasePicksTheSingularForOneOnly) {
  EXPECT_EQ(CountPhrase(0, "cell is", "cells are"), "0 cells are");
  EXPECT_EQ(CountPhrase(1, "cell is", "cells are"), "1 cell is");
  EXPECT_EQ(CountPhrase(2, "cell is", "cells are"), "2 cells are");
  // No thousands separator, unlike the fixed limits written out in the messages.
  EXPECT_EQ(CountPhrase(12345, "a", "b"), "12345 b");
}

// ---------------------------------------------------------------------------
// The outside reader.

constexpr const char* kConsolePython = "/usr/bin/python3";

bool WriteBytes(const std::filesystem::path& file, const Bytes& bytes) {
  // Binary mode, so that no byte equal to a line end is translated on the way to the file.
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// Runs the decoding script and turns each line it prints into a row of numbers, so a whole result
// is compared with one EXPECT_EQ. Callers quote file names before putting them in `arguments`.
std::vector<std::vector<int64_t>> DecodedLines(const std::string& arguments) {
  const std::string command =
      std::string(kConsolePython) + " " + QRL_SOURCE_DIR + "/retro/tests/console_tiles_decode.py " + arguments;
  int status = 0;
  // Error output is joined to the normal output, so a script that fails shows its own message in
  // the test log.
  const std::string text = qrl::testing::RunCommand(command + " 2>&1", &status);
  // EXPECT rather than ASSERT, which can't be used in a function that returns a value.
  EXPECT_EQ(status, 0) << text;
  std::vector<std::vector<int64_t>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    // The word "padding" becomes -1, so the summary line fits a row of numbers; any other word
    // must be a number, or std::stoll throws.
    std::vector<int64_t> values;
    std::string word;
    while (words >> word) values.push_back(word == "padding" ? -1 : std::stoll(word));
    lines.push_back(values);
  }
  return lines;
}

// Works out the expected tiles straight from the pixels, without the writers' own helpers, so a
// shared mistake can't hide.
std::vector<std::vector<int64_t>> TilesOf(const TileSet& set) {
  std::vector<std::vector<int64_t>> tiles;
  const int32_t across = set.width / 8, down = set.height / 8;
  for (int32_t t = 0; t < across * down; ++t) {
    std::vector<int64_t> tile;
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x)
        tile.push_back(set.pixels[size_t((t / across) * 8 + y) * size_t(set.width) + size_t((t % across) * 8 + x)]);
    tiles.push_back(tile);
  }
  return tiles;
}

// The order must match the script's: tile, flip x, flip y, bank, priority. Flags become 0 or 1
// because one bit is all that survives, and the turn is left out because neither writer stores it.
std::vector<int64_t> FieldsOf(const TileCell& cell) {
  return {cell.IsEmpty() ? 0 : cell.tile, cell.flipX != 0, cell.flipY != 0, cell.bank, cell.priority != 0};
}

TileMap RandomMap(std::mt19937& random, int32_t width, int32_t height, int32_t tiles, int32_t banks) {
  TileMap map = MapOf(width, height);
  for (TileCell& cell : map.cells) {
    // The remainder is 0 to `tiles`, and taking 1 off gives -1, an empty cell, up to the last
    // legal tile. C++ doesn't fix the order in which these arguments are evaluated, so maps may
    // differ between compilers; that's harmless, as each test takes its expected values from the
    // map itself.
    cell = Cell(int32_t(random() % uint32_t(tiles + 1)) - 1, int(random() % 3), int(random() % 3),
                int(random() % uint32_t(banks)), int(random() % 4 == 0 ? random() % 256 : 0), int(random() % 2));
  }
  return map;
}

TEST(ConsoleTilesJudge, AnOutsideReaderDecodesTheSameColoursAndFields) {
  // The reader needs Python, so a machine without it skips the test instead of failing it.
  if (!std::filesystem::exists(kConsolePython)) GTEST_SKIP() << "Python 3 is not installed";
  // Palette words depend on the rounding setting, so it's fixed before the expected levels are
  // worked out.
  const RoundingScope nearest(kRoundNearest);
  const qrl::testing::TempFolder dir("console_tiles");
  // A fixed seed makes a failure repeatable.
  std::mt19937 random(20261215);

  // Tile sets with ragged edges, so that the row stride isn't a tile's.
  for (const int32_t bits : {0, 2, 4, 8}) {
    SCOPED_TRACE("bits " + std::to_string(bits));
    // 77 x 51 pixels hold 9 x 6 whole tiles; using 72 as the stride would skew each row after the
    // first.
    TileSet set(8 * 9 + 5, 8 * 6 + 3);
    // The full range of the depth, up to 256 colours at 8 bits, and none that the writer would
    // refuse.
    const uint32_t colours = bits == 0 ? 16u : 1u << bits;
    for (uint8_t& p : set.pixels) p = uint8_t(random() % colours);
    Bytes out;
    std::string error;
    ASSERT_TRUE(bits == 0 ? CheckMegaDriveTiles(set.pixels, set.width, set.height, out, error)
                          : CheckSnesTiles(set.pixels, set.width, set.height, bits, out, error))
        << error;
    const std::filesystem::path file = dir / ("tiles" + std::to_string(bits) + ".bin");
    ASSERT_TRUE(WriteBytes(file, out));
    const std::string arguments = bits == 0 ? "md-tiles " + qrl::testing::Quoted(file)
                                            : "snes-tiles " + std::to_string(bits) + " " + qrl::testing::Quoted(file);
    EXPECT_EQ(DecodedLines(arguments), TilesOf(set));
  }

  // A Mega Drive plane in the map's own order.
  const TileMap plane = RandomMap(random, 64, 32, 2048, 4);
  Bytes out;
  std::string error;
  ASSERT_TRUE(CheckMegaDrivePlane(plane, out, error)) << error;
  ASSERT_TRUE(WriteBytes(dir / "plane.bin", out));
  std::vector<std::vector<int64_t>> want;
  // The list is already in the order the plane is written, row by row.
  for (const TileCell& cell : plane.cells) want.push_back(FieldsOf(cell));
  EXPECT_EQ(DecodedLines("md-plane " + qrl::testing::Quoted(dir / "plane.bin")), want);

  // An SNES map of 70 x 45 cells: 3 x 2 padded screens.
  const TileMap map = RandomMap(random, 70, 45, 1024, 8);
  ASSERT_TRUE(CheckSnesMap(map, out, error)) << error;
  // (70 + 31) / 32 = 3 screens across and (45 + 31) / 32 = 2 down.
  EXPECT_EQ(out.size(), 6u * 2048);
  ASSERT_TRUE(WriteBytes(dir / "map.bin", out));
  want.clear();
  for (const TileCell& cell : map.cells) want.push_back(FieldsOf(cell));
  want.push_back({-1, 0});  // no padding place holds anything
  // The file holds no size, so the script is told 70 x 45 to put the screens back into map order
  // and tell cells from padding.
  EXPECT_EQ(DecodedLines("snes-map 70 45 " + qrl::testing::Quoted(dir / "map.bin")), want);

  // Palettes: each word back to the guns' rounded levels, no stray bits;
  // CRAM past the palette's end is black.
  std::vector<Rgb> palette(300);
  for (Rgb& c : palette) c = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
  // 40 is shorter than either console's colour memory and 300 is longer than both, so filling up
  // and cutting off are both tried.
  for (const size_t size : {size_t(40), size_t(300)}) {
    SCOPED_TRACE("palette of " + std::to_string(size));
    const std::vector<Rgb> colours(palette.begin(), palette.begin() + std::ptrdiff_t(size));
    ASSERT_TRUE(WriteBytes(dir / "cram.bin", MegaDriveCram(colours)));
    ASSERT_TRUE(WriteBytes(dir / "cgram.bin", SnesCgram(colours)));
    std::vector<std::vector<int64_t>> cram, cgram;
    for (size_t i = 0; i < 64; ++i) {
      // CRAM has 64 words even for 40 colours, so the expected rows past the palette are black.
      const Rgb c = i < size ? colours[i] : Rgb{0, 0, 0};
      // The last number is for bits outside the three guns, which must be 0.
      cram.push_back({RoundToBits(c.r, 3), RoundToBits(c.g, 3), RoundToBits(c.b, 3), 0});
    }
    // CGRAM stops at the palette's end or at 256: 40 rows for the first size and 256 for the
    // second.
    for (size_t i = 0; i < std::min<size_t>(size, 256); ++i)
      cgram.push_back({RoundToBits(colours[i].r, 5), RoundToBits(colours[i].g, 5), RoundToBits(colours[i].b, 5), 0});
    EXPECT_EQ(DecodedLines("md-cram " + qrl::testing::Quoted(dir / "cram.bin")), cram);
    EXPECT_EQ(DecodedLines("snes-cgram " + qrl::testing::Quoted(dir / "cgram.bin")), cgram);
  }
}

}  // namespace console_tiles_test
}  // namespace qrl::exporter
