/*
 * Checks MapShape's geometry against values worked out by hand and against properties that hold
 * over a range of shapes. The tables name a case, build its MapShape with Shape, call one method
 * and compare the answer. Two sweeps go further: one sends positions from CellOrigin back through
 * PixelToCell, the other feeds the ends of the 32-bit range to the methods. The tests share no
 * state, so they can run alone or in a different order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tilemap/tile_map.h"
#include "tilemap/tests/map_shape_print.h"

namespace qrl {
namespace {

// With kAxisX alternate columns are shifted by half a cell, with kAxisY alternate rows.
constexpr uint8_t kAxisX = 1, kAxisY = 0;

// Arguments go in MapShape's member order. Left to their defaults they mean rows, index 0 and no
// straight side.
MapShape Shape(uint8_t kind, uint8_t axis = 0, uint8_t index = 0, int32_t side = 0) {
  return MapShape{kind, axis, index, side};
}

// The worked examples of each shape: origins, sizes and pixels.
TEST(MapShapeGeometry, WorkedExamples) {
  struct Origin {
    const char* what;
    MapShape shape;
    int32_t w, h, mapHeight, x, y;
    MapPixel origin;
  };
  // Isometric origins depend on the map height: cell (0, 9) of ten rows must land on x 0, so cell
  // (0, 0) sits nine half-widths to the right, at 9 x 16 = 144. Index 1 shifts even rows, index 0
  // odd ones. Hexagonal rows step by half of height plus side: (28 + 14) / 2 = 21.
  const Origin origins[] = {
      {"isometric (0,0)", Shape(MapShape::kIsometric), 32, 16, 10, 0, 0, {144, 0}},
      {"isometric (0,9)", Shape(MapShape::kIsometric), 32, 16, 10, 0, 9, {0, 72}},
      {"staggered y, index 1 (0,0)", Shape(MapShape::kStaggered, kAxisY, 1), 32, 16, 10, 0, 0, {16, 0}},
      {"staggered y, index 1 (0,1)", Shape(MapShape::kStaggered, kAxisY, 1), 32, 16, 10, 0, 1, {0, 8}},
      {"hexagonal y: rows 21 apart", Shape(MapShape::kHexagonal, kAxisY, 1, 14), 32, 28, 10, 1, 1, {32, 21}},
      {"hexagonal x, index 0 (1,0)", Shape(MapShape::kHexagonal, kAxisX, 0, 14), 28, 32, 10, 1, 0, {21, 16}},
      {"square, step 0 acts as 1", Shape(MapShape::kSquare), 0, -5, 10, 3, 4, {3, 4}},
  };
  for (const Origin& c : origins) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.shape.CellOrigin(c.w, c.h, c.mapHeight, c.x, c.y), c.origin);
  }

  struct Size {
    const char* what;
    MapShape shape;
    int32_t w, h, mapWidth, mapHeight;
    MapPixel size;
  };
  // Staggered rows overlap by half, so ten of them are 10 x 8 + 8 = 88 high, and the shift adds
  // half a cell to the width: 10 x 32 + 16 = 336. A single column gains that half only if it is
  // itself shifted: column 0 is even, so index 1 gives 10 x 8 + 4 = 84 and index 0 gives 80.
  const Size sizes[] = {
      {"isometric 10 x 10", Shape(MapShape::kIsometric), 32, 16, 10, 10, {320, 160}},
      {"staggered y 10 x 10", Shape(MapShape::kStaggered, kAxisY, 1), 32, 16, 10, 10, {336, 88}},
      {"hexagonal y 10 x 10", Shape(MapShape::kHexagonal, kAxisY, 1, 14), 32, 28, 10, 10, {336, 217}},
      {"hexagonal x 10 x 10", Shape(MapShape::kHexagonal, kAxisX, 0, 14), 28, 32, 10, 10, {217, 336}},
      {"one staggered column, index 0", Shape(MapShape::kStaggered, kAxisX, 0), 16, 8, 1, 10, {16, 80}},
      {"one staggered column, index 1", Shape(MapShape::kStaggered, kAxisX, 1), 16, 8, 1, 10, {16, 84}},
      {"square, zero-sized map counts as 1 x 1", Shape(MapShape::kSquare), 8, 8, 0, -3, {8, 8}},
      {"step 0 acts as 1", Shape(MapShape::kSquare), 0, 0, 5, 6, {5, 6}},
  };
  for (const Size& c : sizes) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.shape.PixelSize(c.w, c.h, c.mapWidth, c.mapHeight), c.size);
  }

  struct Pixel {
    const char* what;
    MapShape shape;
    int32_t w, h, mapHeight, px, py;
    MapCell cell;
  };
  // Pixels are judged by their centres, and cells outside the map are valid answers. Square pixel
  // -1 must round down to cell -1, where plain integer division, -1 / 8, would give 0. Staggered
  // pixel (16, 4) falls in row -1: that cell's centre is (16, 0), and 0.5 / 16 + 4.5 / 8 is about
  // 0.59, below the 1 of its outline.
  const Pixel pixels[] = {
      {"isometric (160,8)", Shape(MapShape::kIsometric), 32, 16, 10, 160, 8, {0, 0}},
      {"staggered (16,4)", Shape(MapShape::kStaggered, kAxisY, 1), 32, 16, 10, 16, 4, {0, -1}},
      {"staggered (1,1)", Shape(MapShape::kStaggered, kAxisY, 1), 32, 16, 10, 1, 1, {-1, 0}},
      {"square -1", Shape(MapShape::kSquare), 8, 8, 10, -1, -1, {-1, -1}},
      {"square 7", Shape(MapShape::kSquare), 8, 8, 10, 7, 7, {0, 0}},
      {"square 8", Shape(MapShape::kSquare), 8, 8, 10, 8, 8, {1, 1}},
      {"square, step 0 acts as 1", Shape(MapShape::kSquare), 0, 0, 10, -7, 9, {-7, 9}},
      // The centre of pixel (5, 1) lies on the edge between cells (0, 0) and
      // (0, -1): the tie goes to the earlier row.
      {"isometric tie", Shape(MapShape::kIsometric), 8, 8, 1, 5, 1, {0, -1}},
  };
  for (const Pixel& c : pixels) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.shape.PixelToCell(c.w, c.h, c.mapHeight, c.px, c.py), c.cell);
  }
}

// "orthogonal" and "hex" are accepted as second names when parsing, but MapShapeName gives back
// the long forms. A kind number it doesn't know, such as 200, comes out as "square".
TEST(MapShapeGeometry, NamesAreExactAndCaseSensitive) {
  struct Case {
    const char* word;
    bool known;
    uint8_t kind;
  };
  const Case cases[] = {{"square", true, 0},    {"isometric", true, 1}, {"staggered", true, 2},
                        {"hexagonal", true, 3}, {"orthogonal", true, 0}, {"hex", true, 3},
                        {"Hexagonal", false, 0}, {"hex ", false, 0},      {"", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // 77 is no kind, so finding it afterwards shows that a refused word leaves the output as it
    // was.
    uint8_t kind = 77;
    EXPECT_EQ(ParseMapShapeKind(c.word, kind), c.known);
    EXPECT_EQ(kind, c.known ? c.kind : 77);
  }
  EXPECT_STREQ(MapShapeName(3), "hexagonal");
  EXPECT_STREQ(MapShapeName(1), "isometric");
  EXPECT_STREQ(MapShapeName(0), "square");
  EXPECT_STREQ(MapShapeName(200), "square");
}

// Comparing vectors pins both the order and the number of cells. Neighbours is given no map size,
// so cells outside a map are listed too: (0, 0) has neighbours with negative coordinates.
TEST(MapShapeGeometry, NeighboursComeInTheirFixedOrder) {
  auto list = [](const CellNeighbours& n) { return std::vector<MapCell>(n.begin(), n.end()); };
  using V = std::vector<MapCell>;
  EXPECT_EQ(list(Shape(MapShape::kSquare).Neighbours(3, 3)), (V{{4, 3}, {3, 4}, {2, 3}, {3, 2}}));
  EXPECT_EQ(list(Shape(MapShape::kIsometric).Neighbours(3, 3)), (V{{4, 3}, {3, 4}, {2, 3}, {3, 2}}));
  // Column 3 is odd: shifted with index 0, so its neighbours are one row lower.
  EXPECT_EQ(list(Shape(MapShape::kStaggered, kAxisX, 0).Neighbours(3, 3)), (V{{4, 3}, {4, 4}, {2, 4}, {2, 3}}));
  // Index 1 leaves odd column 3 unshifted, so its neighbours lie in rows 2 and 3 instead of 3 and
  // 4.
  EXPECT_EQ(list(Shape(MapShape::kStaggered, kAxisX, 1).Neighbours(3, 3)), (V{{4, 2}, {4, 3}, {2, 3}, {2, 2}}));
  // Row 2 is even, so index 1 shifts it right: the slanted neighbours are in columns 2 and 3, and
  // they come before the two cells beside it in its own row.
  EXPECT_EQ(list(Shape(MapShape::kHexagonal, kAxisY, 1, 6).Neighbours(2, 2)),
            (V{{3, 1}, {3, 3}, {2, 3}, {2, 1}, {3, 2}, {1, 2}}));
  EXPECT_EQ(list(Shape(MapShape::kHexagonal, kAxisX, 0, 6).Neighbours(0, 0)),
            (V{{1, -1}, {1, 0}, {-1, 0}, {-1, -1}, {0, -1}, {0, 1}}));
  // A hexagonal map without straight sides has a staggered map's four.
  EXPECT_EQ(Shape(MapShape::kHexagonal, kAxisY, 0, 0).Neighbours(2, 2).count, 4);
  // -1 is odd.
  EXPECT_EQ(list(Shape(MapShape::kStaggered, kAxisY, 0).Neighbours(0, -1)), (V{{1, -2}, {1, 0}, {0, 0}, {0, -2}}));
}

// Corners are measured from the cell's own origin, so no cell or map size is needed.
TEST(MapShapeGeometry, CornersRunClockwiseFromTheTop) {
  auto list = [](const CellOutline& o) { return std::vector<CellCorner>(o.begin(), o.end()); };
  using V = std::vector<CellCorner>;
  EXPECT_EQ(list(Shape(MapShape::kSquare).CellCorners(8, 6)), (V{{0, 0}, {8, 0}, {8, 6}, {0, 6}}));
  EXPECT_EQ(list(Shape(MapShape::kIsometric).CellCorners(32, 16)), (V{{16, 0}, {32, 8}, {16, 16}, {0, 8}}));
  // Odd steps keep their halves: 7 / 2 stays 3.5 and isn't cut to 3.
  EXPECT_EQ(list(Shape(MapShape::kStaggered).CellCorners(7, 5)), (V{{3.5f, 0}, {7, 2.5f}, {3.5f, 5}, {0, 2.5f}}));
  // The straight side takes 14 of the 28 pixels of height, which leaves (28 - 14) / 2 = 7 for the
  // slant at each end, so the sides run from y 7 to y 21.
  EXPECT_EQ(list(Shape(MapShape::kHexagonal, kAxisY, 1, 14).CellCorners(32, 28)),
            (V{{16, 0}, {32, 7}, {32, 21}, {16, 28}, {0, 21}, {0, 7}}));
  EXPECT_EQ(list(Shape(MapShape::kHexagonal, kAxisX, 0, 14).CellCorners(28, 32)),
            (V{{7, 0}, {21, 0}, {28, 16}, {21, 32}, {7, 32}, {0, 16}}));
  // A side longer than the cell squeezes the slants to nothing.
  EXPECT_EQ(list(Shape(MapShape::kHexagonal, kAxisY, 1, 40).CellCorners(32, 28)),
            (V{{16, 0}, {32, 0}, {32, 40}, {16, 28}, {0, 40}, {0, 0}}));
  EXPECT_EQ(list(Shape(MapShape::kSquare).CellCorners(-4, 0)), (V{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
}

// The measure is 0 at the centre and reaches 1 on the outline. Trying edge midpoints as well as
// corners shows that it follows the straight edges: on the 32 x 16 diamond, midpoint (24, 4) gives
// 8 / 16 + 4 / 8 = 1.
TEST(MapShapeGeometry, CellDistanceIsOneOnTheOutline) {
  struct Case {
    const char* what;
    MapShape shape;
    int32_t w, h;
  };
  const Case cases[] = {{"square", Shape(MapShape::kSquare), 12, 8},
                        {"isometric", Shape(MapShape::kIsometric), 32, 16},
                        {"staggered x", Shape(MapShape::kStaggered, kAxisX), 16, 32},
                        {"hexagonal y", Shape(MapShape::kHexagonal, kAxisY, 0, 14), 32, 28},
                        {"hexagonal x", Shape(MapShape::kHexagonal, kAxisX, 0, 14), 28, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CellOutline o = c.shape.CellCorners(c.w, c.h);
    EXPECT_FLOAT_EQ(c.shape.CellDistance(c.w, c.h, c.w * 0.5f, c.h * 0.5f), 0.0f);
    for (int32_t i = 0; i < o.count; ++i) {
      // The remainder joins the last corner to the first, which closes the outline.
      const CellCorner a = o.corners[i], b = o.corners[(i + 1) % o.count];
      EXPECT_NEAR(c.shape.CellDistance(c.w, c.h, a.x, a.y), 1.0f, 1e-5f) << "corner " << i;
      EXPECT_NEAR(c.shape.CellDistance(c.w, c.h, (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f), 1.0f, 1e-5f) << "edge " << i;
    }
  }
}

// The pixel at a cell's centre lies in that cell, near 0 and far out, where
// the first guess is made in double.
TEST(MapShapeGeometry, CentresFindTheirCellsFarOut) {
  struct Case {
    const char* what;
    MapShape shape;
    int32_t w, h;
  };
  const Case cases[] = {{"square", Shape(MapShape::kSquare), 12, 8},
                        {"isometric", Shape(MapShape::kIsometric), 32, 16},
                        {"staggered y", Shape(MapShape::kStaggered, kAxisY, 1), 16, 8},
                        {"staggered x", Shape(MapShape::kStaggered, kAxisX, 0), 8, 16},
                        {"hexagonal y", Shape(MapShape::kHexagonal, kAxisY, 0, 14), 32, 28},
                        {"hexagonal x", Shape(MapShape::kHexagonal, kAxisX, 1, 14), 28, 32}};
  const int32_t mapHeights[] = {1, 16, 65535};
  // Each start opens a 3 x 3 block of cells, so odd and even rows and columns both occur. From
  // 2^24 on a float can't hold each whole number, so a position kept in float could slip into a
  // neighbouring cell there.
  const int32_t starts[] = {-3, 1 << 20, (1 << 24) - 2, 60000000, -60000000};
  for (const Case& c : cases)
    for (int32_t mapHeight : mapHeights)
      for (int32_t start : starts)
        for (int32_t y = start; y < start + 3; ++y)
          for (int32_t x = start; x < start + 3; ++x) {
            const MapPixel o = c.shape.CellOrigin(c.w, c.h, mapHeight, x, y);
            const int64_t px = o.x + c.w / 2, py = o.y + c.h / 2;
            // Origins are 64-bit but PixelToCell takes 32-bit pixels, so a centre outside that
            // range can't be asked for.
            if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX) continue;
            EXPECT_EQ(c.shape.PixelToCell(c.w, c.h, mapHeight, int32_t(px), int32_t(py)), (MapCell{x, y}))
                << c.what << ", map height " << mapHeight << ", cell (" << x << ", " << y << ")";
          }
}

// Steps of zero, below zero and at the ends of the 32-bit range, cells and
// pixels at 2^31 and beyond: every answer is defined and nothing overflows.
TEST(MapShapeGeometry, ExtremeInputsHaveDefinedAnswers) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // Each limit is paired with the value next to it, since a negation or a step of one overflows
  // only at the very end.
  const int32_t values[] = {kMin, kMin + 1, -1, 0, 1, 2, kMax - 1, kMax};
  for (uint8_t kind = 0; kind <= 3; ++kind)
    for (uint8_t axis = 0; axis <= 1; ++axis)
      for (int32_t side : {kMin, -1, 0, 6, kMax}) {
        const MapShape shape = Shape(kind, axis, 1, side);
        SCOPED_TRACE(std::string(MapShapeName(kind)) + " axis " + std::to_string(axis) + " side " + std::to_string(side));
        for (int32_t step : values) {
          const MapPixel size = shape.PixelSize(step, step, kMax, kMax);
          EXPECT_GE(size.x, 1);
          EXPECT_GE(size.y, 1);
          // A map dimension below 1 counts as 1.
          EXPECT_EQ(shape.PixelSize(step, step, 0, -5), shape.PixelSize(step, step, 1, 1));
          EXPECT_GE(shape.CellCorners(step, step).count, 4);
          for (int32_t v : values) {
            (void)shape.CellOrigin(step, step, v, v, kMin);
            // The complement takes the map height to the opposite end of the range, ~kMin being
            // kMax; -kMin would itself overflow.
            const MapCell c = shape.PixelToCell(step, step, v, v, ~v);
            (void)c;
            // A neighbour clamped to the range instead of left out could come back as the cell
            // itself at kMin or kMax, which this catches.
            for (const MapCell& n : shape.Neighbours(v, v)) EXPECT_FALSE(n == (MapCell{v, v}));
          }
        }
      }
  // Steps below 2 act as 1, a negative side as none.
  const MapShape hex = Shape(MapShape::kHexagonal, kAxisY, 1, -8);
  EXPECT_EQ(hex.CellOrigin(0, -3, 4, 5, 6), hex.CellOrigin(1, 1, 4, 5, 6));
  // With no side left, the hexagonal shape has four neighbours, not six.
  EXPECT_EQ(hex.Neighbours(5, 5).count, 4);
  // The largest cell lies where 64 bits put it.
  EXPECT_EQ(Shape(MapShape::kSquare).CellOrigin(kMax, kMax, 1, kMax, kMin),
            (MapPixel{int64_t(kMax) * kMax, int64_t(kMin) * kMax}));
  // Neighbours past the 32-bit range are left out, not wrapped.
  EXPECT_EQ(Shape(MapShape::kSquare).Neighbours(kMax, kMin).count, 2);
  // Pixels far out give cells held to the range, never wrapped round.
  // (The isometric cell under the far corner lies near column -1.5 x 2^31.)
  EXPECT_EQ(Shape(MapShape::kIsometric).PixelToCell(2, 2, kMax, kMin, kMin).x, kMin);
  // With 1 x 1 cells a pixel and its cell have the same numbers, so the ends of the range must
  // come through unchanged.
  EXPECT_EQ(Shape(MapShape::kSquare).PixelToCell(1, 1, 1, kMin, kMax), (MapCell{kMin, kMax}));
  EXPECT_EQ(Shape(MapShape::kStaggered, kAxisY, 0).PixelToCell(1, 1, 1, kMax, kMax).y, kMax);
}

}  // namespace
}  // namespace qrl
