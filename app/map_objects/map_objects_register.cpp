// What the map-object module adds to the program: the map-object and
// template, block-map, block-file and stamp commands at their places
// (commands/app/map_object_groups.h).
#include "app/map_objects/map_objects_module.h"

#include "app/map_objects/object_key_commands.h"
#include "app/module.h"
#include "commands/app/map_object_groups.h"

namespace qrl {

void MapObjectModule::Register(ModuleContext& context) {
  const appcmd::MapCommandParts parts{context, maps_, *this, tools_, edit_};
  context.AddCommands("blocks", [parts] { appcmd::AddBlockCommands(parts); });
  context.AddCommands("block_files", [parts] { appcmd::AddBlockFileCommands(parts); });
  context.AddCommands("map_objects", [parts] { appcmd::AddMapObjectCommands(parts); });
  context.AddCommands("map_objects", [parts] { appcmd::AddObjectKeyCommands(parts); });
  context.AddCommands("stamps", [parts] { appcmd::AddStampCommands(parts); });
}

}  // namespace qrl
