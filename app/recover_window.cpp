// The window that offers the autosaved work found at start.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawRecoverWindow() {}

}  // namespace qrl
