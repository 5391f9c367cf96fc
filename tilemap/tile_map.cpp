#include "tilemap/tile_map.h"

#include <algorithm>

namespace qrl {

uint32_t MapShape::Pack() const {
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
  return i < cells.size() ? cells[i] : EmptyTileCell();
}

bool TileMap::Set(int32_t x, int32_t y, const TileCell& cell) {
  if (!Contains(x, y)) return false;
  size_t i = size_t(y) * size_t(width) + size_t(x);
  if (i >= cells.size()) return false;
  cells[i] = cell;
  return true;
}

void TileMap::Reset(int32_t newWidth, int32_t newHeight) {
  ClampMapSize(newWidth, newHeight);
  width = newWidth;
  height = newHeight;
  cells.assign(size_t(width) * size_t(height), EmptyTileCell());
}

void ClampMapSize(int32_t& width, int32_t& height) {
  width = std::clamp(width, 1, TileMap::kMaxSide);
  height = std::clamp(height, 1, TileMap::kMaxSide);
  if (int64_t(width) * height > TileMap::kMaxCells) height = TileMap::kMaxCells / width;
}

}  // namespace qrl

namespace qrl {

uint64_t TileCell::Pack() const {
  constexpr int32_t kHighest = 1048574;
  const uint64_t number = tile < 0 ? 0xFFFFFu : uint64_t(std::min(tile, kHighest));
  return number | uint64_t(flipX & 1u) << 20 | uint64_t(flipY & 1u) << 21 | uint64_t(turn & 1u) << 22 |
         uint64_t(priority & 1u) << 23 | uint64_t(bank) << 24 | uint64_t(attributes) << 32;
}

TileCell TileCell::Unpack(uint64_t packed) {
  TileCell c;
  const uint32_t number = uint32_t(packed & 0xFFFFFu);
  c.tile = number == 0xFFFFFu ? -1 : int32_t(number);
  c.flipX = uint8_t(packed >> 20 & 1u);
  c.flipY = uint8_t(packed >> 21 & 1u);
  c.turn = uint8_t(packed >> 22 & 1u);
  c.priority = uint8_t(packed >> 23 & 1u);
  c.bank = uint8_t(packed >> 24);
  c.attributes = uint8_t(packed >> 32);
  return c;
}

}  // namespace qrl
