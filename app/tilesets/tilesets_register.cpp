// What the tile-set module adds to the program: its commands at their places.
#include "app/module.h"
#include "app/tilesets/tilesets_module.h"

namespace qrl {

void TileSetModule::Register(ModuleContext& context) {
  AddTablesUndoScope(context);
  context.AddCommands("terrain", [this] { RegisterTerrainCommands(); });
  context.AddCommands("tile_set_making", [this] { RegisterTileSetMakingCommands(); });
  context.AddCommands("tile_animation", [this] { RegisterTileAnimationCommands(); });
  context.AddCommands("random_tiles", [this] { RegisterRandomTileCommands(); });
  context.AddCommands("tile_collision", [this] { RegisterTileCollisionCommands(); });
  context.AddCommands("automap", [this] { RegisterAutomapCommands(); });
}

}  // namespace qrl
