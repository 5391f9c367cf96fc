// The filters' windows: the Filter window, the picture dialogs and the Image
// menu.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawFilterWindow() {}
void App::DrawImageDialogs() {}
void App::DrawImageMenu() {}

}  // namespace qrl
