// The machines' windows: Systems, the new-system wizard and the Fix colour
// clashes dialog.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawSystemsWindow() {}
void App::DrawNewSystemWizard() {}
void App::DrawFixClashesDialog() {}

}  // namespace qrl
