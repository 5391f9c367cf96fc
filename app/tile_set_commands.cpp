// The tile-set tools' commands: tile animations, random tiles, collision
// shapes and automapping.
// Placeholders that do nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::RegisterAutomapCommands() {}

}  // namespace qrl
