// The App's render pass on tile maps: a map session with its tile set is
// drawn for a view by RenderCanvases on the shader path and on the processor
// path; both give the same pixels, every pixel the map draws is the palette
// colour of the core's flat map, and a painted cell shows in the next frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "document/map_data.h"
#include "document/map_picture.h"
#include "render/canvas_textures.h"
#include "render/gl.h"
#include "render/composite_tables.h"
#include "render/gl_test_context.h"
#include "panels/shell/window_parts.h"
#include "panels/canvas/canvas_windows.h"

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
  ASSERT_TRUE(Window(f.app).pipeline.CreateShaders(error)) << error;
  Window(f.app).pipeline.cpuCanvas = cpu;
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
  f.map->SetKind(MapContent());
  MapData& map = *f.map->map;
  map.tileSet = f.tiles->tileSetHandle;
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
  f.app.maps->FitMapCanvas(f.map);
  CanvasHead& d = f.map->Head();
  f.view = f.app.NewView(f.map);
  f.view->region = {0, 0, float(d.width), float(d.height), 1};
  f.view->target = std::make_shared<CanvasTarget>();
  ASSERT_TRUE(f.view->target->ReserveTarget(Window(f.app).pipeline, d.width, d.height));
}

// A 2 x 1 tile brush under the pointer of the view, with the freehand tool.
void HoverWithBrush(MapViewFixture& f) {
  TileBrush brush;
  brush.width = 2;
  brush.height = 1;
  brush.cells = {TileCell{3}, TileCell{7, 1, 0}};
  f.app.strokes->edit.tileBrush = brush;
  f.app.strokes->tools.tool = Tool::Freehand;
  f.view->hovered = true;
  f.view->areaFrame = 0;
}

