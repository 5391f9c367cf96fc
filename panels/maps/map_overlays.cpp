// A map's cell lines, tile numbers, hover outlines, shaped selection and
// block edges over the canvas, and the shape controls. See
// panels/maps/map_overlays.h and the Draw... methods of app/app.h.
#include "panels/maps/map_overlays.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/maps/map_cell_gap.h"
#include "app/maps/map_shape.h"
#include "app/theme.h"
#include "document/column_scroll.h"
#include "document/layer_placement.h"
#include "app/tilesets/tilesets_module.h"
#include "panels/maps/map_windows.h"
#include "panels/map_objects/map_object_windows.h"
#include "panels/tilesets/tileset_windows.h"

namespace qrl {

namespace {

// The shaped grid, the shaped hover marks and the shaped selection compare their visible cell
// count with this and draw nothing when it is larger. A view of 300 by 200 cells (60000) is still
// drawn, one of 301 by 200 (60200) is not.
constexpr int64_t kMostGridCells = 60000;
// A separate, lower limit for outlines on shaped maps, where a cell costs two outlines and perhaps
// a fill. It bounds the rectangle given to OutlineShapedMapCells and the size of a previewed
// brush.
constexpr int64_t kMostOutlinedCells = 20000;

// Keeps the accent's lower three bytes and puts `alpha` into the top byte, where Dear ImGui's
// default packing holds it. `alpha` must lie in 0..255: a value of 256 would be shifted out and
// give a fully transparent colour.
ImU32 OverlayAccent(int alpha) { return (g_accentColour & 0x00FFFFFFu) | (uint32_t(alpha) << 24); }

// C++ division rounds towards zero, so -3 / 8 is 0, while the cell holding pixel -3 is cell -1.
// The quotient goes down by one when there is a remainder and the signs differ. `b` must not be 0.
int64_t GridFloorDivide(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
// For a positive `b` the result lies in 0..b - 1 even when `a` is negative: GridModulo(-3, 8) is
// -3 - (-1 * 8) = 5. The line loops below rely on this to find their first line and to wrap
// repeating layers.
int64_t GridModulo(int64_t a, int64_t b) { return a - GridFloorDivide(a, b) * b; }

// ---- What the rest of the map tools tell the overlays -----------------------

// A painting stroke on a map: whether one is under way in `view`, its kind
// and its start and current cells.
struct MapStrokeNow {
  // Stays false for a stroke of another kind than the four that OverlayMapStroke accepts, even
  // though the cells below are then filled in.
  bool active = false;
  bool pickUp = false;          // a right-button pick-up of a brush
  bool blockPlacement = false;  // placing blocks on a block-map layer
  MapCell start, current;
};
MapStrokeNow OverlayMapStroke(const App& app, const View& view) {
  MapStrokeNow now;
  // A null session has to be ruled out before Kind() is asked. In each of these cases the caller
  // gets the default value, which reads as no stroke.
  if (!app.strokes->tools.StrokeOn(view) || !view.session ||
      !view.session->Kind().Has(ContentPart::Map))
    return now;
  const MapStroke& stroke = app.strokes->tools.mapStroke;
  now.active = stroke.mode == MapStrokeMode::Tile || stroke.mode == MapStrokeMode::PickUp ||
               stroke.mode == MapStrokeMode::Terrain || stroke.mode == MapStrokeMode::BlockPlacement;
  now.pickUp = stroke.mode == MapStrokeMode::PickUp;
  now.blockPlacement = stroke.mode == MapStrokeMode::BlockPlacement;
  now.start = MapCell{stroke.start.x, stroke.start.y};
  now.current = MapCell{stroke.current.x, stroke.current.y};
  return now;
}
// The Tiles panel's switches "Show priority", "Show attributes" and "Paint
// attributes only".
bool OverlayShowPriority(const App& app) { return app.maps->tilesPanel.showPriority; }
// Painting attributes only turns the display on as well, whatever the "Show attributes" switch
// says.
bool OverlayShowAttributes(const App& app) {
  return app.maps->tilesPanel.showAttributes || app.maps->tilesPanel.paintAttributesOnly;
}
// "Scroll by dragging the map".
// The pointer's cell or pixel is marked only over the view, with no press
// held and no layer being scrolled by a drag.
bool OverlayPointerFree(const App& app, const View& view) {
  return view.hovered && !app.strokes->tools.strokeActive && !app.maps->layersPanel.scrollByDragging;
}
// Block maps: whether blocks are painted on the active layer, the block
// labels (with the block step under the pointer while blocks are placed);
// "Show block edges and spot changes".
bool OverlayCanPaintBlocks(const App& app, const Session& session) { return app.mapObjects->CanPaintBlocks(session); }
bool OverlayShowBlockEdges(const App& app) { return app.mapObjects->blockPainting.showBlockEdges; }
void OverlayDrawBlockLabels(App& app, View* view, ImDrawList* draw, const SquareCellsOnScreen& at) {
  DrawBlockLabels(app, view, draw, at.originX, at.originY, at.cellW, at.cellH, at.pitchX, at.pitchY);
}
// Whether cell (x, y) of a placed block differs from what the block shows there.
bool OverlayBlockCellChanged(const MapLayerInfo& layer, const TileMap& grid, int32_t x, int32_t y) {
  return IsSpotChange(grid, layer.blocks, layer.blockPlacements, x, y, BlockLayerBanks(layer, grid));
}
// The map objects.
void OverlayDrawMapObjects(App& app, View* view, ImDrawList* draw, float x, float y, float zx, float zy) {
  // Takes a pointer so the hover code can pass its own view on; the call below needs a reference,
  // hence the null check.
  if (view) DrawMapObjects(app, *view, draw, x, y, zx, zy);
}
// The brush's variation for a hovered cell: the one a stroke would paint there.
TileBrush OverlayBrushVariationAt(const App& app, const TileBrush& brush, int32_t x, int32_t y) {
  return app.mapObjects->BrushVariationAt(brush, x, y);
}

// ---- Helpers ---------------------------------------------------------------

// The number of tiles in the tile set layer `layer` draws from; 0 when it is
// not open.
uint32_t LayerTileCount(const App& app, const Session& session, int32_t layer, const TileMap& grid) {
  const Document* tiles =
      session.Kind().Has(ContentPart::Map) ? app.workspace.tileSets.LayerTileSet(*session.map, layer) : nullptr;
  if (!tiles) return 0;
  // Counts whole tiles only: a picture 130 pixels wide with 16-pixel tiles gives 8 across, and the
  // last 2 pixels don't count. The max keeps an art size of 0 from dividing by zero.
  const int64_t across = tiles->width / std::max(1, grid.ArtWidth());
  const int64_t down = tiles->height / std::max(1, grid.ArtHeight());
  // The product is made in 64 bits and clamped before the cast, so a huge picture gives the
  // largest count instead of a wrapped one.
  return uint32_t(std::clamp<int64_t>(across * down, 0, UINT32_MAX));
}

void ClosedOutline(ImDrawList* draw, const ScreenPolygon& p, ImU32 colour, float width) {
  // Room for a hexagon, the shape with the most corners handled here. `p.count` must not exceed 6,
  // since the copy loop doesn't check it; FilledPolygon has the same limit.
  ImVec2 points[6];
  for (int32_t i = 0; i < p.count; ++i) points[i] = ImVec2(p.x[i], p.y[i]);
  draw->AddPolyline(points, p.count, colour, ImDrawFlags_Closed, width);
}

void FilledPolygon(ImDrawList* draw, const ScreenPolygon& p, ImU32 colour) {
  ImVec2 points[6];
  for (int32_t i = 0; i < p.count; ++i) points[i] = ImVec2(p.x[i], p.y[i]);
  // Dear ImGui fills this as a fan of triangles, so the polygon must be convex.
  draw->AddConvexPolyFilled(points, p.count, colour);
}

// The text of an attribute value on a small black box, its top-left at (x, y).
void DrawAttributeText(ImDrawList* draw, float x, float y, uint8_t value, float size, bool centred) {
  // A byte prints as one or two hexadecimal digits (10 as "A", 255 as "FF"), which fits with room
  // to spare.
  char text[8];
  std::snprintf(text, sizeof text, "%X", value);
  ImFont* font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0, text);
  // Without `centred`, (x, y) is the top-left of the text; with it, the middle. The move comes
  // before the box is drawn so that box and text shift together.
  if (centred) {
    x -= extent.x * 0.5f;
    y -= extent.y * 0.5f;
  }
  draw->AddRectFilled(ImVec2(x - 1, y), ImVec2(x + extent.x + 1, y + extent.y), IM_COL32(0, 0, 0, 170), 2.0f);
  draw->AddText(font, size, ImVec2(x, y), IM_COL32(120, 255, 160, 255), text);
}

// `m` is the size the cell has room for. The interface's font size is the upper limit and 8 the
// lower one for small cells: with a 13-pixel interface font, 20 gives 13, 10 gives 10 and 5 gives
// 8.
float AttributeFontSize(float m) {
  const float ui = ImGui::GetFontSize();
  return ui < m ? ui : std::max(8.0f, m);
}

// The cell across the edge from corner k to corner k + 1 of cell (x, y):
// the cell of the point just outside the edge's middle.
MapCell CellAcrossEdge(const TileMap& map, int32_t x, int32_t y, int32_t k) {
  const CellOutline outline = map.shape.CellCorners(map.tileWidth, map.tileHeight);
  const MapPixel at = map.shape.CellOrigin(map.tileWidth, map.tileHeight, map.height, x, y);
  // The remainder joins the last corner back to corner 0, so `k` may be any edge from 0 to count -
  // 1.
  const CellCorner a = outline.corners[k], b = outline.corners[(k + 1) % outline.count];
  const double mx = at.x + (a.x + b.x) * 0.5, my = at.y + (a.y + b.y) * 0.5;
  const double cx = at.x + map.tileWidth * 0.5, cy = at.y + map.tileHeight * 0.5;
  // Goes on from the cell's centre through the edge's middle by 15% of that distance. On a 16 by
  // 16 square cell the right edge's middle is 8 pixels from the centre, so the point lands 1.2
  // pixels outside, at x = 17.2, and pixel 17 is in the next cell. Floor is needed for the left
  // and top sides, where coordinates can be negative.
  const double px = std::floor(mx + 0.15 * (mx - cx)), py = std::floor(my + 0.15 * (my - cy));
  // The result can lie outside the map, or be the starting cell itself, so callers test for both
  // before using it as a neighbour.
  return map.shape.PixelToCell(map.tileWidth, map.tileHeight, map.height, int32_t(px), int32_t(py));
}

// `inset` is the share of the edge left off at both ends, not a length in pixels: 0.2 on an edge
// from 0 to 10 draws from 2 to 8.
void EdgeLine(ImDrawList* draw, const ScreenPolygon& p, int32_t k, ImU32 colour, float width, float inset = 0) {
  const int32_t n = (k + 1) % p.count;
  float x0 = p.x[k], y0 = p.y[k], x1 = p.x[n], y1 = p.y[n];
  if (inset > 0) {
    // The length is taken before the ends move, so both ends lose the same amount.
    const float dx = x1 - x0, dy = y1 - y0;
    x0 += dx * inset;
    y0 += dy * inset;
    x1 -= dx * inset;
    y1 -= dy * inset;
  }
  // (AddLine puts the ends on pixel centres itself.)
  draw->AddLine(ImVec2(x0, y0), ImVec2(x1, y1), colour, width);
}

// The square-map placement of the active layer's cells on the screen.
SquareCellsOnScreen SquareCells(const App& app, const View& view, const TileMap& grid, float originX, float originY,
                                float zoomX, float zoomY, int32_t ox, int32_t oy) {
  SquareCellsOnScreen at;
  const int32_t gap = ViewCellGap(*app.maps, view);
  at.cellW = float(grid.tileWidth) * zoomX;
  at.cellH = float(grid.tileHeight) * zoomY;
  // The gap is added in screen pixels and isn't scaled by the zoom: a 16-pixel tile at zoom 2 with
  // a gap of 3 has cells 32 wide, 35 apart.
  at.pitchX = at.cellW + float(gap);
  at.pitchY = at.cellH + float(gap);
  // Layer cell 0 lies at canvas pixel -offset; with gaps the offset counts in
  // whole cells of the pitch.
  if (gap > 0) {
    at.originX = originX + GappedX(*app.maps, view, -int64_t(ox), zoomX);
    at.originY = originY + GappedY(*app.maps, view, -int64_t(oy), zoomY);
  } else {
    // Without gaps the offset is simply scaled: an offset of 8 at zoom 2 puts layer cell 0 sixteen
    // screen pixels to the left of the canvas origin.
    at.originX = originX - float(ox) * zoomX;
    at.originY = originY - float(oy) * zoomY;
  }
  return at;
}

}  // namespace

// ---- Lines and numbers -------------------------------------------------------

uint32_t MapGridColour(const MapGridSettings& settings, int32_t index, bool active) {
  return MapGridColour(settings, index, active, g_accentColour);
}

void DrawMapGridLine(ImDrawList* draw, const MapGridSettings& settings, float x0, float y0, float x1, float y1,
                     int64_t index, float thickness, uint32_t colour, uint32_t dark) {
  // `index` is the line's number counted from the layer's own edge, not from the screen, so a
  // width that depends on it stays with the same lines while the view scrolls.
  const float w = MapGridLineWidth(settings, thickness, index);
  // On pixel centres: Dear ImGui's AddLine moves both ends by half a pixel
  // itself, so the line covers the pixels right of and below the boundary.
  const ImVec2 a(x0, y0), b(x1, y1);
  // This style draws a white line over a black one that is 2 wider, leaving a dark rim of 1 on
  // both sides so that it shows on light and dark tiles alike. It takes its strength from the
  // alpha of `dark` and ignores `colour`; the other styles do the reverse.
  if (settings.grid == 4) {
    if (AlphaOf(dark) == 0) return;
    draw->AddLine(a, b, dark, w + 2);
    draw->AddLine(a, b, PackRgba(255, 255, 255, AlphaOf(dark)), w);
    return;
  }
  if (AlphaOf(colour) > 0) draw->AddLine(a, b, colour, w);
}

void DrawTileNumber(ImDrawList* draw, const MapGridSettings& settings, float x, float y, float cw, float ch,
                    uint32_t tile, uint32_t count, float uiScale) {
  const std::string text = TileNumberText(settings, tile, count);
  // The size depends on the number of characters as well as on the cell, so the text must be made
  // first. Below 6 the number is left out altogether.
  const float size = TileNumberFontSize(settings, cw, ch, text.size(), uiScale, ImGui::GetFontSize());
  if (size < 6) return;
  ImFont* font = ImGui::GetFont();
  const ImVec2 at(x + 2, y + 1);
  const uint32_t colour = TileNumberColour(settings, g_accentColour);
  const uint32_t backing = TileNumberBacking(colour);
  // The backing goes down before the number so the number lies on top: 2 is a filled box around
  // the text, 1 a copy of the text shifted by one pixel as a shadow, and other values give the
  // bare number.
  if (settings.backing == 2) {
    const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0, text.c_str());
    draw->AddRectFilled(ImVec2(at.x - 1, at.y), ImVec2(at.x + extent.x + 1, at.y + extent.y), backing, 2.0f);
  } else if (settings.backing == 1) {
    draw->AddText(font, size, ImVec2(at.x + 1, at.y + 1), backing, text.c_str());
  }
  draw->AddText(font, size, at, colour, text.c_str());
}

