// The process-wide hooks the App installs at start for other parts of the
// program (a reader for picture kinds the built-in readers don't know, the 3D
// models' texture decoder, system-font text).
// Placeholders that do nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::InstallPlatformHooks() {}

}  // namespace qrl
