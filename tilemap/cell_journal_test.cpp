#include "tilemap/cell_journal.h"

#include <gtest/gtest.h>

#include <limits>

namespace qrl {
namespace {

TileMap MapOf(int32_t width, int32_t height, TileCell fill = TileCell{}) {
  TileMap map;
  map.width = width;
  map.height = height;
  map.cells.assign(size_t(width) * height, fill);
  return map;
}

// Writes a cell the way every edit does: journal first.
void Write(TileMap& map, CellJournal& journal, int32_t x, int32_t y, TileCell cell) {
  if (map.At(x, y) == cell) return;
  journal.Touch(map, x, y);
  map.Set(x, y, cell);
}

TEST(TileCellPack, FieldsLandInTheirBitsAndComeBack) {
  const TileCell full{1234, 1, 1, 0xAB, 1, 1, 0xCD};
  EXPECT_EQ(full.Pack(), 1234u | 1u << 20 | 1u << 21 | 1u << 22 | 1u << 23 | 0xABull << 24 | 0xCDull << 32);
  EXPECT_EQ(TileCell::Unpack(full.Pack()), full);
  // An empty cell and tile 0 differ.
  EXPECT_EQ(EmptyTileCell().Pack(), 0xFFFFFu);
  EXPECT_EQ(TileCell{}.Pack(), 0u);
  EXPECT_EQ(TileCell::Unpack(0xFFFFFu), EmptyTileCell());
  // The two turns of hexagonal maps (turn bits 0 and 1) land in bits 22 and 53.
  for (const uint8_t turn : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
    SCOPED_TRACE(int(turn));
    const TileCell turned{5, 1, 0, 0, turn, 0, 0};
    EXPECT_EQ(turned.Pack(), 5u | 1u << 20 | uint64_t(turn & 1) << 22 | uint64_t(turn >> 1) << 53);
    EXPECT_EQ(TileCell::Unpack(turned.Pack()), turned);
  }
  // Bits 54-63 are not read, nor bits 40-51 of a narrow tile.
  EXPECT_EQ(TileCell::Unpack(0xFFC0'0000'0000'0007ull).tile, 7);
  EXPECT_EQ(TileCell::Unpack(0xFFC0'0000'0000'0007ull).turn, 0);
  EXPECT_EQ(TileCell::Unpack(0xFFEF'FF00'0000'0007ull).tile, 7);
}

// Numbers past bits 0-19 pack wide and come back whole; every number up to
// 1,048,574 and the empty cell keep their narrow form.
TEST(TileCellPack, EveryTileNumberComesBack) {
  struct Case { int32_t tile; uint64_t packed; };
  const Case cases[] = {
      {-1, 0xFFFFFull},
      {0, 0},
      {1048574, 0xFFFFEull},
      {1048575, 1ull << 52 | 0xFFFFFull},
      {1048576, 1ull << 52 | 1ull << 40},
      {2000000, 1ull << 52 | (2000000ull & 0xFFFFF) | (2000000ull >> 20) << 40},
      {std::numeric_limits<int32_t>::max(), 1ull << 52 | 0xFFFFFull | 0x7FFull << 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tile);
    const TileCell cell{c.tile, 1, 0, 0x80, 1, 0, 0x5A};
    const uint64_t flags = 1ull << 20 | 1ull << 22 | 0x80ull << 24 | 0x5Aull << 32;
    EXPECT_EQ(cell.Pack(), c.packed | flags);
    EXPECT_EQ(TileCell::Unpack(cell.Pack()), cell);
  }
  // A wide number past the 32-bit range (never packed) is held at its top.
  EXPECT_EQ(TileCell::Unpack(1ull << 52 | 0xFFFFFull | 0xFFFull << 40).tile, std::numeric_limits<int32_t>::max());
}

// Undo and redo of a cell painted with a tile past bits 0-19 give the old
// tile and the painted one back, not a stand-in.
TEST(CellJournal, WideTilesSurviveUndoAndRedo) {
  TileMap map = MapOf(40, 40, TileCell{3});
  CellJournal journal = CellJournal::For(map);
  Write(map, journal, 7, 2, TileCell{2000000, 1});
  const CellDelta delta = journal.MakeDelta(map.cells);
  for (int round = 0; round < 3; ++round) {
    ApplyCellDelta(map.cells, delta);
    EXPECT_EQ(map.At(7, 2), TileCell{3});
    ApplyCellDelta(map.cells, delta);
    EXPECT_EQ(map.At(7, 2), (TileCell{2000000, 1}));
  }
}

TEST(CellJournal, DeltaOfOneCellIsThreeRunsOrTwoAtTheCorner) {
  struct Case { int32_t side, x, y; CellDelta want; };
  const uint64_t v = TileCell{5}.Pack() ^ TileCell{}.Pack();
  const Case cases[] = {
      {4096, 5, 5, {{0, 20485}, {v, 1}, {0, 16756730}}},
      {64, 0, 0, {{v, 1}, {0, 4095}}},
      {64, 63, 63, {{0, 4095}, {v, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    TileMap map = MapOf(c.side, c.side);
    CellJournal journal = CellJournal::For(map);
    Write(map, journal, c.x, c.y, TileCell{5});
    EXPECT_EQ(journal.savedBlocks.size(), 1u);
    EXPECT_EQ(journal.MakeDelta(map.cells), c.want);
  }
}

TEST(CellJournal, WritingTheOldValueBackGivesAllZeroDelta) {
  TileMap map = MapOf(40, 40);
  CellJournal journal = CellJournal::For(map);
  Write(map, journal, 33, 3, TileCell{9});
  Write(map, journal, 33, 3, TileCell{});
  EXPECT_EQ(journal.MakeDelta(map.cells), (CellDelta{{0, 1600}}));
}

TEST(CellJournal, UndoAndRedoAreTheSameDelta) {
  TileMap map = MapOf(70, 50, EmptyTileCell());
  map.Set(2, 2, TileCell{7, 1, 0, 3});
  const std::vector<TileCell> before = map.cells;
  CellJournal journal = CellJournal::For(map);
  Write(map, journal, 2, 2, TileCell{2000000});  // packed wide
  Write(map, journal, 69, 49, TileCell{0});     // empty becomes tile 0: a change
  Write(map, journal, 40, 10, TileCell{3, 0, 1, 0, 1, 0, 200});
  const CellDelta delta = journal.MakeDelta(map.cells);
  EXPECT_EQ(CellDeltaBounds(delta, 70), (IntRect{2, 2, 69, 49}));

  std::vector<TileCell> cells = map.cells;
  ApplyCellDelta(cells, delta);
  EXPECT_EQ(cells, before);
  ApplyCellDelta(cells, delta);
  EXPECT_EQ(cells[2 * 70 + 2].tile, 2000000);
  EXPECT_EQ(cells[49 * 70 + 69], TileCell{0});
  EXPECT_EQ(cells[10 * 70 + 40], (TileCell{3, 0, 1, 0, 1, 0, 200}));
}

TEST(CellJournal, CellsOfAnotherSizeGiveAnUnchangedRunAndShortListsStop) {
  TileMap map = MapOf(10, 10);
  CellJournal journal = CellJournal::For(map);
  Write(map, journal, 1, 1, TileCell{4});
  std::vector<TileCell> shorter(50);
  EXPECT_EQ(journal.MakeDelta(shorter), (CellDelta{{0, 100}}));

  const CellDelta delta = journal.MakeDelta(map.cells);
  std::vector<TileCell> few(5);
  ApplyCellDelta(few, delta);  // the changed cell lies past the end
  EXPECT_EQ(few, std::vector<TileCell>(5));
}

// A cell past the map's right edge would share its block number with a
// block of the next block row; touching it saves nothing.
TEST(CellJournal, CellsOutsideTheMapAreNotJournalled) {
  TileMap map = MapOf(40, 40, TileCell{6});
  CellJournal journal = CellJournal::For(map);
  journal.Touch(map, 70, 3);
  journal.Touch(map, 3, 40);
  journal.Touch(map, -1, 0);
  EXPECT_TRUE(journal.savedBlocks.empty());
  EXPECT_TRUE(journal.touchedRect.Empty());
  Write(map, journal, 1, 33, TileCell{2});
  const CellDelta delta = journal.MakeDelta(map.cells);
  ApplyCellDelta(map.cells, delta);
  EXPECT_EQ(map.cells, MapOf(40, 40, TileCell{6}).cells);
}

TEST(CellJournal, MovingLeavesTheSourceFresh) {
  TileMap map = MapOf(10, 10);
  CellJournal journal = CellJournal::For(map);
  Write(map, journal, 1, 1, TileCell{4});
  CellJournal moved = std::move(journal);
  EXPECT_EQ(moved.savedBlocks.size(), 1u);
  EXPECT_TRUE(journal.savedBlocks.empty());
  EXPECT_TRUE(journal.touchedRect.Empty());
  EXPECT_EQ(journal.mapWidth, 10);
}

}  // namespace
}  // namespace qrl
