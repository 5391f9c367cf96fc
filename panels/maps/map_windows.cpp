// The App's Draw names for the tile map module's windows and overlays.
#include "panels/maps/map_windows.h"

#include "app/app.h"

namespace qrl {

// Joins App's member functions to free functions of the same names in map_windows, where the
// drawing is done. A call passes its arguments on unchanged, with *this in front where the drawing
// needs the App, and no state is kept on the way. The map_windows:: prefix is required: inside a
// member function the plain name finds App's own member first and hides the free function.
void App::DrawColumnScroll(Session& session) { map_windows::DrawColumnScroll(*this, session); }
void App::DrawMapLayersPanel(Session& session) { map_windows::DrawMapLayersPanel(*this, session); }
void App::DrawTilesPanel() { map_windows::DrawTilesPanel(*this); }
// The answer is handed back unchanged, so a caller learns here whether there is a picture to show.
bool App::DrawMapOverview(View* view) { return map_windows::DrawMapOverview(*this, view); }
void App::DrawMapOverviewWindow() { map_windows::DrawMapOverviewWindow(*this); }
void App::DrawMapGridWindow() { map_windows::DrawMapGridWindow(*this); }
void App::DrawMapLayerGrids(View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY,
                            float clipX0, float clipY0, float clipX1, float clipY1) {
  map_windows::DrawMapLayerGrids(*this, view, draw, originX, originY, zoomX, zoomY, clipX0, clipY0, clipX1, clipY1);
}
void App::DrawMapHover(View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY) {
  map_windows::DrawMapHover(*this, view, draw, originX, originY, zoomX, zoomY);
}
void App::DrawShapedMapHover(View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY) {
  map_windows::DrawShapedMapHover(*this, view, draw, originX, originY, zoomX, zoomY);
}
void App::DrawShapedMapSelection(View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY,
                                 float clipX0, float clipY0, float clipX1, float clipY1) {
  // No App is passed here, unlike the other overlays: this one draws from the view and its
  // arguments alone. Giving it App state means changing the header's declaration too.
  map_windows::DrawShapedMapSelection(view, draw, originX, originY, zoomX, zoomY, clipX0, clipY0, clipX1,
                                      clipY1);
}
void App::DrawShapedBlockEdges(View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY,
                               const CellRange& range) {
  map_windows::DrawShapedBlockEdges(*this, view, draw, originX, originY, zoomX, zoomY, range);
}
void App::DrawSuperimposeDialog() { map_windows::DrawSuperimposeDialog(*this); }
void App::DrawNewTileMapDialog() { map_windows::DrawNewTileMapDialog(*this); }
void App::DrawChangeTilesetDialog() { map_windows::DrawChangeTilesetDialog(*this); }

}  // namespace qrl
