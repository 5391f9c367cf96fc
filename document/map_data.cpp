#include "document/map_data.h"

#include <memory>
#include <utility>

namespace qrl {

TileMap* MapData::LayerGrid(int32_t index) {
  return const_cast<TileMap*>(std::as_const(*this).LayerGrid(index));
}

const TileMap* MapData::LayerGrid(int32_t index) const {
  if (!HasLayer(index)) return nullptr;
  if (layers.empty() || index == activeLayer) return &liveMap;
  return &layers[size_t(index)].map;
}

bool MapData::SetActiveLayer(int32_t index) {
  if (!HasLayer(index)) return false;
  if (layers.empty() || index == activeLayer) return true;
  if (HasLayer(activeLayer)) layers[size_t(activeLayer)].map = std::move(liveMap);
  liveMap = std::move(layers[size_t(index)].map);
  layers[size_t(index)].map = TileMap();
  activeLayer = index;
  return true;
}

std::string MapData::LockMessage() const {
  if (activeLayer < 0 || size_t(activeLayer) >= layers.size() || !layers[size_t(activeLayer)].locked) return {};
  return "\"" + layers[size_t(activeLayer)].name + "\" is locked: unlock it in the Map layers panel to change it.";
}

bool MapData::ApplyLayerDelta(int32_t index, const CellDelta& delta) {
  TileMap* grid = LayerGrid(index);
  if (!grid) return false;
  ApplyCellDelta(grid->cells, delta);
  return !CellDeltaBounds(delta, grid->width).Empty();
}

void PushMapCellStep(UndoStack& undo, MapData& map, uint64_t& edits, const CellJournal& journal,
                     const std::string& label) {
  if (!journal.touchedRect.Empty()) ++edits;
  auto delta = std::make_shared<const CellDelta>(journal.MakeDelta(map.liveMap.cells));
  const int32_t layer = map.activeLayer;
  MapData* target = &map;
  uint64_t* counter = &edits;
  auto apply = [target, counter, layer, delta](Document&) {
    if (target->ApplyLayerDelta(layer, *delta)) ++*counter;
  };
  undo.Push(label, apply, apply);
}

}  // namespace qrl
