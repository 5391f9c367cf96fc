/*
 * Tests painting and selecting on small maps whose contents can be checked by eye, along with the
 * brush, journal and random-tile helpers that painting relies on. Many tests start from
 * NumberedMap, where a cell's tile gives its place, so a changed cell shows without a saved copy;
 * the flood fill tests draw maps as letters instead. Most checks run from tables of cases, with a
 * fresh map for each painting case so that none sees another's result. Where a journal is passed,
 * its saved blocks or its delta are often checked too, to show that unchanged cells cost nothing
 * and that a stroke can be undone.
 */
#include "document/map_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <set>
#include <utility>

namespace qrl {
namespace {

// A w x h map whose cell (x, y) holds tile y * w + x.
TileMap NumberedMap(int32_t w, int32_t h) {
  // Cells are pushed row by row, the order the index y * width + x expects. On a map 6 wide, cell
  // (2, 2) holds 2 * 6 + 2 = 14.
  TileMap map;
  map.width = w;
  map.height = h;
  for (int32_t i = 0; i < w * h; ++i) map.cells.push_back(TileCell{i});
  return map;
}

// Width and height keep their defaults. The stamp tests need both to be at least 1, since
// StampBrush refuses a smaller brush.
TileBrush OneCell(TileCell cell) {
  TileBrush b;
  b.cells = {cell};
  return b;
}

TEST(TileBrushFromMapArea, CornersInAnyOrderAndOutsideGivesEmptyCell) {
  const TileMap map = NumberedMap(8, 8);
  // The corners sort to columns 2 to 5 and rows 3 to 5, so the brush is 4 by 3 and its first cell
  // comes from (2, 3).
  const TileBrush b = TileBrush::FromMapArea(map, 5, 5, 2, 3);
  ASSERT_EQ(b.width, 4);
  ASSERT_EQ(b.height, 3);
  EXPECT_EQ(b.cells.front().tile, 3 * 8 + 2);
  EXPECT_EQ(b.cells.back().tile, 5 * 8 + 5);
  EXPECT_EQ(b.staggerParity, 1);  // top row 3

  // Only columns 6 and 7 of row 0 lie on the map, which leaves a brush of 2 by 1.
  const TileBrush clipped = TileBrush::FromMapArea(map, 6, -2, 20, 0);
  EXPECT_EQ(clipped.width, 2);
  EXPECT_EQ(clipped.height, 1);

  // An area wholly off the map still gives a usable brush of one cell, not one without cells.
  const TileBrush outside = TileBrush::FromMapArea(map, 9, 9, 12, 12);
  EXPECT_EQ(outside.width, 1);
  EXPECT_EQ(outside.cells, std::vector<TileCell>{EmptyTileCell()});
}

TEST(WriteBrushCell, SwitchesDecideWhatIsWrittenAndUnchangedWritesTouchNothing) {
  // The two cells differ in all seven numbers, so a field wrongly written or wrongly kept shows in
  // the comparison.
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
    // Made after the old cell is set, so setting up the case is not part of what the journal
    // records.
    CellJournal journal = CellJournal::For(map);
    EXPECT_TRUE(WriteBrushCell(map, 1, 1, source, brush, &journal));
    EXPECT_EQ(map.At(1, 1), c.want);
    EXPECT_EQ(journal.savedBlocks.size(), 1u);

    // Writing the same source again finds the cell already as the switches would leave it. A new
    // journal is needed to see that no block is saved, as the first one already holds a block.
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
  // From the corner at column 1, columns 1 and 3 take the first brush cell and columns 2 and 4 the
  // empty one, whose tile reads back as -1.
  brush.cells = {TileCell{100}, EmptyTileCell()};  // an empty brush cell erases
  // If the mask were read, cells (2, 1) and (4, 1) would keep their tiles 8 and 10.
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
  // The pattern is anchored at the same corner again, so each selected cell already holds what it
  // would be given.
  EXPECT_FALSE(FillAreaWithBrush(map, sel, brush, &journal));  // already so
  EXPECT_FALSE(FillAreaWithBrush(map, Selection(), brush, &journal));
}

TEST(FillAreaWithBrush, RandomTilesRepeatThemselvesAndZeroWeightsErase) {
  auto random = std::make_shared<RandomTiles>();
  random->entries = {{3, 1.0f}, {8, 2.0f}};
  random->flipX = true;
  random->seed = 17;
  // Tile 1 must not appear in the result: with random tiles set, the brush's own cells give way to
  // the picks. The sum of 256 below proves it.
  TileBrush brush = OneCell(TileCell{1});
  brush.randomTiles = random;
  TileMap a = NumberedMap(16, 16), b = NumberedMap(16, 16);
  const Selection all = Selection::Rectangle(0, 0, 15, 15, 16, 16);
  FillAreaWithBrush(a, all, brush, nullptr);
  FillAreaWithBrush(b, all, brush, nullptr);
  // Both maps are filled with the same seed over the same places, so the picks must agree in every
  // field, flips included.
  EXPECT_EQ(a.cells, b.cells);
  int threes = 0, eights = 0;
  for (const TileCell& c : a.cells) {
    threes += c.tile == 3;
    eights += c.tile == 8;
  }
  EXPECT_EQ(threes + eights, 256);
  // Weights of 1 and 2 suggest about 85 threes and 171 eights in 256 cells. The test asks only for
  // the order, not for exact counts.
  EXPECT_GT(eights, threes);

  auto none = std::make_shared<RandomTiles>();
  // Neither a zero nor a negative weight can be picked, which leaves no candidate, so each cell
  // becomes empty and not the brush's tile 1.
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
  // From (0, 0) the joined wand takes A and A' and stops at B; without joining it also finds the
  // two A cells in column 3. From (3, 0) it takes those two, and from (2, 0) all four B cells,
  // which turn the corner at (2, 1).
  const Case cases[] = {{0, 0, true, 2}, {0, 0, false, 4}, {3, 0, true, 2}, {2, 0, true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " joined " << c.joined);
    const Selection s = SelectSimilar(map, c.x, c.y, c.joined);
    EXPECT_EQ(s.Count(), c.count);
    EXPECT_TRUE(s.Selected(c.x, c.y));
  }
  // Column 4 is one past the edge. Taken as a plain index it would land on cell (0, 1), so the
  // place itself has to be checked.
  EXPECT_TRUE(SelectSimilar(map, 4, 0, true).Empty());
  TileCell flipped = a;
  // The tile still equals that of the A cells; the flip alone must be enough to match none of
  // them.
  flipped.flipX = 0;
  EXPECT_TRUE(SelectSameTile(map, flipped).Empty());
}


// The list keeps the map's row order, so on a map 6 wide entry 6 + 1 is cell (1, 1).
std::vector<int32_t> MapTiles(const TileMap& map) {
  std::vector<int32_t> out;
  for (const TileCell& c : map.cells) out.push_back(c.tile);
  return out;
}

TEST(StampBrush, WritesByTheCellRuleAndSavesOnlyChangedBlocks) {
  const TileCell old{4, 1, 0, 2, 0, 1, 9};
  const TileCell source{7, 0, 1, 0, 1, 0, 33};
  struct Case {
    const char* name;
    TileCell brushCell;
    bool attributesOnly, keepAttributes;
    TileCell want;
  };
  // The last three cases must change nothing. In two of them the brush cell differs from the old
  // one, but only in fields the switch keeps from being written: all but the 9 in one, the final 0
  // in the other.
  const Case cases[] = {
      {"whole cell", source, false, false, source},
      {"an empty brush cell erases", EmptyTileCell(), false, false, EmptyTileCell()},
      {"attributes only", source, true, false, TileCell{4, 1, 0, 2, 0, 1, 33}},
      {"keep attributes", source, false, true, TileCell{7, 0, 1, 0, 1, 0, 9}},
      {"the cell as it is", old, false, false, old},
      {"attributes only, the same attributes", TileCell{1, 0, 0, 0, 0, 0, 9}, true, false, old},
      {"keep attributes, the rest the same", TileCell{4, 1, 0, 2, 0, 1, 0}, false, true, old},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileMap map = NumberedMap(40, 40);
    map.Set(33, 1, old);
    // Copied after the old cell is set, so undoing must bring back that cell and not the map's
    // numbered tile 73.
    const std::vector<TileCell> before = map.cells;
    TileBrush brush = OneCell(c.brushCell);
    brush.attributesOnly = c.attributesOnly;
    brush.keepAttributes = c.keepAttributes;
    CellJournal journal = CellJournal::For(map);
    // Worked out from the wanted cell, so one flag predicts the return value, the number of saved
    // blocks and whether the touched rectangle is empty.
    const bool changed = !(c.want == old);
    EXPECT_EQ(StampBrush(map, brush, 33, 1, &journal, nullptr), changed);
    EXPECT_EQ(map.At(33, 1), c.want);
    EXPECT_EQ(journal.savedBlocks.size(), changed ? 1u : 0u);
    EXPECT_EQ(journal.touchedRect.Empty(), !changed);
    // The journal undoes exactly the stamp.
    ApplyCellDelta(map.cells, journal.MakeDelta(map.cells));
    EXPECT_EQ(map.cells, before);
  }
}

TEST(StampBrush, SkipMaskSelectionAndTheMapEdgeLeaveCellsAlone) {
  TileBrush brush;
  brush.width = 3;
  brush.height = 2;
  brush.cells = {TileCell{100}, TileCell{101}, TileCell{102}, TileCell{103}, TileCell{104}, TileCell{105}};
  // Marks brush cell (1, 0), the one with tile 101, so that tile must not turn up in the map.
  brush.skipMask = {0, 1, 0, 0, 0, 0};
  struct Case {
    const char* name;
    int32_t x, y;
    bool selected;  // only cells (0..2, 1) selected
    std::vector<std::pair<int32_t, int32_t>> painted;
  };
  // At (-1, -1) brush row 1 is the only one that lands, with its columns 1 and 2, so (0, 0) gets
  // 100 + 1 * 3 + 1 = 104. With the selection, brush row 0 falls outside it and row 1 paints three
  // cells. Off the map the stamp must return false.
  const Case cases[] = {
      {"whole brush", 1, 1, false, {{1, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}},
      {"left of and above the map", -1, -1, false, {{0, 0}, {1, 0}}},
      {"right of and below the map", 3, 3, false, {{3, 3}}},
      {"in the selection", 0, 0, true, {{0, 1}, {1, 1}, {2, 1}}},
      {"wholly off the map", 4, 0, false, {}},
  };
  const Selection selection = Selection::Rectangle(0, 1, 2, 1, 4, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileMap map = NumberedMap(4, 4);
    EXPECT_EQ(StampBrush(map, brush, c.x, c.y, nullptr, c.selected ? &selection : nullptr), !c.painted.empty());
    std::set<std::pair<int32_t, int32_t>> painted;
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        const TileCell cell = map.At(x, y);
        // The map's own tiles run from 0 to 15 and the brush's from 100 up, so an untouched cell
        // cannot be mistaken for a painted one.
        if (cell.tile == y * 4 + x) continue;
        painted.insert({x, y});
        // The brush cell at (x - c.x, y - c.y).
        EXPECT_EQ(cell.tile, 100 + (y - c.y) * 3 + (x - c.x));
      }
    EXPECT_EQ(painted, (std::set<std::pair<int32_t, int32_t>>(c.painted.begin(), c.painted.end())));
  }
}

TEST(StampBrush, RandomTilesPaintThePickForThePlace) {
  auto random = std::make_shared<RandomTiles>();
  random->entries = {{3, 1.0f}, {8, 2.0f}};
  random->flipX = random->rotate = true;
  random->seed = 5;
  TileBrush brush;
  brush.width = brush.height = 4;
  brush.cells.assign(16, TileCell{1});
  brush.skipMask.assign(16, 0);
  // Entry 5 of a brush 4 wide is its cell (1, 1). The stamp at (2, 2) therefore skips map cell (3,
  // 3), and the one at (3, 3) skips (4, 4).
  brush.skipMask[5] = 1;
  brush.randomTiles = random;
  TileMap a = NumberedMap(8, 8), b = NumberedMap(8, 8);
  StampBrush(a, brush, 2, 2, nullptr, nullptr);
  // Stamped at another anchor, the cells both stamps cover come out the same.
  StampBrush(b, brush, 3, 3, nullptr, nullptr);
  // The stamps cover cells 2 to 5 and 3 to 6 each way, so they share 3 to 5.
  for (int32_t y = 3; y < 6; ++y)
    for (int32_t x = 3; x < 6; ++x) {
      if ((x == 3 && y == 3) || (x == 4 && y == 4)) continue;  // skipped in one of them
      EXPECT_EQ(a.At(x, y), PickRandomTile(*random, x, y));
      EXPECT_EQ(a.At(x, y), b.At(x, y));
    }
  EXPECT_EQ(a.At(3, 3).tile, 3 * 8 + 3);  // skipped

  auto none = std::make_shared<RandomTiles>();
  none->entries = {{3, 0.0f}, {8, -2.0f}};
  brush.randomTiles = none;
  // Without this the cell at (1, 1) would be skipped and keep tile 5, and the map would not come
  // out wholly empty.
  brush.skipMask.clear();
  TileMap c = NumberedMap(4, 4);
  EXPECT_TRUE(StampBrush(c, brush, 0, 0, nullptr, nullptr));
  EXPECT_EQ(c.cells, std::vector<TileCell>(16, EmptyTileCell()));
}

TEST(StampBrush, AStaggeredPlacementPaintsNeighboursAsPickedUp) {
  // Rows staggered, the even rows shifted.
  TileMap map;
  map.shape.kind = MapShape::kStaggered;
  map.shape.staggerIndex = 1;
  map.Reset(10, 10);
  map.Set(0, 0, TileCell{1});
  map.Set(0, 1, TileCell{2});
  // The picked cells touch on screen: row 0 is shifted half a cell to the right, so (0, 1) lies
  // below it and to the left.
  const TileBrush brush = TileBrush::FromMapArea(map, 0, 0, 0, 1);
  struct Case { int32_t x, y; std::vector<std::pair<int32_t, int32_t>> cells; };
  // At row 3, which is not shifted, the cell below and to the left is (4, 4). At row 2, shifted
  // like the row picked from, it is (5, 3). A plain stamp would get the first case wrong.
  const Case cases[] = {{5, 3, {{5, 3}, {4, 4}}}, {5, 2, {{5, 2}, {5, 3}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    TileMap target = map;
    const PlacedBrush placed = StaggeredBrushAt(brush, map.shape, c.x, c.y);
    CellJournal journal = CellJournal::For(target);
    // The brush and the position that StaggeredBrushAt returns belong together, so the stamp uses
    // both and not c.x and c.y.
    EXPECT_TRUE(StampBrush(target, placed.brush, placed.x, placed.y, &journal, nullptr));
    EXPECT_EQ(target.At(c.cells[0].first, c.cells[0].second), TileCell{1});
    EXPECT_EQ(target.At(c.cells[1].first, c.cells[1].second), TileCell{2});
    int32_t changed = 0;
    for (size_t i = 0; i < target.cells.size(); ++i) changed += !(target.cells[i] == map.cells[i]);
    // Compared with the map the target was copied from, which already holds the two picked cells.
    // A count of 2 shows that nothing beyond the two placed cells was painted.
    EXPECT_EQ(changed, 2);
  }
}

TEST(FillRectWithBrush, FilledOrBorderFromTheTopLeftCorner) {
  TileBrush brush;
  brush.width = 2;
  brush.cells = {TileCell{100}, TileCell{101}};
  // What each case leaves in a 6 x 5 map: '.' untouched, 'a' tile 100, 'b' tile 101.
  struct Case {
    const char* name;
    int32_t x0, y0, x1, y1;
    bool filled;
    const char* rows;
  };
  // Each drawing is one string of 30 characters, joined from its rows, with a comma only after
  // `filled`. In the last case the anchor is column -1, so column 0 shows the brush's second tile;
  // row 4 is a middle row and gets only its right side, at column 2.
  const Case cases[] = {
      {"filled, corners in any order", 4, 3, 1, 1, true,
       "......"
       ".abab."
       ".abab."
       ".abab."
       "......"},
      {"border", 1, 0, 4, 3, false,
       ".abab."
       ".a..b."
       ".a..b."
       ".abab."
       "......"},
      {"one cell wide, not filled", 2, 4, 2, 0, false,
       "..a..."
       "..a..."
       "..a..."
       "..a..."
       "..a..."},
      {"one cell high, not filled", 0, 2, 5, 2, false,
       "......"
       "......"
       "ababab"
       "......"
       "......"},
      {"border partly off the map", -1, 3, 2, 6, false,
       "......"
       "......"
       "......"
       "bab..."
       "..b..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileMap map = NumberedMap(6, 5);
    CellJournal journal = CellJournal::For(map);
    EXPECT_TRUE(FillRectWithBrush(map, c.x0, c.y0, c.x1, c.y1, brush, c.filled, &journal, nullptr));
    std::string got;
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        const int32_t t = map.At(x, y).tile;
        // The map's own tiles stop at 29, so 100 and 101 cannot be confused with them. A '?'
        // stands for a tile that neither the map nor the brush put there.
        got += t == 100 ? 'a' : t == 101 ? 'b' : t == y * 6 + x ? '.' : '?';
      }
    EXPECT_EQ(got, c.rows);
    // Repeating the same rectangle paints the same pattern from the same anchor, so no cell
    // changes.
    EXPECT_FALSE(FillRectWithBrush(map, c.x0, c.y0, c.x1, c.y1, brush, c.filled, &journal, nullptr));
  }
  TileMap map = NumberedMap(6, 5);
  // The rectangle covers columns 1 to 4 of row 1 and the selection ends at column 2, so cell (3,
  // 1) keeps its tile 6 + 3 = 9.
  const Selection selection = Selection::Rectangle(0, 0, 2, 4, 6, 5);
  EXPECT_TRUE(FillRectWithBrush(map, 1, 1, 4, 1, brush, true, nullptr, &selection));
  EXPECT_EQ(MapTiles(map)[6 + 1], 100);
  EXPECT_EQ(MapTiles(map)[6 + 2], 101);
  EXPECT_EQ(MapTiles(map)[6 + 3], 9);
  // Clipped to the map, the left side is 7 and the right side 5, so the loops do not run.
  EXPECT_FALSE(FillRectWithBrush(map, 7, 7, 9, 9, brush, true, nullptr, nullptr));
}

// A map drawn from text: each letter its own tile, '.' the empty cell.
TileMap LetterMap(const std::vector<std::string>& rows) {
  // Needs at least one row, and all rows must be as long as the first, or later cells would shift
  // out of place.
  TileMap map;
  map.width = int32_t(rows[0].size());
  map.height = int32_t(rows.size());
  for (const std::string& row : rows)
    for (char ch : row) map.cells.push_back(ch == '.' ? EmptyTileCell() : TileCell{ch - 'a'});
  return map;
}

std::vector<std::string> LetterRows(const TileMap& map) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < map.height; ++y) {
    std::string row;
    for (int32_t x = 0; x < map.width; ++x) {
      const TileCell c = map.At(x, y);
      // The empty cell is tested first because its tile is -1, which would print as the character
      // before 'a'.
      row += c.IsEmpty() ? '.' : char('a' + c.tile);
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(FloodFillWithBrush, FillsTheJoinedEqualCellsThroughTheShapesNeighbours) {
  const TileBrush brush = OneCell(TileCell{'z' - 'a'});
  struct Case {
    const char* name;
    uint8_t kind;
    int32_t x, y;
    std::vector<std::string> before, after;
  };
  // In the square case the a at (0, 2) touches the filled area only at a corner and stays. In the
  // staggered case the fill goes from (1, 1) to (2, 2) and then to (1, 3), steps that exist only
  // because odd rows are shifted.
  const Case cases[] = {
      {"square: sides only", MapShape::kSquare, 0, 0,
       {"aab", "bab", "aba"},
       {"zzb", "bzb", "aba"}},
      {"staggered: diagonal neighbours", MapShape::kStaggered, 1, 1,
       {"bbb", "bab", "bba", "bab"},
       {"bbb", "bzb", "bbz", "bzb"}},
      {"empty cells fill like any other", MapShape::kSquare, 2, 0,
       {"a..", "aa.", "..a"},
       {"azz", "aaz", "..a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileMap map = LetterMap(c.before);
    map.shape.kind = c.kind;
    EXPECT_TRUE(FloodFillWithBrush(map, c.x, c.y, brush, nullptr, nullptr));
    EXPECT_EQ(LetterRows(map), c.after);
  }
}

TEST(FloodFillWithBrush, ComparesAllSevenFieldsAndKeepsToTheSelection) {
  TileMap map = LetterMap({"aaaa", "aaaa"});
  map.cells[2].attributes = 1;  // (2, 0) differs only in its attributes
  const TileBrush brush = OneCell(TileCell{'z' - 'a'});
  // Covers columns 0 to 2 of both rows, so column 3 stays although its cells equal the clicked
  // one.
  const Selection left = Selection::Rectangle(0, 0, 2, 1, 4, 2);
  CellJournal journal = CellJournal::For(map);
  EXPECT_TRUE(FloodFillWithBrush(map, 0, 0, brush, &journal, &left));
  // Cell (2, 1) is reached through (1, 1), around the cell above it that differs in attributes.
  EXPECT_EQ(LetterRows(map), (std::vector<std::string>{"zzaa", "zzza"}));
  EXPECT_FALSE(FloodFillWithBrush(map, 3, 0, brush, &journal, &left));  // outside the selection
  EXPECT_FALSE(FloodFillWithBrush(map, 4, 0, brush, &journal, nullptr));  // off the map
  EXPECT_FALSE(FloodFillWithBrush(map, -1, 0, brush, &journal, nullptr));

  // A cell that already equals the brush's only cell: nothing changes.
  CellJournal fresh = CellJournal::For(map);
  EXPECT_FALSE(FloodFillWithBrush(map, 0, 0, brush, &fresh, nullptr));
  EXPECT_TRUE(fresh.savedBlocks.empty());

  // A larger brush repeats from the clicked cell; its skip mask holds.
  TileMap wide = LetterMap({"aaaa"});
  TileBrush pattern;
  pattern.width = 3;
  pattern.cells = {TileCell{'x' - 'a'}, TileCell{'y' - 'a'}, TileCell{'z' - 'a'}};
  // Counted from the click at column 1, column 0 wraps to brush column 2 and so does column 3.
  // Both are skipped, while columns 1 and 2 take x and y.
  pattern.skipMask = {0, 0, 1};
  EXPECT_TRUE(FloodFillWithBrush(wide, 1, 0, pattern, nullptr, nullptr));
  EXPECT_EQ(LetterRows(wide), (std::vector<std::string>{"axya"}));
}

TEST(FloodFillWithBrush, AWholeLargestMapFillsWithoutRecursion) {
  // Every cell of a 4096 x 4096 map joined to the first: a recursive walk
  // would need millions of frames.
  TileMap map;
  map.Reset(4096, 4096);
  for (uint8_t kind : {MapShape::kSquare, MapShape::kHexagonal}) {
    map.shape.kind = kind;
    map.shape.hexSide = kind == MapShape::kHexagonal ? 4 : 0;
    // Each kind paints its own tile, so the second fill finds a map of one equal tile and still
    // has something to change in all 16,777,216 cells.
    const TileCell paint{int32_t(kind) + 1};
    EXPECT_TRUE(FloodFillWithBrush(map, 2048, 17, OneCell(paint), nullptr, nullptr));
    EXPECT_EQ(size_t(std::count(map.cells.begin(), map.cells.end(), paint)), map.cells.size());
  }
  // The map is now of one tile and still hexagonal, so the wand makes the same full walk and must
  // select every cell.
  const Selection joined = SelectSimilar(map, 0, 0, true);
  EXPECT_EQ(joined.Count(), map.cells.size());
}

TEST(SelectSimilar, JoinedFollowsTheShapesNeighbours) {
  // The a at (1, 1) touches the one at (2, 0) only diagonally: neighbours on
  // a staggered map (odd rows shifted), not on a square one.
  TileMap map = LetterMap({"bba", "bab"});
  // On a map 3 wide, index 4 is cell (1, 1) and index 2 is cell (2, 0), the two a cells the wand
  // should match.
  map.cells[4].attributes = 3;  // the wand does not compare attributes
  map.cells[2].priority = 1;    // nor priority
  struct Case { uint8_t kind; size_t count; };
  for (const Case& c : {Case{MapShape::kSquare, 1}, Case{MapShape::kStaggered, 2}}) {
    SCOPED_TRACE(int(c.kind));
    map.shape.kind = c.kind;
    EXPECT_EQ(SelectSimilar(map, 1, 1, true).Count(), c.count);
    // Without joining, the shape plays no part, so both kinds give the same two cells.
    EXPECT_EQ(SelectSimilar(map, 1, 1, false).Count(), 2u);
  }
  const Selection off = SelectSimilar(map, 3, 0, true);
  EXPECT_TRUE(off.Empty());
  // Both ends of a rectangle count as inside it, so an empty one ends one before it starts.
  EXPECT_EQ(off.bounds, (IntRect{0, 0, -1, -1}));
}

TEST(StampBrush, AStrokesJournalGivesTheDeltaOfEveryCellItChanged) {
  // Strokes of stamps scattered over many journal blocks, some painting what
  // is there already: the delta equals the run-length list of every cell's
  // packed before-and-after difference, and undoes the stroke.
  uint32_t seed = 12345;
  // A fixed seed gives the same numbers in each run. The unsigned product wraps by definition, and
  // the shift drops the low bits, which repeat soonest in such a sequence. Results run from 0 to n
  // - 1.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int stroke = 0; stroke < 8; ++stroke) {
    SCOPED_TRACE(stroke);
    TileMap map = NumberedMap(100, 70);
    // Leaves only tiles 0, 1 and 2, the ones the brush paints, so many stamps meet cells that
    // already hold the right tile.
    for (TileCell& c : map.cells) c.tile %= 3;
    const std::vector<TileCell> before = map.cells;
    // One journal serves all 40 stamps. Cells stamped more than once must still be compared with
    // their state before the stroke, not with the stamp before.
    CellJournal journal = CellJournal::For(map);
    TileBrush brush;
    brush.width = 2;
    brush.height = 3;
    brush.cells = {TileCell{1}, TileCell{2}, TileCell{0, 1}, TileCell{1, 0, 0, 0, 0, 0, 4}, EmptyTileCell(),
                   TileCell{2}};
    // Positions run from -2 to 101 across and -2 to 71 down, so some stamps hang over an edge and
    // some miss the map.
    for (int i = 0; i < 40; ++i)
      StampBrush(map, brush, int32_t(next(104)) - 2, int32_t(next(74)) - 2, &journal, nullptr);
    CellDelta want;
    for (size_t i = 0; i < map.cells.size(); ++i) {
      // Cells that did not change give 0, so an untouched stretch is one run. Differences 0, 0, 5,
      // 5, 5, 0 become (0, 2), (5, 3), (0, 1).
      const uint64_t v = map.cells[i].Pack() ^ before[i].Pack();
      if (!want.empty() && want.back().first == v) ++want.back().second;
      else want.emplace_back(v, 1);
    }
    const CellDelta delta = journal.MakeDelta(map.cells);
    EXPECT_EQ(delta, want);
    // The entries are exclusive-or differences, so applying them to the changed cells gives back
    // the ones from before.
    ApplyCellDelta(map.cells, delta);
    EXPECT_EQ(map.cells, before);
  }
}

}  // namespace
}  // namespace qrl
