// Map edits as undo steps (made in the core, document/map_data.h) and the brush map painting uses.
#include "app/maps/map_cells.h"

#include <algorithm>
#include <memory>

#include "app/app.h"
#include "app/maps/maps_module.h"

namespace qrl {

// The step marks the journal's touched cells changed for the renderer, and
// undoing or redoing it marks the cells it changes (MapData::ApplyLayerDelta).
void App::PushMapUndo(Session& session, CellJournal journal, const std::string& label) {
  PushMapCellStep(session.undo, session.map, session.editCounter, journal, label);
  if (session.document) session.document->changed = true;
}

void App::ApplyLayerCellDelta(Session& session, int32_t layerIndex, const CellDelta& delta) {
  ApplyLayerCellDelta(session, layerIndex, delta, session.map.tileRenumberings.size());
}

void App::ApplyLayerCellDelta(Session& session, int32_t layerIndex, const CellDelta& delta, size_t renumberings) {
  if (session.map.ApplyLayerDelta(layerIndex, delta, renumberings)) ++session.editCounter;
}

TileBrush MapModule::EffectiveMapBrush() const {
  // The Tiles panel's "Only" and "Keep" switches hold for every brush.
  TileBrush current = app_.strokes->edit.tileBrush;
  current.attributesOnly = current.attributesOnly || tilesPanel.paintAttributesOnly;
  current.keepAttributes = current.keepAttributes || tilesPanel.keepCellAttributes;
  if (!app_.strokes->edit.randomTilesOn || !app_.strokes->edit.randomTiles.HasWeight()) return current;
  TileBrush brush;
  brush.cells[0] = TileCell{};
  brush.cells[0].tile = app_.strokes->edit.randomTiles.entries.front().tile;
  brush.attributesOnly = current.attributesOnly;
  brush.keepAttributes = current.keepAttributes;
  auto random = std::make_shared<RandomTiles>(app_.strokes->edit.randomTiles);
  random->seed = app_.strokes->edit.randomTileCounter;
  random->baseCell = TileCell{};
  for (const TileCell& c : current.cells)
    if (!c.IsEmpty()) {
      random->baseCell = c;
      break;
    }
  random->baseCell.flipX = random->baseCell.flipY = random->baseCell.turn = 0;
  brush.randomTiles = std::move(random);
  return brush;
}

}  // namespace qrl
