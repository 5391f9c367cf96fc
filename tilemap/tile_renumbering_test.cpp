#include "tilemap/tile_renumbering.h"

#include <gtest/gtest.h>

#include "tilemap/cell_journal.h"

namespace qrl {
namespace {

TEST(TileRenumbering, MoveAndSwapTables) {
  struct Case {
    const char* what;
    int32_t count, from, to;
    bool swap;
    TileTable want;
  } cases[] = {
      {"move 2 to 5 of 7", 7, 2, 5, false, {0, 1, 5, 2, 3, 4, 6}},
      {"move 5 to 2 of 7", 7, 5, 2, false, {0, 1, 3, 4, 5, 2, 6}},
      {"move 0 to 4 of 5", 5, 0, 4, false, {4, 0, 1, 2, 3}},
      {"swap 3 and 7", 8, 3, 7, true, {0, 1, 2, 7, 4, 5, 6, 3}},
      {"equal places", 4, 2, 2, false, {0, 1, 2, 3}},
      {"from past the end", 4, 4, 1, false, {0, 1, 2, 3}},
      {"negative place", 4, 1, -1, true, {0, 1, 2, 3}},
      {"no tiles", 0, 0, 0, false, {}},
      {"negative count", -3, 0, 1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TileTable table = MakeTileMoveTable(c.count, c.from, c.to, c.swap);
    EXPECT_EQ(table, c.want);
    // Every table is a permutation whose inverse undoes it.
    const TileTable inverse = InvertTileTable(table);
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(inverse[table[i]], i);
  }
  // Entries past the end are skipped; their places keep their own numbers.
  EXPECT_EQ(InvertTileTable({9, 0, 1}), (TileTable{1, 2, 2}));
}

TEST(TileRenumbering, CellsTakeTheirEntries) {
  std::vector<TileCell> cells = {TileCell{3, 1, 0, 2}, TileCell{7}, EmptyTileCell(), TileCell{1}, TileCell{40}};
  EXPECT_TRUE(RenumberCells(cells, MakeTileMoveTable(8, 3, 7, true)));
  // Only the tile changes; empty cells and tiles past the table stay.
  EXPECT_EQ(cells, (std::vector<TileCell>{TileCell{7, 1, 0, 2}, TileCell{3}, EmptyTileCell(), TileCell{1},
                                          TileCell{40}}));
  EXPECT_FALSE(RenumberCells(cells, MakeTileMoveTable(8, 0, 0, false)));
}

TEST(TileRenumbering, ReplayUsesOnlyTheKeyedTileSet) {
  const std::vector<TileRenumbering> log = {
      {TileSetHandle(10), MakeTileMoveTable(6, 0, 4, false)},  // 0 1 2 3 4 -> 4 0 1 2 3
      {TileSetHandle(20), MakeTileMoveTable(6, 0, 5, true)},   // another tile set
      {TileSetHandle(10), MakeTileMoveTable(6, 1, 2, true)},
  };
  const std::vector<TileCell> start = {TileCell{0}, TileCell{1}, TileCell{2}, TileCell{5}, EmptyTileCell()};
  std::vector<TileCell> cells = start;
  ReplayTileRenumberings(cells, log, TileSetHandle(10), 0, 3);
  // 0 -> 4; 1 -> 0; 2 -> 1 -> 2 (the swap of 1 and 2 after the move); 5 stays.
  EXPECT_EQ(cells, (std::vector<TileCell>{TileCell{4}, TileCell{0}, TileCell{2}, TileCell{5}, EmptyTileCell()}));
  ReplayTileRenumberings(cells, log, TileSetHandle(10), 3, 0);
  EXPECT_EQ(cells, start);
  // Lengths past the log are cut to it, so these hold no entry of tile set 20.
  ReplayTileRenumberings(cells, log, TileSetHandle(20), 2, 99);
  EXPECT_EQ(cells, start);
  ReplayTileRenumberings(cells, log, TileSetHandle(20), 99, 3);
  EXPECT_EQ(cells, start);
  ReplayTileRenumberings(cells, log, TileSetHandle(20), 0, 99);
  EXPECT_EQ(cells[0], TileCell{5});
  EXPECT_EQ(cells[3], TileCell{0});
}

// A paint made before a move is undone after it: the delta goes back to the
// numbering it was made in, applies there, and comes forward again.
TEST(TileRenumbering, UndoAcrossAMove) {
  TileMap map;
  map.Reset(3, 1);
  map.Set(0, 0, TileCell{2});
  map.Set(1, 0, TileCell{5});
  CellJournal journal = CellJournal::For(map);
  journal.Touch(map, 0, 0);
  map.Set(0, 0, TileCell{4});  // painted tile 4 over tile 2
  const CellDelta delta = journal.MakeDelta(map.cells);
  const size_t epoch = 0;
  std::vector<TileRenumbering> log = {{TileSetHandle(1), MakeTileMoveTable(7, 2, 5, false)}};
  RenumberCells(map.cells, log.back().table);
  ASSERT_EQ(map.At(0, 0), TileCell{3});  // old tile 4
  ASSERT_EQ(map.At(1, 0), TileCell{4});  // old tile 5

  ReplayTileRenumberings(map.cells, log, TileSetHandle(1), log.size(), epoch);
  ApplyCellDelta(map.cells, delta);
  ReplayTileRenumberings(map.cells, log, TileSetHandle(1), epoch, log.size());
  EXPECT_EQ(map.At(0, 0), TileCell{5});  // old tile 2 under its new number
  EXPECT_EQ(map.At(1, 0), TileCell{4});
  EXPECT_EQ(map.At(2, 0), EmptyTileCell());
}

// A 3 x 2 sheet of 2 x 2 tiles with a one-pixel strip on the right and below.
template <typename Pixel>
std::vector<Pixel> Sheet(int32_t width, int32_t height) {
  std::vector<Pixel> pixels(size_t(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const bool whole = x < 6 && y < 4;
      pixels[size_t(y) * width + x] = whole ? Pixel((y / 2) * 3 + x / 2 + 1) : Pixel(0xEE);
    }
  return pixels;
}

template <typename Pixel>
int32_t TileAt(const std::vector<Pixel>& pixels, int32_t width, int32_t tile) {
  const int32_t x0 = tile % 3 * 2, y0 = tile / 3 * 2;
  const Pixel v = pixels[size_t(y0) * width + x0];
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x)
      if (pixels[size_t(y0 + y) * width + x0 + x] != v) return -1;
  return int32_t(v) - 1;  // the tile whose block lies here
}

template <typename Pixel>
void CheckBlocksMove() {
  const int32_t w = 7, h = 5;
  std::vector<Pixel> pixels = Sheet<Pixel>(w, h);
  ASSERT_EQ(TileCountAt(w, h, 2, 2), 6);
  MoveTileBlocks(pixels, w, h, 2, 2, MakeTileMoveTable(6, 0, 4, false));
  const int32_t want[] = {1, 2, 3, 4, 0, 5};
  for (int32_t t = 0; t < 6; ++t) EXPECT_EQ(TileAt(pixels, w, t), want[t]) << "place " << t;
  for (int32_t y = 0; y < h; ++y) EXPECT_EQ(pixels[size_t(y) * w + 6], Pixel(0xEE));
  for (int32_t x = 0; x < w; ++x) EXPECT_EQ(pixels[size_t(4) * w + x], Pixel(0xEE));
  MoveTileBlocks(pixels, w, h, 2, 2, InvertTileTable(MakeTileMoveTable(6, 0, 4, false)));
  EXPECT_EQ(pixels, Sheet<Pixel>(w, h));

  // A table longer than the sheet's tiles skips tiles outside it.
  TileTable past = MakeTileMoveTable(8, 1, 7, true);
  MoveTileBlocks(pixels, w, h, 2, 2, past);
  EXPECT_EQ(pixels, Sheet<Pixel>(w, h));
  // Buffers that are not picture-sized and steps below 1 are left alone.
  std::vector<Pixel> shorter(10, Pixel(1));
  MoveTileBlocks(shorter, w, h, 2, 2, MakeTileMoveTable(6, 0, 1, true));
  EXPECT_EQ(shorter, std::vector<Pixel>(10, Pixel(1)));
  MoveTileBlocks(pixels, w, h, 0, 2, MakeTileMoveTable(6, 0, 1, true));
  EXPECT_EQ(pixels, Sheet<Pixel>(w, h));
}

TEST(TileRenumbering, BlocksOfColourNumbersAndColours) {
  CheckBlocksMove<uint8_t>();
  CheckBlocksMove<uint32_t>();
  EXPECT_EQ(TileCountAt(7, 5, 0, 2), 0);
  EXPECT_EQ(TileCountAt(1, 5, 2, 2), 0);
}

}  // namespace
}  // namespace qrl
