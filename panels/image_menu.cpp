// The Image menu's window side and the picture dialogs' frame driver.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawImageDialogs() {}
void App::DrawImageMenu() {}

}  // namespace qrl