void DrawShapedMapGrid(const TileMap& map, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY,
                       float clipX0, float clipY0, float clipX1, float clipY1, uint32_t colour, float width,
                       bool outlined, bool unclipped) {
  const CellRange range = map.VisibleCellRange(originX, originY, zoomX, zoomY, clipX0, clipY0, clipX1, clipY1,
                                               unclipped);
  // Zoomed far out, the grid disappears as a whole instead of being drawn in part.
  if (!range.any || range.Count() > kMostGridCells) return;
  const uint8_t alpha = AlphaOf(colour);
  for (int32_t y = range.y0; y <= range.y1; ++y)
    for (int32_t x = range.x0; x <= range.x1; ++x) {
      const ScreenPolygon p = map.CellPolygon(originX, originY, zoomX, zoomY, x, y);
      // Skips cells without an area and those above or below the clip rectangle. Corner 0 is taken
      // as the upper end of the cell and the corner opposite, count / 2, as the lower one, so this
      // depends on the order in which CellPolygon gives the corners.
      if (p.count < 3 || p.y[0] > clipY1 + 1 || p.y[p.count / 2] < clipY0 - 1) continue;
      if (outlined) {
        // Black goes first and 2 wider, so the white line on top keeps a dark rim, as in
        // DrawMapGridLine.
        ClosedOutline(draw, p, PackRgba(0, 0, 0, alpha), width + 2);
        ClosedOutline(draw, p, PackRgba(255, 255, 255, alpha), width);
      } else {
        ClosedOutline(draw, p, colour, width);
      }
    }
}

