/*
 * Paints terrain by working on terrain values instead of on tiles. TerrainFill reads the values
 * the map already shows into a TerrainGrid, overwrites the painted places with the new terrain,
 * and only then walks the region, turning the values round each cell into a wanted id and asking
 * the set for a member to match. The walk takes its neighbours from the grid, not from the map, so
 * cells rewritten earlier do not sway later ones. Corner sets keep one value per cell corner, edge
 * and mixed sets one per cell.
 */
#include "document/terrain_fill.h"

#include <algorithm>
#include <array>
#include <limits>

#include "document/map_cells.h"

namespace qrl {

namespace {

// Flipping or turning moves a tile's corners and sides away from the positions its id names, so
// only plain tiles are looked up in the set.
bool TerrainPlainTile(const TileCell& c) { return !c.IsEmpty() && !c.flipX && !c.flipY && !c.turn; }

// The terrain that occurs most often among the counting positions of a
// member's id (ties to the lowest number; 1 when all are 0).
int32_t TerrainCentreOf(const WangSet& set, const WangId& id) {
  std::array<int32_t, 256> count{};
  for (int k = 0; k < 8; ++k)
    if (WangPositionCounts(set.kind, k) && id[size_t(k)] != 0) ++count[id[size_t(k)]];
  int32_t best = 1, most = 0;
  for (int32_t t = 1; t < 256; ++t)
    if (count[size_t(t)] > most) {
      most = count[size_t(t)];
      best = t;
    }
  return best;
}

// The grid of terrain values the fill works on: corners (corner sets) or
// cell centres (edge and mixed sets) over x0 - 1 .. x1 + 2, y0 - 1 .. y1 + 2.
struct TerrainGrid {
  int32_t left = 0, top = 0, width = 0, height = 0;
  std::vector<int32_t> value;   // -1 unset
  std::vector<uint8_t> painted;

