// The App's named entry points into the models module: the models' folder
// doesn't include app/app.h, so the App's side of them is here.
#include "app/app.h"
#include "app/models/model_module.h"

namespace qrl {

void App::RegisterModelCommands() { models->RegisterModelCommands(); }
void App::RegisterVoxelCommands() { models->RegisterVoxelCommands(); }

}  // namespace qrl