void OutlineMapCells(ImDrawList* draw, const SquareCellsOnScreen& at, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     bool filled) {
  // Both corners are inclusive and may come in either order, since a stroke can be dragged left or
  // up from its start.
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  const ImVec2 a(at.originX + float(x0) * at.pitchX, at.originY + float(y0) * at.pitchY);
  // The last cell adds its own size and not the pitch, so the gap after it stays outside. With
  // cells 32 wide and 35 apart, cells 2 to 4 reach from 70 to 4 * 35 + 32 = 172: three cells and
  // two gaps.
  const ImVec2 b(at.originX + float(x1) * at.pitchX + at.cellW, at.originY + float(y1) * at.pitchY + at.cellH);
  if (filled) draw->AddRectFilled(a, b, OverlayAccent(64));
  // The wide dark line under the thin accent line keeps the outline visible on tiles of the
  // accent's own colour.
  draw->AddRect(a, b, IM_COL32(0, 0, 0, 200), 0, 0, 3.0f);
  draw->AddRect(a, b, OverlayAccent(255), 0, 0, 1.5f);
}

void OutlineShapedMapCells(ImDrawList* draw, const TileMap& map, float originX, float originY, float zoomX,
                           float zoomY, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool filled) {
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  // Counted in 64 bits because the corners come from a drag or a brush, and the product of two
  // 32-bit spans could overflow. Above the limit nothing is outlined.
  if ((int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1) > kMostOutlinedCells) return;
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) {
      // Cells that aren't square don't join into a rectangle on the screen, so the block is shown
      // cell by cell.
      const ScreenPolygon p = map.CellPolygon(originX, originY, zoomX, zoomY, x, y);
      if (filled) FilledPolygon(draw, p, OverlayAccent(64));
      ClosedOutline(draw, p, IM_COL32(0, 0, 0, 200), 3.0f);
      ClosedOutline(draw, p, OverlayAccent(255), 1.5f);
    }
}

// ---- The grid over the map's layers -------------------------------------------

