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

const std::vector<MapObject>& MapLayerObjects(const MapLayerInfo& layer) {
  static const std::vector<MapObject> kNone;
  const ObjectLayerPart* part = layer.ObjectPart();
  return part ? part->objects : kNone;
}

std::string MapLayerLimitMessage() {
  return "A map can have up to " + std::to_string(MapLayerInfo::kMaxLayers) + " layers, and this one has that many.";
}

int32_t MaxMapObjectId(const std::vector<MapLayerInfo>& layers) {
  int32_t most = 0;
  for (const MapLayerInfo& layer : layers)
    for (const MapObject& o : MapLayerObjects(layer)) most = std::max(most, o.id);
  return most + 1;
}

}  // namespace qrl
