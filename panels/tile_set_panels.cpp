// The tile-set tools' windows: Terrains, "Tile set made", the Make tile set
// dialog and the Tiles menu.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawTerrainsWindow() {}
void App::DrawTileSetMadeWindow() {}
void App::DrawTileSetDialog() {}
void App::DrawTilesMenu() {}

}  // namespace qrl
