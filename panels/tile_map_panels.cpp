// The tile maps' windows: the Tiles panel.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawTilesPanel() {}

}  // namespace qrl
