// A map drawn at a step (every step-th pixel, as a view zoomed out shows it)
// against the same map drawn whole and sampled at that step: layers over one
// another, turned, mirrored and banked tiles, empty cells, see-through tile
// pixels, scrolled and repeating layers, column scroll, and windows reaching
// past the map on every side.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/map_picture.h"

namespace qrl {
namespace {

constexpr uint16_t kSee = 0;

struct SteppedFixture {
  std::vector<uint8_t> sheetPixels;
  std::vector<MapLayerInfo> layers;
  std::vector<LayerSheet> sheets;
  uint32_t seed = 7;

  uint32_t Next() { return seed = seed * 1664525u + 1013904223u; }

  // Three layers of 9 x 7 cells of 8 x 8 tiles over a sheet of 6 tiles (one
  // pixel in five see-through); the cells random, some empty, some past the sheet.
  SteppedFixture() {
    constexpr int32_t kTile = 8, kTiles = 6;
    sheetPixels.resize(size_t(kTile * kTiles * kTile));
    for (uint8_t& p : sheetPixels) p = Next() % 5 == 0 ? uint8_t(kSee) : uint8_t(1 + Next() % 200);
    for (int k = 0; k < 3; ++k) {
      MapLayerInfo layer;
      layer.map.tileWidth = layer.map.tileHeight = kTile;
      layer.map.bankSize = 16;
      layer.map.Reset(9, 7);
      for (TileCell& c : layer.map.cells) {
        const uint32_t r = Next();
        if (r % 7 == 0) continue;  // empty
        c = TileCell{int32_t((r >> 8) % (kTiles + 1))};
        c.flipX = uint8_t((r >> 12) & 1);
        c.flipY = uint8_t((r >> 13) & 1);
        c.turn = uint8_t((r >> 14) & 1);
        c.bank = uint8_t((r >> 15) % 3);
      }
      layers.push_back(layer);
      sheets.push_back(LayerSheet{&sheetPixels, kTile * kTiles, kTile});
    }
  }
};

// Every step-th pixel of the map drawn whole over the same window.
std::vector<uint16_t> Sampled(const SteppedFixture& f, int32_t x, int32_t y, int32_t w, int32_t h, int32_t step) {
  std::vector<uint16_t> whole, out(size_t(w) * size_t(h));
  DrawMapLayersIndexed(f.layers, x, y, w * step, h * step, f.sheets, kSee, whole);
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) out[size_t(j * w + i)] = whole[size_t(j * step) * size_t(w * step) + size_t(i * step)];
  return out;
}

TEST(MapPictureStepped, EveryStepthPixelOfTheWholeDrawing) {
  struct Case {
    std::string name;
    std::function<void(SteppedFixture&)> set;
  };
  const std::vector<Case> cases = {
      {"plain layers", [](SteppedFixture&) {}},
      {"scrolled layers",
       [](SteppedFixture& f) {
         f.layers[1].scrollX = 5;
         f.layers[1].scrollY = -3;
         f.layers[2].scrollX = -11;
       }},
      {"repeating across, down and both",
       [](SteppedFixture& f) {
         f.layers[0].wrap = true;
         f.layers[0].wrapAxes = 1;
         f.layers[1].wrap = true;
         f.layers[1].wrapAxes = 2;
         f.layers[2].wrap = true;
         f.layers[2].wrapAxes = 3;
         f.layers[2].scrollX = 13;
       }},
      {"column scroll",
       [](SteppedFixture& f) {
         f.layers[1].columnWidth = 6;
         f.layers[1].columnScrolls = {0, 4, -9, 17};
       }},
      {"a hidden layer", [](SteppedFixture& f) { f.layers[2].visible = false; }},
  };
  for (const Case& c : cases) {
    SteppedFixture f;
    c.set(f);
    for (const int32_t step : {1, 2, 3, 4, 5, 8}) {
      for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {-13, -6}, {7, 3}, {40, 30}}) {
        SCOPED_TRACE(c.name + ", step " + std::to_string(step) + " from (" + std::to_string(x) + ", " +
                     std::to_string(y) + ")");
        const int32_t w = 200 / step + 3, h = 150 / step + 2;
        std::vector<uint16_t> stepped;
        DrawMapLayersIndexedStepped(f.layers, x, y, w, h, step, f.sheets, kSee, stepped);
        EXPECT_EQ(stepped, Sampled(f, x, y, w, h, step));
      }
    }
  }
}

}  // namespace
}  // namespace qrl
