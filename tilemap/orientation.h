#pragma once
// The eight orientations of a tile or a grid: o = flipX + 2 x flipY + 4 x turn.
// An orientation turns 90 degrees clockwise first (bit 2) and mirrors after:
// across for bit 0, down for bit 1. The turn is dropped for a grid that is not
// square.
#include <cstdint>
#include <vector>

#include "tilemap/tile_map.h"

namespace qrl {

// A cell's orientation number, 0 to 7.
inline int32_t CellOrientation(const TileCell& cell) {
  return (cell.flipX ? 1 : 0) | (cell.flipY ? 2 : 0) | (cell.turn ? 4 : 0);
}
// Sets a cell's flips and turn from an orientation number.
inline void SetCellOrientation(TileCell& cell, int32_t o) {
  cell.flipX = uint8_t(o & 1);
  cell.flipY = uint8_t((o >> 1) & 1);
  cell.turn = uint8_t((o >> 2) & 1);
}

// A grid of w x h entries, row by row, transformed by orientation `o`: the
// result's entry at row i, column j is the source entry the orientation
// brings there. A list shorter than w x h gives an empty result.
std::vector<uint8_t> TransformCellGrid(const std::vector<uint8_t>& grid, int32_t w, int32_t h, int32_t o);
std::vector<uint32_t> TransformCellGrid(const std::vector<uint32_t>& grid, int32_t w, int32_t h, int32_t o);

// The orientation that equals applying `a` and then `b`, found on an n x n
// grid of numbered entries (n below 4 counts as 3); 0 when none matches.
int32_t ComposeOrientations(int32_t a, int32_t b, int32_t n = 3);

}  // namespace qrl
