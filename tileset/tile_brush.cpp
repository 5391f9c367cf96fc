/*
 * Cuts blocks of cells out of a map, mirrors and turns them, and writes them back one cell at a
 * time. The mirrors and the quarter turn work in place on the row-by-row arrays and pass the same
 * change on to the variations. On staggered grids, cells are taken to skewed coordinates, shifted
 * or turned there, and gathered into a new rectangle whose holes are masked out. The layout
 * functions check first that the cell array covers the brush's size, since their indexing relies
 * on it.
 */
#include "tileset/tile_brush.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <utility>

#include "tilemap/orientation.h"

namespace qrl {

namespace {

// The remainder in C++ takes the sign of v, so a negative one gets n added: with n = 3, -1 gives
// -1 and then 2. n must be positive.
int32_t Wrap(int64_t v, int32_t n) {
  const int64_t m = v % n;
  return int32_t(m < 0 ? m + n : m);
}

bool WholeBrush(const TileBrush& b) {
  return b.width > 0 && b.height > 0 && b.cells.size() >= size_t(b.width) * size_t(b.height);
}

// A mask shorter than the cell list counts as no mask, so an index valid in cells is also valid in
// a mask that passes.
bool HasMask(const TileBrush& b) { return !b.skipMask.empty() && b.skipMask.size() >= b.cells.size(); }

// Every variation changed the same way, in a list of its own: copies of the
// brush share the old list and must not see the change.
template <class Change>
void ChangeVariations(TileBrush& brush, Change change) {
  if (!brush.variations) return;
  auto changed = std::make_shared<std::vector<TileBrush>>(*brush.variations);
  for (TileBrush& v : *changed) change(v);
  // Other holders of the old pointer keep the old list alive and unchanged.
  brush.variations = std::move(changed);
}

// Offset cells of a staggered or hexagonal grid and their skewed (axial)
// form, in which the six directions are fixed steps.
struct BrushSkew {
  bool axisX = false;
  bool roundUp = false;

  explicit BrushSkew(const MapShape& shape) : axisX(shape.staggerAxis != 0), roundUp(shape.staggerIndex != 0) {}

  // Subtracting or adding the odd bit first makes the division exact, so negative lines round the
  // same way as positive ones: -3 gives -2, or -1 with roundUp, where a plain -3 / 2 would give -1
  // for both.
  int64_t Half(int64_t v) const { return roundUp ? (v + (v & 1)) / 2 : (v - (v & 1)) / 2; }
  std::pair<int64_t, int64_t> ToSkew(int64_t x, int64_t y) const {
    return axisX ? std::pair{x, y - Half(x)} : std::pair{x - Half(y), y};
  }
  // Undoes ToSkew: the coordinate along the stagger axis is the same in both forms, so Half gives
  // the same amount to add back.
  std::pair<int64_t, int64_t> FromSkew(int64_t q, int64_t r) const {
    return axisX ? std::pair{q, r + Half(q)} : std::pair{q + Half(r), r};
  }
  // Where brush cell (0, 0) lies: on a line of the brush's stagger parity.
  std::pair<int64_t, int64_t> Origin(const TileBrush& brush) const {
    return axisX ? std::pair<int64_t, int64_t>{brush.staggerParity & 1, 0}
                 : std::pair<int64_t, int64_t>{0, brush.staggerParity & 1};
  }
};

// A brush cell moved to a new place on the grid.
struct MovedCell {
  int64_t x = 0;
  int64_t y = 0;
  size_t from = 0;  // index in the old brush's cells
};

// The brush made of moved cells: a copy of `brush` sized to their bounding
// box, the cells between them empty and skipped, the stagger parity that of
// the box's first line. False, leaving `out` alone, when no cell moved or the
// box would be larger than any map.
bool BrushOfMovedCells(const TileBrush& brush, const std::vector<MovedCell>& moved, bool axisX, TileBrush& out,
                       int64_t& left, int64_t& top) {
  if (moved.empty()) return false;
  int64_t x0 = moved[0].x, y0 = moved[0].y, x1 = x0, y1 = y0;
  for (const MovedCell& m : moved) {
    x0 = std::min(x0, m.x);
    y0 = std::min(y0, m.y);
    x1 = std::max(x1, m.x);
    y1 = std::max(y1, m.y);
  }
  const int64_t w = x1 - x0 + 1, h = y1 - y0 + 1;
  if (w * h > TileMap::kMaxCells) return false;
  // Copies the switches, random tiles, variations and name too; only size, cells, mask and parity
  // are replaced below.
  out = brush;
  out.width = int32_t(w);
  out.height = int32_t(h);
  out.cells.assign(size_t(w * h), EmptyTileCell());
  // Every cell starts as skipped, and only those that receive a moved cell are opened again.
  out.skipMask.assign(size_t(w * h), 1);
  for (const MovedCell& m : moved) {
    const size_t at = size_t((m.y - y0) * w + (m.x - x0));
    out.cells[at] = brush.cells[m.from];
    out.skipMask[at] = 0;
  }
  // Without holes the mask is dropped, since an empty mask already means that every cell is
  // painted.
  if (std::find(out.skipMask.begin(), out.skipMask.end(), 1) == out.skipMask.end()) out.skipMask.clear();
  out.staggerParity = uint8_t((axisX ? x0 : y0) & 1);
  left = x0;
  top = y0;
  return true;
}

int32_t ClampToInt32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

TileBrush TileBrush::FromMapArea(const TileMap& map, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, map.width - 1);
  y1 = std::min(y1, map.height - 1);
  TileBrush brush;
  // Clipping leaves a corner pair crossed when the rectangle lies wholly off the map. The brush
  // then keeps its default 1 x 1 size.
  if (x1 < x0 || y1 < y0) {
    brush.cells = {EmptyTileCell()};
    return brush;
  }
  brush.width = x1 - x0 + 1;
  brush.height = y1 - y0 + 1;
  brush.cells.clear();
  brush.cells.reserve(size_t(brush.width) * brush.height);
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) brush.cells.push_back(map.At(x, y));
  brush.staggerParity = uint8_t((map.shape.staggerAxis ? x0 : y0) & 1);
  return brush;
}

