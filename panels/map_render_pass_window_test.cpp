// The App's render pass on tile maps: a map session with its tile set is
// drawn for a view by RenderCanvases on the shader path and on the processor
// path; both give the same pixels, every pixel the map draws is the palette
// colour of the core's flat map, and a painted cell shows in the next frame.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/app.h"
#include "document/map_data.h"
#include "document/map_picture.h"
#include "render/canvas_textures.h"
#include "render/gl.h"
#include "render/gl_test_context.h"

namespace qrl {
namespace {

struct MapViewFixture {
  App app;
  View* view = nullptr;
  Session* map = nullptr;
  Session* tiles = nullptr;
};

uint32_t MrSeed = 5;
uint32_t MrNext() { return MrSeed = MrSeed * 1664525u + 1013904223u; }

// A 2-layer isometric map with tall tiles (the second layer offset), its
// tile set of 4 x 2 tiles of 32 x 32, and a view of all of it.
void MakeMapView(MapViewFixture& f, bool cpu) {
  MrSeed = 5;
  std::string error;
  ASSERT_TRUE(f.app.pipeline.CreateShaders(error)) << error;
  f.app.pipeline.cpuCanvas = cpu;
  ScreenMode mode;
  mode.width = 128;
  mode.height = 64;
  auto tiles = MakeDocument(SystemProfile{}, mode);
  tiles->palettes[0].colours.resize(256);
  for (int i = 0; i < 256; ++i) tiles->palettes[0].colours[size_t(i)] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)};
  tiles->seeThrough = 0;
  for (uint8_t& p : tiles->layers[0].pixels) p = MrNext() % 5 == 0 ? 0 : uint8_t(1 + (MrNext() >> 8) % 15);
  f.tiles = f.app.AddSession(std::move(tiles));
  auto document = MakeDocument(SystemProfile{}, mode);
  f.map = f.app.AddSession(std::move(document));
  f.map->isTileMap = true;
  MapData& map = f.map->map;
  map.tileSetId = f.tiles->id;
  map.layers.resize(2);
  for (int l = 0; l < 2; ++l) {
    TileMap& g = map.layers[size_t(l)].map;
    g.tileWidth = 32;
    g.tileHeight = 16;
    g.artWidth = g.artHeight = 32;
    g.shape.kind = MapShape::kIsometric;
    g.Reset(6, 5);
    for (TileCell& c : g.cells) {
      const uint32_t r = MrNext();
      c = TileCell{int32_t((r >> 8) % 10) - 1, uint8_t((r >> 16) & 1), uint8_t((r >> 17) & 1)};
      if (l == 1 && (r >> 24) % 3 != 0) c = EmptyTileCell();  // the upper layer is sparse
      c.bank = uint8_t((r >> 20) % 3);
    }
  }
  map.layers[1].scrollX = 9;
  map.layers[1].scrollY = -7;
  map.liveMap = std::move(map.layers[0].map);
  map.layers[0].map = TileMap{};
  map.activeLayer = 0;
  RenewMapLayerStamps(map);
  f.app.FitMapCanvas(f.map);
  Document& d = *f.map->document;
  f.view = f.app.NewView(f.map);
  f.view->region = {0, 0, float(d.width), float(d.height), 1};
  f.view->target = std::make_shared<CanvasTarget>();
  ASSERT_TRUE(f.view->target->ReserveTarget(f.app.pipeline, d.width, d.height));
}

std::vector<uint8_t> Frame(MapViewFixture& f) {
  f.app.RenderCanvases();
  std::vector<uint8_t> rgba;
  int32_t w = 0, h = 0;
  EXPECT_TRUE(f.view->target->ReadPixels(rgba, w, h));
  return rgba;
}

class MapRenderPass : public ::testing::Test {
 protected:
  GlTestContext gl;
  void SetUp() override { ASSERT_TRUE(gl.Open()) << gl.error; }
  void TearDown() override { gl.Close(); }
};

