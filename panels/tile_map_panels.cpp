// The tile maps' windows: the Tiles panel, superimposing, new tile maps and
// a map's tile sets.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawTilesPanel() {}
void App::DrawSuperimposeDialog() {}
void App::DrawNewTileMapDialog() {}
void App::DrawChangeTilesetDialog() {}

}  // namespace qrl