const TileCell& TileBrush::CellFor(int32_t x, int32_t y, int32_t ax, int32_t ay) const {
  static const TileCell kEmpty = EmptyTileCell();
  if (width < 1 || height < 1 || cells.size() < size_t(width) * size_t(height)) return kEmpty;
  // Subtracting in 64 bits avoids overflow for far-apart coordinates. With width 3 and ax = 5, x =
  // 4 gives -1, which wraps to column 2, the brush's last.
  return cells[size_t(Wrap(int64_t(y) - ay, height)) * width + size_t(Wrap(int64_t(x) - ax, width))];
}

bool TileBrush::Skips(int32_t c, int32_t r) const {
  if (!HasMask(*this) || c < 0 || r < 0 || c >= width || r >= height) return false;
  return skipMask[size_t(r) * width + size_t(c)] != 0;
}

void TileBrush::FlipX(const MapShape* shape) {
  if (!WholeBrush(*this)) return;
  const bool mask = HasMask(*this);
  for (int32_t r = 0; r < height; ++r) {
    const auto row = cells.begin() + ptrdiff_t(r) * width;
    std::reverse(row, row + width);
    if (mask) std::reverse(skipMask.begin() + ptrdiff_t(r) * width, skipMask.begin() + ptrdiff_t(r + 1) * width);
  }
  // Empty cells keep their flags so that they still compare equal to EmptyTileCell().
  for (TileCell& c : cells)
    if (!c.IsEmpty()) c.flipX ^= 1;
  // With staggered rows each row becomes its own mirror image, which always swaps the parity. With
  // staggered columns the last column becomes the first, so the parity changes only when width - 1
  // is odd: width 2 changes it, width 3 does not.
  if (shape && shape->HasStagger()) staggerParity ^= uint8_t(shape->staggerAxis ? (width - 1) & 1 : 1);
  ChangeVariations(*this, [shape](TileBrush& v) { v.FlipX(shape); });
}

void TileBrush::FlipY(const MapShape* shape) {
  if (!WholeBrush(*this)) return;
  const bool mask = HasMask(*this);
  // Whole rows trade places from the outside in; the middle row of an odd height stays where it
  // is.
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(cells.begin() + ptrdiff_t(top) * width, cells.begin() + ptrdiff_t(top + 1) * width,
                     cells.begin() + ptrdiff_t(bottom) * width);
    if (mask)
      std::swap_ranges(skipMask.begin() + ptrdiff_t(top) * width, skipMask.begin() + ptrdiff_t(top + 1) * width,
                       skipMask.begin() + ptrdiff_t(bottom) * width);
  }
  for (TileCell& c : cells)
    if (!c.IsEmpty()) c.flipY ^= 1;
  if (shape && shape->HasStagger()) staggerParity ^= uint8_t(shape->staggerAxis ? 1 : (height - 1) & 1);
  ChangeVariations(*this, [shape](TileBrush& v) { v.FlipY(shape); });
}

TileBrush TileBrush::PlainCopy() const {
  TileBrush plain;
  plain.width = width;
  plain.height = height;
  plain.cells = cells;
  plain.staggerParity = staggerParity;
  plain.skipMask = skipMask;
  return plain;
}