void map_windows::DrawMapLayerGrids(App& app, View* view, ImDrawList* draw, float originX, float originY, float zoomX,
                                    float zoomY, float clipX0, float clipY0, float clipX1, float clipY1) {
  Session* session = view ? view->session : nullptr;
  // A view with gaps between its cells gets no lines from here.
  if (!session || !session->Kind().Has(ContentPart::Map) || ViewCellGap(*app.maps, *view) > 0) return;
  // Written as a negation so that a NaN zoom is refused along with 0 and negative ones; the code
  // below divides by both zooms.
  if (!(zoomX > 0) || !(zoomY > 0)) return;
  const MapData& map = *session->map;
  const int32_t W = session->Head().width, H = session->Head().height;
  // The canvas's visible rectangle on the screen.
  const float vx0 = std::max(clipX0, originX), vy0 = std::max(clipY0, originY);
  const float vx1 = std::min(clipX1, originX + float(W) * zoomX), vy1 = std::min(clipY1, originY + float(H) * zoomY);
  if (vx1 <= vx0 || vy1 <= vy0) return;
  const MapGridSettings& s = app.maps->grid.settings;
  for (int32_t i = 0; i < map.LayerCount(); ++i) {
    // A map without layer records still has a grid to draw. It then counts as visible, not
    // repeating and without column scroll, so each later use of `record` has to allow for null.
    const MapLayerInfo* record = map.layers.empty() ? nullptr : &map.layers[size_t(i)];
    if (record && (!record->visible || !record->showGrid || record->IsObjectLayer() || record->IsImageLayer()))
      continue;
    const TileMap* grid = map.LayerGrid(i);
    if (!grid || grid->tileWidth < 1 || grid->tileHeight < 1) continue;
    const int32_t cw = grid->tileWidth, ch = grid->tileHeight;
    // Cells under 4 screen pixels would turn into a solid mass of lines. A 16-pixel tile still
    // gets its grid at zoom 0.25 (4 pixels) but not at 0.2 (3.2).
    if (float(cw) * zoomX < 4 || float(ch) * zoomY < 4) continue;
    const bool active = i == map.activeLayer;
    const uint32_t colour = MapGridColour(s, i, active);
    const uint32_t dark = PackRgba(0, 0, 0, AlphaOf(colour));
    // Style 0 makes the active layer's lines half a pixel thicker; the other styles use the set
    // width for active and inactive layers alike.
    const float thickness = float(s.width) + (s.grid == 0 && active ? 0.5f : 0.0f);
    const bool wrap = record && record->wrap;
    int32_t ox = 0, oy = 0;
    MapLayerOffset(map.layers, i, ox, oy);
    if (grid->shape.kind != MapShape::kSquare) {
      // The shaped grid knows nothing of the layer's offset, so the origin is moved by it here.
      // The rest of the loop body is for square cells.
      DrawShapedMapGrid(*grid, draw, originX - float(ox) * zoomX, originY - float(oy) * zoomY, zoomX, zoomY, vx0, vy0,
                        vx1, vy1, colour, thickness, s.grid == 4, wrap);
      continue;
    }
    const int64_t lw = int64_t(grid->width) * cw, lh = int64_t(grid->height) * ch;
    if (lw <= 0 || lh <= 0) continue;
    // The rectangle the lines are cut to: the layer's own, or the whole
    // visible canvas when it repeats.
    float rx0 = vx0, ry0 = vy0, rx1 = vx1, ry1 = vy1;
    if (!wrap) {
      // On the canvas a layer covers the pixels from -ox to lw - ox. A layer 128 wide with offset
      // 8 thus runs from -8 to 120, and its lines are cut to that part.
      rx0 = std::max(rx0, originX + float(-ox) * zoomX);
      ry0 = std::max(ry0, originY + float(-oy) * zoomY);
      rx1 = std::min(rx1, originX + float(lw - ox) * zoomX);
      ry1 = std::min(ry1, originY + float(lh - oy) * zoomY);
      if (rx1 < rx0 || ry1 < ry0) continue;
    }
    // Vertical lines at the visible columns.
    const int64_t xFrom = std::max<int64_t>(0, int64_t(std::floor((vx0 - originX) / zoomX)) - 1);
    const int64_t xTo = std::min<int64_t>(W, int64_t(std::ceil((vx1 - originX) / zoomX)) + 1);
    // Starts at the first canvas column where ox + x is a multiple of the cell width. With cells
    // of 8, ox = 3 and xFrom = 0 the remainder of -3 is 5, and 3 + 5 = 8 is a cell boundary; from
    // there one step per cell stays on boundaries.
    for (int64_t x = xFrom + GridModulo(-(ox + xFrom), cw); x <= xTo; x += cw) {
      // `p` is the line's pixel within the layer. On a repeating layer it is brought back into
      // 0..lw - 1, so the copies number their lines alike; otherwise p == lw is let through,
      // because it is the layer's closing edge.
      int64_t p = ox + x;
      if (wrap)
        p = GridModulo(p, lw);
      else if (p < 0 || p > lw)
        continue;
      const float sx = originX + float(x) * zoomX;
      if (sx < vx0 - 1 || sx > vx1 + 1) continue;
      DrawMapGridLine(draw, s, sx, ry0, sx, ry1, GridFloorDivide(p, cw), thickness, colour, dark);
    }
    const int64_t yFrom = std::max<int64_t>(0, int64_t(std::floor((vy0 - originY) / zoomY)) - 1);
    const int64_t yTo = std::min<int64_t>(H, int64_t(std::ceil((vy1 - originY) / zoomY)) + 1);
    // One band of columns at a time, each with its own vertical shift; the
    // whole width in one band without column scroll.
    auto rows = [&](float bx0, float bx1, int64_t shift) {
      // The same first-line rule as for the columns, with the band's vertical shift added to the
      // layer's offset.
      for (int64_t r = yFrom + GridModulo(-(shift + oy + yFrom), ch); r <= yTo; r += ch) {
        int64_t q = shift + oy + r;
        if (wrap)
          q = GridModulo(q, lh);
        else if (q < 0 || q > lh)
          continue;
        const float sy = originY + float(r) * zoomY;
        if (sy < vy0 - 1 || sy > vy1 + 1) continue;
        DrawMapGridLine(draw, s, bx0, sy, bx1, sy, GridFloorDivide(q, ch), thickness, colour, dark);
      }
    };
    if (!record || record->columnScrolls.empty()) {
      // The vertical lines drawn above are the same with or without column scroll, since the
      // scroll moves columns up and down only.
      rows(rx0, rx1, 0);
      continue;
    }
    // A column width of 0 or less would make the band loop divide by zero or stand still.
    const int64_t band = std::max(1, record->columnWidth);
    const int32_t origin = ColumnScrollOrigin(map.layers, i);
    const int32_t phase = ColumnScrollPhase(*record, app.maps->columnScroll.clock);
    const int64_t n = int64_t(record->columnScrolls.size());
    // Goes back to the start of the band that holds xFrom. With xFrom = 10, origin = 3 and bands
    // of 16, 10 - 13 gives -3, and -3 + 3 = 0 is a band boundary. Starting at xFrom itself would
    // put the later bands out of step.
    for (int64_t b = xFrom - GridModulo(xFrom + origin, band); b <= xTo; b += band) {
      const int64_t k = GridFloorDivide(b + origin, band);
      // The scroll values repeat across the canvas and the phase moves which one a band takes.
      // With 20 values and phase 0, band -1 uses value 19 and band 20 uses value 0.
      const int64_t v = record->columnScrolls[size_t(GridModulo(k + phase, n))];
      const float bx0 = std::max(rx0, originX + float(b) * zoomX);
      const float bx1 = std::min(rx1, originX + float(b + band) * zoomX);
      // The first and last bands are cut to the layer's rectangle, and one that falls wholly
      // outside it has no width left and is skipped.
      if (bx1 > bx0) rows(bx0, bx1, v);
    }
  }
}

