// The Plugins menu.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawPluginsMenu() {}

}  // namespace qrl
