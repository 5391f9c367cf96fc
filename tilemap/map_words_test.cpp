/*
 * Pins the exact bytes and words the cell encoders produce, and the sentences that warn of lost
 * data. Small maps built with OneRow and WordCell go through the encoders, so an expected value
 * can be worked out by hand from the bit layout. One test also compares PackCellWord with
 * TileCell::Pack, which ties the two layouts together: moving a field in just one of them makes it
 * fail.
 */
#include "tilemap/map_words.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

// The width is taken before the vector is moved from; read afterwards, the size could be 0.
TileMap OneRow(std::vector<TileCell> cells) {
  TileMap map;
  map.width = int32_t(cells.size());
  map.height = 1;
  map.cells = std::move(cells);
  return map;
}

// Flags are plain bytes, not bool, so a case can pass 7 or 9 and show that a non-zero value sets
// just its one bit.
TileCell WordCell(int32_t tile, uint8_t flipX = 0, uint8_t flipY = 0, uint8_t bank = 0, uint8_t turn = 0,
              uint8_t priority = 0, uint8_t attributes = 0) {
  return TileCell{tile, flipX, flipY, bank, turn, priority, attributes};
}

// Each cell alone, as the 16-bit and the 32-bit word bytes, low byte first.
TEST(TileMapWords, OneCellEach) {
  // Tile 5 with flip X, turn and bank 2 is 5 + 2^16 + 2^18 + 2 x 2^24 = 0x02050005, stored as 05
  // 00 05 02. The 16-bit word keeps only tile and flip: 0x4005.
  struct Case {
    const char* what;
    TileCell cell;
    std::vector<uint8_t> words16, words32;
  } cases[] = {
      {"empty", EmptyTileCell(), {0xFF, 0x3F}, {0xFF, 0xFF, 0x00, 0x00}},
      {"tile 5 across, bank 2, turned", WordCell(5, 1, 0, 2, 1), {0x05, 0x40}, {0x05, 0x00, 0x05, 0x02}},
      {"tile 16383 held as 16382", WordCell(16383), {0xFE, 0x3F}, {0xFF, 0x3F, 0x00, 0x00}},
      {"tile 20000 held as 16382", WordCell(20000), {0xFE, 0x3F}, {0x20, 0x4E, 0x00, 0x00}},
      {"tile 70000 held as 65534", WordCell(70000), {0xFE, 0x3F}, {0xFE, 0xFF, 0x00, 0x00}},
      {"empty with both flips", TileCell{-1, 1, 1, 0, 0, 0, 0}, {0xFF, 0xFF}, {0xFF, 0xFF, 0x03, 0x00}},
      {"flags count when not zero", WordCell(1, 7, 9, 0, 1, 4), {0x01, 0xC0}, {0x01, 0x00, 0x0F, 0x00}},
      {"priority in bit 19, attributes left out", WordCell(0, 0, 0, 255, 0, 1, 0xAB), {0x00, 0x00},
       {0x00, 0x00, 0x08, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A map of one cell must give that cell's word and nothing else, so a header or padding would
    // fail here too.
    EXPECT_EQ(EncodeTileMap16(OneRow({c.cell})), c.words16);
    EXPECT_EQ(EncodeTileMap32(OneRow({c.cell})), c.words32);
  }
}

TEST(TileMapWords, CellsInRowOrderNothingAround) {
  TileMap map;
  map.width = 2;
  map.height = 2;
  // The bytes of 0x1234 differ, so swapping them would show; the small tile numbers show the order
  // of the cells.
  map.cells = {WordCell(1), WordCell(2), WordCell(3), WordCell(0x1234)};
  EXPECT_EQ(EncodeTileMap16(map), (std::vector<uint8_t>{1, 0, 2, 0, 3, 0, 0x34, 0x12}));
  EXPECT_EQ(EncodeTileMap32(map).size(), 16u);
  EXPECT_TRUE(EncodeTileMap16(TileMap{}).empty());
}

TEST(TileMapWords, SixteenBitLosses) {
  const std::string closing = "The 32-bit tile map export (Tiles menu) keeps all of this.";
  // The lines keep a fixed order: turned, banked, large, closing. One cell can count in several:
  // tile 16383, turned and in bank 1, adds to all three counts.
  struct Case {
    const char* what;
    std::vector<TileCell> cells;
    std::vector<std::string> lines;
  } cases[] = {
      {"nothing lost", {WordCell(3, 1, 1), WordCell(16382), EmptyTileCell()}, {}},
      {"one turned cell",
       {WordCell(4, 0, 0, 0, 1)},
       {"1 cell is turned 90 degrees. The 16-bit format has no rotate bit, so they'd come out unturned.", closing}},
      {"one tile past 16382",
       {WordCell(20000)},
       {"1 cells use tile numbers above 16382, which don't fit in 14 bits.", closing}},
      {"all three, counted",
       {WordCell(16383, 0, 0, 1, 1), WordCell(2, 0, 0, 3, 1), WordCell(5, 0, 0, 1)},
       {"2 cells are turned 90 degrees. The 16-bit format has no rotate bit, so they'd come out unturned.",
        "3 cells use a palette bank other than 0. The 16-bit format has no bank number, so they'd come out in "
        "bank 0's colours.",
        "1 cells use tile numbers above 16382, which don't fit in 14 bits.", closing}},
      {"one banked cell",
       {WordCell(0, 0, 0, 2)},
       {"1 cell uses a palette bank other than 0. The 16-bit format has no bank number, so they'd come out in "
        "bank 0's colours.",
        closing}},
      {"empty cells are not counted", {TileCell{-1, 0, 0, 5, 1, 0, 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Warn16BitTileMap(OneRow(c.cells)), c.lines);
  }
}

// The block-map word of each cell, and that it is the journal's packed cell
// without the attributes (for tile numbers the journal keeps narrow).
TEST(TileMapWords, BlockMapCellWord) {
  // The cell that gives 0x02050005 in a 32-bit export gives 0x02500005 here: the tile field is 20
  // bits wide, so the flags start at bit 20 instead of 16.
  struct Case {
    const char* what;
    TileCell cell;
    uint32_t word;
  } cases[] = {
      {"empty", EmptyTileCell(), 0x000FFFFFu},
      {"empty with both flips", TileCell{-1, 1, 1, 0, 0, 0, 0}, 0x003FFFFFu},
      {"tile 5 across, bank 2, turned", WordCell(5, 1, 0, 2, 1), 0x02500005u},
      {"every flag, bank 255", WordCell(7, 1, 1, 255, 1, 1), 0xFFF00007u},
      {"highest tile held", WordCell(1048574), 0x000FFFFEu},
      {"tile past the field held as the highest", WordCell(1048575), 0x000FFFFEu},
      {"attributes left out", WordCell(9, 0, 0, 0, 0, 0, 0xAB), 0x00000009u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cast keeps the low 32 bits of the packed cell, which leaves the attributes out of the
    // comparison.
    EXPECT_EQ(PackCellWord(c.cell), c.word);
    // Numbers past 1,048,574 pack wide in the journal; the word holds them.
    if (c.cell.tile <= 1048574) EXPECT_EQ(PackCellWord(c.cell), uint32_t(c.cell.Pack()));
  }
  // A flag byte counts as set whenever it is not 0.
  EXPECT_EQ(PackCellWord(WordCell(1, 2, 4, 0, 6, 8)), 0x00F00001u);
  // Equal words don't prove equal cells: attributes 1 and 2 give the same word.
  EXPECT_EQ(PackCellWord(WordCell(3, 0, 0, 0, 0, 0, 1)), PackCellWord(WordCell(3, 0, 0, 0, 0, 0, 2)));
}

}  // namespace
}  // namespace qrl
