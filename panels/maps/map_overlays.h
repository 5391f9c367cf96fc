#pragma once
// Drawing a map's cell lines, tile numbers and cell outlines into a Dear ImGui
// draw list: the routines that the map grid, the hover over a map and the
// Tiles panel share. The rules they follow (colours, widths, sizes) are
// app/maps/map_grid.h's.
#include <cstdint>

#include "app/maps/map_grid.h"
#include "tilemap/tile_map.h"

struct ImDrawList;

namespace qrl {

// The colour of layer `index`'s cell lines with the interface's accent colour.
uint32_t MapGridColour(const MapGridSettings& settings, int32_t index, bool active);

// One cell line from (x0, y0) to (x1, y1), line `index` (the column or row at
// whose edge it lies, for the heavier lines), at `thickness` in `colour`;
// "Outlined" draws `dark` under white.
void DrawMapGridLine(ImDrawList* draw, const MapGridSettings& settings, float x0, float y0, float x1, float y1,
                     int64_t index, float thickness, uint32_t colour, uint32_t dark);

// Tile number `tile` of a set of `count` tiles in the cell whose top-left
// corner is (x, y) and whose size is cw x ch screen pixels; nothing when the
// cell is too small for it.
void DrawTileNumber(ImDrawList* draw, const MapGridSettings& settings, float x, float y, float cw, float ch,
                    uint32_t tile, uint32_t count, float uiScale);

// The outline of every visible cell of a map that is not square, layer pixel
// (0, 0) at (originX, originY); nothing above 60,000 cells.
void DrawShapedMapGrid(const TileMap& map, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY,
                       float clipX0, float clipY0, float clipX1, float clipY1, uint32_t colour, float width,
                       bool outlined, bool unclipped);

// Where a square map's cells lie on the screen for the cell outlines: the
// screen position of cell (0, 0)'s corner, the distance from one cell to the
// next, a cell's size and the view's cell gap.
struct SquareCellsOnScreen {
  float originX = 0, originY = 0;
  float pitchX = 1, pitchY = 1;
  float cellW = 1, cellH = 1;
};
// The rectangle of cells between (x0, y0) and (x1, y1) (corners in any order),
// filled first when `filled`.
void OutlineMapCells(ImDrawList* draw, const SquareCellsOnScreen& at, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     bool filled);
// Each cell of the rectangle on a map that is not square, along its outline;
// nothing above 20,000 cells.
void OutlineShapedMapCells(ImDrawList* draw, const TileMap& map, float originX, float originY, float zoomX,
                           float zoomY, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool filled);

// The shape controls: "Shape", the stagger choices, "Straight edge" and a
// preview; true when the user chose something.
bool DrawMapShapeChooser(MapShape& shape, int32_t tileWidth, int32_t tileHeight, float uiScale = 1.0f);

}  // namespace qrl