  size_t At(int32_t x, int32_t y) const { return size_t(y - top) * size_t(width) + size_t(x - left); }
  bool Inside(int32_t x, int32_t y) const { return x >= left && y >= top && x < left + width && y < top + height; }
  int32_t Get(int32_t x, int32_t y) const { return Inside(x, y) ? value[At(x, y)] : -1; }
  // Turns unset (-1) into 0, so the result fits the uint8_t of an id.
  int32_t Read(int32_t x, int32_t y) const { return std::max(Get(x, y), 0); }
};

}  // namespace

bool TerrainFill(TileMap& map, const WangSet& set, const std::vector<Point>& cells, uint8_t terrain,
                 CellJournal* journal, const Selection* selection) {
  if (cells.empty() || set.wangIds.empty() || map.width <= 0 || map.height <= 0) return false;
  if (map.cells.size() < size_t(map.width) * size_t(map.height)) return false;
  int32_t minX = std::numeric_limits<int32_t>::max(), minY = minX;
  int32_t maxX = std::numeric_limits<int32_t>::min(), maxY = maxX;
  for (const Point& p : cells) {
    if (!map.Contains(p.x, p.y)) continue;
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  // Still at their starting limits when no listed cell lies on the map.
  if (minX > maxX) return false;
  const int32_t x0 = std::max(minX - 1, 0), y0 = std::max(minY - 1, 0);
  const int32_t x1 = std::min(maxX + 1, map.width - 1), y1 = std::min(maxY + 1, map.height - 1);
  const bool corners = set.kind != WangSetKind::Edge && set.kind != WangSetKind::Mixed;

  TerrainGrid grid;
  grid.left = x0 - 1;
  grid.top = y0 - 1;
  // Room for corners up to x1 + 2: painting (2, 2) on a 5 x 5 map gives x0 = 1, x1 = 3, left = 0
  // and width 6, columns 0 to 5.
  grid.width = x1 - x0 + 4;
  grid.height = y1 - y0 + 4;
  grid.value.assign(size_t(grid.width) * size_t(grid.height), -1);
  grid.painted.assign(grid.value.size(), 0);

  // What the map holds now.
  for (int32_t y = y0 - 1; y <= y1 + 1; ++y) {
    // Reads one cell beyond the region on each side; those cells supply values to its rim but are
    // not re-tiled.
    for (int32_t x = x0 - 1; x <= x1 + 1; ++x) {
      if (!map.Contains(x, y)) continue;
      const TileCell c = map.At(x, y);
      const WangId* id = nullptr;
      if (TerrainPlainTile(c)) {
        auto it = set.wangIds.find(uint32_t(c.tile));
        if (it != set.wangIds.end()) id = &it->second;
      }
      if (corners) {
        if (!id) continue;
        const int32_t cx[4] = {x, x + 1, x + 1, x}, cy[4] = {y, y, y + 1, y + 1};
        const int pos[4] = {7, 1, 3, 5};
        for (int k = 0; k < 4; ++k) {
          int32_t& v = grid.value[grid.At(cx[k], cy[k])];
          // Up to four cells share a corner and may disagree; the first in row order that is a
          // member decides, even with a 0, which is why unset is -1.
          if (v == -1) v = (*id)[size_t(pos[k])];
        }
      } else {
        // Map cells without a plain member hold 0, while places off the map stay -1.
        grid.value[grid.At(x, y)] = id ? TerrainCentreOf(set, *id) : 0;
      }
    }
  }

  // The painted cells.
  auto selected = [selection](int32_t x, int32_t y) { return !selection || selection->Selected(x, y); };
  for (const Point& p : cells) {
    if (!map.Contains(p.x, p.y) || !selected(p.x, p.y)) continue;
    grid.painted[grid.At(p.x, p.y)] = 1;
    // For corner sets this entry is the cell's top-left corner, and the three below complete it.
    // Painting after the reading lets the new terrain win over what neighbours showed.
    grid.value[grid.At(p.x, p.y)] = terrain;
    if (corners) {
      grid.value[grid.At(p.x + 1, p.y)] = terrain;
      grid.value[grid.At(p.x + 1, p.y + 1)] = terrain;
      grid.value[grid.At(p.x, p.y + 1)] = terrain;
    }
  }

  // Re-tiling the region.
  bool changed = false;
  TileBrush brush;
  brush.keepAttributes = true;
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      if (!selected(x, y)) continue;
      const bool painted = grid.painted[grid.At(x, y)] != 0;
      const TileCell cell = map.At(x, y);
      const WangId* present = nullptr;
      if (!cell.IsEmpty() && !TerrainPlainTile(cell)) {
        // A painted cell goes on with `present` null, so it is always given a new tile.
        if (!painted) continue;
      } else if (!cell.IsEmpty()) {
        auto it = set.wangIds.find(uint32_t(cell.tile));
        if (it != set.wangIds.end()) present = &it->second;
        else if (!painted) continue;
      }

      WangId wanted{};
      if (corners) {
        // With water (2) all round and grass (1) painted at (2, 2), cell (1, 1) finds grass only
        // at corner (2, 2), its bottom right: wanted[3] is 1, the others 2.
        wanted[7] = uint8_t(grid.Read(x, y));
        wanted[1] = uint8_t(grid.Read(x + 1, y));
        wanted[3] = uint8_t(grid.Read(x + 1, y + 1));
        wanted[5] = uint8_t(grid.Read(x, y + 1));
      } else {
        const int32_t c = grid.Read(x, y);
        // TerrainCentreOf gives at least 1, so a filled cell gets here only when painted with
        // terrain 0. It is set directly because the brush would keep its attributes.
        if (c == 0) {
          if (!cell.IsEmpty()) {
            if (journal) journal->Touch(map, x, y);
            map.Set(x, y, EmptyTileCell());
            changed = true;
          }
          continue;
        }
        const uint8_t cb = uint8_t(c);
        const int32_t dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
        // A side joins only a neighbour of the same terrain; off the map Get gives -1, which never
        // equals c. In a road over (1, 1) to (3, 1), the middle cell gets sides 2 and 6.
        for (int s = 0; s < 4; ++s)
          wanted[size_t(2 * s)] = grid.Get(x + dx[s], y + dy[s]) == c ? cb : 0;
        if (set.kind == WangSetKind::Mixed) {
          // Corner k sits between sides k - 1 and k + 1, towards the diagonal neighbour.
          const int32_t ddx[4] = {1, 1, -1, -1}, ddy[4] = {-1, 1, 1, -1};
          for (int s = 0; s < 4; ++s) {
            const int k = 2 * s + 1;
            wanted[size_t(k)] = wanted[size_t(k - 1)] == cb && wanted[size_t((k + 1) % 8)] == cb &&
                                        grid.Get(x + ddx[s], y + ddy[s]) == c
                                    ? cb
                                    : 0;
          }
        }
      }

      if (present) {
        bool same = true;
        for (int k = 0; k < 8; ++k)
          if (WangPositionCounts(set.kind, k) && (*present)[size_t(k)] != wanted[size_t(k)]) same = false;
        // A tile that already fits stays, even if ChooseTile might pick another, so repeating a
        // stroke reports no change.
        if (same) continue;
      }

      uint32_t pick = 0;
      int32_t tile = set.ChooseTile(wanted, x, y, pick) ? int32_t(pick) : -1;
      // When no corner is wanted, a pick that still shows terrain is refused and the cell becomes
      // empty.
      if (corners && tile >= 0 && !wanted[1] && !wanted[3] && !wanted[5] && !wanted[7]) {
        const WangId& own = set.wangIds.at(pick);
        if (own[1] || own[3] || own[5] || own[7]) tile = -1;
      }
      brush.cells[0] = tile >= 0 ? TileCell{tile} : EmptyTileCell();
      // Keep `|=` here: a short-circuiting `||` would stop stamping after the first change.
      changed |= StampBrush(map, brush, x, y, journal, selection);
    }
  }
  return changed;
}

}  // namespace qrl
