// The Export and Print windows.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawExportWindow() {}
void App::DrawPrintWindow() {}

}  // namespace qrl
