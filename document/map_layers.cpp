/*
 * Keeps a map's layer list, active index and stored stamps in step with each other. EnsureMapLayer
 * repairs a map in place, while SetMapLayers swaps in a gathered list. MapLayersProblem tells
 * whether such a list will do; SetMapLayers doesn't run that check itself.
 */
#include "document/map_layers.h"

#include <algorithm>
#include <utility>

namespace qrl {

void EnsureMapLayer(MapData& map) {
  if (map.layers.empty()) {
    map.layers.emplace_back();
    map.layers.back().name = "Layer 1";
    map.activeLayer = 0;
  }
  // Needs at least one record: with an empty list the upper bound would be -1, below the lower
  // one.
  map.activeLayer = std::clamp(map.activeLayer, 0, int32_t(map.layers.size()) - 1);
  map.layerStamps.resize(map.layers.size(), 1);
}

TileMap& LayerTileMap(MapData& map, int32_t index) {
  return const_cast<TileMap&>(LayerTileMap(std::as_const(map), index));
}

const TileMap& LayerTileMap(const MapData& map, int32_t index) {
  const TileMap* grid = map.LayerGrid(index);
  return grid ? *grid : map.liveMap;
}

void SetMapLayers(MapData& map, std::vector<MapLayerInfo> layers, int32_t active) {
  if (layers.empty()) return;
  const int32_t c = std::clamp(active, 0, int32_t(layers.size()) - 1);
  map.liveMap = std::move(layers[size_t(c)].map);
  layers[size_t(c)].map = TileMap();
  map.layers = std::move(layers);
  map.activeLayer = c;
  // Comes after the list is in place, because the stamps are sized from the map's layer count.
  RenewMapLayerStamps(map);
  ++map.mapChangeCounter;
}

std::string MapLayersProblem(const std::vector<MapLayerInfo>& layers) {
  if (layers.empty()) return "A map needs at least one layer.";
  if (layers.size() > size_t(MapLayerInfo::kMaxLayers)) return "A map has at most 16 layers.";
  for (size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].Kind() != MapLayerKind::kTile) continue;
    const std::string problem = TileMapProblem(layers[i].map);
    if (!problem.empty()) return "Layer " + std::to_string(i + 1) + " (\"" + layers[i].name + "\"): " + problem;
  }
  return {};
}

}  // namespace qrl
