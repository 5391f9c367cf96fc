#include "mapobjects/map_layer.h"

#include <algorithm>

namespace qrl {

int32_t MaxMapObjectId(const std::vector<MapLayerInfo>& layers) {
  int32_t most = 0;
  for (const MapLayerInfo& layer : layers)
    for (const MapObject& o : layer.objects) most = std::max(most, o.id);
  return most + 1;
}

}  // namespace qrl