TEST_F(MapRenderPass, ShaderAndProcessorAgreeWithTheCoresFlatMapAndShowAPaintedCellNextFrame) {
  std::vector<uint8_t> pictures[2];
  for (int cpu = 0; cpu < 2; ++cpu) {
    SCOPED_TRACE(cpu ? "processor" : "shader");
    MapViewFixture f;
    MakeMapView(f, cpu != 0);
    if (HasFatalFailure()) return;
    const Document& d = *f.map->document;
    pictures[cpu] = Frame(f);
    ASSERT_EQ(pictures[cpu].size(), size_t(d.width) * size_t(d.height) * 4);
    // Every pixel the map draws is its colour in the core's flat map.
    std::vector<std::vector<uint8_t>> store;
    const std::vector<LayerSheet> sheets = f.app.FlattenLayerSheets(*f.map, store);
    std::vector<uint8_t> flat;
    FlattenMapLayers(f.map->map.GatheredLayers(), d.width, d.height, sheets, d.seeThrough, flat);
    const std::vector<Rgb>& colours = f.tiles->document->palettes[0].colours;
    int32_t drawn = 0, wrong = 0;
    for (size_t i = 0; i < flat.size(); ++i) {
      if (flat[i] == d.seeThrough) continue;
      ++drawn;
      const Rgb c = colours[flat[i]];
      const uint8_t* p = &pictures[cpu][i * 4];
      wrong += p[0] != c.r || p[1] != c.g || p[2] != c.b;
    }
    EXPECT_GT(drawn, d.width * d.height / 4);
    EXPECT_EQ(wrong, 0);

    // Painting one cell shows in the next frame.
    MapData& map = f.map->map;
    map.liveMap.Set(2, 2, TileCell{(map.liveMap.At(2, 2).tile + 2) % 8});
    MarkMapLayerChanged(map, 0, IntRect{2, 2, 2, 2});
    const std::vector<uint8_t> after = Frame(f);
    store.clear();
    const std::vector<LayerSheet> sheets2 = f.app.FlattenLayerSheets(*f.map, store);
    FlattenMapLayers(map.GatheredLayers(), d.width, d.height, sheets2, d.seeThrough, flat);
    wrong = 0;
    int32_t changed = 0;
    for (size_t i = 0; i < flat.size(); ++i) {
      changed += std::memcmp(&after[i * 4], &pictures[cpu][i * 4], 3) != 0;
      if (flat[i] == d.seeThrough) continue;
      const Rgb c = colours[flat[i]];
      wrong += after[i * 4] != c.r || after[i * 4 + 1] != c.g || after[i * 4 + 2] != c.b;
    }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(wrong, 0);
    f.app.views.clear();
    f.app.sessions.clear();
    f.app.pipeline.Release();
  }
  // Empty map space (the checkerboard where a cell holds no tile) included,
  // the two paths give the same picture.
  ASSERT_EQ(pictures[0].size(), pictures[1].size());
  int32_t differ = 0;
  size_t first = 0;
  for (size_t i = 0; i < pictures[0].size(); i += 4)
    if (std::memcmp(&pictures[0][i], &pictures[1][i], 3) != 0 && differ++ == 0) first = i / 4;
  EXPECT_EQ(differ, 0) << "first at pixel " << first << ": " << int(pictures[0][first * 4]) << ","
                       << int(pictures[0][first * 4 + 1]) << " and " << int(pictures[1][first * 4]) << ","
                       << int(pictures[1][first * 4 + 1]);
}

// Animated tiles show their frame of the moment on both paths alike; with
// "Play on maps" off they show their own tile.
TEST_F(MapRenderPass, AnimatedTilesShowTheirFrameOnBothPaths) {
  std::vector<uint8_t> playing[2], still[2];
  for (int cpu = 0; cpu < 2; ++cpu) {
    SCOPED_TRACE(cpu ? "processor" : "shader");
    MapViewFixture f;
    MakeMapView(f, cpu != 0);
    if (HasFatalFailure()) return;
    TileAnimation a;
    a.frames = {{2, 100}, {5, 100}};
    f.tiles->document->tileAnimations[1] = a;
    f.tiles->document->tileAnimations[4] = a;
    f.app.mapRender.animationSeconds = 0.15;  // the second frame: tile 5
    f.app.workspace.canvasFrame = 7;
    playing[cpu] = Frame(f);
    f.app.mapRender.playOnMaps = false;
    still[cpu] = Frame(f);
    f.app.views.clear();
    f.app.sessions.clear();
    f.app.pipeline.Release();
  }
  EXPECT_TRUE(playing[0] == playing[1]);
  EXPECT_TRUE(still[0] == still[1]);
  EXPECT_FALSE(playing[0] == still[0]);
}

}  // namespace
}  // namespace qrl
