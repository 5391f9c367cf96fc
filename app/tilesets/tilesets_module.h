#pragma once
// The tools that work on a tile set: its tile animations, the random tiles,
// the tiles' collision shapes, automapping, the terrain sets and the
// tile-set maker. The module owns what these tools keep while the program
// runs (none of it is saved: the tables themselves live in the tile set's
// document) and the edits that make each change one undo step of the tile
// set. The App holds one; the sections and windows that draw them are in
// panels/tilesets/.
#include <memory>

#include "app/tilesets/automap_state.h"
#include "app/tilesets/terrain_state.h"
#include "app/tilesets/tile_animation_state.h"
#include "app/tilesets/tile_collision_state.h"
#include "app/tilesets/tile_set_maker.h"

namespace qrl {

class App;

class TileSetModule {
 public:
  explicit TileSetModule(App& app);
  TileSetModule(const TileSetModule&) = delete;
  TileSetModule& operator=(const TileSetModule&) = delete;

  TileAnimationUi animationUi;   // the Tiles panel's "Animation" section
  TileSetMaking maker;           // the tile-set maker's dialog and report
  AutomapState automap;          // the rules map, while drawing, the report, the seed
  TileCollisionState collision;  // "Show on maps", the copied shapes, the section's drags
  TerrainState terrain;          // the chosen terrain set and terrain, the layout settings

 private:
  App& app_;
};

}  // namespace qrl
