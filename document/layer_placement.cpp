#include "document/layer_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qrl {

namespace {

constexpr int32_t kMaxLinkSteps = 16;
constexpr double kTermLimit = 9.0e15;  // far past 32 bits, yet 17 terms add up without overflow
constexpr int64_t kTermLimit64() { return int64_t(9'000'000'000'000'000); }

// One term of a total offset: scroll x factor to the nearest whole number,
// halves away from zero. Not a number gives 0; an infinite or huge product is
// held at +-9e15 (the total is held to 32 bits afterwards).
int64_t RoundedTerm(int64_t scroll, double factor) {
  const double v = double(scroll) * factor;
  if (std::isnan(v)) return 0;
  return int64_t(std::llround(std::clamp(v, -kTermLimit, kTermLimit)));
}

int32_t Held(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool Fits32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// The walk of MapLayerOffset over scrolls given apart from the records (so a
// shift can try scrolls past 32 bits before it writes any), in 64 bits.
template <class ScrollOf>
void WalkOffset(const std::vector<MapLayerInfo>& layers, int32_t index, const ScrollOf& scrollOf, int64_t& x,
                int64_t& y) {
  x = y = 0;
  double fx = 1.0, fy = 1.0;
  int32_t cur = index, count = 0;
  const auto inList = [&](int32_t i) { return i >= 0 && size_t(i) < layers.size(); };
  while (inList(cur)) {
    const MapLayerInfo& layer = layers[size_t(cur)];
    int64_t sx = 0, sy = 0;
    scrollOf(cur, sx, sy);
    x += RoundedTerm(sx, fx);
    y += RoundedTerm(sy, fy);
    const int32_t parent = layer.linkedLayer;
    if (parent < 0 || parent == cur) break;
    fx *= double(layer.ratioX);
    fy *= double(layer.ratioY);
    cur = parent;
    if (parent == index) break;
    if (++count >= kMaxLinkSteps) break;
  }
}

}  // namespace

void MapLayerOffset(const std::vector<MapLayerInfo>& layers, int32_t index, int32_t& x, int32_t& y) {
  int64_t sx = 0, sy = 0;
  WalkOffset(
      layers, index,
      [&](int32_t i, int64_t& ox, int64_t& oy) {
        ox = layers[size_t(i)].scrollX;
        oy = layers[size_t(i)].scrollY;
      },
      sx, sy);
  // The layer's own tile drawing offset moves what it shows, not what
  // follows it.
  if (index >= 0 && size_t(index) < layers.size()) {
    sx -= layers[size_t(index)].tileOffsetX;
    sy -= layers[size_t(index)].tileOffsetY;
  }
  x = Held(sx);
  y = Held(sy);
}

std::string ShiftMapLayers(std::vector<MapLayerInfo>& layers, int32_t dx, int32_t dy) {
  if ((dx == 0 && dy == 0) || layers.empty()) return {};
  const size_t n = layers.size();
  std::vector<int64_t> scrollX(n), scrollY(n), targetX(n), targetY(n);
  for (size_t i = 0; i < n; ++i) {
    int32_t ox = 0, oy = 0;
    MapLayerOffset(layers, int32_t(i), ox, oy);
    // The scrolls move; the tiles' own drawing offset stays as it is.
    targetX[i] = int64_t(ox) + layers[i].tileOffsetX - dx;
    targetY[i] = int64_t(oy) + layers[i].tileOffsetY - dy;
    scrollX[i] = layers[i].scrollX;
    scrollY[i] = layers[i].scrollY;
  }
  const auto scrollOf = [&](int32_t i, int64_t& sx, int64_t& sy) {
    sx = scrollX[size_t(i)];
    sy = scrollY[size_t(i)];
  };
  for (size_t i = 0; i < n; ++i)
    if (layers[i].linkedLayer < 0) {
      scrollX[i] -= dx;
      scrollY[i] -= dy;
    }
  for (int32_t pass = 0; pass < kMaxLinkSteps; ++pass)
    for (size_t i = 0; i < n; ++i) {
      if (layers[i].linkedLayer < 0) continue;
      int64_t ox = 0, oy = 0;
      WalkOffset(layers, int32_t(i), scrollOf, ox, oy);
      // A term held at its limit may never settle; the range check below
      // refuses what that leaves.
      scrollX[i] = std::clamp(scrollX[i] + targetX[i] - ox, -kTermLimit64(), kTermLimit64());
      scrollY[i] = std::clamp(scrollY[i] + targetY[i] - oy, -kTermLimit64(), kTermLimit64());
    }
  for (size_t i = 0; i < n; ++i)
    if (!Fits32(scrollX[i]) || !Fits32(scrollY[i]))
      return "Moving the layers that far would scroll a layer past 2,147,483,647 pixels; nothing was moved.";
  for (size_t i = 0; i < n; ++i) {
    layers[i].scrollX = int32_t(scrollX[i]);
    layers[i].scrollY = int32_t(scrollY[i]);
  }
  return {};
}

std::string AlignMapLayersToOrigin(std::vector<MapLayerInfo>& layers) {
  bool any = false;
  int64_t ax = 0, ay = 0;
  for (size_t i = 0; i < layers.size(); ++i) {
    const MapLayerInfo& layer = layers[i];
    if (layer.wrap || layer.map.width < 1 || layer.map.height < 1) continue;
    int32_t ox = 0, oy = 0;
    MapLayerOffset(layers, int32_t(i), ox, oy);
    // The layers' scrolls are aligned; their tiles' drawing offsets stay.
    ox += layer.tileOffsetX;
    oy += layer.tileOffsetY;
    ax = any ? std::min(ax, -int64_t(ox)) : -int64_t(ox);
    ay = any ? std::min(ay, -int64_t(oy)) : -int64_t(oy);
    any = true;
  }
  if (!any) return {};
  // -ax lies in the 32-bit range: ax is the negative of a 32-bit number.
  return ShiftMapLayers(layers, Held(-ax), Held(-ay));
}

}  // namespace qrl
