#pragma once
// The tile map module's windows, panels, dialogs and overlays, drawn with
// Dear ImGui from the App's state and `app.maps`.
#include <cstdint>
#include <string>

struct ImDrawList;

namespace qrl {

class App;
struct CellRange;
struct KindPanels;
struct PropertyEditorContext;
struct PropertyTypes;
struct Session;
struct View;

namespace map_windows {

// The "Column scroll" section for the session's active layer
// (panels/maps/column_scroll_section.cpp).
void DrawColumnScroll(App& app, Session& session);
// The Map layers panel: the Layers window's body while the active view is a
// tile map (panels/maps/map_layers_panel.cpp).
void DrawMapLayersPanel(App& app, Session& session);
// The Tiles panel (panels/maps/tiles_panel.cpp).
void DrawTilesPanel(App& app);
// The map overview (panels/maps/map_overview.cpp): DrawMapOverview brings it
// up to date and renews the picture on the graphics card, answering whether
// one exists; DrawMapOverviewWindow is its window.
bool DrawMapOverview(App& app, View* view);
void DrawMapOverviewWindow(App& app);
// The map grid and tile-number settings (panels/maps/map_grid_window.cpp).
void DrawMapGridWindow(App& app);
// The overlays over a map view (panels/maps/map_overlays.cpp); see App's
// declarations of the same names.
void DrawMapLayerGrids(App& app, View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY,
                       float clipX0, float clipY0, float clipX1, float clipY1);
void DrawMapHover(App& app, View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY);
void DrawShapedMapHover(App& app, View* view, ImDrawList* draw, float originX, float originY, float zoomX,
                        float zoomY);
void DrawShapedMapSelection(View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY,
                            float clipX0, float clipY0, float clipX1, float clipY1);
void DrawShapedBlockEdges(App& app, View* view, ImDrawList* draw, float originX, float originY, float zoomX,
                          float zoomY, const CellRange& range);
// Tile maps in the render pass (panels/maps/map_render_pass.cpp): a map
// session's cells, sheets and column tables brought up to date on the
// graphics card; then one view's visible layers drawn into its target.
void UploadMapTextures(App& app, Session& session);
void RenderMapView(App& app, View& view);
// A map's own parts of the Properties window (the active layer's, the
// templates' and the picked tile's properties) and of the Property types
// window (what names the cells' attribute bits), as the table of kinds hands
// them (panels/maps/map_property_sections.cpp).
void DrawMapPropertySections(App& app, Session& session, PropertyEditorContext& context);
void DrawMapPropertyTypes(App& app, const PropertyTypes& types, std::string& attributeEnum, bool& changed);
// The tile map's entries in the window side's table of kinds
// (panels/maps/map_kind_panels.cpp).
KindPanels MapKindPanels();
// The Superimpose maps, New tile map and Change the tile set dialogs
// (panels/maps/superimpose_dialog.cpp, panels/maps/new_map_dialog.cpp).
void DrawSuperimposeDialog(App& app);
void DrawNewTileMapDialog(App& app);
void DrawChangeTilesetDialog(App& app);

}  // namespace map_windows
}  // namespace qrl
