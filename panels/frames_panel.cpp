// The Frames window.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawFramesWindow() {}

}  // namespace qrl
