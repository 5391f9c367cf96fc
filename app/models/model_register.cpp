// What the model module adds to the program: the model and voxel commands.
#include "app/models/model_module.h"
#include "app/module.h"

namespace qrl {

void ModelModule::Register(ModuleContext& context) {
  context.AddCommands("models", [this] { RegisterModelCommands(); });
  context.AddCommands("voxels", [this] { RegisterVoxelCommands(); });
}

}  // namespace qrl