// ---- The hover over the active layer -------------------------------------------

void map_windows::DrawMapHover(App& app, View* view, ImDrawList* draw, float originX, float originY, float zoomX,
                               float zoomY) {
  Session* session = view ? view->session : nullptr;
  if (!session || !session->Kind().Has(ContentPart::Map)) return;
  // These two come before the active layer is looked at, so they also appear when that layer holds
  // objects or an image and the rest of this method is skipped. The later marks are drawn over
  // them.
  DrawAutomapOverlay(app, view, draw, originX, originY, zoomX, zoomY);
  OverlayDrawMapObjects(app, view, draw, originX, originY, zoomX, zoomY);
  MapData& map = *session->map;
  const int32_t a = map.activeLayer;
  // An empty layer list passes, because such a map is drawn from `liveMap` alone. With layers
  // present, an active index that doesn't exist, an object layer and an image layer have no cells
  // to mark.
  if (!map.layers.empty() &&
      (!map.HasLayer(a) || map.layers[size_t(a)].IsObjectLayer() || map.layers[size_t(a)].IsImageLayer()))
    return;
  const TileMap& grid = map.liveMap;
  if (grid.width <= 0 || grid.height <= 0) return;
  int32_t ox = 0, oy = 0;
  MapLayerOffset(map.layers, a, ox, oy);
  if (map.HasLayer(a) && !map.layers.empty() && !map.layers[size_t(a)].columnScrolls.empty()) {
    const MapLayerInfo& layer = map.layers[size_t(a)];
    // On a layer with column scroll the vertical offset depends on the column, so the shift under
    // the pointer is added. The cell looked up further down and its outline both use this same
    // `oy`.
    oy += ColumnScrollShift(layer, ColumnScrollOrigin(map.layers, a),
                            ColumnScrollPhase(layer, app.maps->columnScroll.clock), view->pointerX);
  }
  if (grid.shape.kind != MapShape::kSquare) {
    map_windows::DrawShapedMapHover(app, view, draw, originX - float(ox) * zoomX, originY - float(oy) * zoomY, zoomX, zoomY);
    return;
  }
  const SquareCellsOnScreen at = SquareCells(app, *view, grid, originX, originY, zoomX, zoomY, ox, oy);
  const float w = at.cellW, h = at.cellH;
  if (!(at.pitchX > 0) || !(at.pitchY > 0)) return;
  const ImVec2 clipMin = draw->GetClipRectMin(), clipMax = draw->GetClipRectMax();
  // The start is clamped to 0..width and the end to -1..width - 1, so a layer out of sight gives
  // an empty loop: past the right side the range is 0 to -1, past the left side width to width -
  // 1. Clamping as a double also keeps far-off positions from overflowing the cast.
  const int32_t cx0 = int32_t(std::clamp<double>(std::floor((clipMin.x - at.originX) / at.pitchX), 0, grid.width));
  const int32_t cy0 = int32_t(std::clamp<double>(std::floor((clipMin.y - at.originY) / at.pitchY), 0, grid.height));
  const int32_t cx1 = int32_t(std::clamp<double>(std::floor((clipMax.x - at.originX) / at.pitchX), -1, grid.width - 1));
  const int32_t cy1 =
      int32_t(std::clamp<double>(std::floor((clipMax.y - at.originY) / at.pitchY), -1, grid.height - 1));
  // Visits the visible cells row by row and hands over the cell's top-left on the screen; the
  // three kinds of marks below share it.
  auto each = [&](auto&& visit) {
    for (int32_t y = cy0; y <= cy1; ++y)
      for (int32_t x = cx0; x <= cx1; ++x) {
        const TileCell cell = grid.At(x, y);
        visit(x, y, cell, at.originX + float(x) * at.pitchX, at.originY + float(y) * at.pitchY);
      }
  };
  // Priority marks.
  if (OverlayShowPriority(app) && w >= 4 && h >= 4) {
    // The corner triangle's legs follow the shorter side of the cell, so it stays a corner mark on
    // wide or tall tiles.
    const float leg = 0.35f * std::min(w, h);
    each([&](int32_t, int32_t, const TileCell& cell, float sx, float sy) {
      if (cell.IsEmpty() || !cell.priority) return;
      draw->AddTriangleFilled(ImVec2(sx, sy), ImVec2(sx + leg, sy), ImVec2(sx, sy + leg), IM_COL32(255, 230, 40, 230));
      draw->AddRect(ImVec2(sx + 0.5f, sy + 0.5f), ImVec2(sx + w - 0.5f, sy + h - 0.5f), IM_COL32(255, 230, 40, 120));
    });
  }
  // Tile numbers.
  if (app.maps->grid.settings.numbers && !app.maps->overview.onCanvas && w >= 8 && h >= 7) {
    const uint32_t count = LayerTileCount(app, *session, a, grid);
    each([&](int32_t, int32_t, const TileCell& cell, float sx, float sy) {
      if (!cell.IsEmpty())
        DrawTileNumber(draw, app.maps->grid.settings, sx, sy, w, h, uint32_t(cell.tile), count, app.shell.dpiScale);
    });
  }
  // Attributes.
  if (OverlayShowAttributes(app) && w >= 10 && h >= 8) {
    // Both sides limit the size, as the text may take two digits. A cell of 32 by 32 screen pixels
    // allows min(19.2, 14.4) = 14.4, which AttributeFontSize then holds to the interface's font
    // size.
    const float size = AttributeFontSize(std::min(0.6f * h, 0.45f * w));
    each([&](int32_t, int32_t, const TileCell& cell, float sx, float sy) {
      if (cell.attributes != 0) DrawAttributeText(draw, sx + 2, sy + 1, cell.attributes, size, false);
    });
  }
  if (app.tilesets->collision.showCollisionOnMaps)
    DrawCollisionOverlay(app, view, draw, at.originX, at.originY, at.pitchX, at.pitchY, zoomX, zoomY);
  OverlayDrawBlockLabels(app, view, draw, at);
  // A stroke under way: its rectangle.
  const MapStrokeNow stroke = OverlayMapStroke(app, *view);
  // While a stroke is under way the brush outline is left out, and the stroke's rectangle appears
  // only for a pick-up or a rectangle tool. Block placement gets neither from here.
  if (stroke.active) {
    const bool rectangle = app.strokes->tools.tool == Tool::Rectangle || app.strokes->tools.tool == Tool::FilledRectangle;
    if (!stroke.blockPlacement && (stroke.pickUp || rectangle))
      OutlineMapCells(draw, at, stroke.start.x, stroke.start.y, stroke.current.x, stroke.current.y, true);
    return;
  }
  // The cells the brush covers under the pointer.
  if (!OverlayPointerFree(app, *view)) return;
  // The pointer is in canvas pixels, and adding the offset turns it into a layer pixel, the
  // reverse of what SquareCells does to the origin.
  const MapCell cell = grid.shape.PixelToCell(grid.tileWidth, grid.tileHeight, grid.height, view->pointerX + ox,
                                              view->pointerY + oy);
  // Where blocks are painted the brush's size means nothing; the block labels drawn above already
  // show the step under the pointer.
  if (OverlayCanPaintBlocks(app, *session)) return;
  const TileBrush brush = app.maps->EffectiveMapBrush();
  // The brush hangs right and down from the pointer's cell. OutlineMapCells takes inclusive
  // corners, hence the - 1: 3 cells wide at cell 5 is 5 to 7. An empty brush still marks one cell.
  OutlineMapCells(draw, at, cell.x, cell.y, cell.x + std::max(1, brush.width) - 1,
                  cell.y + std::max(1, brush.height) - 1, false);
}

