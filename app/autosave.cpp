// Autosave and recovery: the autosaved work found at start, and the autosave
// of changed canvases once a frame.
// Placeholders that do nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::ListAutosaves() {}
void App::AutosaveTick() {}

}  // namespace qrl
