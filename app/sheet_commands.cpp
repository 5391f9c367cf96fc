// The sprite-sheet commands.
// Placeholders that do nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::RegisterSheetCommands() {}

}  // namespace qrl
