#pragma once
// What the terrain tools keep for the run of the program (none of it is
// saved): the chosen terrain set, what the map tools paint, and the
// Terrains window's layout settings. The terrain sets themselves live in the
// tile set's document (Document::wangSets).
#include <cstdint>
#include <string>

namespace qrl {

struct TerrainState {
  int32_t chosenTerrainSet = 0;    // index of the chosen set; clamped whenever it is used
  int32_t terrainPaint = -1;       // -1 the map tools paint tiles; 0 they erase terrain; n paint terrain n
  int32_t terrainLayout = 0;       // "Set up": 0 16 corner tiles, 1 16 edge tiles, 2 47 blob tiles
  int32_t terrainLayoutFirst = 0;  // the layout's first tile
  int32_t terrainLayoutA = 1;      // the terrain on a mask's set positions
  int32_t terrainLayoutB = 0;      // the terrain elsewhere (0 none)
  int32_t heldSession = 0;         // the tile set whose step a held control of the window is joining into
};

// What the status line says once `layout` (0 corner, 1 edge, 2 blob) is set
// up from tile `first`.
std::string TerrainLayoutSaid(int32_t layout, uint32_t first);
// The terrain.layout line of the Terrains window's choices for set number
// `set`, which its "Set up" runs.
std::string TerrainLayoutLine(const TerrainState& terrain, int32_t set);

}  // namespace qrl
