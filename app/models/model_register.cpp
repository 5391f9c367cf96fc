// What the model module adds to the program: the model and voxel commands.
#include "app/app.h"
#include "app/models/model_module.h"
#include "app/module.h"

namespace qrl {

void ModelModule::Register(ModuleContext& context) {
  App& app = app_;
  context.AddCommands("models", [&app] { app.RegisterModelCommands(); });
  context.AddCommands("voxels", [&app] { app.RegisterVoxelCommands(); });
}

}  // namespace qrl
