/*
 * Decides which map cells count as walls and turns the doors and moved walls of the options into
 * boxes a ray can meet. IsRaycastWall tests the map's own tiles; BuildDoorCells uses it to orient
 * doors and to choose floor cells, and fills the DoorCells that HitWallBoxes reads one cell at a
 * time. WallAt answers for a single point straight from the options and repeats the clamps of
 * BuildDoorCells, so a change to where walls stand belongs in both.
 */
#include "games/walls.h"

#include <algorithm>
#include <cmath>

namespace qrl {

bool IsRaycastWall(const MapSnapshot& s, const RaycastOptions& o, int cx, int cy) {
  if (!s.Inside(cx, cy)) return false;
  const int32_t tile = s.Tile(cx, cy);
  if (tile == -1) return false;
  if (!o.open.empty() && std::find(o.open.begin(), o.open.end(), tile) != o.open.end()) return false;
  // Any nonzero mask goes on to the attribute test, even one without low bits: 0x100 leaves 0
  // after the & 0xFF, so no tile meets it.
  if (o.solid == 0) return true;
  uint8_t attribute = 0;
  return s.Attribute(cx, cy, attribute) && (attribute & (o.solid & 0xFF)) != 0;
}

DoorCells BuildDoorCells(const MapSnapshot& s, const RaycastOptions& o) {
  DoorCells cells;
  auto openFloor = [&](int cx, int cy) { return s.Inside(cx, cy) && !IsRaycastWall(s, o, cx, cy); };
  auto index = [&](int cx, int cy) { return int64_t(cy) * s.width + cx; };
  for (const RaycastDoor& door : o.doors) {
    const int cx = door.x, cy = door.y;
    if (!s.Inside(cx, cy)) continue;
    const int64_t key = DoorCells::Key(cx, cy);
    cells.special.insert(key);
    char along = door.along;
    if (along != 'x' && along != 'y') {
      along = IsRaycastWall(s, o, cx - 1, cy) || IsRaycastWall(s, o, cx + 1, cy) ? 'x' : 'y';
    }
    const double open = std::clamp(door.open, 0.0, 1.0);
    if (open < 1) {
      WallBox box;
      box.tile = s.Tile(cx, cy);
      box.flips = s.Flip(cx, cy);
      if (along == 'x') {
        // A door in cell (3, 5) that is a quarter open spans x 3.25 to 4 and y 5.48 to 5.52. The
        // texture origin moves to 3.25 with it, so the picture slides along with the door.
        box.x0 = cx + open, box.x1 = cx + 1, box.y0 = cy + 0.48, box.y1 = cy + 0.52;
        box.ox = cx + open, box.oy = cy;
      } else {
        box.x0 = cx + 0.48, box.x1 = cx + 0.52, box.y0 = cy + open, box.y1 = cy + 1;
        box.ox = cx, box.oy = cy + open;
      }
      cells.boxes[key].push_back(box);
    }
    int fx[2], fy[2];
    if (along == 'y') {
      fx[0] = cx + 1, fy[0] = cy, fx[1] = cx - 1, fy[1] = cy;
    } else {
      fx[0] = cx, fy[0] = cy + 1, fx[1] = cx, fy[1] = cy - 1;
    }
    // When a cell is listed twice, the later door decides its floor, even if that leaves it
    // without a source.
    cells.floorSource.erase(key);
    for (int i = 0; i < 2; ++i) {
      if (openFloor(fx[i], fy[i])) {
        cells.floorSource[key] = index(fx[i], fy[i]);
        break;
      }
    }
  }
  for (const MovingWall& wall : o.moving) {
    const int cx = wall.x, cy = wall.y;
    if (!s.Inside(cx, cy)) continue;
    const int64_t key = DoorCells::Key(cx, cy);
    cells.special.insert(key);
    const double dx = std::clamp(wall.dx, -64.0, 64.0), dy = std::clamp(wall.dy, -64.0, 64.0);
    WallBox box;
    box.x0 = cx + dx, box.x1 = cx + dx + 1, box.y0 = cy + dy, box.y1 = cy + dy + 1;
    box.tile = s.Tile(cx, cy);
    box.flips = s.Flip(cx, cy);
    box.ox = cx + dx, box.oy = cy + dy;
    // Without the small subtraction an unmoved wall in column 3 would also land in column 4, as
    // its far edge is exactly 4. Moved by 0.5 it does cover both, and it is stored under each,
    // because HitWallBoxes looks in one cell.
    const int r0 = int(std::floor(cy + dy)), r1 = int(std::floor(cy + dy + 1 - 0.000000001));
    const int c0 = int(std::floor(cx + dx)), c1 = int(std::floor(cx + dx + 1 - 0.000000001));
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) cells.boxes[DoorCells::Key(c, r)].push_back(box);
    }
    if (dx != 0 || dy != 0) {
      // The floor comes from the cell behind the movement: a wall pushed right takes it from its
      // left neighbour.
      const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
      if (openFloor(cx - sx, cy - sy)) cells.floorSource[key] = index(cx - sx, cy - sy);
    }
  }
  return cells;
}

