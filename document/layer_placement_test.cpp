#include "document/layer_placement.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

std::vector<MapLayerInfo> Chain(std::initializer_list<std::tuple<int32_t, float, int32_t>> spec) {
  std::vector<MapLayerInfo> layers;
  for (const auto& [scroll, ratio, link] : spec) {
    MapLayerInfo l;
    l.scrollX = scroll;
    l.ratioX = ratio;
    l.linkedLayer = link;
    layers.push_back(l);
  }
  return layers;
}

TEST(MapLayerOffset, ChainsOfLinks) {
  int32_t x = 0, y = 0;
  // Layer 2 (10, ratio 0.5) -> layer 1 (7, ratio 1) -> layer 0 (100).
  const auto layers = Chain({{100, 1.0f, -1}, {7, 1.0f, 0}, {10, 0.5f, 1}});
  MapLayerOffset(layers, 2, x, y);
  EXPECT_EQ(x, 64);
  EXPECT_EQ(y, 0);
  // Two layers linked to each other add each scroll once.
  MapLayerOffset(Chain({{3, 1.0f, 1}, {5, 1.0f, 0}}), 0, x, y);
  EXPECT_EQ(x, 8);
  // A loop that does not pass through the start stops after 16 scrolls.
  MapLayerOffset(Chain({{1, 1.0f, 1}, {2, 1.0f, 2}, {4, 1.0f, 1}}), 0, x, y);
  EXPECT_EQ(x, 1 + 2 + 4 + 2 + 4 + 2 + 4 + 2 + 4 + 2 + 4 + 2 + 4 + 2 + 4 + 2);
  MapLayerOffset(layers, 7, x, y);
  EXPECT_EQ(x, 0);
}

}  // namespace
}  // namespace qrl
