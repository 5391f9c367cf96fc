// The App's tile-set sections and windows, each drawn by panels/tilesets/.
#include <cstdint>

#include "app/app.h"
#include "panels/tilesets/tileset_windows.h"

namespace qrl {

void App::DrawTileAnimationSection(Session& tileSet, const TileMap& live, int32_t tileCount, int32_t columns,
                                   int32_t sheetWidth, int32_t sheetHeight) {
  qrl::DrawTileAnimationSection(*this, tileSet, live, tileCount, columns, sheetWidth, sheetHeight);
}
void App::DrawRandomTilesSection(Session& tileSet, const TileMap& live, int32_t tileCount, int32_t columns,
                                 int32_t sheetWidth, int32_t sheetHeight) {
  qrl::DrawRandomTilesSection(*this, tileSet, live, tileCount, columns, sheetWidth, sheetHeight);
}
void App::DrawCollisionOverlay(View* view, ImDrawList* draw, float originX, float originY, float stepX, float stepY,
                               float scaleX, float scaleY) {
  qrl::DrawCollisionOverlay(*this, view, draw, originX, originY, stepX, stepY, scaleX, scaleY);
}
void App::DrawTileCollisionSection(Session& tileSet, const TileMap& map, int32_t tileCount, int32_t tilesPerRow,
                                   float textureWidth, float textureHeight) {
  qrl::DrawTileCollisionSection(*this, tileSet, map, tileCount, tilesPerRow, textureWidth, textureHeight);
}
void App::DrawAutomapSection(Session& map) { qrl::DrawAutomapSection(*this, map); }
void App::DrawAutomapOverlay(View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY) {
  qrl::DrawAutomapOverlay(*this, view, draw, originX, originY, zoomX, zoomY);
}
void App::DrawTerrainsWindow() { qrl::DrawTerrainsWindow(*this); }
void App::DrawTileSetMadeWindow() { qrl::DrawTileSetMadeWindow(*this); }
void App::DrawTileSetDialog() { qrl::DrawTileSetDialog(*this); }

}  // namespace qrl
