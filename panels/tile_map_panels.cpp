// The tile maps' windows: the Tiles panel and the map grid.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawTilesPanel() {}
void App::DrawMapGridWindow() {}

}  // namespace qrl
