// The geometry of the four grid shapes: where cells lie, how big a map is,
// which cell a pixel falls in, cell outlines and neighbours.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tilemap/tile_map.h"

namespace qrl {
namespace {

constexpr int64_t kLowestCell = std::numeric_limits<int32_t>::min();
constexpr int64_t kHighestCell = std::numeric_limits<int32_t>::max();

// A step below 2 acts as 1.
int64_t Step(int32_t v) { return v < 2 ? 1 : int64_t(v); }

// Counting an empty map as one row or column keeps terms such as mapHeight - 1 and cols + rows - 2
// from going negative.
int64_t AtLeastOne(int32_t v) { return v < 1 ? 1 : int64_t(v); }

int32_t HeldToCells(int64_t v) { return int32_t(std::clamp(v, kLowestCell, kHighestCell)); }

bool IsAxisX(const MapShape& shape) { return shape.staggerAxis != 0; }

// Distance between staggered columns (axis x) or rows (axis y).
int64_t StaggerPitch(int64_t step, int64_t side) { return std::max<int64_t>((step + side) / 2, 1); }

// Cell origin for 64-bit cell numbers (the pixel search steps one cell past
// the 32-bit range).
MapPixel Origin(const MapShape& shape, int64_t w, int64_t h, int64_t mapHeight, int64_t x, int64_t y) {
  const int64_t s = shape.HexSideLength();
  switch (shape.kind) {
    case MapShape::kIsometric:
      // Each row down moves half a tile left, so the mapHeight - 1 term pushes the map right until
      // its last row starts at pixel 0. With 64 x 32 tiles and 3 rows, cell (0, 0) lies at (64, 0)
      // and cell (0, 2) at (0, 32).
      return {w / 2 * (x - y + mapHeight - 1), h / 2 * (x + y)};
    case MapShape::kStaggered:
    case MapShape::kHexagonal:
      if (IsAxisX(shape)) return {x * StaggerPitch(w, s), y * h + (shape.IsShifted(x) ? h / 2 : 0)};
      return {x * w + (shape.IsShifted(y) ? w / 2 : 0), y * StaggerPitch(h, s)};
    default:
      return {x * w, y * h};
  }
}

// Integer division rounds towards zero, which would put pixel -1 of a 16-pixel grid in cell 0;
// this gives -1. The divisor must not be zero, which Step sees to for tile sizes.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// floor(v), held to the 32-bit cell range (NaN reads as 0).
template <typename T>
int64_t FloorCell(T v) {
  if (!(v == v)) return 0;
  // Both ends are tested before the cast, because converting a floating value the integer type
  // can't hold is undefined.
  if (v <= T(kLowestCell)) return kLowestCell;
  if (v >= T(kHighestCell)) return kHighestCell;
  return int64_t(std::floor(v));
}

struct Estimate {
  int64_t x = 0;
  int64_t y = 0;
};

// The first guess of the cell under a pixel, from the pixel's centre. Float is
// the arithmetic the grid is specified in; callers pass double where the
// numbers are too large for a float to hold them exactly.
template <typename T>
Estimate GuessCell(const MapShape& shape, int64_t w, int64_t h, int64_t mapHeight, int64_t px, int64_t py) {
  const int64_t s = shape.HexSideLength();
  // Measured from the centre of an unshifted cell at the grid's origin, so a whole number of steps
  // is a cell's centre and adding 0.5 before the floor picks the nearest one.
  const T cx = T(px) + T(0.5) - T(w) * T(0.5);
  const T cy = T(py) + T(0.5) - T(h) * T(0.5);
  Estimate e;
  if (shape.kind == MapShape::kIsometric) {
    const int64_t a = std::max<int64_t>(w / 2, 1), b = std::max<int64_t>(h / 2, 1);
    // Undoes the isometric origin formula: u is x - y and v is x + y, so half their sum and half
    // their difference give the cell. With 64 x 32 tiles and 3 rows, pixel (96, 48) has u near 0
    // and v near 2, which gives cell (1, 1).
    const T u = (cx - T((mapHeight - 1) * a)) / T(a);
    const T v = cy / T(b);
    e.x = FloorCell((v + u) * T(0.5) + T(0.5));
    e.y = FloorCell((v - u) * T(0.5) + T(0.5));
  } else if (IsAxisX(shape)) {
    // The column must be settled first, since it decides whether the rows in it are shifted by
    // half a tile; with the other axis the row comes first for the same reason.
    e.x = FloorCell(cx / T(StaggerPitch(w, s)) + T(0.5));
    const T shift = shape.IsShifted(e.x) ? T(h / 2) : T(0);
    e.y = FloorCell((cy - shift) / T(h) + T(0.5));
  } else {
    e.y = FloorCell(cy / T(StaggerPitch(h, s)) + T(0.5));
    const T shift = shape.IsShifted(e.y) ? T(w / 2) : T(0);
    e.x = FloorCell((cx - shift) / T(w) + T(0.5));
  }
  return e;
}

}  // namespace

MapPixel MapShape::CellOrigin(int32_t w, int32_t h, int32_t mapHeight, int32_t x, int32_t y) const {
  return Origin(*this, Step(w), Step(h), AtLeastOne(mapHeight), x, y);
}

MapPixel MapShape::PixelSize(int32_t w, int32_t h, int32_t mapWidth, int32_t mapHeight) const {
  const int64_t sw = Step(w), sh = Step(h), cols = AtLeastOne(mapWidth), rows = AtLeastOne(mapHeight);
  const int64_t s = HexSideLength();
  switch (kind) {
    case kIsometric: {
      // Each further column or row widens the diamond by half a tile: 10 x 10 cells of 64 x 32
      // make 64 + 32 * 18 = 640 by 32 + 16 * 18 = 320 pixels.
      const int64_t n = cols + rows - 2;
      return {sw + sw / 2 * n, sh + sh / 2 * n};
    }
    case kStaggered:
    case kHexagonal: {
      // With two or more columns (or rows) one of them is shifted, so the map needs an extra half
      // tile; a staggerIndex of 1 adds it even for a single one.
      const bool someShifted = staggerIndex == 1;
      if (IsAxisX(*this))
        return {sw + (cols < 2 ? 0 : StaggerPitch(sw, s) * (cols - 1)),
                sh * rows + (cols > 1 || someShifted ? sh / 2 : 0)};
      return {sw * cols + (rows > 1 || someShifted ? sw / 2 : 0),
              sh + (rows < 2 ? 0 : (rows - 1) * StaggerPitch(sh, s))};
    }
    default:
      return {sw * cols, sh * rows};
  }
}

// Measures how far a point, given from the top left of the cell's box, lies from the centre in the
// cell's own shape: 0 at the centre and 1 on the outline, as long as the hex side fits in the
// tile. In a 64 x 32 diamond, point (48, 16) gives 16 / 32 + 0 = 0.5.
float MapShape::CellDistance(int32_t w, int32_t h, float dx, float dy) const {
  const int64_t sw = Step(w), sh = Step(h), s = HexSideLength();
  const float hw = float(sw) * 0.5f, hh = float(sh) * 0.5f;
  const float ox = std::fabs(dx - hw), oy = std::fabs(dy - hh);
  const float ax = ox / hw, ay = oy / hh;
  switch (kind) {
    case kIsometric:
      return ax + ay;
    case kStaggered:
    case kHexagonal:
      if (IsAxisX(*this)) {
        // q is the width of the slanted part at each end. With a side of 0 it is half the tile,
        // and the formula becomes the diamond's ax + ay.
        const float q = std::max(float(sw - s) * 0.5f, 0.0f);
        return std::max((q * oy / hh + ox) / hw, ay);
      } else {
        const float q = std::max(float(sh - s) * 0.5f, 0.0f);
        return std::max((q * ox / hw + oy) / hh, ax);
      }
    default:
      return std::max(ax, ay);
  }
}

MapCell MapShape::PixelToCell(int32_t w, int32_t h, int32_t mapHeight, int32_t px, int32_t py) const {
  const int64_t sw = Step(w), sh = Step(h), rows = AtLeastOne(mapHeight);
  if (kind != kIsometric && kind != kStaggered && kind != kHexagonal)
    return {HeldToCells(FloorDiv(px, sw)), HeldToCells(FloorDiv(py, sh))};

  // Floats hold whole numbers exactly up to 2^24; beyond that the guess is
  // made in double so that it still lands next to the right cell.
  constexpr int64_t kExact = int64_t(1) << 22;
  // The isometric guess subtracts this offset from the pixel, so it can outgrow a float's exact
  // range even when the pixel itself is small.
  const int64_t lift = (rows - 1) * std::max<int64_t>(sw / 2, 1);
  const bool small = std::max({std::abs(int64_t(px)), std::abs(int64_t(py)), sw, sh, int64_t(HexSideLength()), lift}) < kExact;
  const Estimate e = small ? GuessCell<float>(*this, sw, sh, rows, px, py) : GuessCell<double>(*this, sw, sh, rows, px, py);

  int64_t bestX = e.x, bestY = e.y;
  // Rounding treats staggered cells as rectangles and can miss near slanted edges, so the guess
  // and the eight cells around it are measured and the nearest wins.
  float best = std::numeric_limits<float>::infinity();
  for (int64_t y = e.y - 1; y <= e.y + 1; ++y) {
    for (int64_t x = e.x - 1; x <= e.x + 1; ++x) {
      const MapPixel o = Origin(*this, sw, sh, rows, x, y);
      // Subtracted as 64-bit integers first, so the float holds only a short distance however far
      // out the pixel lies.
      const float d = CellDistance(int32_t(sw), int32_t(sh), float(px - o.x) + 0.5f, float(py - o.y) + 0.5f);
      // On a tie the cell met first stays, the one with the lower y and then the lower x, so a
      // pixel on a shared edge gets the same answer each time.
      if (d < best) {
        best = d;
        bestX = x;
        bestY = y;
      }
    }
  }
  return {HeldToCells(bestX), HeldToCells(bestY)};
}

CellNeighbours MapShape::Neighbours(int32_t x, int32_t y) const {
  CellNeighbours out;
  auto add = [&out](int64_t cx, int64_t cy) {
    // Neighbours beyond the 32-bit range are dropped, so callers must go by out.count rather than
    // expect four or six cells.
    if (cx < kLowestCell || cx > kHighestCell || cy < kLowestCell || cy > kHighestCell) return;
    out.cells[out.count++] = MapCell{int32_t(cx), int32_t(cy)};
  };
  const int64_t cx = x, cy = y;
  if (!HasStagger()) {
    add(cx + 1, cy);
    add(cx, cy + 1);
    add(cx - 1, cy);
    add(cx, cy - 1);
    return out;
  }
  // Without a side the cells are diamonds that meet four others along their edges; a side adds the
  // two in the same column, or in the same row for the other axis.
  const bool sides = HexSideLength() > 0;
  if (IsAxisX(*this)) {
    // The upper of the two rows touched in the columns on either side. Cell (2, 5) meets rows 4
    // and 5 there when its column is not shifted, and rows 5 and 6 when it is.
    const int64_t ys = IsShifted(cx) ? cy : cy - 1;
    add(cx + 1, ys);
    add(cx + 1, ys + 1);
    add(cx - 1, ys + 1);
    add(cx - 1, ys);
    if (sides) {
      add(cx, cy - 1);
      add(cx, cy + 1);
    }
  } else {
    const int64_t xs = IsShifted(cy) ? cx : cx - 1;
    add(xs + 1, cy - 1);
    add(xs + 1, cy + 1);
    add(xs, cy + 1);
    add(xs, cy - 1);
    if (sides) {
      add(cx + 1, cy);
      add(cx - 1, cy);
    }
  }
  return out;
}

// Corners are in pixels from the top left of the cell's box and run clockwise on a screen whose y
// grows downwards.
CellOutline MapShape::CellCorners(int32_t w, int32_t h) const {
  const float c = float(Step(w)), d = float(Step(h)), e = c * 0.5f, f = d * 0.5f;
  const int64_t side = HexSideLength();
  const float s = float(side);
  CellOutline out;
  auto set = [&out](std::initializer_list<CellCorner> points) {
    out.count = 0;
    for (const CellCorner& p : points) out.corners[out.count++] = p;
  };
  if (kind == kIsometric || kind == kStaggered || kind == kHexagonal) {
    if (side <= 0) {
      set({{e, 0}, {c, f}, {e, d}, {0, f}});
    } else if (IsAxisX(*this)) {
      const float l = std::max((c - s) * 0.5f, 0.0f);
      set({{l, 0}, {l + s, 0}, {c, f}, {l + s, d}, {l, d}, {0, f}});
    } else {
      // The height of the slanted part above and below the upright sides: a tile 32 high with a
      // side of 16 has m = 8, so its corners lie at heights 0, 8, 24 and 32.
      const float m = std::max((d - s) * 0.5f, 0.0f);
      set({{e, 0}, {c, m}, {c, m + s}, {e, d}, {0, m + s}, {0, m}});
    }
  } else {
    set({{0, 0}, {c, 0}, {c, d}, {0, d}});
  }
  return out;
}

}  // namespace qrl
