// The keyboard shortcuts, looked at once a frame.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawShortcuts() {}

}  // namespace qrl