void TileBrush::Turn() {
  if (!WholeBrush(*this)) return;
  // Built once, on first use: for each of the eight orientation codes, the code after a further
  // quarter turn.
  static const std::array<int32_t, 8> kQuarterTurn = [] {
    std::array<int32_t, 8> t{};
    for (int32_t o = 0; o < 8; ++o) t[size_t(o)] = ComposeOrientations(o, 4);
    return t;
  }();
  const bool mask = HasMask(*this);
  const int32_t w = height, h = width;  // the turned size
  std::vector<TileCell> turned(size_t(w) * h);
  std::vector<uint8_t> turnedMask(mask ? size_t(w) * h : 0);
  // For a 3 x 2 brush, new cell (0, 0) reads index (2 - 1 - 0) * 3 + 0 = 3, the start of the
  // bottom row, and new cell (1, 0) reads index 0. The old width and height must stay in place
  // until this loop ends.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Old column y, old row (old height - 1 - x).
      const size_t from = size_t(height - 1 - x) * width + size_t(y), to = size_t(y) * w + size_t(x);
      turned[to] = cells[from];
      if (mask) turnedMask[to] = skipMask[from];
      TileCell& c = turned[to];
      if (!c.IsEmpty()) SetCellOrientation(c, kQuarterTurn[size_t(CellOrientation(c))]);
    }
  cells = std::move(turned);
  if (mask) skipMask = std::move(turnedMask);
  width = w;
  height = h;
  ChangeVariations(*this, [](TileBrush& v) { v.Turn(); });
}

PlacedBrush StaggeredBrushAt(const TileBrush& brush, const MapShape& shape, int32_t x, int32_t y) {
  PlacedBrush placed{brush, x, y};
  if (!shape.HasStagger() || !WholeBrush(brush)) return placed;
  const BrushSkew skew(shape);
  // On a line of the same parity the plain rectangle already lands in the right shape.
  if (((skew.axisX ? x : y) & 1) == (brush.staggerParity & 1)) return placed;
  const auto [ox, oy] = skew.Origin(brush);
  // The trailing underscore is needed because "or" is an operator keyword in C++.
  const auto [oq, or_] = skew.ToSkew(ox, oy);
  const auto [tq, tr] = skew.ToSkew(x, y);
  std::vector<MovedCell> moved;
  moved.reserve(brush.cells.size());
  for (int32_t r = 0; r < brush.height; ++r)
    for (int32_t c = 0; c < brush.width; ++c) {
      if (brush.Skips(c, r)) continue;
      const auto [pq, pr] = skew.ToSkew(ox + c, oy + r);
      // Equal shifts in skewed form keep neighbours together. With even rows shifted, a 1 x 2
      // brush of parity 0 put at (5, 3) has target (3, 3); its lower cell, at (-1, 1), goes to (2,
      // 4), which is map cell (4, 4).
      const auto [nx, ny] = skew.FromSkew(tq + (pq - oq), tr + (pr - or_));
      moved.push_back({nx, ny, size_t(r) * brush.width + size_t(c)});
    }
  int64_t left = 0, top = 0;
  if (!BrushOfMovedCells(brush, moved, skew.axisX, placed.brush, left, top)) return placed;
  // The box can begin left of or above the requested cell, so the position to stamp at is the
  // box's corner, not (x, y).
  placed.x = ClampToInt32(left);
  placed.y = ClampToInt32(top);
  return placed;
}

TileBrush TurnBrushForShape(const TileBrush& brush, const MapShape& shape) {
  if (!shape.HasStagger() || !WholeBrush(brush)) return brush;
  const BrushSkew skew(shape);
  const auto [ox, oy] = skew.Origin(brush);
  const auto [oq, or_] = skew.ToSkew(ox, oy);
  std::vector<MovedCell> moved;
  moved.reserve(brush.cells.size());
  for (int32_t r = 0; r < brush.height; ++r)
    for (int32_t c = 0; c < brush.width; ++c) {
      if (brush.Skips(c, r)) continue;
      const auto [pq, pr] = skew.ToSkew(ox + c, oy + r);
      const int64_t dq = pq - oq, dr = pr - or_;
      // One 60 degree step about the brush's first cell: offset (1, 0) goes to (0, 1), then (-1,
      // 1), then (-1, 0). Three steps negate an offset and six restore it.
      const auto [nx, ny] = skew.FromSkew(oq - dr, or_ + dq + dr);
      moved.push_back({nx, ny, size_t(r) * brush.width + size_t(c)});
    }
  TileBrush turned;
  int64_t left = 0, top = 0;
  if (!BrushOfMovedCells(brush, moved, skew.axisX, turned, left, top)) return brush;
  return turned;
}

bool WriteBrushCell(TileMap& map, int32_t x, int32_t y, const TileCell& source, const TileBrush& brush,
                    CellJournal* journal) {
  if (!map.Contains(x, y) || map.cells.size() < size_t(map.width) * size_t(map.height)) return false;
  TileCell& cell = map.cells[size_t(y) * map.width + x];
  TileCell wanted = source;
  // When both switches are set, this one wins.
  if (brush.attributesOnly) {
    wanted = cell;
    wanted.attributes = source.attributes;
  } else if (brush.keepAttributes) {
    wanted.attributes = cell.attributes;
  }
  if (wanted == cell) return false;
  // The journal must be touched before the assignment, while the map still holds the old cell.
  if (journal) journal->Touch(map, x, y);
  cell = wanted;
  return true;
}

}  // namespace qrl
