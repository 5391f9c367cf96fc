// The 3D-model and voxel commands.
// Placeholders that do nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::RegisterModelCommands() {}
void App::RegisterVoxelCommands() {}

}  // namespace qrl