std::vector<uint8_t> Frame(MapViewFixture& f) {
  canvas_windows::RenderCanvases(f.app);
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
    const CanvasHead& d = f.map->Head();
    pictures[cpu] = Frame(f);
    ASSERT_EQ(pictures[cpu].size(), size_t(d.width) * size_t(d.height) * 4);
    // Every pixel the map draws is its colour in the core's flat map.
    std::vector<std::vector<uint8_t>> store;
    const std::vector<LayerSheet> sheets = f.app.maps->FlattenLayerSheets(*f.map, store);
    std::vector<uint8_t> flat;
    FlattenMapLayers(f.map->map->GatheredLayers(), d.width, d.height, sheets, d.seeThrough, flat);
    const std::vector<Rgb>& colours = f.tiles->Head().palettes[0].colours;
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
    MapData& map = *f.map->map;
    map.liveMap.Set(2, 2, TileCell{(map.liveMap.At(2, 2).tile + 2) % 8});
    MarkMapLayerChanged(map, 0, IntRect{2, 2, 2, 2});
    const std::vector<uint8_t> after = Frame(f);
    store.clear();
    const std::vector<LayerSheet> sheets2 = f.app.maps->FlattenLayerSheets(*f.map, store);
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
    f.app.workspace.views.clear();
    f.app.workspace.sessions.clear();
    Window(f.app).pipeline.Release();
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

// How many pixels of `picture` (RGBA bytes) differ by more than `tolerance`
// in a channel from `words` (PackRgba) where the words are opaque, and the
// first one that does.
int32_t OpaquePixelsOff(const std::vector<uint8_t>& picture, const std::vector<uint32_t>& words, int32_t tolerance,
                        std::string& first) {
  int32_t wrong = 0;
  for (size_t i = 0; i < words.size() && i * 4 + 3 < picture.size(); ++i) {
    if (words[i] >> 24 != 255) continue;
    bool same = true;
    for (int c = 0; c < 3; ++c)
      same = same && std::abs(int(picture[i * 4 + size_t(c)]) - int((words[i] >> (8 * c)) & 255u)) <= tolerance;
    if (!same && wrong++ == 0)
      first = "pixel " + std::to_string(i) + ": " + std::to_string(picture[i * 4]) + "," +
              std::to_string(picture[i * 4 + 1]) + "," + std::to_string(picture[i * 4 + 2]) + " against " +
              std::to_string(words[i] & 255u) + "," + std::to_string((words[i] >> 8) & 255u) + "," +
              std::to_string((words[i] >> 16) & 255u);
  }
  return wrong;
}

// A tile set whose palette has partly clear colours (alphas 60, 120 and 127
// among them): its tiles are laid over the layer below on both paths, as
// the core's picture in colour lays them (each channel within one step of
// rounding), wherever that picture is opaque.
TEST_F(MapRenderPass, PartlyClearColoursAreLaidOverTheLayerBelowOnBothPaths) {
  for (int cpu = 0; cpu < 2; ++cpu) {
    SCOPED_TRACE(cpu ? "processor" : "shader");
    MapViewFixture f;
    MakeMapView(f, cpu != 0);
    if (HasFatalFailure()) return;
    std::vector<uint8_t>& alpha = f.tiles->Head().palettes[0].alpha;
    alpha.assign(256, 255);
    for (size_t k = 0; k < 256; ++k)
      if (k % 16 >= 8) alpha[k] = uint8_t(k % 3 == 0 ? 60 : k % 3 == 1 ? 120 : 127);
    const CanvasHead& d = f.map->Head();
    const std::vector<uint8_t> picture = Frame(f);
    ASSERT_EQ(picture.size(), size_t(d.width) * size_t(d.height) * 4);
    ASSERT_EQ(d.palettes, f.tiles->Head().palettes);  // the map's colours follow its tile set's
    std::vector<std::vector<uint8_t>> store;
    const std::vector<LayerSheet> sheets = f.app.maps->FlattenLayerSheets(*f.map, store);
    const std::vector<MapLayerInfo> layers = f.map->map->GatheredLayers();
    const std::vector<Rgb>& colours = f.tiles->Head().palettes[0].colours;
    const MapLayerColours shown = f.app.maps->OwnLayerColours(*f.map, layers, colours, d.seeThrough);
    ASSERT_TRUE(shown.AnyAlpha());
    std::vector<uint32_t> words;
    ASSERT_TRUE(FlattenMapLayersInColour(layers, d.width, d.height, sheets, colours, d.seeThrough, shown, words));
    // The top colour of each pixel: partly clear where it was laid over another.
    std::vector<uint8_t> top;
    FlattenMapLayers(layers, d.width, d.height, sheets, d.seeThrough, top);
    int32_t compared = 0, blends = 0;
    for (size_t i = 0; i < words.size(); ++i) {
      if (words[i] >> 24 != 255) continue;
      ++compared;
      blends += alpha[top[i]] != 255;
    }
    EXPECT_GT(compared, d.width * d.height / 4);
    EXPECT_GT(blends, 50);
    std::string first;
    EXPECT_EQ(OpaquePixelsOff(picture, words, 1, first), 0) << first;
    // The tall isometric art overlaps: in the upper layer alone, some pixels
    // are one cell's partly clear pixel laid over another's.
    std::vector<MapLayerInfo> upper = layers;
    upper[0].visible = false;
    ASSERT_TRUE(FlattenMapLayersInColour(upper, d.width, d.height, sheets, colours, d.seeThrough, shown, words));
    FlattenMapLayers(upper, d.width, d.height, sheets, d.seeThrough, top);
    int32_t twoCells = 0;
    for (size_t i = 0; i < words.size(); ++i)
      twoCells += top[i] != d.seeThrough && words[i] != PackRgba(colours[top[i]], alpha[top[i]]);
    EXPECT_GT(twoCells, 20);
    f.app.workspace.views.clear();
    f.app.workspace.sessions.clear();
    Window(f.app).pipeline.Release();
  }
}

// A layer's tint (Tiled's tintcolor, alpha first) multiplies its colours and
// lays them over the layer below at the tint's alpha, on both paths as the
// core's picture in colour does (each channel within two steps of rounding:
// the canvas blends in floating point), wherever that picture is opaque;
// over partly clear colours too.
TEST_F(MapRenderPass, ATintedLayerIsLaidOverTheLayerBelowOnBothPaths) {
  for (const bool partlyClear : {false, true})
    for (int cpu = 0; cpu < 2; ++cpu) {
      SCOPED_TRACE(std::string(cpu ? "processor" : "shader") + (partlyClear ? ", partly clear colours" : ""));
      MapViewFixture f;
      MakeMapView(f, cpu != 0);
      if (HasFatalFailure()) return;
      if (partlyClear) {
        std::vector<uint8_t>& alpha = f.tiles->Head().palettes[0].alpha;
        alpha.assign(256, 255);
        for (size_t k = 0; k < 256; ++k)
          if (k % 16 >= 8) alpha[k] = uint8_t(k % 3 == 0 ? 60 : k % 3 == 1 ? 120 : 127);
      }
      f.map->map->layers[1].tintColour = "#a0ff8040";
      const CanvasHead& d = f.map->Head();
      const std::vector<uint8_t> picture = Frame(f);
      ASSERT_EQ(picture.size(), size_t(d.width) * size_t(d.height) * 4);
      std::vector<std::vector<uint8_t>> store;
      const std::vector<LayerSheet> sheets = f.app.maps->FlattenLayerSheets(*f.map, store);
      const std::vector<MapLayerInfo> layers = f.map->map->GatheredLayers();
      const std::vector<Rgb>& colours = f.tiles->Head().palettes[0].colours;
      const MapLayerColours shown = f.app.maps->OwnLayerColours(*f.map, layers, colours, d.seeThrough);
      ASSERT_TRUE(shown.AnyReshaded());
      std::vector<uint32_t> words;
      ASSERT_TRUE(FlattenMapLayersInColour(layers, d.width, d.height, sheets, colours, d.seeThrough, shown, words));
      // Where the tinted layer draws over the ground.
      std::vector<MapLayerInfo> upper = layers;
      upper[0].visible = false;
      std::vector<uint8_t> top;
      FlattenMapLayers(upper, d.width, d.height, sheets, d.seeThrough, top);
      int32_t tinted = 0;
      for (size_t i = 0; i < words.size(); ++i) tinted += words[i] >> 24 == 255 && top[i] != d.seeThrough;
      EXPECT_GT(tinted, 50);
      std::string first;
      EXPECT_EQ(OpaquePixelsOff(picture, words, 2, first), 0) << first;
      f.app.workspace.views.clear();
      f.app.workspace.sessions.clear();
      Window(f.app).pipeline.Release();
    }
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
    f.app.maps->render.animationSeconds = 0.15;  // the second frame: tile 5
    f.app.workspace.canvasFrame = 7;
    playing[cpu] = Frame(f);
    f.app.maps->render.playOnMaps = false;
    still[cpu] = Frame(f);
    f.app.workspace.views.clear();
    f.app.workspace.sessions.clear();
    Window(f.app).pipeline.Release();
  }
  EXPECT_TRUE(playing[0] == playing[1]);
  EXPECT_TRUE(still[0] == still[1]);
  EXPECT_FALSE(playing[0] == still[0]);
}

