// What the tile-set module adds to the program: its commands at their places.
#include "app/app.h"
#include "app/module.h"
#include "app/tilesets/tilesets_module.h"
#include "commands/app/app_command_frame.h"

namespace qrl {

void TileSetModule::Register(ModuleContext& context) {
  App& app = app_;
  context.AddCommands("terrain", [&app] { appcmd::AddTerrainCommands(app); });
  context.AddCommands("tile_set_making", [&app] { appcmd::AddTileSetMakingCommands(app); });
  context.AddCommands("tile_animation", [this] { RegisterTileAnimationCommands(); });
  context.AddCommands("random_tiles", [this] { RegisterRandomTileCommands(); });
  context.AddCommands("tile_collision", [this] { RegisterTileCollisionCommands(); });
  context.AddCommands("automap", [this] { RegisterAutomapCommands(); });
}

}  // namespace qrl
