#include "document/map_cells.h"

#include <gtest/gtest.h>

#include <memory>

namespace qrl {
namespace {

// A w x h map whose cell (x, y) holds tile y * w + x.
TileMap NumberedMap(int32_t w, int32_t h) {
  TileMap map;
  map.width = w;
  map.height = h;
  for (int32_t i = 0; i < w * h; ++i) map.cells.push_back(TileCell{i});
  return map;
}

TileBrush OneCell(TileCell cell) {
  TileBrush b;
  b.cells = {cell};
  return b;
}

TEST(TileBrushFromMapArea, CornersInAnyOrderAndOutsideGivesEmptyCell) {
  const TileMap map = NumberedMap(8, 8);
  const TileBrush b = TileBrush::FromMapArea(map, 5, 5, 2, 3);
  ASSERT_EQ(b.width, 4);
  ASSERT_EQ(b.height, 3);
  EXPECT_EQ(b.cells.front().tile, 3 * 8 + 2);
  EXPECT_EQ(b.cells.back().tile, 5 * 8 + 5);
  EXPECT_EQ(b.staggerParity, 1);  // top row 3

  const TileBrush clipped = TileBrush::FromMapArea(map, 6, -2, 20, 0);
  EXPECT_EQ(clipped.width, 2);
  EXPECT_EQ(clipped.height, 1);

  const TileBrush outside = TileBrush::FromMapArea(map, 9, 9, 12, 12);
  EXPECT_EQ(outside.width, 1);
  EXPECT_EQ(outside.cells, std::vector<TileCell>{EmptyTileCell()});
}

TEST(WriteBrushCell, SwitchesDecideWhatIsWrittenAndUnchangedWritesTouchNothing) {
  const TileCell old{4, 1, 0, 2, 0, 1, 9};
  const TileCell source{7, 0, 1, 0, 1, 0, 33};
  struct Case { const char* name; bool attributesOnly, keepAttributes; TileCell want; };
  const Case cases[] = {
      {"whole cell", false, false, source},
      {"attributes only", true, false, TileCell{4, 1, 0, 2, 0, 1, 33}},
      {"keep attributes", false, true, TileCell{7, 0, 1, 0, 1, 0, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileMap map = NumberedMap(3, 3);
    map.Set(1, 1, old);
    TileBrush brush = OneCell(source);
    brush.attributesOnly = c.attributesOnly;
    brush.keepAttributes = c.keepAttributes;
    CellJournal journal = CellJournal::For(map);
    EXPECT_TRUE(WriteBrushCell(map, 1, 1, source, brush, &journal));
    EXPECT_EQ(map.At(1, 1), c.want);
    EXPECT_EQ(journal.savedBlocks.size(), 1u);

    CellJournal again = CellJournal::For(map);
    EXPECT_FALSE(WriteBrushCell(map, 1, 1, source, brush, &again));
    EXPECT_TRUE(again.savedBlocks.empty());
    EXPECT_FALSE(WriteBrushCell(map, 3, 0, source, brush, &again));  // off the map
  }
}

TEST(FillAreaWithBrush, RepeatsFromTheSelectionCornerOnlyInSelectedCells) {
  TileMap map = NumberedMap(6, 4);
  TileBrush brush;
  brush.width = 2;
  brush.cells = {TileCell{100}, EmptyTileCell()};  // an empty brush cell erases
  brush.skipMask = {0, 1};                          // not read by this fill
  // Cells (1..4, 1) plus (1, 2); (2, 2) inside the rectangle is not selected.
  Selection sel = Selection::Rectangle(1, 1, 4, 1, 6, 4);
  sel.Add(Selection::Rectangle(1, 2, 1, 2, 6, 4));
  CellJournal journal = CellJournal::For(map);
  EXPECT_TRUE(FillAreaWithBrush(map, sel, brush, &journal));
  EXPECT_EQ(map.At(1, 1).tile, 100);
  EXPECT_EQ(map.At(2, 1).tile, -1);
  EXPECT_EQ(map.At(3, 1).tile, 100);
  EXPECT_EQ(map.At(4, 1).tile, -1);
  EXPECT_EQ(map.At(1, 2).tile, 100);
  EXPECT_EQ(map.At(2, 2).tile, 14);
  EXPECT_EQ(map.At(0, 1).tile, 6);
  EXPECT_FALSE(FillAreaWithBrush(map, sel, brush, &journal));  // already so
  EXPECT_FALSE(FillAreaWithBrush(map, Selection(), brush, &journal));
}

TEST(FillAreaWithBrush, RandomTilesRepeatThemselvesAndZeroWeightsErase) {
  auto random = std::make_shared<RandomTiles>();
  random->entries = {{3, 1.0f}, {8, 2.0f}};
  random->flipX = true;
  random->seed = 17;
  TileBrush brush = OneCell(TileCell{1});
  brush.randomTiles = random;
  TileMap a = NumberedMap(16, 16), b = NumberedMap(16, 16);
  const Selection all = Selection::Rectangle(0, 0, 15, 15, 16, 16);
  FillAreaWithBrush(a, all, brush, nullptr);
  FillAreaWithBrush(b, all, brush, nullptr);
  EXPECT_EQ(a.cells, b.cells);
  int threes = 0, eights = 0;
  for (const TileCell& c : a.cells) {
    threes += c.tile == 3;
    eights += c.tile == 8;
  }
  EXPECT_EQ(threes + eights, 256);
  EXPECT_GT(eights, threes);

  auto none = std::make_shared<RandomTiles>();
  none->entries = {{3, 0.0f}, {8, -1.0f}};
  brush.randomTiles = none;
  FillAreaWithBrush(a, all, brush, nullptr);
  EXPECT_EQ(a.cells, std::vector<TileCell>(256, EmptyTileCell()));
}

TEST(SelectSimilar, MatchesLookNotAttributesAndJoinedFollowsSides) {
  // Row 0: A A' B A ; row 1: B B B A   (A' is A with other attributes and priority)
  TileMap map = NumberedMap(4, 2);
  const TileCell a{5, 1, 0, 2}, b{6};
  TileCell a2 = a;
  a2.attributes = 77;
  a2.priority = 1;
  const TileCell rows[8] = {a, a2, b, a, b, b, b, a};
  for (int i = 0; i < 8; ++i) map.cells[i] = rows[i];
  struct Case { int32_t x, y; bool joined; size_t count; };
  const Case cases[] = {{0, 0, true, 2}, {0, 0, false, 4}, {3, 0, true, 2}, {2, 0, true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " joined " << c.joined);
    const Selection s = SelectSimilar(map, c.x, c.y, c.joined);
    EXPECT_EQ(s.Count(), c.count);
    EXPECT_TRUE(s.Selected(c.x, c.y));
  }
  EXPECT_TRUE(SelectSimilar(map, 4, 0, true).Empty());
  TileCell flipped = a;
  flipped.flipX = 0;
  EXPECT_TRUE(SelectSameTile(map, flipped).Empty());
}

}  // namespace
}  // namespace qrl
