#include "mapobjects/block_map.h"

namespace qrl {
namespace {

int32_t DivideUp(int32_t n, int32_t d) {
  if (d <= 0) return 0;
  if (n < 0) n = 0;
  return int32_t((int64_t(n) + d - 1) / d);
}

}  // namespace

void BlockMap::GridSize(int32_t mapWidth, int32_t mapHeight, int32_t& across, int32_t& down) const {
  across = DivideUp(mapWidth, width);
  down = DivideUp(mapHeight, height);
}

void BlockGridChunks(const BlockMap& blocks, const BlockMap& chunks, int32_t mapWidth,
                     int32_t mapHeight, int32_t& chunksAcross, int32_t& chunksDown) {
  int32_t across = 0, down = 0;
  blocks.GridSize(mapWidth, mapHeight, across, down);
  chunks.GridSize(across, down, chunksAcross, chunksDown);
}

TileCell CellFromBlockCell(const BlockPlacement& p) {
  if (p.block < 0) return EmptyTileCell();
  TileCell c;
  c.tile = p.block;
  c.flipX = p.flipX;
  c.flipY = p.flipY;
  c.bank = p.paletteAdd;
  c.attributes = p.attributes;
  return c;
}

BlockPlacement PlacementFromCell(const TileCell& c) {
  BlockPlacement p;
  if (c.tile < 0) return p;
  p.block = c.tile;
  p.flipX = c.flipX;
  p.flipY = c.flipY;
  p.paletteAdd = c.bank;
  p.attributes = c.attributes;
  return p;
}

}  // namespace qrl