void map_windows::DrawShapedMapHover(App& app, View* view, ImDrawList* draw, float originX, float originY, float zoomX,
                                     float zoomY) {
  // Expects a view with a map session and a live grid that isn't empty, which DrawMapHover has
  // checked. Its origin already contains the layer's offset and column scroll, so neither may be
  // added again here.
  Session* session = view->session;
  MapData& map = *session->map;
  const TileMap& grid = map.liveMap;
  const float w = float(grid.tileWidth) * zoomX, h = float(grid.tileHeight) * zoomY;
  const ImVec2 clipMin = draw->GetClipRectMin(), clipMax = draw->GetClipRectMax();
  const CellRange range =
      grid.VisibleCellRange(originX, originY, zoomX, zoomY, clipMin.x, clipMin.y, clipMax.x, clipMax.y, false);
  // Too many visible cells drop the edges, numbers and attributes, but the stroke and the brush
  // below are still shown.
  if (range.any && range.Count() <= kMostGridCells) {
    map_windows::DrawShapedBlockEdges(app, view, draw, originX, originY, zoomX, zoomY, range);
    auto centre = [&](int32_t x, int32_t y) {
      // CellOrigin gives the top-left of the cell's tile-sized box in layer pixels; half a tile
      // further is the middle, which lies inside the cell's shape where the box's corners may not.
      const MapPixel o = grid.shape.CellOrigin(grid.tileWidth, grid.tileHeight, grid.height, x, y);
      return ImVec2(originX + (float(o.x) + grid.tileWidth * 0.5f) * zoomX,
                    originY + (float(o.y) + grid.tileHeight * 0.5f) * zoomY);
    };
    if (app.maps->grid.settings.numbers && !app.maps->overview.onCanvas && w >= 12 && h >= 9) {
      const uint32_t count = LayerTileCount(app, *session, map.activeLayer, grid);
      for (int32_t y = range.y0; y <= range.y1; ++y)
        for (int32_t x = range.x0; x <= range.x1; ++x) {
          const TileCell cell = grid.At(x, y);
          if (cell.IsEmpty()) continue;
          const ImVec2 c = centre(x, y);
          // The number gets the middle half of the box, as a diamond or hexagon doesn't reach the
          // corners: a cell of 64 by 32 screen pixels leaves 32 by 16 for the text.
          DrawTileNumber(draw, app.maps->grid.settings, c.x - w / 4, c.y - h / 4, w / 2, h / 2, uint32_t(cell.tile),
                         count, app.shell.dpiScale);
        }
    }
    if (OverlayShowAttributes(app) && w >= 14 && h >= 10) {
      const float size = AttributeFontSize(std::min(0.45f * h, 0.3f * w));
      for (int32_t y = range.y0; y <= range.y1; ++y)
        for (int32_t x = range.x0; x <= range.x1; ++x) {
          const TileCell cell = grid.At(x, y);
          if (cell.attributes == 0) continue;
          const ImVec2 c = centre(x, y);
          DrawAttributeText(draw, c.x, c.y, cell.attributes, size, true);
        }
    }
  }
  const MapStrokeNow stroke = OverlayMapStroke(app, *view);
  if (stroke.active) {
    const bool rectangle = app.strokes->tools.tool == Tool::Rectangle || app.strokes->tools.tool == Tool::FilledRectangle;
    if (!stroke.blockPlacement && (stroke.pickUp || rectangle))
      OutlineShapedMapCells(draw, grid, originX, originY, zoomX, zoomY, stroke.start.x, stroke.start.y,
                            stroke.current.x, stroke.current.y, true);
    return;
  }
  if (!OverlayPointerFree(app, *view)) return;
  // The pointer's layer pixel: the origin given is already moved by the offset.
  const int32_t lx = int32_t(std::floor((view->pictureX + (float(view->pointerX) + 0.5f) * zoomX - originX) / zoomX));
  const int32_t ly = int32_t(std::floor((view->pictureY + (float(view->pointerY) + 0.5f) * zoomY - originY) / zoomY));
  const MapCell cell = grid.shape.PixelToCell(grid.tileWidth, grid.tileHeight, grid.height, lx, ly);
  if (OverlayCanPaintBlocks(app, *session)) return;
  const TileBrush variation = OverlayBrushVariationAt(app, app.maps->EffectiveMapBrush(), cell.x, cell.y);
  // On a staggered map the brush may have to be rearranged for the row or column it lands on. The
  // outline therefore uses the brush and the corner returned here, not the pointer's cell and the
  // brush's own size.
  const PlacedBrush placed = StaggeredBrushAt(variation, grid.shape, cell.x, cell.y);
  if (int64_t(placed.brush.width) * placed.brush.height > kMostOutlinedCells) return;
  for (int32_t r = 0; r < placed.brush.height; ++r)
    for (int32_t c = 0; c < placed.brush.width; ++c)
      if (!placed.brush.Skips(c, r))
        OutlineShapedMapCells(draw, grid, originX, originY, zoomX, zoomY, placed.x + c, placed.y + r, placed.x + c,
                              placed.y + r, false);
}