// The brush under the pointer shows over the active layer on both paths
// alike (the brush's tiles mixed over the map's, alone where the map has
// none), only in the cells it covers; a brush of random tiles shows the one
// tile the pick gives the hovered cell.
TEST_F(MapRenderPass, BrushPreviewShowsAlikeOnBothPathsInTheCellsItCovers) {
  struct Case {
    const char* name;
    bool square, random;
  };
  for (const Case& c : {Case{"square", true, false}, Case{"isometric", false, false}, Case{"random", true, true}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> with[2], without[2];
    int32_t bx = 0, by = 0, cw = 0, ch = 0;
    for (int cpu = 0; cpu < 2; ++cpu) {
      SCOPED_TRACE(cpu ? "processor" : "shader");
      MapViewFixture f;
      MakeMapView(f, cpu != 0);
      if (HasFatalFailure()) return;
      TileMap& live = f.map->map->liveMap;
      live.artWidth = live.artHeight = 0;  // art the cell's size: 32 x 16, sixteen tiles
      if (c.square) live.shape = MapShape{};
      f.app.maps->FitMapCanvas(f.map);
      const CanvasHead& d = f.map->Head();
      f.view->region = {0, 0, float(d.width), float(d.height), 1};
      ASSERT_TRUE(f.view->target->ReserveTarget(Window(f.app).pipeline, d.width, d.height));
      TileBrush brush;
      brush.width = 2;
      brush.height = 2;
      brush.cells = {TileCell{3}, EmptyTileCell(), TileCell{7, 1, 0}, TileCell{12, 0, 1, 1}};
      f.app.strokes->edit.tileBrush = brush;
      if (c.random) {
        f.app.strokes->edit.randomTiles.entries = {{5, 1.0f}, {9, 1.0f}, {14, 2.0f}};
        f.app.strokes->edit.randomTilesOn = true;
      }
      f.app.strokes->tools.tool = Tool::Freehand;
      without[cpu] = Frame(f);
      // The pointer over cell (2, 1) of the active layer.
      const MapPixel o = live.shape.CellOrigin(live.tileWidth, live.tileHeight, live.height, 2, 1);
      f.view->pointerX = int32_t(o.x) + live.tileWidth / 2;
      f.view->pointerY = int32_t(o.y) + live.tileHeight / 2;
      f.view->hovered = true;
      f.view->areaFrame = 0;
      f.app.workspace.canvasFrame = 1;
      with[cpu] = Frame(f);
      bx = int32_t(o.x), by = int32_t(o.y);
      cw = d.width;
      ch = d.height;
      // Pick colour shows no brush.
      f.app.strokes->tools.tool = Tool::PickColour;
      EXPECT_TRUE(Frame(f) == without[cpu]);
      f.app.workspace.views.clear();
      f.app.workspace.sessions.clear();
      Window(f.app).pipeline.Release();
    }
    ASSERT_EQ(with[0].size(), with[1].size());
    int32_t differ = 0, shown = 0;
    for (size_t i = 0; i < with[0].size(); i += 4) {
      for (int k = 0; k < 3; ++k) differ += std::abs(int(with[0][i + k]) - int(with[1][i + k])) > 1;
      shown += std::memcmp(&with[0][i], &without[0][i], 3) != 0;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(shown, 0);
    EXPECT_TRUE(without[0] == without[1]);
    // Nothing changes above and left of the hovered cell's box.
    int32_t outside = 0;
    for (int32_t y = 0; y < ch; ++y)
      for (int32_t x = 0; x < cw; ++x)
        if (y < by - 16 || x < bx - 16) {
          const size_t i = (size_t(y) * size_t(cw) + size_t(x)) * 4;
          outside += std::memcmp(&with[0][i], &without[0][i], 3) != 0;
        }
    EXPECT_EQ(outside, 0);
  }
}

// On the processor path a moving brush preview is drawn again only where it
// was and where it is: frame after frame the target is what drawing the
// whole view gives, on square and isometric maps with tall art, a painted
// cell in the same frame, and the pointer leaving the map.
TEST_F(MapRenderPass, AMovingBrushPreviewRedrawsWhatTheWholeViewWould) {
  for (const bool square : {true, false}) {
    SCOPED_TRACE(square ? "square" : "isometric");
    MapViewFixture f;
    MakeMapView(f, true);
    if (HasFatalFailure()) return;
    TileMap& live = f.map->map->liveMap;
    if (square) {
      live.shape = MapShape{};
      live.artWidth = live.artHeight = 0;  // the brush shows where art is the cell's size
    }
    f.app.maps->FitMapCanvas(f.map);
    const CanvasHead& d = f.map->Head();
    f.view->region = {0, 0, float(d.width), float(d.height), 1};
    ASSERT_TRUE(f.view->target->ReserveTarget(Window(f.app).pipeline, d.width, d.height));
    HoverWithBrush(f);
    Frame(f);
    for (int step = 0; step < 12; ++step) {
      SCOPED_TRACE(step);
      // Far jumps and next-door steps.
      const int32_t cx = (step * 3) % 5, cy = (step * 2) % 5;
      const MapPixel o = live.shape.CellOrigin(live.tileWidth, live.tileHeight, live.height, cx, cy);
      f.view->pointerX = int32_t(o.x) + live.tileWidth / 2;
      f.view->pointerY = int32_t(o.y) + live.tileHeight / 2;
      f.view->hovered = step != 7;
      if (step % 4 == 2) {
        live.Set(cx, cy, TileCell{int32_t(step % 9)});
        MarkMapLayerChanged(*f.map->map, 0, IntRect{cx, cy, cx, cy});
      }
      const std::vector<uint8_t> moved = Frame(f);
      f.view->target->lastHash = 0;  // the whole view drawn again
      EXPECT_TRUE(Frame(f) == moved);
    }
    f.app.workspace.views.clear();
    f.app.workspace.sessions.clear();
    Window(f.app).pipeline.Release();
  }
}

// A view scrolled on the processor path (whole and partial cells, both
// axes, back, farther than the view, a pixel wider or narrower, zoomed out,
// with a cell painted and the brush preview moving on the way) shows in
// each frame what the whole view drawn again shows.
TEST_F(MapRenderPass, AScrolledViewShowsWhatTheWholeViewDrawnAgainShows) {
  MapViewFixture f;
  MakeMapView(f, true);
  if (HasFatalFailure()) return;
  TileMap& live = f.map->map->liveMap;
  HoverWithBrush(f);
  struct Scroll {
    int32_t x, y, w, h, step;
  };
  const Scroll scrolls[] = {{0, 0, 90, 60, 1},    {32, 0, 90, 60, 1},  {37, 5, 90, 60, 1}, {30, 21, 91, 59, 1},
                            {-6, 40, 90, 60, 1},  {150, -20, 90, 60, 1}, {148, -18, 89, 61, 1}, {0, 0, 60, 40, 2},
                            {6, 4, 60, 40, 2},    {-10, 30, 61, 40, 2}, {-10, 30, 61, 40, 2}};
  int32_t k = 0;
  for (const Scroll& s : scrolls) {
    SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y) + " " + std::to_string(s.w) + " x " +
                 std::to_string(s.h) + " step " + std::to_string(s.step));
    f.view->region = {float(s.x), float(s.y), float(s.w), float(s.h), float(s.step)};
    f.view->pointerX = s.x + 20 + 7 * k;
    f.view->pointerY = s.y + 15 + 3 * k;
    if (k % 3 == 2) {
      const int32_t cx = k % live.width, cy = (k / 2) % live.height;
      live.Set(cx, cy, TileCell{int32_t(k % 9)});
      MarkMapLayerChanged(*f.map->map, 0, IntRect{cx, cy, cx, cy});
    }
    ++k;
    const std::vector<uint8_t> scrolled = Frame(f);
    const uint64_t draws = f.view->target->draws;
    f.view->target->lastHash = 0;  // the whole view drawn again
    const std::vector<uint8_t> fresh = Frame(f);
    ASSERT_EQ(f.view->target->draws, draws + 1);
    ASSERT_EQ(scrolled.size(), fresh.size());
    ASSERT_EQ(fresh.size(), size_t(s.w) * size_t(s.h) * 4);
    size_t first = 0;
    while (first < fresh.size() && scrolled[first] == fresh[first]) ++first;
    EXPECT_EQ(first, fresh.size()) << "first difference at (" << first / 4 % size_t(s.w) << ", "
                                   << first / 4 / size_t(s.w) << ")";
  }
  f.app.workspace.views.clear();
  f.app.workspace.sessions.clear();
  Window(f.app).pipeline.Release();
}