bool HitWallBoxes(const DoorCells& cells, int cx, int cy, double px, double py, double rx, double ry, double entry,
                  double exit, BoxHit& hit) {
  if (cells.boxes.empty()) return false;
  auto found = cells.boxes.find(DoorCells::Key(cx, cy));
  if (found == cells.boxes.end()) return false;
  bool any = false;
  for (const WallBox& b : found->second) {
    double txMin, txMax, tyMin, tyMax;
    if (std::fabs(rx) < 1e-12) {
      if (!(b.x0 <= px && px <= b.x1)) continue;
      txMin = -1e30, txMax = 1e30;
    } else {
      const double t1 = (b.x0 - px) / rx, t2 = (b.x1 - px) / rx;
      txMin = std::min(t1, t2), txMax = std::max(t1, t2);
    }
    if (std::fabs(ry) < 1e-12) {
      if (!(b.y0 <= py && py <= b.y1)) continue;
      tyMin = -1e30, tyMax = 1e30;
    } else {
      const double t1 = (b.y0 - py) / ry, t2 = (b.y1 - py) / ry;
      tyMin = std::min(t1, t2), tyMax = std::max(t1, t2);
    }
    const int side = tyMin > txMin ? 1 : 0;
    const double tMin = std::max(txMin, tyMin), tMax = std::min(txMax, tyMax);
    // The entry point must lie within this cell's stretch of the ray, so a box stored in two cells
    // counts where it is entered. A box around the start of the ray has tMin at or below 0 and is
    // passed over.
    if (!(tMin <= tMax) || tMin < entry - 1e-9 || tMin > exit + 1e-9 || !(tMin > 0.000001)) continue;
    if (any && !(tMin < hit.distance)) continue;
    any = true;
    hit.distance = tMin;
    hit.side = side;
    hit.texturePos = side == 1 ? rx * tMin + px - b.ox : ry * tMin + py - b.oy;
    hit.tile = b.tile;
    hit.flips = b.flips;
  }
  return any;
}

bool WallAt(const MapSnapshot& s, const RaycastOptions& o, double x, double y) {
  const double px = x / std::max(1, s.tileWidth), py = y / std::max(1, s.tileHeight);
  // This has to come before the casts to int, which are undefined for values that do not fit.
  if (!std::isfinite(px) || !std::isfinite(py) || std::fabs(px) > 1e9 || std::fabs(py) > 1e9) return false;
  const int cx = int(std::floor(px)), cy = int(std::floor(py));
  for (const RaycastDoor& door : o.doors) {
    if (door.x == cx && door.y == cy) return std::clamp(door.open, 0.0, 1.0) < 0.75;
  }
  for (const MovingWall& wall : o.moving) {
    const double dx = std::clamp(wall.dx, -64.0, 64.0), dy = std::clamp(wall.dy, -64.0, 64.0);
    if (px >= wall.x + dx && px < wall.x + dx + 1 && py >= wall.y + dy && py < wall.y + dy + 1) return true;
  }
  // All moving walls are tried first, so a wall pushed into a cell that another has left still
  // blocks.
  for (const MovingWall& wall : o.moving) {
    if (wall.x == cx && wall.y == cy) return false;
  }
  return IsRaycastWall(s, o, cx, cy);
}

}  // namespace qrl
