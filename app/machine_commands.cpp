// The machines' start: the user's machine profiles, and the picture-kind
// commands.
// Placeholders that do nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::LoadUserSystems() {}
void App::RegisterPictureKindCommands() {}

}  // namespace qrl
