// A tile map's canvas sized to its layers once a frame, and a canvas pixel
// turned into a pixel of the active layer.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/module.h"
#include "app/session.h"
#include "app/maps/maps_module.h"
#include "app/canvas_view_maths.h"
#include "app/content_kind.h"
#include "app/maps/map_layers.h"
#include "document/column_scroll.h"
#include "document/layer_placement.h"

namespace qrl {

namespace {

// Finds the box that the layers' pixel rectangles cover, shifts the layers so that its corner lies
// at 0, 0, and writes its size into the session's head. Views of the session are panned by the
// same move, so the art stays put on the screen. The pointer status goes the other way: a canvas
// pixel plus the active layer's offset and column scroll, wrapped if the layer repeats, then
// looked up as a cell. Box edges are summed in 64 bits, and moves and pixels are held to 32 when
// handed on.
int32_t MapCanvasHeld(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The pixel size of a layer's grid: an image layer's cells as plain
// rectangles, any other by its shape.
MapPixel MapCanvasLayerSize(const MapLayerInfo& layer, const TileMap& grid) {
  if (layer.IsImageLayer()) return {int64_t(grid.width) * grid.tileWidth, int64_t(grid.height) * grid.tileHeight};
  return grid.shape.PixelSize(grid.tileWidth, grid.tileHeight, grid.width, grid.height);
}

// The % of C++ keeps the sign of a: -1 % 4 is -1, and adding 4 before the second % gives 3. n must
// be above 0.
int64_t FloorMod(int64_t a, int64_t n) { return ((a % n) + n) % n; }

}  // namespace

void MapModule::FitMapCanvas(Session* session) {
  if (!session || !session->Kind().Has(ContentPart::Map) || session->map->layers.empty()) return;
  MapData& map = *session->map;
  CanvasHead& doc = session->Head();
  std::vector<MapLayerInfo>& layers = map.layers;
  int64_t minX = std::numeric_limits<int32_t>::max(), minY = minX;
  int64_t maxX = std::numeric_limits<int32_t>::min(), maxY = maxX;
  bool counted = false;
  for (int32_t i = 0; i < int32_t(layers.size()); ++i) {
    const MapLayerInfo& layer = layers[size_t(i)];
    const TileMap& grid = LayerTileMap(map, i);
    // A wrapping layer has no edge to fit, and an empty grid has no area. If no layer is left to
    // count, the size of layer 0 is used below.
    if (layer.wrap || grid.width < 1 || grid.height < 1) continue;
    int32_t ox = 0, oy = 0;
    MapLayerOffset(layers, i, ox, oy);
    // The tiles' drawing offset moves the art within the canvas, as the
    // program that gave it draws it; it doesn't widen the canvas.
    ox += layer.tileOffsetX;
    oy += layer.tileOffsetY;
    int64_t up = 0, right = 0;
    // Art larger than its cell sticks out at the top and the right: 16 x 24 art on 16 x 16 cells
    // gives up = 8 and right = 0.
    if (grid.ArtWidth() != grid.tileWidth || grid.ArtHeight() != grid.tileHeight) {
      up = std::max<int64_t>(0, int64_t(grid.ArtHeight()) - grid.tileHeight);
      right = std::max<int64_t>(0, int64_t(grid.ArtWidth()) - grid.tileWidth);
    }
    const MapPixel size = MapCanvasLayerSize(layer, grid);
    // The offset works as a scroll and is taken away: a layer with an offset of 5 starts at canvas
    // column -5.
    minX = std::min(minX, -int64_t(ox));
    minY = std::min(minY, -(int64_t(oy) + up));
    maxX = std::max(maxX, size.x - ox + right);
    maxY = std::max(maxY, size.y - oy);
    counted = true;
  }
  int64_t width = 0, height = 0;
  if (!counted) {
    const TileMap& first = LayerTileMap(map, 0);
    const MapPixel size = MapCanvasLayerSize(layers[0], first);
    width = size.x;
    height = size.y;
  } else if (minX != 0 || minY != 0) {
    // The move is held to 32 bits; a move that would take a scroll past
    // them is refused, and the canvas then keeps the layers where they are.
    const int32_t dx = MapCanvasHeld(-minX), dy = MapCanvasHeld(-minY);
    if (ShiftMapLayers(layers, dx, dy).empty()) {
      InfiniteMapPlace& infinite = map.infinite;
      if (infinite.infinite) {
        // Adds up the moves made so far. The range leaves out INT32_MIN, whose negation would
        // overflow.
        infinite.movedX = int32_t(std::clamp<int64_t>(int64_t(infinite.movedX) + dx, -INT32_MAX, INT32_MAX));
        infinite.movedY = int32_t(std::clamp<int64_t>(int64_t(infinite.movedY) + dy, -INT32_MAX, INT32_MAX));
      }
      for (const auto& view : context_.Views()) {
        if (view->session != session) continue;
        const PixelScale scale = ViewPixelScale(*view);
        // Pan is in screen pixels, so a move of 5 at a scale of 4 takes 20 off it.
        view->panX -= float(dx) * scale.x;
        view->panY -= float(dy) * scale.y;
      }
      width = maxX - minX;
      height = maxY - minY;
    } else {
      width = maxX;
      height = maxY;
    }
  } else {
    width = maxX;
    height = maxY;
  }
  const int32_t w = int32_t(std::clamp<int64_t>(width, 1, TileMap::kMaxPixelSide));
  const int32_t h = int32_t(std::clamp<int64_t>(height, 1, TileMap::kMaxPixelSide));
  // The change counter goes up only past this check; without it, a call each frame would count a
  // change each frame.
  if (w == doc.width && h == doc.height) return;
  doc.width = doc.mode.width = w;
  doc.height = doc.mode.height = h;
  ++map.mapChangeCounter;
  RenewMapLayerStamps(map);
}

MapStatus MapModule::MapStatusOf(const Session& session, const View& view) const {
  MapStatus status;
  const MapData& map = *session.map;
  const bool listed = map.HasLayer(map.activeLayer) && !map.layers.empty();
  status.layer = listed ? map.layers[size_t(map.activeLayer)].name : std::string("Map");
  if (listed && map.layers[size_t(map.activeLayer)].Kind() != MapLayerKind::kTile) return status;
  int32_t x = view.pointerX, y = view.pointerY;
  // CanvasToLayerCell rewrites x and y in place as pixels of the active layer, not as cells;
  // PixelToCell does that step below.
  if (!view.inside || !CanvasToLayerCell(session, x, y)) return status;
  const TileMap& grid = map.liveMap;
  const MapCell cell = grid.shape.PixelToCell(grid.tileWidth, grid.tileHeight, grid.height, x, y);
  // A pixel within the map's pixel size can still lie off the grid, as in the corners around an
  // isometric map, and the cells are indexed without a check.
  if (cell.x < 0 || cell.y < 0 || cell.x >= grid.width || cell.y >= grid.height) return status;
  status.onCell = true;
  status.column = cell.x;
  status.row = cell.y;
  status.tile = grid.cells[size_t(cell.y) * size_t(grid.width) + size_t(cell.x)].tile;
  return status;
}

bool MapModule::CanvasToLayerCell(const Session& session, int32_t& x, int32_t& y) const {
  const MapData& map = *session.map;
  // With no layers, canvas and map pixels are the same. Just the lower edges are tested here;
  // MapStatusOf tests the upper ones by cell.
  if (map.layers.empty()) return x >= 0 && y >= 0;
  const int32_t active = map.activeLayer;
  int32_t ox = 0, oy = 0;
  MapLayerOffset(map.layers, active, ox, oy);
  int64_t shift = 0;
  if (active >= 0 && size_t(active) < map.layers.size()) {
    const MapLayerInfo& layer = map.layers[size_t(active)];
    // The shift is looked up for canvas column x at the phase the scroll clock has reached, and
    // goes into y alone.
    if (!layer.columnScrolls.empty() && layer.columnWidth >= 1)
      shift = ColumnScrollShift(layer, ColumnScrollOrigin(map.layers, active),
                                ColumnScrollPhase(layer, columnScroll.clock), x);
  }
  int64_t lx = int64_t(x) + ox, ly = int64_t(y) + oy + shift;
  const TileMap& grid = map.liveMap;
  const MapPixel size = grid.shape.PixelSize(grid.tileWidth, grid.tileHeight, grid.width, grid.height);
  const bool wraps = active >= 0 && size_t(active) < map.layers.size() && map.layers[size_t(active)].wrap;
  if (wraps && size.x > 0 && size.y > 0 && grid.width >= 1 && grid.height >= 1) {
    const int32_t tw = grid.tileWidth, th = grid.tileHeight;
    // Wraps by cell origins, which keeps the pixel's place within its cell. On a square grid of 4
    // columns, each 8 wide, a pixel at -3 in column -1 goes to column 3, whose origin is 32
    // further on, so lx becomes 29.
    const MapCell cell = grid.shape.PixelToCell(tw, th, grid.height, MapCanvasHeld(lx), MapCanvasHeld(ly));
    const MapPixel o1 = grid.shape.CellOrigin(tw, th, grid.height, cell.x, cell.y);
    const MapPixel o2 = grid.shape.CellOrigin(tw, th, grid.height, int32_t(FloorMod(cell.x, grid.width)),
                                              int32_t(FloorMod(cell.y, grid.height)));
    lx = MapCanvasHeld(lx) + o2.x - o1.x;
    ly = MapCanvasHeld(ly) + o2.y - o1.y;
  }
  x = MapCanvasHeld(lx);
  y = MapCanvasHeld(ly);
  return lx >= 0 && ly >= 0 && lx < size.x && ly < size.y;
}

}  // namespace qrl
