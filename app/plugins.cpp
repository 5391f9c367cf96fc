// The plugins: loaded at start, released at shutdown.
// Placeholders that do nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::LoadPlugins() {}
void App::ReleasePlugins() {}

}  // namespace qrl
