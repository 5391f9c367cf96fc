#pragma once
// The tile-set tools' sections and windows (the tile-set module's window
// side): the Tiles panel's Animation, Random tiles, Collision and Automap
// sections, their overlays over a map view, the Terrains window and the
// tile-set maker's dialog and report.
#include <cstdint>

struct ImDrawList;

namespace qrl {

class App;
struct Session;
struct TileMap;
struct View;

// The Tiles panel's sections for the brush's tile of `tileSet` (tile sheet
// `sheetWidth` x `sheetHeight` pixels, `columns` tiles a row, tiles of the
// live map's tile-art size).
void DrawTileAnimationSection(App& app, Session& tileSet, const TileMap& live, int32_t tileCount, int32_t columns,
                              int32_t sheetWidth, int32_t sheetHeight);
void DrawRandomTilesSection(App& app, Session& tileSet, const TileMap& live, int32_t tileCount, int32_t columns,
                            int32_t sheetWidth, int32_t sheetHeight);
void DrawTileCollisionSection(App& app, Session& tileSet, const TileMap& map, int32_t tileCount, int32_t tilesPerRow,
                              float textureWidth, float textureHeight);
void DrawAutomapSection(App& app, Session& map);

// Over a map view: the collision shapes of the active layer's tiles
// (`originX`, `originY` the screen point of the layer's first cell, `stepX`,
// `stepY` from one cell to the next, `scaleX`, `scaleY` one map pixel), and
// the automap marks.
void DrawCollisionOverlay(App& app, View* view, ImDrawList* draw, float originX, float originY, float stepX,
                          float stepY, float scaleX, float scaleY);
void DrawAutomapOverlay(App& app, View* view, ImDrawList* draw, float originX, float originY, float zoomX,
                        float zoomY);

// The Terrains window, and its body for the picture in front and the tile
// set that holds its sets.
void DrawTerrainsWindow(App& app);
void DrawTerrainsBody(App& app, Session& front, Session& tileSet, float scale);

// The tile-set maker's dialog and its "Tile set made" window.
void DrawTileSetDialog(App& app);
void DrawTileSetMadeWindow(App& app);

}  // namespace qrl
