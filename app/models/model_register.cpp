// What the model module adds to the program: the model and voxel commands,
// the Tiles menu's item of the "3D cubes from tiles" window, and File >
// Open's opener of 3D models.
#include <filesystem>
#include <string>
#include <vector>

#include "app/menu_entries.h"
#include "app/models/model_module.h"
#include "app/module.h"
#include "formats/file_kinds.h"
#include "base/utf8.h"

namespace qrl {

void ModelModule::AddFileKinds() { context_.AddFileKinds(ModelFileKinds()); }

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
  // A 3D model goes to the "3D model to sprites" window.
  context.AddFileOpener(FileContent::Model,
                        [this](ModuleContext& context, const FileFormat&, const std::filesystem::path& path) {
                          std::string error;
                          if (!LoadModel3DPath(PathToUtf8(path), error))
                            context.ShowOpenFailure("Couldn't open the model", error);
                          return context.ActiveSession();
                        });
}

}  // namespace qrl
