// A frame of a tile map on the processor path (software OpenGL), and a scroll
// on the card path, through the App's render pass as the canvas window drives it.
//
// The map: 1024 x 1024 cells of 16 x 16 tiles drawn from a 256 x 256 tile
// set (256 tiles), every cell a random tile with random flips; the view shows
// 1600 x 1000 canvas pixels at zoom 1. Cases:
// - Scroll: every frame the view moves by (7, 3) pixels, so the whole view
//   is drawn and goes up again.
// - PaintOneCell: every frame one cell of the view changes (as a painting
//   drag does) and the next frame must show it: only that cell's pixels are
//   drawn and go up.
// - Scroll at zoom 1/4 (`step` 4): each target pixel shows every fourth
//   canvas pixel of a 6400 x 4000 part of the map.
// - Pointer (case 2): the pointer moves over the map by (5, 3) canvas pixels
//   a frame and the tile brush's preview follows it.
// - Drag (case 3): a painting drag: the pointer moves and the cell under it
//   changes, at zoom 1 and at zoom 1/4.
// - Scroll on the card path (BM_MapScrollOnCard), at zoom 1 and 1/4.
// Goal: 60 frames a second, so a frame under 16.7 ms (`ratio` is the frame's
// time over 16.7 ms; under 1 meets it). `render_ms` is the mean frame,
// `longest_ms` the longest one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "app/app.h"
#include "app/content_kind.h"
#include "bench/gl_bench_app.h"
#include "document/map_data.h"
#include "render/canvas_textures.h"
#include "render/gl.h"
#include "panels/shell/window_parts.h"
#include "panels/canvas/canvas_windows.h"

