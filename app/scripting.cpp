// The script engine: its commands and its start.
// Placeholders that do nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::RegisterScriptCommands() {}
void App::BuildScriptEngine() {}

}  // namespace qrl
