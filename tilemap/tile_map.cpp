/*
 * Converts map shapes and cells to packed numbers and back, keeps a map's size and cell list in
 * step, and finds which art pixel a turned hexagonal tile shows. Resizing goes through one clamp,
 * while the problem check only reports on a map and changes nothing. Cells are stored row by row,
 * and reads and writes check both the map's size and the length of the list.
 */
#include "tilemap/tile_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qrl {

uint32_t MapShape::Pack() const {
  // Any nonzero stagger field counts as set: staggered with both fields set packs to 2 + 16 + 32 =
  // 50.
  return uint32_t(kind) | (staggerAxis ? 16u : 0u) | (staggerIndex ? 32u : 0u);
}

MapShape MapShape::Unpack(uint32_t packed, int32_t side) {
  MapShape s;
  uint32_t k = packed & 0x0Fu;
  s.kind = k <= 3 ? uint8_t(k) : kSquare;
  s.staggerAxis = (packed >> 4) & 1u;
  s.staggerIndex = (packed >> 5) & 1u;
  s.hexSide = side > 0 ? side : 0;
  return s;
}

bool ParseMapShapeKind(std::string_view word, uint8_t& kind) {
  if (word == "square" || word == "orthogonal") { kind = MapShape::kSquare; return true; }
  if (word == "isometric") { kind = MapShape::kIsometric; return true; }
  if (word == "staggered") { kind = MapShape::kStaggered; return true; }
  if (word == "hexagonal" || word == "hex") { kind = MapShape::kHexagonal; return true; }
  return false;
}

const char* MapShapeName(uint8_t kind) {
  switch (kind) {
    case MapShape::kIsometric: return "isometric";
    case MapShape::kStaggered: return "staggered";
    case MapShape::kHexagonal: return "hexagonal";
    default: return "square";
  }
}

TileCell TileMap::At(int32_t x, int32_t y) const {
  if (!Contains(x, y)) return EmptyTileCell();
  size_t i = size_t(y) * size_t(width) + size_t(x);
  // The list can be shorter than width x height, so passing Contains does not prove that the index
  // exists.
  return i < cells.size() ? cells[i] : EmptyTileCell();
}

bool TileMap::Set(int32_t x, int32_t y, const TileCell& cell) {
  if (!Contains(x, y)) return false;
  size_t i = size_t(y) * size_t(width) + size_t(x);
  if (i >= cells.size()) return false;
  cells[i] = cell;
  return true;
}

TileMap TileMap::EmptyLike(int32_t newWidth, int32_t newHeight) const {
  TileMap grid;
  grid.tileWidth = tileWidth;
  grid.tileHeight = tileHeight;
  grid.bankSize = bankSize;
  grid.shape = shape;
  // The art size is left at 0, so the new map's tiles fall back to the cell size.
  grid.Reset(newWidth, newHeight);
  return grid;
}

void TileMap::Reset(int32_t newWidth, int32_t newHeight) {
  // Clamping the local copies first bounds the allocation below; a request for 0 x 0 gives one
  // empty cell.
  ClampMapSize(newWidth, newHeight);
  width = newWidth;
  height = newHeight;
  cells.assign(size_t(width) * size_t(height), EmptyTileCell());
}

void ClampMapSize(int32_t& width, int32_t& height) {
  width = std::clamp(width, 1, TileMap::kMaxSide);
  height = std::clamp(height, 1, TileMap::kMaxSide);
  // The product is taken in 64 bits because 65535 x 65535 does not fit in 32. For 5000 x 5000 the
  // height becomes 16,777,216 / 5000 = 3355, rounded down so that the total stays within the
  // limit.
  if (int64_t(width) * height > TileMap::kMaxCells) height = TileMap::kMaxCells / width;
}

// The first problem found is the one returned, so the order of the checks decides the message when
// several fields are wrong. The side limits come before the cell count, and the pixel size is
// worked out only after the fields it depends on have passed.
std::string TileMapProblem(const TileMap& map) {
  if (map.width < 1 || map.height < 1) return "A map needs at least 1 x 1 cells.";
  if (map.width > TileMap::kMaxSide || map.height > TileMap::kMaxSide ||
      int64_t(map.width) * map.height > TileMap::kMaxCells)
    return "A map has at most 65535 cells a side and 16,777,216 cells in all.";
  if (map.cells.size() != size_t(map.width) * size_t(map.height))
    return "The map's cell list does not hold its " + std::to_string(map.width) + " x " +
           std::to_string(map.height) + " cells.";
  if (map.tileWidth < 1 || map.tileHeight < 1 || map.tileWidth > TileMap::kMaxCellPixels ||
      map.tileHeight > TileMap::kMaxCellPixels)
    return "A map's cells are 1 to 65535 pixels a side.";
  if (map.artWidth > TileMap::kMaxCellPixels || map.artHeight > TileMap::kMaxCellPixels)
    return "A map's tiles are at most 65535 pixels a side.";
  if (map.bankSize < 1 || map.bankSize > 256) return "A palette bank holds 1 to 256 colours.";
  if (map.shape.kind > MapShape::kHexagonal) return "A map is square, isometric, staggered or hexagonal.";
  if (map.shape.hexSide < 0) return "The straight side of a hexagonal cell can't be shorter than 0 pixels.";
  const MapPixel size = map.shape.PixelSize(map.tileWidth, map.tileHeight, map.width, map.height);
  if (size.x > TileMap::kMaxPixelSide || size.y > TileMap::kMaxPixelSide)
    return "The map would be more than 67,108,864 pixels across or down: use fewer or smaller cells.";
  return {};
}

}  // namespace qrl

