/*
 * Chooses a weighted tile for a cell from a hash of its position and the seed instead of a running
 * generator, so cells can be picked in any order.
 */
#include "tileset/random_tiles.h"

#include "base/hash.h"

namespace qrl {
namespace {

double WeightOf(const RandomTiles::Entry& e) { return e.weight > 0.0f ? double(e.weight) : 0.0; }

}  // namespace

bool RandomTiles::HasWeight() const {
  for (const Entry& e : entries)
    if (e.weight > 0.0f) return true;
  return false;
}

TileCell RandomTiles::Pick(uint32_t x, uint32_t y) const {
  double sum = 0;
  for (const Entry& e : entries) sum += WeightOf(e);
  TileCell cell = baseCell;
  // Also catches an empty list, for which entries.back() below would be invalid.
  if (!(sum > 0)) {
    cell.tile = -1;
    return cell;
  }
  // Rounding may let the walk run past the end; the last entry takes it then.
  cell.tile = entries.back().tile;
  uint32_t h = MixBits(y * 0xD8163841u ^ seed * 0xCB1AB31Fu ^ x * 0x8DA6B343u);
  double r = double(h >> 8) * (1.0 / 16777216.0) * sum;
  for (const Entry& e : entries) {
    double w = WeightOf(e);
    if (w > 0 && w > r) {
      cell.tile = e.tile;
      break;
    }
    // With weights 1 and 3 and r = 2, the first entry fails, r drops to 1, and the second is
    // taken.
    r -= w;
  }
  uint32_t bits = MixBits(h) & 0xFFu;
  if (flipX) cell.flipX = bits & 1u;
  if (flipY) cell.flipY = (bits >> 1) & 1u;
  if (rotate) cell.turn = (bits >> 2) & 1u;
  return cell;
}

}  // namespace qrl
