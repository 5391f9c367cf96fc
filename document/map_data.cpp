/*
 * Finds, edits and stamps the cells of a map whose active grid lives outside its layer list.
 * Renumberings and deltas reach their grid through LayerGrid, change it and call
 * MarkMapLayerChanged, which raises the stamps and grows the area waiting for upload.
 * PushMapCellStep turns a journal into an undo step that comes back through ApplyLayerDelta.
 * RenumberTileSet logs what it renumbers, and the length of that log is the epoch by which an
 * older step finds its own numbering.
 */
#include "document/map_data.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace qrl {

TileMap* MapData::LayerGrid(int32_t index) {
  return const_cast<TileMap*>(std::as_const(*this).LayerGrid(index));
}

const TileMap* MapData::LayerGrid(int32_t index) const {
  if (!HasLayer(index)) return nullptr;
  // The active layer's record holds only a blank grid, so its cells must come from the live map.
  if (layers.empty() || index == activeLayer) return &liveMap;
  return &layers[size_t(index)].map;
}

const TileMap& MapData::CellGrid() const {
  if (!HasLayer(activeLayer) || layers.empty() || !layers[size_t(activeLayer)].IsImageLayer()) return liveMap;
  for (int32_t i = 0; i < LayerCount(); ++i)
    if (!layers[size_t(i)].IsImageLayer()) return *LayerGrid(i);
  return liveMap;
}

bool MapData::SetActiveLayer(int32_t index) {
  if (!HasLayer(index)) return false;
  if (layers.empty() || index == activeLayer) return true;
  if (HasLayer(activeLayer)) layers[size_t(activeLayer)].map = std::move(liveMap);
  liveMap = std::move(layers[size_t(index)].map);
  // A moved-from grid is left in no particular state, so the record is blanked explicitly.
  layers[size_t(index)].map = TileMap();
  ++mapChangeCounter;
  // The layer being left drops the counter from its stamp, so its stored stamp rises while
  // activeLayer still names it.
  if (activeLayer >= 0 && size_t(activeLayer) < layerStamps.size()) ++layerStamps[size_t(activeLayer)];
  ++mapChangeCounter;
  activeLayer = index;
  if (size_t(index) < layerStamps.size()) ++layerStamps[size_t(index)];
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

TileSetHandle MapData::LayerTileSetHandle(int32_t index) const {
  if (index >= 0 && size_t(index) < layers.size() && layers[size_t(index)].tileSet)
    return layers[size_t(index)].tileSet;
  return tileSet;
}

bool MapData::DrawsFrom(TileSetHandle handle) const {
  // Without this test an empty handle would match a map that has no tile set.
  if (!handle) return false;
  if (tileSet == handle) return true;
  return std::any_of(layers.begin(), layers.end(), [handle](const MapLayerInfo& l) { return l.tileSet == handle; });
}

bool MapData::ApplyLayerDelta(int32_t index, const CellDelta& delta, size_t epoch) {
  TileMap* grid = LayerGrid(index);
  if (!grid) return false;
  const size_t now = tileRenumberings.size();
  const IntRect bounds = CellDeltaBounds(delta, grid->width);
  if (epoch == now) {
    ApplyCellDelta(grid->cells, delta);
    MarkMapLayerChanged(*this, index, bounds);
    return !bounds.Empty();
  }
  const TileSetHandle key = LayerTileSetHandle(index);
  // A delta cancels only in its own numbering. As bare tile numbers, one between 1 and 3 holds 2;
  // once tile 3 has become 5, 5 xor 2 would give 7, not 1. So the cells go back first.
  ReplayTileRenumberings(grid->cells, tileRenumberings, key, now, epoch);
  ApplyCellDelta(grid->cells, delta);
  ReplayTileRenumberings(grid->cells, tileRenumberings, key, epoch, now);
  MarkMapLayerChanged(*this, index, WholeMapLayer(*this, index));
  return !bounds.Empty();
}

std::vector<int32_t> MapData::RenumberTileSet(TileSetHandle id, const TileTable& table) {
  std::vector<int32_t> renumbered;
  if (!id) return renumbered;
  for (int32_t i = 0; i < LayerCount(); ++i) {
    if (LayerTileSetHandle(i) != id) continue;
    if (!layers.empty() && layers[size_t(i)].Kind() != MapLayerKind::kTile) continue;
    RenumberCells(LayerGrid(i)->cells, table);
    MarkMapLayerChanged(*this, i, WholeMapLayer(*this, i));
    renumbered.push_back(i);
  }
  // One entry serves all the layers, as replay is given the tile set. An entry without a layer
  // would raise the epoch and put later undos on the whole-layer path for nothing.
  if (!renumbered.empty()) tileRenumberings.push_back(TileRenumbering{id, table});
  return renumbered;
}

namespace {

// One step of the stamps' mixing, in wrapping 64-bit arithmetic.
uint64_t MixStamp(uint64_t h, uint64_t v) {
  // For a fixed h each operation is reversible, the multiplier being odd, so two different values
  // of v never give the same result.
  return (h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2))) * 0x100000001B3ull;
}

}  // namespace

