// What the map module adds to the program: the map commands at their places
// and the column scroll's clock.
#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "commands/app/app_command_frame.h"

namespace qrl {

void MapModule::Register(ModuleContext& context) {
  App& app = app_;
  context.AddCommands("map_cells", [&app] { appcmd::AddMapCellCommands(app); });
  context.AddCommands("map_files", [&app] { appcmd::AddMapFileCommands(app); });
  context.AddCommands("map_layers", [&app] { appcmd::AddMapLayerCommands(app); });
  context.AddCommands("map_godot", [&app] { appcmd::AddMapGodotCommands(app); });
  context.AddCommands("map_making", [&app] { appcmd::AddMapMakingCommands(app); });
  context.AddCommands("map_shape", [&app] { appcmd::AddMapShapeCommand(app); });
  context.AddCommands("new_map", [&app] { appcmd::AddNewMapCommand(app); });
  context.AddFramePart(FrameSlot::Clocks, [this](double seconds) { AdvanceColumnScroll(seconds); });
}

}  // namespace qrl