namespace qrl {

namespace {

// A tile number past what bits 0-19 hold (1,048,575 and up) is packed wide:
// bit 52 set, the number's low 20 bits in bits 0-19 and its next 12 in bits
// 40-51, so every non-negative 32-bit tile number survives a round trip.
constexpr uint64_t kWideTile = uint64_t(1) << 52;
// This is 0xFFFFE, one below the 0xFFFFF that marks an empty cell in the narrow form.
constexpr int32_t kHighestNarrowTile = 1048574;

}  // namespace

uint64_t TileCell::Pack() const {
  uint64_t number = 0xFFFFFu;
  if (tile >= 0 && tile <= kHighestNarrowTile) number = uint64_t(tile);
  else if (tile > kHighestNarrowTile)
    number = kWideTile | (uint64_t(uint32_t(tile)) & 0xFFFFFu) | (uint64_t(uint32_t(tile)) >> 20 & 0xFFFu) << 40;
  // The masks keep a flag above 1 from spilling into its neighbour's bit; only its lowest bit is
  // kept.
  return number | uint64_t(flipX & 1u) << 20 | uint64_t(flipY & 1u) << 21 | uint64_t(turn & 1u) << 22 |
         uint64_t(priority & 1u) << 23 | uint64_t(bank) << 24 | uint64_t(attributes) << 32 |
         uint64_t(turn >> 1 & 1u) << 53;
}

TileCell TileCell::Unpack(uint64_t packed) {
  TileCell c;
  const uint32_t number = uint32_t(packed & 0xFFFFFu);
  // The wide bit must be tested first: tile 1,048,575 has 0xFFFFF in its low bits and would
  // otherwise read as empty.
  if (packed & kWideTile) {
    const uint64_t wide = uint64_t(number) | (packed >> 40 & 0xFFFu) << 20;
    // The 32 bits can exceed what int32_t holds; the cap keeps such a number from turning negative
    // and reading as empty.
    c.tile = int32_t(std::min<uint64_t>(wide, uint64_t(std::numeric_limits<int32_t>::max())));
  } else {
    c.tile = number == 0xFFFFFu ? -1 : int32_t(number);
  }
  c.flipX = uint8_t(packed >> 20 & 1u);
  c.flipY = uint8_t(packed >> 21 & 1u);
  // Shifting by 52 brings bit 53 down to bit 1, where the mask 2 keeps it as the 120-degree turn.
  c.turn = uint8_t((packed >> 22 & 1u) | (packed >> 52 & 2u));
  c.priority = uint8_t(packed >> 23 & 1u);
  c.bank = uint8_t(packed >> 24);
  c.attributes = uint8_t(packed >> 32);
  return c;
}

bool HexTurnSource(const TileCell& cell, int32_t w, int32_t h, int64_t x, int64_t y, int32_t& sx, int32_t& sy) {
  // Offsets from the tile's centre in half pixels (every pixel centre a whole
  // number), turned back by the cell's angle in fixed point of 1/4096; the
  // map shader does the same sums in 32-bit integers.
  static constexpr int64_t kOne = 4096;
  static constexpr int64_t kCos[4] = {4096, 2048, -2048, -4096};
  static constexpr int64_t kSin[4] = {0, 3547, 3547, 0};  // 4096 x sin 60 degrees
  const int64_t dx = 2 * x + 1 - w, dy = 2 * y + 1 - h;
  // Both turn bits together make three sixths, 180 degrees.
  const int32_t sixths = ((cell.turn & kHexTurn60) ? 1 : 0) + ((cell.turn & kHexTurn120) ? 2 : 0);
  int64_t ux = dx * kCos[sixths] + dy * kSin[sixths], uy = dy * kCos[sixths] - dx * kSin[sixths];
  // Drawing flips first and turns second, so going back from the screen the turn is undone above
  // and the flips here.
  if (cell.flipX) ux = -ux;
  if (cell.flipY) uy = -uy;
  // Plain division rounds towards zero, which would pull positions just left of or above the tile
  // into pixel 0. Rounding down gives -1, which the range test rejects.
  const auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  // Adding half the size moves the origin from the centre to the corner. For w = 8, x = 0 and no
  // turn, dx is -7 and (-28672 + 32768) / 8192 gives pixel 0; with flipX it gives 7.
  const int64_t px = floorDiv(ux + w * kOne, 2 * kOne), py = floorDiv(uy + h * kOne, 2 * kOne);
  if (px < 0 || py < 0 || px >= w || py >= h) return false;
  sx = int32_t(px);
  sy = int32_t(py);
  return true;
}

int32_t HexTurnReach(int32_t w, int32_t h) {
  // No turn carries a corner further from the centre than half the diagonal. For 8 x 8 that is
  // about 5.66, less 4 is 1.66, rounded up to 2, and the spare pixel makes 3.
  const double half = std::sqrt(double(w) * w + double(h) * h) / 2;
  return int32_t(std::ceil(half - std::min(w, h) / 2.0)) + 1;
}

}  // namespace qrl