uint64_t MapLayerChangeStamp(const MapData& map, int32_t layer) {
  uint64_t s = layer >= 0 && size_t(layer) < map.layerStamps.size() ? map.layerStamps[size_t(layer)] : 0;
  if (layer == map.activeLayer) s = MixStamp(s, map.mapChangeCounter);
  // Doubled before the lowest bit is set: with the bit simply set, stored
  // stamps 2 and 3 would give the same stamp, and every other change of a
  // layer that is not active would go unseen.
  return s << 1 | 1u;
}

void MarkMapLayerChanged(MapData& map, int32_t layer, const IntRect& changed) {
  const uint64_t before = MapLayerChangeStamp(map, layer);
  if (layer == map.activeLayer) ++map.mapChangeCounter;
  if (layer < 0) return;
  if (size_t(layer) < map.layerStamps.size()) ++map.layerStamps[size_t(layer)];
  if (size_t(layer) >= map.layerGpuCopies.size() || !map.layerGpuCopies[size_t(layer)].made) return;
  MapLayerUpload& copy = map.layerGpuCopies[size_t(layer)];
  const uint64_t after = MapLayerChangeStamp(map, layer);
  if (changed.Empty() || after == before) return;
  // The pending change ends exactly where this one starts, so nothing is missed between them:
  // marks taking the stamp from 5 to 7 and from 7 to 9 become one from 5 to 9.
  if (copy.dirtyToStamp == before && before != 0) {
    copy.dirtyRect.Include(changed);
    copy.dirtyToStamp = after;
  } else if (before == copy.uploadedStamp) {
    copy.dirtyFromStamp = before;
    copy.dirtyToStamp = after;
    copy.dirtyRect = changed;
  } else {
    // Which cells changed in between is unknown. Real stamps are odd, so 0 matches none and later
    // marks can't extend this one.
    copy.dirtyRect = IntRect{};
    copy.dirtyFromStamp = copy.dirtyToStamp = 0;
  }
}

void RenewMapLayerStamps(MapData& map) {
  map.layerStamps.resize(size_t(map.LayerCount()), 1);
  // Marks raise stored stamps past the counter; starting above them keeps
  // every stored stamp rising, so no layer ever gets back a stamp that a
  // graphics-card copy of older cells holds.
  for (uint64_t stamp : map.layerStamps) map.mapChangeCounter = std::max(map.mapChangeCounter, stamp);
  // Stored stamps 5, 90 and 5 with a counter of 1 raise it to 90 and become 91, 92 and 93.
  for (uint64_t& stamp : map.layerStamps) stamp = ++map.mapChangeCounter;
}

IntRect WholeMapLayer(const MapData& map, int32_t layer) {
  const TileMap* grid = map.LayerGrid(layer);
  if (!grid || grid->width < 1 || grid->height < 1) return IntRect{};
  // Both corners are inclusive: 3 by 2 cells give 0, 0, 2, 1.
  return IntRect{0, 0, grid->width - 1, grid->height - 1};
}

bool PushMapCellStep(UndoStack& undo, MapData& map, uint64_t& edits, const CellJournal& journal,
                     const std::string& label, bool onlyWhenChanged) {
  auto delta = std::make_shared<const CellDelta>(journal.MakeDelta(map.liveMap.cells));
  if (onlyWhenChanged && std::none_of(delta->begin(), delta->end(), [](const auto& run) { return run.first != 0; }))
    return false;
  if (!journal.touchedRect.Empty()) ++edits;
  MarkMapLayerChanged(map, map.activeLayer, journal.touchedRect);
  const int32_t layer = map.activeLayer;
  const size_t epoch = map.tileRenumberings.size();
  MapData* target = &map;
  uint64_t* counter = &edits;
  auto apply = [target, counter, layer, epoch, delta]() {
    if (target->ApplyLayerDelta(layer, *delta, epoch)) ++*counter;
  };
  // Exclusive-or is its own inverse, so one function both undoes and redoes, sharing a single
  // delta.
  undo.Push(label, apply, apply, {}, uint64_t(delta->size()) * sizeof(CellDelta::value_type));
  return true;
}

}  // namespace qrl
