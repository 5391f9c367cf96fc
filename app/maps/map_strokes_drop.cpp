// A tile dropped from the Tiles panel onto a map view, and Alt with a press
// on a map: the cell's tile opened for editing in its tile set.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/canvas_view_maths.h"
#include "app/content_kind.h"
#include "app/layer_steps.h"
#include "app/maps/map_cell_gap.h"
#include "app/maps/map_cells.h"
#include "app/maps/map_layers.h"
#include "app/maps/maps_module.h"
#include "app/maps/map_strokes.h"
#include "app/edit_state.h"
#include "app/paint_tools.h"
#include "app/selection/selection_module.h"
#include "app/session.h"
#include "document/map_cells.h"

namespace qrl {

// Handles two ways of getting from a map view to a single tile: writing a dragged tile into the
// cell under the pointer, and opening a cell's tile for editing in its tile set. Both find the
// cell in the live grid, which belongs to the active layer, and stop with a status message when
// the layer or its tile set can't serve. A drop becomes one undo step of the map, while opening a
// tile changes the selection, view and zoom of the tile set's session. The refusal shared with map
// strokes reports its first match, so a locked layer that shows another map is told about the
// other map.
std::string TileLayerRefusal(const Session& s, const char* objectLayerText) {
  if (s.map->activeLayer < 0 || size_t(s.map->activeLayer) >= s.map->layers.size()) return MapLayerLockMessage(s);
  const MapLayerInfo& layer = s.map->layers[size_t(s.map->activeLayer)];
  if (layer.shownMapId != 0) return kShownMapLayerText;
  if (std::string locked = MapLayerLockMessage(s); !locked.empty()) return locked;
  if (layer.IsObjectLayer()) return objectLayerText;
  if (layer.IsImageLayer()) return kImageLayerText;
  return {};
}

void MapModule::DropTileOnMap(View* view, const TileRef& tile, float mouseX, float mouseY) {
  Session* sp = view ? view->session : nullptr;
  if (!MapToEdit(sp, tools_)) return;
  Session& s = *sp;
  EnsureMapLayer(s);
  if (const std::string refusal = TileLayerRefusal(s, "This is an object layer: drop the tile on a tile layer.");
      !refusal.empty()) {
    context_.SetStatus(refusal);
    return;
  }
  if (!context_.TileSets().LayerTileSet(*s.map, s.map->activeLayer)) {
    context_.SetStatus("This layer's tile set isn't open.");
    return;
  }
  int32_t x = 0, y = 0;
  // The pointer is first made relative to the panned canvas, then turned into a canvas pixel.
  // CanvasToLayerCell changes x and y in place, and they are still pixels afterwards: PixelToCell
  // below makes the cell.
  CanvasPixelUnder(*this, *view, mouseX - view->areaX0 - view->panX, mouseY - view->areaY0 - view->panY, x, y);
  if (!CanvasToLayerCell(s, x, y)) {
    context_.SetStatus("That's outside this layer's map.");
    return;
  }
  TileMap& live = s.map->liveMap;
  const MapCell cell = live.shape.PixelToCell(live.tileWidth, live.tileHeight, live.height, x, y);
  TileBrush brush;
  brush.cells[0] = tile;
  // Set before the stamp, so a tile dropped on a cell that already holds it still becomes the
  // brush, although the return below then skips the undo step, the view change and the status.
  edit_.tileBrush = brush;
  CellJournal journal = CellJournal::For(live);
  if (!StampBrush(live, brush, cell.x, cell.y, &journal, nullptr)) return;
  PushMapUndo(s, std::move(journal), "Drop tile");
  context_.SetActiveView(view);
  context_.SetStatus("Tile " + std::to_string(tile.tile) + " placed (it's the tile brush now).");
}

// Reads x and y as pixels of the live grid and does no view or scroll conversion itself; a
// position outside the grid is ignored without a message.
void MapModule::EditTileAt(View* view, int32_t x, int32_t y) {
  Session* sp = view ? view->session : nullptr;
  if (!sp || !sp->Kind().Has(ContentPart::Map)) return;
  Session& map = *sp;
  const TileMap& live = map.map->liveMap;
  const MapCell cell = live.shape.PixelToCell(live.tileWidth, live.tileHeight, live.height, x, y);
  if (cell.x < 0 || cell.y < 0 || cell.x >= live.width || cell.y >= live.height) return;
  Session* tileSet = LayerTileSet(map, map.map->activeLayer);
  if (!tileSet || !tileSet->document) {
    context_.SetStatus("This layer's tile set isn't open.");
    return;
  }
  const int32_t tile = live.At(cell.x, cell.y).tile;
  if (tile == -1) {
    context_.SetStatus("That cell is empty: there's no tile to edit.");
    return;
  }
  const Document& sheet = *tileSet->document;
  const int64_t stepX = std::max(1, live.ArtWidth()), stepY = std::max(1, live.ArtHeight());
  const int64_t columns = std::max<int64_t>(1, sheet.width / stepX);
  // Tiles are numbered along the rows of the sheet. Tile 9 on a sheet 128 wide with 16 x 16 tiles
  // has 8 columns, so its block starts at (16, 16). The 64-bit sums keep a large tile number from
  // overflowing before the range check.
  const int64_t bx = stepX * (int64_t(tile) % columns), by = stepY * (int64_t(tile) / columns);
  if (tile < 0 || bx + stepX > sheet.width || by + stepY > sheet.height) {
    context_.SetStatus("That tile is outside the tile set.");
    return;
  }
  // The rectangle's far corner is inclusive, hence the - 1: a block at 16 covers 16 to 31. The
  // selection is made even if no view can be shown afterwards.
  selection_->ChangeSelection(*tileSet,
                       Selection::Rectangle(int32_t(bx), int32_t(by), int32_t(bx + stepX - 1),
                                            int32_t(by + stepY - 1), sheet.width, sheet.height),
                       "Select tile");
  View* shown = context_.FocusCanvasView(*tileSet);
  if (!shown) return;
  // The largest zoom at which the block takes at most 60 per cent of the
  // canvas area each way.
  float areaW = shown->areaX1 - shown->areaX0, areaH = shown->areaY1 - shown->areaY0;
  if (areaW <= 32) areaW = 800, areaH = 600;
  const float pw = float(std::max(1, sheet.mode.pixelWidth)), ph = float(std::max(1, sheet.mode.pixelHeight));
  int32_t zoom = 0;
  // Going down from the largest step makes the first fit the largest one; step 0 stands when none
  // fits.
  for (int32_t step = kZoomStepCount - 1; step >= 0; --step) {
    const float f = ZoomFactor(step);
    if (float(stepX) * f * pw <= 0.6f * areaW && float(stepY) * f * ph <= 0.6f * areaH) {
      zoom = step;
      break;
    }
  }
  // Zoom and centre are left on the view as a request, with the block's middle in sheet pixels.
  shown->zoomRequest = true;
  shown->requestedZoom = zoom;
  shown->requestX = float(bx + stepX / 2);
  shown->requestY = float(by + stepY / 2);
  context_.SetStatus("Editing tile " + std::to_string(tile) +
            " (stored the right way round). Painting stays inside it; the map shows each change. Ctrl+D lets go.");
}

}  // namespace qrl
