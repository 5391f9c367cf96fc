// What the model module adds to the program: the model and voxel commands,
// and the Tiles menu's item of the "3D cubes from tiles" window.
#include <string>
#include <vector>

#include "app/menu_entries.h"
#include "app/models/model_module.h"
#include "app/module.h"

namespace qrl {

void ModelModule::Register(ModuleContext& context) {
  context.AddCommands("models", [this] { RegisterModelCommands(); });
  context.AddCommands("voxels", [this] { RegisterVoxelCommands(); });
  context.AddMenuEntries("tiles.cubes", [this](std::vector<MenuEntry>& entries) {
    using namespace menu;
    const MenuState s = ReadMenuState(context_, false);
    entries.push_back(WithTooltip(
        Ticked(CommandItem(context_.Registry(), "3D cubes from tiles...", "", s.picture, "window.show what=cubes"),
               cubesOpen),
        "Each tile on the top and sides of a 3D cube, in the picture's colours: a new picture of "
        "isometric or three-quarter-view block tiles."));
  });
}

}  // namespace qrl
