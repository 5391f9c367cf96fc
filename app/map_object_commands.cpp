// The commands of map objects and stamps.
// Placeholders that do nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::RegisterObjectCommands() {}

}  // namespace qrl
