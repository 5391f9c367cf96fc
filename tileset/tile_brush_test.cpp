/*
 * Checks brush copying, mirroring, turning, placement on staggered grids and random tile picking.
 * Most brushes carry a different tile number in each cell, so reading the numbers back shows where
 * every cell went. The staggered placement tests ask the map shape which cells are neighbours, and
 * the 60 degree test compares offsets in skewed coordinates. Several tests also run a change
 * repeatedly, or keep an earlier copy, to show that it undoes itself or leaves shared data alone.
 */
#include "tileset/tile_brush.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(TileBrush, CopiesShareRandomTilesAndVariations) {
  TileBrush b;
  EXPECT_EQ(b.width, 1);
  ASSERT_EQ(b.cells.size(), 1u);
  // A default cell holds tile 0, which is a real tile; the empty cell has tile -1.
  EXPECT_EQ(b.cells[0].tile, 0);
  auto random = std::make_shared<RandomTiles>();
  b.randomTiles = random;
  b.variations = std::make_shared<std::vector<TileBrush>>(2);
  TileBrush copy = b;
  EXPECT_EQ(copy.randomTiles.get(), random.get());
  // Comparing the pointers, not the contents, shows that copying a brush does not duplicate its
  // list.
  EXPECT_EQ(copy.variations.get(), b.variations.get());
}

// A w x h brush whose cell (c, r) holds tile r * w + c + 1.
TileBrush NumberedBrush(int32_t w, int32_t h) {
  // Tile numbers start at 1 and are all different, so each one names the cell it started in.
  TileBrush b;
  b.width = w;
  b.height = h;
  b.cells.clear();
  for (int32_t i = 0; i < w * h; ++i) b.cells.push_back(TileCell{i + 1});
  return b;
}

// Gives the tiles row by row without the size, so a 3 x 1 and a 1 x 3 brush can read the same;
// tests that change the size check width and height separately.
std::vector<int32_t> BrushTiles(const TileBrush& b) {
  std::vector<int32_t> out;
  for (const TileCell& c : b.cells) out.push_back(c.tile);
  return out;
}

// Builds only the fields these tests need. An axis of 0 staggers rows and 1 staggers columns; the
// index picks which parity of line is shifted.
MapShape BrushShape(uint8_t kind, uint8_t axis = 0, uint8_t index = 0) {
  MapShape s;
  s.kind = kind;
  s.staggerAxis = axis;
  s.staggerIndex = index;
  if (kind == MapShape::kHexagonal) s.hexSide = 4;
  return s;
}

