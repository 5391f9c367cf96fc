// What the map object module adds to the program: the object, template,
// block-map and stamp commands at their places.
#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "app/module.h"
#include "commands/app/app_command_frame.h"
#include "commands/app/template_commands.h"

namespace qrl {

void MapObjectModule::Register(ModuleContext& context) {
  App& app = app_;
  context.AddCommands("objects", [&app] { appcmd::AddObjectCommands(app); });
  context.AddCommands("blocks", [&app] { appcmd::AddBlockCommands(app); });
  context.AddCommands("block_files", [&app] { appcmd::AddBlockFileCommands(app); });
  context.AddCommands("map_objects", [&app] { appcmd::AddMapObjectCommands(app); });
  context.AddCommands("stamps", [&app] { appcmd::AddStampCommands(app); });
}

}  // namespace qrl
