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

std::vector<MapLayerInfo> MapData::GatheredLayers() const {
  std::vector<MapLayerInfo> gathered = layers;
  if (gathered.empty()) {
    gathered.emplace_back();
    gathered.back().map = liveMap;
  } else if (activeLayer >= 0 && size_t(activeLayer) < gathered.size()) {
    gathered[size_t(activeLayer)].map = liveMap;
  }
  return gathered;
}

std::string MapData::LockMessage() const {
  if (activeLayer < 0 || size_t(activeLayer) >= layers.size() || !layers[size_t(activeLayer)].locked) return {};
  return "\"" + layers[size_t(activeLayer)].name + "\" is locked: unlock it in the Map layers panel to change it.";
}

int32_t MapData::LayerTileSetId(int32_t index) const {
  if (index >= 0 && size_t(index) < layers.size() && layers[size_t(index)].tileSetId != 0)
    return layers[size_t(index)].tileSetId;
  return tileSetId;
}

bool MapData::ApplyLayerDelta(int32_t index, const CellDelta& delta, size_t epoch) {
  TileMap* grid = LayerGrid(index);
  if (!grid) return false;
  const size_t now = tileRenumberings.size();
  if (epoch == now) {
    ApplyCellDelta(grid->cells, delta);
    return !CellDeltaBounds(delta, grid->width).Empty();
  }
  const int32_t key = LayerTileSetId(index);
  ReplayTileRenumberings(grid->cells, tileRenumberings, key, now, epoch);
  ApplyCellDelta(grid->cells, delta);
  ReplayTileRenumberings(grid->cells, tileRenumberings, key, epoch, now);
  return !CellDeltaBounds(delta, grid->width).Empty();
}

std::vector<int32_t> MapData::RenumberTileSet(int32_t id, const TileTable& table) {
  std::vector<int32_t> renumbered;
  if (id == 0) return renumbered;
  for (int32_t i = 0; i < LayerCount(); ++i) {
    if (LayerTileSetId(i) != id) continue;
    if (!layers.empty() && layers[size_t(i)].Kind() != MapLayerKind::kTile) continue;
    RenumberCells(LayerGrid(i)->cells, table);
    renumbered.push_back(i);
  }
  if (!renumbered.empty()) tileRenumberings.push_back(TileRenumbering{id, table});
  return renumbered;
}

void PushMapCellStep(UndoStack& undo, MapData& map, uint64_t& edits, const CellJournal& journal,
                     const std::string& label) {
  if (!journal.touchedRect.Empty()) ++edits;
  auto delta = std::make_shared<const CellDelta>(journal.MakeDelta(map.liveMap.cells));
  const int32_t layer = map.activeLayer;
  const size_t epoch = map.tileRenumberings.size();
  MapData* target = &map;
  uint64_t* counter = &edits;
  auto apply = [target, counter, layer, epoch, delta](Document&) {
    if (target->ApplyLayerDelta(layer, *delta, epoch)) ++*counter;
  };
  undo.Push(label, apply, apply);
}

}  // namespace qrl
