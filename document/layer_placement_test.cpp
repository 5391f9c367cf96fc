#include "document/layer_placement.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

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

// A layer with cells, `scroll` across, linked to `link` at `ratio`.
MapLayerInfo PlacedLayer(int32_t scroll, float ratio, int32_t link, int32_t scrollY = 0) {
  MapLayerInfo l;
  l.scrollX = scroll;
  l.scrollY = scrollY;
  l.ratioX = ratio;
  l.linkedLayer = link;
  l.map.Reset(4, 4);
  return l;
}

std::vector<std::pair<int32_t, int32_t>> Offsets(const std::vector<MapLayerInfo>& layers) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (size_t i = 0; i < layers.size(); ++i) {
    int32_t x = 0, y = 0;
    MapLayerOffset(layers, int32_t(i), x, y);
    out.emplace_back(x, y);
  }
  return out;
}

TEST(MapLayerOffset, InfiniteRatiosAreHeldAndNotANumberCountsNothing) {
  int32_t x = 0, y = 0;
  auto layers = Chain({{3, 1.0f, -1}, {5, std::numeric_limits<float>::infinity(), 0}});
  MapLayerOffset(layers, 1, x, y);
  EXPECT_EQ(x, std::numeric_limits<int32_t>::max());
  layers[1].ratioX = std::numeric_limits<float>::quiet_NaN();
  MapLayerOffset(layers, 1, x, y);
  EXPECT_EQ(x, 5);
}

TEST(ShiftMapLayers, EveryTotalOffsetMovesByTheShift) {
  // Unlinked, linked at half and double speed, and a chain of two links.
  std::vector<MapLayerInfo> layers = {PlacedLayer(100, 1.0f, -1, 4), PlacedLayer(7, 0.5f, 0),
                                      PlacedLayer(-3, 2.0f, 1, -9), PlacedLayer(11, 1.0f, 2)};
  const auto before = Offsets(layers);
  EXPECT_EQ(ShiftMapLayers(layers, 30, -12), "");
  const auto after = Offsets(layers);
  for (size_t i = 0; i < layers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(after[i].first, before[i].first - 30);
    EXPECT_EQ(after[i].second, before[i].second + 12);
  }
  EXPECT_EQ(layers[0].scrollX, 70);
  // A move of nothing changes nothing.
  const auto kept = layers;
  EXPECT_EQ(ShiftMapLayers(layers, 0, 0), "");
  EXPECT_EQ(layers, kept);
}

TEST(ShiftMapLayers, MovesPastThirtyTwoBitsAreRefusedWithNothingMoved) {
  const int32_t low = std::numeric_limits<int32_t>::min();
  std::vector<MapLayerInfo> layers = {PlacedLayer(-5, 1.0f, -1), PlacedLayer(0, 1.0f, 0)};
  const auto kept = layers;
  EXPECT_EQ(ShiftMapLayers(layers, std::numeric_limits<int32_t>::max(), 0),
            "Moving the layers that far would scroll a layer past 2,147,483,647 pixels; nothing was moved.");
  EXPECT_EQ(layers, kept);
  EXPECT_NE(ShiftMapLayers(layers, 0, low), "");
  EXPECT_EQ(layers, kept);
  // Up to the edge is fine.
  EXPECT_EQ(ShiftMapLayers(layers, low, 0), "");
  EXPECT_EQ(layers[0].scrollX, std::numeric_limits<int32_t>::max() - 4);
  EXPECT_EQ(layers[1].scrollX, 0);
}

TEST(AlignMapLayersToOrigin, TheLeftMostAndTopMostLayerStartsAtZero) {
  std::vector<MapLayerInfo> layers = {PlacedLayer(-20, 1.0f, -1, 6), PlacedLayer(40, 1.0f, -1, -8),
                                      PlacedLayer(500, 1.0f, -1, -900), PlacedLayer(900, 1.0f, -1, 900)};
  layers[2].wrap = true;       // repeating: no extent of its own
  layers[3].map = TileMap();   // no cells
  EXPECT_EQ(AlignMapLayersToOrigin(layers), "");
  const auto offsets = Offsets(layers);
  // Left-most: layer 1 at canvas -40; top-most: layer 0 at canvas -6.
  EXPECT_EQ(offsets[1], std::make_pair(0, -14));
  EXPECT_EQ(offsets[0], std::make_pair(-60, 0));
  // Only repeating or empty layers: nothing moves.
  std::vector<MapLayerInfo> none = {layers[2], layers[3]};
  const auto kept = none;
  EXPECT_EQ(AlignMapLayersToOrigin(none), "");
  EXPECT_EQ(none, kept);
}

}  // namespace
}  // namespace qrl
