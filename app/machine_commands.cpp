// The picture-kind commands (the user's machine profiles are loaded in
// app/user_systems.cpp).
// Placeholders that do nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::RegisterPictureKindCommands() {}

}  // namespace qrl