// A view scrolled on the card path (odd moves both ways, back, farther than
// the view, zoomed out by a step that a move does not divide, with a cell
// painted and a layer hidden on the way) shows in each frame what the whole
// view drawn again shows; moves by whole target pixels within the view move
// the picture and draw only what came into view.
TEST_F(MapRenderPass, AScrolledViewOnTheCardShowsWhatTheWholeViewDrawnAgainShows) {
  MapViewFixture f;
  MakeMapView(f, false);
  if (HasFatalFailure()) return;
  MapData& map = *f.map->map;
  map.layers[1].opacity = 60;  // the upper layer blended over the lower one
  HoverWithBrush(f);
  f.view->pointerX = 70;  // the brush stays on one cell while the view moves
  f.view->pointerY = 40;
  struct Scroll {
    int32_t x, y, step;
    const char* change;  // "paint", "hide" or ""
    bool moved;          // the picture moved, the strips drawn
  };
  const Scroll scrolls[] = {{0, 0, 1, "", false},      {3, 0, 1, "", true},      {3, 5, 1, "", true},
                            {-4, 12, 1, "", true},     {37, -9, 1, "", true},    {37, -9, 1, "paint", false},
                            {28, -2, 1, "", true},     {128, 51, 1, "", false},  {121, 0, 1, "", true},
                            {121, 0, 1, "hide", false}, {0, 0, 2, "", false},    {6, 4, 2, "", true},
                            {7, 4, 2, "", false},      {-11, 30, 2, "", true},   {-11, 30, 2, "", false}};
  int32_t k = 0;
  for (const Scroll& s : scrolls) {
    SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y) + " step " + std::to_string(s.step) + " " +
                 s.change);
    f.view->region = {float(s.x), float(s.y), 90, 60, float(s.step)};
    if (std::string(s.change) == "paint") {
      map.liveMap.Set(2, 3, TileCell{int32_t(k % 9)});
      MarkMapLayerChanged(map, 0, IntRect{2, 3, 2, 3});
    } else if (std::string(s.change) == "hide") {
      map.layers[1].visible = !map.layers[1].visible;
    }
    ++k;
    const uint64_t scrolls = f.view->target->gpuMap.scrolls;
    const std::vector<uint8_t> scrolled = Frame(f);
    EXPECT_EQ(f.view->target->gpuMap.scrolls, scrolls + (s.moved ? 1 : 0));
    f.view->target->lastHash = 0;  // the whole view drawn again
    const std::vector<uint8_t> fresh = Frame(f);
    EXPECT_EQ(f.view->target->gpuMap.scrolls, scrolls + (s.moved ? 1 : 0));
    ASSERT_EQ(scrolled.size(), fresh.size());
    ASSERT_EQ(fresh.size(), size_t(90) * 60 * 4);
    size_t first = 0;
    while (first < fresh.size() && scrolled[first] == fresh[first]) ++first;
    EXPECT_EQ(first, fresh.size()) << "first difference at (" << first / 4 % 90 << ", " << first / 4 / 90 << ")";
  }
  f.app.workspace.views.clear();
  f.app.workspace.sessions.clear();
  Window(f.app).pipeline.Release();
}

