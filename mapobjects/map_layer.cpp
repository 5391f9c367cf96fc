#include "mapobjects/map_layer.h"

#include <algorithm>
#include <utility>

namespace qrl {

int32_t AddMapLayer(std::vector<MapLayerInfo>& layers, int32_t position, MapLayerInfo layer) {
  if (layers.size() >= size_t(MapLayerInfo::kMaxLayers)) return -1;
  position = std::clamp(position, 0, int32_t(layers.size()));
  layers.insert(layers.begin() + position, std::move(layer));
  return position;
}

std::string MapLayerLimitMessage() {
  return "A map can have up to " + std::to_string(MapLayerInfo::kMaxLayers) + " layers, and this one has that many.";
}

int32_t MaxMapObjectId(const std::vector<MapLayerInfo>& layers) {
  int32_t most = 0;
  for (const MapLayerInfo& layer : layers)
    if (const ObjectLayerPart* part = layer.ObjectPart())
      for (const MapObject& o : part->objects) most = std::max(most, o.id);
  return most + 1;
}

}  // namespace qrl
