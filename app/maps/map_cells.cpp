// Map edits as undo steps (made in the core, document/map_data.h) and the brush map painting uses.
#include "app/maps/map_cells.h"

#include <algorithm>
#include <memory>

#include "app/edit_state.h"
#include "app/maps/maps_module.h"
#include "app/session.h"

namespace qrl {

// The step marks the journal's touched cells changed for the renderer, and
// undoing or redoing it marks the cells it changes (MapData::ApplyLayerDelta).
void MapModule::PushMapUndo(Session& session, CellJournal journal, const std::string& label) {
  PushMapCellStep(session.undo, *session.map, session.editCounter, journal, label);
  session.Head().changed = true;
}

TileBrush MapModule::EffectiveMapBrush() const {
  // The Tiles panel's "Only" and "Keep" switches hold for every brush.
  TileBrush current = edit_.tileBrush;
  current.attributesOnly = current.attributesOnly || tilesPanel.paintAttributesOnly;
  current.keepAttributes = current.keepAttributes || tilesPanel.keepCellAttributes;
  if (!edit_.randomTilesOn || !edit_.randomTiles.HasWeight()) return current;
  TileBrush brush;
  brush.cells[0] = TileCell{};
  brush.cells[0].tile = edit_.randomTiles.entries.front().tile;
  brush.attributesOnly = current.attributesOnly;
  brush.keepAttributes = current.keepAttributes;
  auto random = std::make_shared<RandomTiles>(edit_.randomTiles);
  random->seed = edit_.randomTileCounter;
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
