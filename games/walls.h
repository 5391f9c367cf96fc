#pragma once
// Which map cells are walls for the first-person view and for a game's
// collisions, and the walls that move: doors sliding open across the middle
// of their cell, and whole walls pushed along. A game keeps its doors and
// moving walls in its own tables and hands them to every call; nothing of
// them is kept between calls.
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "games/view_common.h"

namespace qrl {

struct RaycastDoor {
  int x = 0, y = 0;   // the door's cell
  double open = 0;    // 0 closed .. 1 open
  char along = 0;     // 'x' or 'y'; 0: chosen from the walls beside it
};

struct MovingWall {
  int x = 0, y = 0;        // the cell whose wall moves
  double dx = 0, dy = 0;   // how far it moved, in cells, each -64..64
};

// The first-person view's options (also what the wall test reads).
struct RaycastOptions {
  int w = 320, h = 200;
  double fov = 66;
  int solid = 0;                 // attribute mask; 0: every tile is a wall
  std::vector<int> open;         // tiles that are never walls
  bool floorTiles = true;
  uint32_t floor = RgbaColour(64, 64, 64);
  uint32_t ceiling = RgbaColour(16, 24, 32);
  int ceilingTile = -1;
  double distance = 64;          // cells
  double fog = 0;
  uint32_t fogColour = RgbaColour(0, 0, 0);
  double eye = 0.5;
  bool shade = true;
  std::vector<RaycastDoor> doors;
  std::vector<MovingWall> moving;
};

// A box-shaped piece of wall in cell units, drawn with a tile whose left
// edge lies at (ox, oy).
struct WallBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t tile = -1;
  uint8_t flips = 0;
  double ox = 0, oy = 0;
};

// The door and moving-wall data of one drawing.
struct DoorCells {
  std::unordered_map<int64_t, std::vector<WallBox>> boxes;  // by cell key
  std::unordered_set<int64_t> special;                      // door and moving-wall cells
  std::unordered_map<int64_t, int64_t> floorSource;         // cell key -> cy * width + cx

  bool Empty() const { return special.empty() && boxes.empty(); }
  bool IsSpecial(int cx, int cy) const { return !special.empty() && special.count(Key(cx, cy)) != 0; }
  static int64_t Key(int64_t cx, int64_t cy) { return cy * 1000003 + cx; }
};

// What a ray met in a box.
struct BoxHit {
  double distance = 0;
  int side = 0;          // 0 entered through an upright face, 1 through a level one
  double texturePos = 0; // along the box, from its texture origin
  int32_t tile = -1;
  uint8_t flips = 0;
};

// Inside the map, a tile, not in the open list, and (with a mask) an
// attribute byte that meets the mask's low 8 bits.
bool IsRaycastWall(const MapSnapshot& snapshot, const RaycastOptions& options, int cx, int cy);
DoorCells BuildDoorCells(const MapSnapshot& snapshot, const RaycastOptions& options);
// Whether the ray pos + t * ray meets a box of cell (cx, cy) with t between
// `entry` and `exit`; the nearest box is `hit`.
bool HitWallBoxes(const DoorCells& cells, int cx, int cy, double posX, double posY, double rayX, double rayY,
                  double entry, double exit, BoxHit& hit);
// The collision test a game makes at map pixel (x, y): doors (a wall while
// less than three quarters open), moving walls where they stand now, the
// cells they left, then the wall test; nothing outside the map is a wall.
bool WallAt(const MapSnapshot& snapshot, const RaycastOptions& options, double x, double y);

}  // namespace qrl