// The copper's colour changes show on a map as on a picture, line by line,
// on the card and on the processor alike: the lines below a change show its
// colour, the lines above it do not.
TEST_F(MapRenderPass, CopperColoursShowAlikeOnBothPaths) {
  std::vector<uint8_t> shown[2], plain[2];
  int32_t width = 0, height = 0;
  for (int cpu = 0; cpu < 2; ++cpu) {
    MapViewFixture f;
    MakeMapView(f, cpu != 0);
    if (HasFatalFailure()) return;
    width = f.map->Head().width;
    height = f.map->Head().height;
    plain[cpu] = Frame(f);
    CopperList& copper = f.map->Head().copper;
    copper.on = true;
    copper.changes.clear();
    for (int32_t colour = 1; colour < 16; ++colour)
      copper.changes.push_back(CopperChange::ColourChange(height / 2, colour, Rgb{255, 0, uint8_t(colour * 16)}));
    shown[cpu] = Frame(f);
    f.app.workspace.views.clear();
    f.app.workspace.sessions.clear();
    Window(f.app).pipeline.Release();
  }
  ASSERT_EQ(shown[0].size(), shown[1].size());
  int32_t differ = 0, above = 0, below = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
      for (int k = 0; k < 3; ++k) differ += std::abs(int(shown[0][i + k]) - int(shown[1][i + k])) > 1;
      const bool changed = std::memcmp(&shown[0][i], &plain[0][i], 3) != 0;
      (y < height / 2 ? above : below) += changed;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(above, 0);
  EXPECT_GT(below, 100);
}