namespace qrl {
namespace {

constexpr int32_t kCells = 1024, kTile = 16, kViewW = 1600, kViewH = 1000;
constexpr double kGoalMs = 1000.0 / 60.0;

uint32_t g_seed = 1;
uint32_t NextRandom() { return g_seed = g_seed * 1664525u + 1013904223u; }

// A map session with its tile set, and one view of it.
View* MakeMap(App& app) {
  ScreenMode mode;
  mode.width = 256;
  mode.height = 256;
  auto tiles = MakeDocument(SystemProfile{}, mode);
  tiles->palettes[0].colours.resize(256);
  for (int i = 0; i < 256; ++i) tiles->palettes[0].colours[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  for (uint8_t& p : tiles->layers[0].pixels) p = uint8_t(NextRandom() >> 28);
  Session* tileSet = app.AddSession(std::move(tiles));

  auto document = MakeDocument(SystemProfile{}, mode);
  document->palettes = tileSet->Head().palettes;
  document->width = document->mode.width = kCells * kTile;
  document->height = document->mode.height = kCells * kTile;
  for (Layer& l : document->layers) l.pixels.clear();
  Session* session = app.AddSession(std::move(document));
  session->SetKind(MapContent());
  MapData& map = session->map;
  map.tileSet = tileSet->tileSetHandle;
  TileMap grid;
  grid.tileWidth = grid.tileHeight = kTile;
  grid.Reset(kCells, kCells);
  for (TileCell& c : grid.cells) {
    const uint32_t r = NextRandom();
    c = TileCell{int32_t((r >> 8) & 255), uint8_t((r >> 20) & 1), uint8_t((r >> 21) & 1)};
  }
  map.layers.resize(1);
  map.layers[0].map = grid;
  map.layers[0].map.cells.clear();
  map.liveMap = std::move(grid);
  map.activeLayer = 0;
  RenewMapLayerStamps(map);
  View* view = app.NewView(session);
  view->region = {4000, 4000, float(kViewW), float(kViewH), 1};  // the step is set by the case
  view->target = std::make_shared<CanvasTarget>();
  view->target->ReserveTarget(Window(app).pipeline, kViewW, kViewH);
  return view;
}

void BM_MapFrameOnProcessor(benchmark::State& state) {
  const int64_t what = state.range(0);
  const bool paint = what == 1 || what == 3, pointer = what >= 2;
  const int32_t step = int32_t(state.range(1));
  bench::WithGlApp(state, [&](App& app) {
    Window(app).pipeline.cpuCanvas = true;
    View* view = MakeMap(app);
    view->region.step = float(step);
    Session& session = *view->session;
    view->hovered = pointer;
    view->areaFrame = 0;
    view->pointerX = int32_t(view->region.x) + 40;
    view->pointerY = int32_t(view->region.y) + 40;
    canvas_windows::RenderCanvases(app);
    glFinish();
    using Clock = std::chrono::steady_clock;
    double total = 0, longest = 0;
    int64_t frames = 0;
    for (auto _ : state) {
      const Clock::time_point t0 = Clock::now();
      if (pointer) {
        // Across the view and back, (5, 3) canvas pixels a frame.
        const int32_t spanX = int32_t(kViewW * step) - 80, spanY = int32_t(kViewH * step) - 80;
        view->pointerX = int32_t(view->region.x) + 40 + int32_t((frames * 5) % spanX);
        view->pointerY = int32_t(view->region.y) + 40 + int32_t((frames * 3) % spanY);
      }
      if (paint) {
        // One cell inside the view, as a painting drag sets it (under the
        // pointer when it moves).
        const int32_t cx = pointer ? view->pointerX / kTile
                                   : int32_t(view->region.x) / kTile + int32_t(NextRandom() % 90),
                      cy = pointer ? view->pointerY / kTile
                                   : int32_t(view->region.y) / kTile + int32_t(NextRandom() % 60);
        session.map.liveMap.Set(cx, cy, TileCell{int32_t(NextRandom() & 255)});
        MarkMapLayerChanged(session.map, 0, IntRect{cx, cy, cx, cy});
      } else if (!pointer) {
        view->region.x = float((int32_t(view->region.x) + 7) % 8000);
        view->region.y = float((int32_t(view->region.y) + 3) % 8000);
      }
      canvas_windows::RenderCanvases(app);
      glFinish();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      total += ms;
      longest = std::max(longest, ms);
      ++frames;
    }
    state.counters["render_ms"] = total / double(std::max<int64_t>(1, frames));
    state.counters["longest_ms"] = longest;
    state.counters["ratio"] = total / double(std::max<int64_t>(1, frames)) / kGoalMs;
    state.counters["draws"] = double(view->target->draws);
  });
}
BENCHMARK(BM_MapFrameOnProcessor)->ArgNames({"case", "step"})->Args({0, 1})->Args({1, 1})->Args({0, 4})->Args({2, 1})->Args({2, 4})->Args({3, 1})->Args({3, 4})->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same map scrolled on the card path (the map shader), by (7, 3) canvas
// pixels a frame at zoom 1 and at zoom 1/4: the view's picture is moved and
// only the strips that came into view are drawn (`moved` counts those
// frames, a share of all). On software OpenGL the times only hint at a card's.
// Measured under Xvfb on llvmpipe (load 8-10), render_ms at step 1 / 4: 187 /
// 177 while every frame drew the whole view, 5.6-7.4 / 6.0-7.3 after.
void BM_MapScrollOnCard(benchmark::State& state) {
  const int32_t step = int32_t(state.range(0));
  bench::WithGlApp(state, [&](App& app) {
    Window(app).pipeline.cpuCanvas = false;
    View* view = MakeMap(app);
    view->region.step = float(step);
    canvas_windows::RenderCanvases(app);
    glFinish();
    using Clock = std::chrono::steady_clock;
    double total = 0, longest = 0;
    int64_t frames = 0;
    const uint64_t movedBefore = view->target->gpuMap.scrolls;
    for (auto _ : state) {
      const Clock::time_point t0 = Clock::now();
      view->region.x = float((int32_t(view->region.x) + 7 * step) % 8000);
      view->region.y = float((int32_t(view->region.y) + 3 * step) % 8000);
      canvas_windows::RenderCanvases(app);
      glFinish();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      total += ms;
      longest = std::max(longest, ms);
      ++frames;
    }
    const double n = double(std::max<int64_t>(1, frames));
    state.counters["render_ms"] = total / n;
    state.counters["longest_ms"] = longest;
    state.counters["ratio"] = total / n / kGoalMs;
    state.counters["moved"] = double(view->target->gpuMap.scrolls - movedBefore) / n;
  });
}
BENCHMARK(BM_MapScrollOnCard)->ArgNames({"step"})->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace qrl