TEST(TileBrushTurn, TurnsTheLayoutClockwiseAndEveryCellAQuarter) {
  TileBrush row = NumberedBrush(3, 1);
  row.Turn();
  EXPECT_EQ(row.width, 1);
  EXPECT_EQ(row.height, 3);
  // The left end of a row becomes the top of a column, so the order of the numbers stays and only
  // the size changes.
  EXPECT_EQ(BrushTiles(row), (std::vector<int32_t>{1, 2, 3}));

  // 1 2 3      4 1
  // 4 5 6  ->  5 2
  //            6 3
  TileBrush b = NumberedBrush(3, 2);
  b.skipMask = {0, 1, 0, 0, 0, 0};  // tile 2
  b.staggerParity = 1;
  b.Turn();
  EXPECT_EQ(b.width, 2);
  EXPECT_EQ(b.height, 3);
  EXPECT_EQ(BrushTiles(b), (std::vector<int32_t>{4, 1, 5, 2, 6, 3}));
  // The masked cell moves with tile 2: old column 1, row 0 becomes new row 1, column 2 - 1 - 0 =
  // 1, which is index 1 * 2 + 1 = 3.
  EXPECT_EQ(b.skipMask, (std::vector<uint8_t>{0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(b.staggerParity, 1);

  // (flipX, flipY, turn) before and after a quarter turn.
  struct Case { uint8_t fx, fy, t, wantX, wantY, wantT; };
  // All eight orientations are covered. A quarter turn makes a flip across into a flip down and
  // the reverse. With the turn flag already set, the second quarter completes a half turn, which
  // is stored as both flips toggled and no turn: (0, 0, 1) becomes (1, 1, 0).
  const Case cases[] = {
      {0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 1}, {1, 1, 0, 1, 1, 1},
      {0, 0, 1, 1, 1, 0}, {1, 0, 1, 1, 0, 0}, {0, 1, 1, 0, 1, 0}, {1, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.fx) << int(c.fy) << int(c.t));
    TileBrush one;
    // The values 3, 1 and 9 sit in fields that a turn must carry over untouched.
    one.cells = {TileCell{7, c.fx, c.fy, 3, c.t, 1, 9}};
    one.Turn();
    EXPECT_EQ(one.cells[0], (TileCell{7, c.wantX, c.wantY, 3, c.wantT, 1, 9}));
  }
  TileBrush empty;
  empty.cells = {EmptyTileCell()};
  empty.Turn();
  // Setting an orientation on an empty cell would make it differ from EmptyTileCell().
  EXPECT_EQ(empty.cells[0], EmptyTileCell());
}

TEST(TileBrushFlip, MirrorsCellsMaskAndOnlyNonEmptyCellFlags) {
  TileBrush b = NumberedBrush(3, 2);
  // Puts an empty cell, tile -1, in the top right corner so that its flags can be followed through
  // both mirrors.
  b.cells[2] = EmptyTileCell();
  b.skipMask = {1, 0, 0, 0, 0, 1};
  b.FlipX();
  EXPECT_EQ(BrushTiles(b), (std::vector<int32_t>{-1, 2, 1, 6, 5, 4}));
  // Each row of the mask reverses by itself: 1 0 0 becomes 0 0 1, and 0 0 1 becomes 1 0 0.
  EXPECT_EQ(b.skipMask, (std::vector<uint8_t>{0, 0, 1, 1, 0, 0}));
  EXPECT_EQ(b.cells[0], EmptyTileCell());
  EXPECT_EQ(b.cells[1].flipX, 1);
  EXPECT_EQ(b.cells[1].flipY, 0);

  b.FlipY();
  EXPECT_EQ(BrushTiles(b), (std::vector<int32_t>{6, 5, 4, -1, 2, 1}));
  // The two mirrors together amount to a half turn, and this mask looks the same after one, so it
  // is back to its starting value.
  EXPECT_EQ(b.skipMask, (std::vector<uint8_t>{1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(b.cells[3], EmptyTileCell());
  EXPECT_EQ(b.cells[0].flipY, 1);
  // Tile 6 has been through both mirrors, so it carries both flags.
  EXPECT_EQ(b.cells[0].flipX, 1);

  // A mirror leaves the turn alone: flipX toggles whatever the turn.
  TileBrush turned;
  turned.cells = {TileCell{3, 0, 0, 0, 1}};
  turned.FlipX();
  EXPECT_EQ(turned.cells[0], (TileCell{3, 1, 0, 0, 1}));
}

TEST(TileBrushFlip, StaggerParityFollowsTheShape) {
  struct Case {
    const char* name;
    bool withShape;
    MapShape shape;
    int32_t w, h;
    uint8_t afterX, afterY;  // parity after FlipX, after FlipY (from 0)
  };
  // Every brush starts at parity 0, so a 1 means that the mirror toggled it. A mirror across
  // staggered rows always toggles; a mirror along the stagger axis toggles only for an even number
  // of lines, because then the last line has the other parity from the first.
  const Case cases[] = {
      {"no shape", false, BrushShape(MapShape::kStaggered), 2, 2, 0, 0},
      {"square", true, BrushShape(MapShape::kSquare), 2, 2, 0, 0},
      {"isometric", true, BrushShape(MapShape::kIsometric), 2, 2, 0, 0},
      {"rows staggered, odd height", true, BrushShape(MapShape::kStaggered, 0), 3, 3, 1, 0},
      {"rows staggered, even height", true, BrushShape(MapShape::kStaggered, 0), 3, 2, 1, 1},
      {"columns staggered, odd width", true, BrushShape(MapShape::kStaggered, 1), 3, 3, 0, 1},
      {"columns staggered, even width", true, BrushShape(MapShape::kStaggered, 1), 2, 3, 1, 1},
      {"hexagonal rows, even height", true, BrushShape(MapShape::kHexagonal, 0, 1), 1, 4, 1, 1},
      {"hexagonal columns, even width", true, BrushShape(MapShape::kHexagonal, 1, 1), 4, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileBrush x = NumberedBrush(c.w, c.h), y = NumberedBrush(c.w, c.h);
    // A null shape must leave the parity alone, even though the first case names a staggered one.
    x.FlipX(c.withShape ? &c.shape : nullptr);
    y.FlipY(c.withShape ? &c.shape : nullptr);
    EXPECT_EQ(x.staggerParity, c.afterX);
    EXPECT_EQ(y.staggerParity, c.afterY);
    x.FlipX(c.withShape ? &c.shape : nullptr);
    EXPECT_EQ(x.staggerParity, 0);  // mirrored back
  }
}

TEST(TileBrushFlip, VariationsChangeInANewListOfTheirOwn) {
  TileBrush b = NumberedBrush(2, 1);
  // The two variations differ in size: the first shows a mirror across, the second a mirror down
  // and the change of size in a turn.
  auto list = std::make_shared<std::vector<TileBrush>>(
      std::vector<TileBrush>{NumberedBrush(2, 1), NumberedBrush(1, 2)});
  b.variations = list;
  // Taken before any change, so it holds the original list throughout.
  const TileBrush copy = b;
  const MapShape shape = BrushShape(MapShape::kStaggered);
  b.FlipX(&shape);
  ASSERT_NE(b.variations.get(), list.get());
  EXPECT_EQ(copy.variations.get(), list.get());
  EXPECT_EQ(BrushTiles((*b.variations)[0]), (std::vector<int32_t>{2, 1}));
  // The shape is passed on to the variations, so their parity toggles along with the outer
  // brush's.
  EXPECT_EQ((*b.variations)[0].staggerParity, 1);
  EXPECT_EQ(BrushTiles((*list)[0]), (std::vector<int32_t>{1, 2}));  // the copy's list is as it was

  b.FlipY();
  // The earlier FlipX could not reorder a brush one cell wide, so this order comes from FlipY
  // alone.
  EXPECT_EQ(BrushTiles((*b.variations)[1]), (std::vector<int32_t>{2, 1}));
  b.Turn();
  EXPECT_EQ((*b.variations)[1].width, 2);
  EXPECT_EQ((*b.variations)[1].height, 1);
  // The original variation is still one cell wide after three changes to the brush that shared it.
  EXPECT_EQ((*list)[1].width, 1);
}

// The map cells a placed brush paints.
std::set<std::pair<int32_t, int32_t>> PaintedCells(const PlacedBrush& p) {
  // Map positions in a set, so the size of the box and the order of its cells do not affect a
  // comparison.
  std::set<std::pair<int32_t, int32_t>> out;
  for (int32_t r = 0; r < p.brush.height; ++r)
    for (int32_t c = 0; c < p.brush.width; ++c)
      if (!p.brush.Skips(c, r)) out.insert({p.x + c, p.y + r});
  return out;
}

bool AreNeighbours(const MapShape& shape, std::pair<int32_t, int32_t> a, std::pair<int32_t, int32_t> b) {
  // Adjacency comes from the shape itself, so the placement tests need not repeat the skew
  // arithmetic they check.
  for (const MapCell& n : shape.Neighbours(a.first, a.second))
    if (n.x == b.first && n.y == b.second) return true;
  return false;
}

TEST(StaggeredBrushAt, KeepsTheBrushShapeOnEitherKindOfLine) {
  // Rows staggered, the even rows shifted: a 1 x 2 brush picked up from rows
  // 0 and 1 of one column.
  const MapShape shape = BrushShape(MapShape::kStaggered, 0, 1);
  TileMap map;
  map.shape = shape;
  map.Reset(8, 8);
  map.Set(0, 0, TileCell{1});
  map.Set(0, 1, TileCell{2});
  const TileBrush brush = TileBrush::FromMapArea(map, 0, 0, 0, 1);
  // Confirms the starting point: the two cells touch before the brush is moved.
  ASSERT_TRUE(AreNeighbours(shape, {0, 0}, {0, 1}));

  // The brush has parity 0 and row 3 is odd, so it has to be rearranged.
  const PlacedBrush moved = StaggeredBrushAt(brush, shape, 5, 3);
  // Tile 1 lands on the requested (5, 3) and tile 2 on (4, 4), so the box starts at column 4, one
  // left of the request.
  EXPECT_EQ(moved.x, 4);
  EXPECT_EQ(moved.y, 3);
  ASSERT_EQ(moved.brush.width, 2);
  ASSERT_EQ(moved.brush.height, 2);
  // In the 2 x 2 box, tile 1 is on the right of row 3 and tile 2 on the left of row 4; the other
  // two corners are holes.
  EXPECT_EQ(moved.brush.skipMask, (std::vector<uint8_t>{1, 0, 0, 1}));
  EXPECT_EQ(moved.brush.cells[1], TileCell{1});
  EXPECT_EQ(moved.brush.cells[2], TileCell{2});
  EXPECT_EQ(moved.brush.cells[0], EmptyTileCell());
  EXPECT_EQ(moved.brush.staggerParity, 1);
  EXPECT_EQ(PaintedCells(moved), (std::set<std::pair<int32_t, int32_t>>{{5, 3}, {4, 4}}));
  EXPECT_TRUE(AreNeighbours(shape, {5, 3}, {4, 4}));
  // Placing the placed brush again on its own kind of line changes nothing.
  const PlacedBrush again = StaggeredBrushAt(moved.brush, shape, moved.x, moved.y);
  EXPECT_EQ(again.brush.cells, moved.brush.cells);
  EXPECT_EQ(again.x, 4);

  // Row 2 matches parity 0, so the rectangle is kept whole and gets no mask.
  const PlacedBrush same = StaggeredBrushAt(brush, shape, 5, 2);
  EXPECT_EQ(same.x, 5);
  EXPECT_EQ(same.y, 2);
  EXPECT_EQ(same.brush.cells, brush.cells);
  EXPECT_TRUE(same.brush.skipMask.empty());
  EXPECT_EQ(PaintedCells(same), (std::set<std::pair<int32_t, int32_t>>{{5, 2}, {5, 3}}));
}

TEST(StaggeredBrushAt, EveryPairOfNeighboursStaysNeighbours) {
  // A 3 x 3 brush picked up at every parity and stamped at every parity, on
  // every staggered and hexagonal variant: cells that were neighbours where
  // the brush came from are neighbours where it lands, and no cell is lost.
  for (uint8_t kind : {MapShape::kStaggered, MapShape::kHexagonal})
    for (uint8_t axis : {0, 1})
      for (uint8_t index : {0, 1})
        for (int32_t from : {0, 1})
          for (int32_t to : {6, 7}) {
            SCOPED_TRACE(::testing::Message() << "kind " << int(kind) << " axis " << int(axis) << " index "
                                              << int(index) << " from " << from << " to " << to);
            const MapShape shape = BrushShape(kind, axis, index);
            TileMap map;
            map.shape = shape;
            map.Reset(16, 16);
            // Each tile number is its own map index, y * 16 + x, so a painted tile tells which
            // cell it was picked up from.
            for (int32_t i = 0; i < 256; ++i) map.cells[size_t(i)] = TileCell{i};
            const TileBrush brush = TileBrush::FromMapArea(map, from, from, from + 2, from + 2);
            const PlacedBrush p = StaggeredBrushAt(brush, shape, to, to);
            // Where each tile came from and went to.
            std::vector<std::pair<int32_t, int32_t>> source, target(256, {-99, -99});
            for (int32_t r = 0; r < p.brush.height; ++r)
              for (int32_t c = 0; c < p.brush.width; ++c)
                if (!p.brush.Skips(c, r)) target[size_t(p.brush.cells[size_t(r) * p.brush.width + c].tile)] = {p.x + c, p.y + r};
            int32_t kept = 0, pairs = 0;
            for (int32_t y = from; y <= from + 2; ++y)
              for (int32_t x = from; x <= from + 2; ++x) {
                const auto t = target[size_t(y * 16 + x)];
                // -99 marks a tile that the placed brush never painted.
                ASSERT_NE(t.first, -99);
                ++kept;
                for (const MapCell& n : shape.Neighbours(x, y)) {
                  // Neighbours outside the picked-up square were never in the brush and have no
                  // target to compare.
                  if (n.x < from || n.y < from || n.x > from + 2 || n.y > from + 2) continue;
                  ++pairs;
                  EXPECT_TRUE(AreNeighbours(shape, t, target[size_t(n.y * 16 + n.x)]));
                }
              }
            EXPECT_EQ(kept, 9);
            // Without this, a shape that returned no neighbours would pass with nothing checked.
            EXPECT_GT(pairs, 0);
            // The placed brush's parity is that of the line it starts on.
            EXPECT_EQ(p.brush.staggerParity, (axis ? p.x : p.y) & 1);
          }
}

TEST(StaggeredBrushAt, OtherShapesAndAllSkippedBrushesStayAsTheyAre) {
  TileBrush brush = NumberedBrush(2, 2);
  for (uint8_t kind : {MapShape::kSquare, MapShape::kIsometric}) {
    const PlacedBrush p = StaggeredBrushAt(brush, BrushShape(kind), 3, 3);
    EXPECT_EQ(p.brush.cells, brush.cells);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 3);
  }
  // With every cell skipped there is nothing to move. Row 3 does not match parity 0, so the call
  // goes past the parity check and falls back to the original brush.
  brush.skipMask = {1, 1, 1, 1};
  const PlacedBrush p = StaggeredBrushAt(brush, BrushShape(MapShape::kStaggered), 3, 3);
  EXPECT_EQ(p.brush.width, 2);
  EXPECT_EQ(p.brush.skipMask, brush.skipMask);
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 3);
}

// Where each tile of a brush lies in skewed (axial) cells, the brush's first
// cell on a line of its stagger parity: tile number - 1 indexes the list.
std::vector<std::pair<int64_t, int64_t>> SkewedPlaces(const TileBrush& b, const MapShape& shape, size_t tiles) {
  auto half = [&shape](int64_t v) { return shape.staggerIndex ? (v + (v & 1)) / 2 : (v - (v & 1)) / 2; };
  // -999 marks tiles that are skipped or absent from the brush.
  std::vector<std::pair<int64_t, int64_t>> out(tiles, {-999, -999});
  const int64_t ox = shape.staggerAxis ? b.staggerParity : 0, oy = shape.staggerAxis ? 0 : b.staggerParity;
  for (int32_t r = 0; r < b.height; ++r)
    for (int32_t c = 0; c < b.width; ++c) {
      if (b.Skips(c, r)) continue;
      const int64_t x = ox + c, y = oy + r;
      out[size_t(b.cells[size_t(r) * b.width + c].tile - 1)] =
          shape.staggerAxis ? std::pair{x, y - half(x)} : std::pair{x - half(y), y};
    }
  return out;
}

TEST(TurnBrushForShape, TurnsTheArrangementSixtyDegreesAndSixTurnsComeBack) {
  for (uint8_t axis : {0, 1})
    for (uint8_t index : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "axis " << int(axis) << " index " << int(index));
      const MapShape shape = BrushShape(MapShape::kHexagonal, axis, index);
      TileBrush brush = NumberedBrush(2, 2);
      // A flag on one cell shows that only the arrangement turns, not the cells themselves.
      brush.cells[1].flipX = 1;
      brush.skipMask = {0, 0, 1, 0};  // tile 3 skipped: it does not move
      const auto start = SkewedPlaces(brush, shape, 4);
      TileBrush turned = brush;
      for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(::testing::Message() << "turn " << i);
        const TileBrush before = turned;
        turned = TurnBrushForShape(before, shape);
        const auto was = SkewedPlaces(before, shape, 4), now = SkewedPlaces(turned, shape, 4);
        EXPECT_EQ(now[2].first, -999);  // the skipped tile is left out
        // Each offset from tile 1, (dq, dr), turns to (-dr, dq + dr).
        for (size_t t : {size_t(1), size_t(3)}) {
          // Offsets are compared because a turned brush does not keep the position of its box.
          // With rows staggered and index 0, tile 4 starts at offset (1, 1) and goes to (-1, 2) on
          // the first turn.
          const int64_t dq = was[t].first - was[0].first, dr = was[t].second - was[0].second;
          EXPECT_EQ(now[t].first - now[0].first, -dr);
          EXPECT_EQ(now[t].second - now[0].second, dq + dr);
        }
        for (int32_t k = 0; k < turned.width * turned.height; ++k)
          if (!turned.Skips(k % turned.width, k / turned.width))
            EXPECT_EQ(turned.cells[size_t(k)], brush.cells[size_t(turned.cells[size_t(k)].tile - 1)]);
      }
      const auto end = SkewedPlaces(turned, shape, 4);
      for (size_t t : {size_t(1), size_t(3)}) {
        EXPECT_EQ(end[t].first - end[0].first, start[t].first - start[0].first);
        EXPECT_EQ(end[t].second - end[0].second, start[t].second - start[0].second);
      }
    }
  const TileBrush square = TurnBrushForShape(NumberedBrush(3, 1), BrushShape(MapShape::kSquare));
  EXPECT_EQ(square.width, 3);
  EXPECT_EQ(BrushTiles(square), (std::vector<int32_t>{1, 2, 3}));
  // No cell moves here, so the function returns its input and not an empty box.
  TileBrush skipped = NumberedBrush(2, 1);
  skipped.skipMask = {1, 1};
  EXPECT_EQ(TurnBrushForShape(skipped, BrushShape(MapShape::kHexagonal)).cells, skipped.cells);
}

TEST(PickRandomTile, FollowsTheWeightedHash) {
  // Worked out by hand from the hash: weights 1, 3, -1 (counts as 0) and 0.5,
  // seed 7, every random flip on.
  RandomTiles r;
  // The weights add up to 4.5 with the negative one counted as 0, so tile 9 must not appear in any
  // expected result.
  r.entries = {{1, 1.0f}, {2, 3.0f}, {9, -1.0f}, {4, 0.5f}};
  r.seed = 7;
  r.flipX = r.flipY = r.rotate = true;
  // The values 2, 1 and 5 are not random and must come through in every picked cell.
  r.baseCell = TileCell{0, 0, 0, 2, 0, 1, 5};
  struct Case { int32_t x, y, tile; uint8_t fx, fy, turn; };
  // The last case has a negative column, which reaches the hash as a large unsigned number.
  const Case cases[] = {{0, 0, 1, 1, 1, 0},  {4, 3, 1, 0, 0, 0},  {5, 3, 2, 0, 0, 1}, {7, 3, 1, 1, 0, 1},
                        {10, 3, 2, 1, 1, 1}, {14, 3, 4, 0, 0, 0}, {-1, 7, 2, 0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(PickRandomTile(r, c.x, c.y), (TileCell{c.tile, c.fx, c.fy, 2, c.turn, 1, 5}));
  }
  r.flipX = r.rotate = false;  // switched off: the base cell's values
  // At (10, 3) the tile is still 2 and flipY still 1, so turning off the other two switches does
  // not disturb the remaining picks.
  EXPECT_EQ(PickRandomTile(r, 10, 3), (TileCell{2, 0, 1, 2, 0, 1, 5}));
}

}  // namespace
}  // namespace qrl
