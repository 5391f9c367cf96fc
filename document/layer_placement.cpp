#include "document/layer_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qrl {

namespace {

int64_t RoundedTerm(int32_t scroll, double factor) {
  const double v = double(scroll) * factor;
  if (!std::isfinite(v)) return 0;
  const double held = std::clamp(v, -9.0e15, 9.0e15);
  return int64_t(std::llround(held));
}

int32_t Held(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

void MapLayerOffset(const std::vector<MapLayerInfo>& layers, int32_t index, int32_t& x, int32_t& y) {
  int64_t sx = 0, sy = 0;
  double fx = 1.0, fy = 1.0;
  int32_t cur = index, count = 0;
  const auto inList = [&](int32_t i) { return i >= 0 && size_t(i) < layers.size(); };
  while (inList(cur)) {
    const MapLayerInfo& layer = layers[size_t(cur)];
    sx += RoundedTerm(layer.scrollX, fx);
    sy += RoundedTerm(layer.scrollY, fy);
    const int32_t parent = layer.linkedLayer;
    if (parent < 0 || parent == cur) break;
    fx *= double(layer.ratioX);
    fy *= double(layer.ratioY);
    cur = parent;
    if (parent == index) break;
    if (++count >= 16) break;
  }
  x = Held(sx);
  y = Held(sy);
}

}  // namespace qrl