// The copper's per-line scroll and hiding of a map layer reach the map pass:
// the lines it changes draw differently, the others do not. "Empty map
// space: Nothing" shows the backdrop where no layer has a tile, on both paths.
TEST_F(MapRenderPass, CopperLinesOfALayerAndEmptyMapSpaceNothing) {
  MapViewFixture f;
  MakeMapView(f, false);
  if (HasFatalFailure()) return;
  const CanvasHead& d = f.map->Head();
  const std::vector<uint8_t> plain = Frame(f);
  CopperList& copper = f.map->Head().copper;
  copper.on = true;
  copper.changes = {CopperChange::LayerChange(20, CopperKind::Hide, 0, 1),
                    CopperChange::LayerChange(30, CopperKind::Hide, 0, 0),
                    CopperChange::LayerChange(50, CopperKind::ScrollAcross, 0, 5)};
  int32_t rows = 0;
  const std::vector<int32_t> table = CopperMapLayerTable(copper, 0, d.height, rows);
  const std::vector<uint8_t> lines = Frame(f);
  int32_t changedRows = 0, wrongRows = 0;
  for (int32_t y = 0; y < d.height; ++y) {
    const bool moved = table[size_t(y) * 4] != 0 || table[size_t(y) * 4 + 1] != 0 || table[size_t(y) * 4 + 2] != 0;
    const size_t row = size_t(y) * size_t(d.width) * 4;
    const bool same = std::memcmp(&plain[row], &lines[row], size_t(d.width) * 4) == 0;
    if (moved) changedRows += !same;
    wrongRows += !moved && !same;
  }
  EXPECT_EQ(wrongRows, 0);
  EXPECT_GT(changedRows, 10);
  copper.on = false;
  EXPECT_TRUE(Frame(f) == plain);
  f.app.workspace.views.clear();
  f.app.workspace.sessions.clear();
  Window(f.app).pipeline.Release();

  // "Nothing": a pixel far outside both layers shows the backdrop colour,
  // on the card and on the processor alike.
  std::vector<uint8_t> nothing[2];
  for (int cpu = 0; cpu < 2; ++cpu) {
    MapViewFixture g;
    MakeMapView(g, cpu != 0);
    if (HasFatalFailure()) return;
    g.app.settings.map_empty = 1;
    nothing[cpu] = Frame(g);
    g.app.workspace.views.clear();
    g.app.workspace.sessions.clear();
    Window(g.app).pipeline.Release();
  }
  EXPECT_TRUE(nothing[0] == nothing[1]);
  EXPECT_FALSE(nothing[0] == plain);
}

}  // namespace
}  // namespace qrl
