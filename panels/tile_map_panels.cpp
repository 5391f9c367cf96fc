// The tile maps' windows: the map grid, superimposing, new tile maps and a
// map's tile sets.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawMapGridWindow() {}
void App::DrawSuperimposeDialog() {}
void App::DrawNewTileMapDialog() {}
void App::DrawChangeTilesetDialog() {}

}  // namespace qrl
