// The canvas on the graphics card: composite passes of a 4096 x 4096 picture
// of 16 layers as a canvas window shows it at 1:1 and at 8:1, and the upload
// of one changed 64 x 64 tile. Each pass is waited for (glFinish), so the
// time is what the driver takes; under Xvfb that is Mesa's llvmpipe.
// Needs a display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "document/document.h"
#include "render/composite_tables.h"
#include "render/gl.h"
#include "render/gl_test_context.h"

namespace qrl {
namespace {

constexpr int kSide = 4096;
constexpr int kLayers = 16;
// The canvas area of the main window at its starting size.
constexpr int kAreaWidth = 1280, kAreaHeight = 800;

struct Fixture {
  GlTestContext gl;
  std::unique_ptr<Document> document;
  GpuCanvas canvas;
  bool ok = false;

  Fixture() {
    if (!gl.Open()) {
      std::fprintf(stderr, "No OpenGL context: %s\n", gl.error.c_str());
      return;
    }
    ScreenMode mode;
    mode.width = kSide;
    mode.height = kSide;
    document = MakeDocument(SystemProfile{}, mode);
    document->palettes[0].colours.resize(256);
    for (int i = 0; i < 256; ++i) document->palettes[0].colours[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
    while (int(document->layers.size()) < kLayers) document->AddLayer("");
    uint32_t s = 1;
    for (Layer& l : document->layers) {
      l.pixels.resize(document->PixelCount());
      // Mostly see-through, so that every layer is looked at.
      for (uint8_t& p : l.pixels) {
        s = s * 1664525u + 1013904223u;
        p = (s >> 24) < 16 ? uint8_t(s >> 8) : 0;
      }
    }
    canvas.UploadLayers(gl.pipeline, *document);
    glFinish();
    ok = canvas.layers != 0;
  }
  ~Fixture() {
    canvas.Release();
    gl.Close();
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// Frames of one view: the composite pass drawn anew each time.
void CompositeAtZoom(benchmark::State& state, int zoom) {
  Fixture& f = Shared();
  if (!f.ok) {
    state.SkipWithError("no OpenGL context or the picture could not be uploaded");
    return;
  }
  const int w = kAreaWidth / zoom, h = kAreaHeight / zoom;
  CanvasTarget target;
  target.ReserveTarget(f.gl.pipeline, w, h);
  CompositeParams p;
  FillLayerParams(*f.document, f.document->VisibleLayerMask(), AdjustmentCubeSlots(), p);
  p.ShowChecker = 1;
  p.OriginX = kSide / 2;
  p.OriginY = kSide / 2;
  for (auto _ : state) {
    target.lastHash = 0;
    Composite(target, f.gl.pipeline, f.gl.compositeProgram, f.canvas, w, h, p, f.document->palettes[0].colours);
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["target_pixels"] = double(w) * h;
}

void BM_CompositeZoom1(benchmark::State& state) { CompositeAtZoom(state, 1); }
void BM_CompositeZoom8(benchmark::State& state) { CompositeAtZoom(state, 8); }

// A frame in which nothing changed: one key, no draw.
void BM_UnchangedFrame(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  CanvasTarget target;
  target.ReserveTarget(f.gl.pipeline, kAreaWidth, kAreaHeight);
  CompositeParams p;
  FillLayerParams(*f.document, f.document->VisibleLayerMask(), AdjustmentCubeSlots(), p);
  for (auto _ : state) {
    f.canvas.UploadLayers(f.gl.pipeline, *f.document);
    Composite(target, f.gl.pipeline, f.gl.compositeProgram, f.canvas, kAreaWidth, kAreaHeight, p,
              f.document->palettes[0].colours);
    glFinish();
  }
}

// One changed 64 x 64 tile of one layer going up.
void BM_UploadOneTile(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  Layer& layer = f.document->layers[7];
  int tile = 0;
  const uint64_t before = f.canvas.uploads;
  for (auto _ : state) {
    const int x0 = (tile % 64) * 64, y0 = (tile / 64 % 64) * 64;
    ++tile;
    layer.pixels[size_t(y0) * kSide + size_t(x0)] ^= 1;
    layer.dirty.Include(IntRect{x0, y0, x0 + 63, y0 + 63});
    f.canvas.UploadLayers(f.gl.pipeline, *f.document);
    glFinish();
  }
  // One upload a changed tile, no more.
  state.counters["uploads_per_tile"] = double(f.canvas.uploads - before) / double(state.iterations());
}

BENCHMARK(BM_CompositeZoom1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeZoom8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_UploadOneTile)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace qrl
