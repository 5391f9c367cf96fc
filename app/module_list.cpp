// The App's modules that register, in the order they are asked. Commands
// keep the order of their places whatever this order; menu places and frame
// slots that several modules share take their additions in this order.
#include "app/app.h"
#include "app/exports/export_module.h"
#include "app/files/files_module.h"
#include "app/games/game_module.h"
#include "app/machines/machine_module.h"
#include "app/maps/maps_module.h"
#include "app/models/model_module.h"
#include "app/palettes/palette_module.h"
#include "app/module_host.h"
#include "app/online/online_module.h"
#include "app/plugins/plugin_module.h"
#include "app/scripting/script_module.h"
#include "app/sprites/sprite_module.h"
#include "app/tilesets/tilesets_module.h"

namespace qrl {

std::vector<Module*> AppModules(App& app) {
  return {app.online.get(),  app.maps.get(),    app.scripts.get(),  app.games.get(),  app.plugins.get(),
          app.models.get(),  app.sprites.get(), app.tilesets.get(),
          app.machines.get(), app.exporting.get(), app.files.get()};
}

void AddModuleFileKinds(App& app) {
  app.files->AddFileKinds();
  app.palettes->AddFileKinds();
  app.machines->AddFileKinds();
  app.sprites->AddFileKinds();
  app.maps->AddFileKinds();
  app.models->AddFileKinds();
  app.exporting->AddFileKinds();
}

}  // namespace qrl