// ---- The selection and block edges on maps that are not square -------------------

void map_windows::DrawShapedMapSelection(View* view, ImDrawList* draw, float originX, float originY,
                                         float zoomX, float zoomY, float clipX0, float clipY0, float clipX1,
                                         float clipY1) {
  Session* session = view ? view->session : nullptr;
  if (!session || !session->Kind().Has(ContentPart::Map) || session->selection.Empty()) return;
  const TileMap& grid = session->map->liveMap;
  const CellRange range =
      grid.VisibleCellRange(originX, originY, zoomX, zoomY, clipX0, clipY0, clipX1, clipY1, false);
  if (!range.any || range.Count() > kMostGridCells) return;
  const Selection& selection = session->selection;
  // Only cells both in view and within the selection's bounds are visited. If the two don't
  // overlap, the end lies before the start and the loops do nothing.
  const int32_t x0 = std::max(range.x0, selection.bounds.x0), y0 = std::max(range.y0, selection.bounds.y0);
  const int32_t x1 = std::min(range.x1, selection.bounds.x1), y1 = std::min(range.y1, selection.bounds.y1);
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) {
      if (!selection.Selected(x, y)) continue;
      const ScreenPolygon p = grid.CellPolygon(originX, originY, zoomX, zoomY, x, y);
      for (int32_t k = 0; k < p.count; ++k) {
        // An edge shared by two selected cells is left out, so what remains is the outline of the
        // selected area. A neighbour outside the map, or a lookup that comes back to the same
        // cell, counts as not selected, which closes the outline at the map's border.
        const MapCell across = CellAcrossEdge(grid, x, y, k);
        if (grid.Contains(across.x, across.y) && selection.Selected(across.x, across.y) &&
            !(across.x == x && across.y == y))
          continue;
        // Black on top of a wider white line, so the outline can be seen on both dark and light
        // tiles.
        EdgeLine(draw, p, k, IM_COL32(255, 255, 255, 230), 3);
        EdgeLine(draw, p, k, IM_COL32(0, 0, 0, 255), 1);
      }
    }
}

void map_windows::DrawShapedBlockEdges(App& app, View* view, ImDrawList* draw, float originX, float originY,
                                       float zoomX, float zoomY, const CellRange& range) {
  Session* session = view ? view->session : nullptr;
  if (!session || !session->Kind().Has(ContentPart::Map) || !OverlayShowBlockEdges(app)) return;
  MapData& map = *session->map;
  // An active index that HasLayer accepts isn't enough: the layer list itself must have entries,
  // because the block data is read from it.
  if (!map.HasLayer(map.activeLayer) || map.layers.empty()) return;
  const MapLayerInfo& layer = map.layers[size_t(map.activeLayer)];
  const TileMap& grid = map.liveMap;
  const int32_t bw = layer.blocks.width, bh = layer.blocks.height;
  // A layer without a block size has no edges to show, and blocks less than 8 screen pixels wide
  // are left out as too dense.
  if (bw <= 0 || bh <= 0 || float(bw * grid.tileWidth) * zoomX < 8) return;
  const bool chunks = layer.chunks.width >= 1 && layer.chunks.height >= 1;
  // The chunk size is held in blocks and turned into cells here: blocks 2 wide in chunks of 4 make
  // a chunk edge every 8 cells. The max only prevents a division by zero when there are no chunks,
  // in which case chunkOf isn't called.
  const int64_t cw = int64_t(bw) * std::max(1, layer.chunks.width),
                chh = int64_t(bh) * std::max(1, layer.chunks.height);
  // Rounded up so that a block cut off by the map's right side has its own place: 21 cells with
  // blocks of 2 give 11 columns.
  const int32_t columns = (grid.width + bw - 1) / bw;
  auto blockOf = [&](int32_t x, int32_t y) { return std::pair(GridFloorDivide(x, bw), GridFloorDivide(y, bh)); };
  auto chunkOf = [&](int32_t x, int32_t y) { return std::pair(GridFloorDivide(x, cw), GridFloorDivide(y, chh)); };
  for (int32_t y = range.y0; y <= range.y1; ++y)
    for (int32_t x = range.x0; x <= range.x1; ++x) {
      const ScreenPolygon p = grid.CellPolygon(originX, originY, zoomX, zoomY, x, y);
      // Placements are stored row by row. With blocks of 2 by 2 and 11 columns, cell (5, 3)
      // belongs to block (2, 1), which is place 1 * 11 + 2 = 13.
      const size_t place = size_t(y / bh) * size_t(columns) + size_t(x / bw);
      // The list may be shorter than the grid needs, so the place is checked before it is read. A
      // negative block number means no block is placed there, and then there is nothing the cell
      // could differ from.
      const bool changed = place < layer.blockPlacements.size() && layer.blockPlacements[place].block >= 0 &&
                           OverlayBlockCellChanged(layer, grid, x, y);
      for (int32_t k = 0; k < p.count; ++k) {
        // Marks a changed cell with the middle 60% of its sides. The full-length block and chunk
        // edges are drawn after it and stay recognisable at the corners.
        if (changed) EdgeLine(draw, p, k, IM_COL32(255, 150, 30, 235), 2, 0.2f);
        const MapCell across = CellAcrossEdge(grid, x, y, k);
        const bool none = !grid.Contains(across.x, across.y) || (across.x == x && across.y == y);
        // The chunk test comes first because a chunk border is a block border too; the stronger
        // line then replaces the thin one. The map's border counts as a chunk edge when there are
        // chunks, and otherwise as a block edge.
        if (chunks && (none || chunkOf(across.x, across.y) != chunkOf(x, y)))
          EdgeLine(draw, p, k, IM_COL32(255, 200, 60, 230), 3);
        else if (none || blockOf(across.x, across.y) != blockOf(x, y))
          EdgeLine(draw, p, k, OverlayAccent(192), 1.5f);
      }
    }
}

