// The block maps' windows: the Block map window and the Open level dialog.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawBlockMapWindow() {}
void App::DrawOpenLevelDialog() {}

}  // namespace qrl