// ---- The shape controls ------------------------------------------------------------

bool DrawMapShapeChooser(MapShape& shape, int32_t tileWidth, int32_t tileHeight, float uiScale) {
  // `shape` is changed in place, and the return value tells the caller that a control was used in
  // this frame. Picking the entry that is already chosen returns true as well.
  bool chose = false;
  // The tile size is needed because the kind alone doesn't decide the entry: a brick map is a
  // hexagonal one with particular measures.
  const int32_t shown = ShapeItemOf(shape, tileWidth, tileHeight);
  if (ImGui::BeginCombo("Shape", kShapeItemNames[shown])) {
    for (int32_t i = 0; i < 5; ++i)
      if (ImGui::Selectable(kShapeItemNames[i], i == shown)) {
        ChooseShapeItem(shape, i, tileWidth, tileHeight);
        chose = true;
      }
    ImGui::EndCombo();
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "Square: rows and columns.\nIsometric: diamonds on a turned grid (x runs down to the right, y down to the "
        "left); the map is a big diamond.\nIsometric, staggered: diamonds with every other row (or column) shifted "
        "half a tile, so the map stays a rectangle.\nHexagonal: hexes, staggered the same way. As Tiled's "
        "orientations: its maps open as they look there.\nBrick: rectangles with every other row (or column) "
        "shifted half a tile, as Godot's half-offset squares (in Tiled,\na hex map whose straight edges are the "
        "whole tile).\nEach cell's tile is drawn in its tile-sized box; only its pixels inside the cell's shape "
        "show.");
  // Tested after the list above, so a shape picked in this frame shows or hides its stagger
  // controls at once.
  if (shape.HasStagger()) {
    if (ImGui::RadioButton("Rows shifted", shape.staggerAxis == 0)) {
      // Changing the axis goes through a function that takes the tile size, whereas the odd or
      // even choice below is a plain field.
      ChooseStaggerAxis(shape, 0, tileWidth, tileHeight);
      chose = true;
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("Every other row shifted across (Tiled's stagger axis Y): hexes with a point at the top.");
    ImGui::SameLine();
    if (ImGui::RadioButton("Columns shifted", shape.staggerAxis == 1)) {
      ChooseStaggerAxis(shape, 1, tileWidth, tileHeight);
      chose = true;
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("Every other column shifted down (stagger axis X): hexes flat at the top.");
    if (ImGui::RadioButton("Odd ones", shape.staggerIndex == 0)) {
      shape.staggerIndex = 0;
      chose = true;
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("Rows (or columns) 1, 3, 5... are the shifted ones (Tiled's stagger index \"odd\").");
    ImGui::SameLine();
    if (ImGui::RadioButton("Even ones", shape.staggerIndex == 1)) {
      shape.staggerIndex = 1;
      chose = true;
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("Rows (or columns) 0, 2, 4... are the shifted ones (stagger index \"even\").");
  }
  // Bricks are stored as hexagonal, but their straight edge follows from the tile, so the field is
  // hidden for them.
  if (shape.kind == MapShape::kHexagonal && !IsBrickShape(shape, tileWidth, tileHeight)) {
    int value = shape.hexSide;
    // Edits a copy, so that the typed number reaches the shape through SetStraightEdge together
    // with the tile size. The buttons step by 1, or by 100 with Ctrl held.
    if (ImGui::InputInt("Straight edge", &value, 1, 100)) {
      SetStraightEdge(shape, value, tileWidth, tileHeight);
      chose = true;
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "The length of a hex's straight sides, in pixels (Tiled's hex side length): the tile's width and "
          "height\nalone don't fix the shape. 0 makes diamonds (a staggered isometric map).");
  }
  // A preview of a few cells of the shape.
  const ImVec2 size(160 * uiScale, 90 * uiScale);
  // The position must be read before Dummy, which reserves the space and moves the cursor past it;
  // the preview is then painted into that space.
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(a, ImVec2(a.x + size.x, a.y + size.y), ImGui::GetColorU32(ImGuiCol_FrameBg), 3.0f);
  // A map with sizes and a shape but no tiles: the preview asks it for cell outlines and doesn't
  // read a cell.
  TileMap sample;
  sample.tileWidth = std::max(2, tileWidth);
  sample.tileHeight = std::max(2, tileHeight);
  sample.shape = shape;
  sample.width = 4;
  // An isometric map gets as many rows as columns so that its big diamond comes out even; the
  // others do with 3 rows.
  sample.height = shape.kind == MapShape::kIsometric ? 4 : 3;
  const MapPixel extent = shape.PixelSize(sample.tileWidth, sample.tileHeight, sample.width, sample.height);
  if (extent.x > 0 && extent.y > 0) {
    // The smaller ratio makes the whole sample fit, and the rest is split evenly on both sides. A
    // sample of 64 by 48 in 160 by 90 gives min(2.5, 1.875) = 1.875, so it is 120 wide with 20
    // free to the left and right. The test above keeps an empty extent from dividing by zero.
    const float z = std::min(size.x / float(extent.x), size.y / float(extent.y));
    const float ox = a.x + (size.x - float(extent.x) * z) * 0.5f, oy = a.y + (size.y - float(extent.y) * z) * 0.5f;
    for (int32_t y = 0; y < sample.height; ++y)
      for (int32_t x = 0; x < sample.width; ++x) {
        const ScreenPolygon p = sample.CellPolygon(ox, oy, z, z, x, y);
        // Two greens alternate by the parity of x + y, so neighbours in a row or column of cells
        // differ.
        FilledPolygon(draw, p, (x + y) % 2 == 0 ? IM_COL32(120, 180, 110, 255) : IM_COL32(90, 150, 90, 255));
        ClosedOutline(draw, p, IM_COL32(30, 50, 30, 255), 1.0f);
      }
  }
  return chose;
}

}  // namespace qrl
