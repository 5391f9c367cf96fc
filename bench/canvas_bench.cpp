// The canvas: composite passes of a 4096 x 4096 picture of 16 layers as a
// canvas window shows it at 1:1 and at 8:1, each way the pass can run: by the
// composite shader ("shader") and worked out on the processor and sent up as
// one texture ("processor", what drivers without a graphics card get); the
// frame after a 64 x 64 tile was painted; the upload of one changed tile; and
// the core's compositing of the view's points alone, the floor of the
// processor's pass. Each pass is waited for (glFinish), so the time is what
// the driver takes; under Xvfb that is Mesa's llvmpipe, where the processor's
// pass is the one the program picks. Frames a second are in "fps".
// Needs a display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

#include "document/compositing.h"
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
  GpuCanvas canvas;    // layer textures, for the shader
  GpuCanvas software;  // the processor's holder: the document and change notes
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
    gl.pipeline.cpuCanvas = false;
    canvas.UploadLayers(gl.pipeline, *document);
    gl.pipeline.cpuCanvas = true;
    software.UploadLayers(gl.pipeline, *document);
    glFinish();
    ok = canvas.layers != 0 && software.document;
  }
  ~Fixture() {
    canvas.Release();
    software.Release();
    gl.Close();
  }

  // The pipeline set for one way of compositing, and the holder it reads.
  GpuCanvas& For(bool processor) {
    gl.pipeline.cpuCanvas = processor;
    return processor ? software : canvas;
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// Processor time of the whole process (every thread: ours, the worker pool's
// and the driver's) in milliseconds: on a busy machine the wall-clock time
// says more about the other programs than about the pass.
double ProcessCpuMs() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
}

// Frames a second, and the processor time of a frame over all threads.
void FrameCounters(benchmark::State& state, double cpuBefore) {
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["all_threads_ms"] = (ProcessCpuMs() - cpuBefore) / double(std::max<int64_t>(state.iterations(), 1));
}

CompositeParams ViewParams(const Document& document) {
  CompositeParams p;
  FillLayerParams(document, document.VisibleLayerMask(), AdjustmentCubeSlots(), p);
  p.ShowChecker = 1;
  p.OriginX = kSide / 2;
  p.OriginY = kSide / 2;
  return p;
}

// Frames of one view: the whole view composited anew each time, as when it
// is panned or zoomed.
void CompositeAtZoom(benchmark::State& state, int zoom, bool processor) {
  Fixture& f = Shared();
  if (!f.ok) {
    state.SkipWithError("no OpenGL context or the picture could not be uploaded");
    return;
  }
  GpuCanvas& canvas = f.For(processor);
  const int w = kAreaWidth / zoom, h = kAreaHeight / zoom;
  CanvasTarget target;
  target.ReserveTarget(f.gl.pipeline, w, h);
  const CompositeParams p = ViewParams(*f.document);
  const double cpu = ProcessCpuMs();
  for (auto _ : state) {
    target.lastHash = 0;
    Composite(target, f.gl.pipeline, f.gl.compositeProgram, canvas, w, h, p, f.document->palettes[0].colours);
    glFinish();
  }
  FrameCounters(state, cpu);
  state.counters["target_pixels"] = double(w) * h;
}

void BM_CompositeZoom1(benchmark::State& state) { CompositeAtZoom(state, 1, false); }
void BM_CompositeZoom8(benchmark::State& state) { CompositeAtZoom(state, 8, false); }
void BM_ProcessorZoom1(benchmark::State& state) { CompositeAtZoom(state, 1, true); }
void BM_ProcessorZoom8(benchmark::State& state) { CompositeAtZoom(state, 8, true); }

// The core's compositing of the 1:1 view's points alone: what the processor's
// pass costs before the colours and the upload.
void BM_ViewPointsOnly(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  const SampleGrid grid{kSide / 2, kSide / 2, kAreaWidth, kAreaHeight, 1};
  std::vector<uint8_t> numbers;
  const double cpu = ProcessCpuMs();
  for (auto _ : state) {
    FlattenFrameGrid(*f.document, f.document->currentFrame, f.document->VisibleLayerMask(), grid, numbers);
    benchmark::DoNotOptimize(numbers.data());
  }
  FrameCounters(state, cpu);
}

// Sending the 1:1 view's colours up into its target alone: the other part of
// the processor's pass.
void BM_ViewUploadOnly(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  CanvasTarget target;
  target.ReserveTarget(f.gl.pipeline, kAreaWidth, kAreaHeight);
  std::vector<uint32_t> colours(size_t(kAreaWidth) * kAreaHeight, 0xFF336699u);
  const double cpu = ProcessCpuMs();
  for (auto _ : state) {
    glBindTexture(GL_TEXTURE_2D, target.target);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kAreaWidth, kAreaHeight, GL_RGBA, GL_UNSIGNED_BYTE, colours.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
  }
  FrameCounters(state, cpu);
}

// A frame after a 64 x 64 tile of one layer was painted inside the 1:1 view:
// the tile goes up and the view is composited again.
void PaintedTileFrame(benchmark::State& state, bool processor) {
  Fixture& f = Shared();
  if (!f.ok) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  GpuCanvas& canvas = f.For(processor);
  CanvasTarget target;
  target.ReserveTarget(f.gl.pipeline, kAreaWidth, kAreaHeight);
  const CompositeParams p = ViewParams(*f.document);
  Layer& layer = f.document->layers[5];
  int tile = 0;
  const double cpu = ProcessCpuMs();
  for (auto _ : state) {
    const int x0 = kSide / 2 + (tile % 16) * 64, y0 = kSide / 2 + (tile / 16 % 12) * 64;
    ++tile;
    layer.pixels[size_t(y0) * kSide + size_t(x0)] ^= 1;
    layer.dirty.Include(IntRect{x0, y0, x0 + 63, y0 + 63});
    canvas.UploadLayers(f.gl.pipeline, *f.document);
    Composite(target, f.gl.pipeline, f.gl.compositeProgram, canvas, kAreaWidth, kAreaHeight, p,
              f.document->palettes[0].colours);
    glFinish();
  }
  FrameCounters(state, cpu);
}

void BM_PaintedTileShader(benchmark::State& state) { PaintedTileFrame(state, false); }
void BM_PaintedTileProcessor(benchmark::State& state) { PaintedTileFrame(state, true); }

// A frame in which nothing changed: one key, no draw.
void BM_UnchangedFrame(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  GpuCanvas& canvas = f.For(false);
  CanvasTarget target;
  target.ReserveTarget(f.gl.pipeline, kAreaWidth, kAreaHeight);
  CompositeParams p;
  FillLayerParams(*f.document, f.document->VisibleLayerMask(), AdjustmentCubeSlots(), p);
  for (auto _ : state) {
    canvas.UploadLayers(f.gl.pipeline, *f.document);
    Composite(target, f.gl.pipeline, f.gl.compositeProgram, canvas, kAreaWidth, kAreaHeight, p,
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
  GpuCanvas& canvas = f.For(false);
  Layer& layer = f.document->layers[7];
  int tile = 0;
  const uint64_t before = canvas.uploads;
  for (auto _ : state) {
    const int x0 = (tile % 64) * 64, y0 = (tile / 64 % 64) * 64;
    ++tile;
    layer.pixels[size_t(y0) * kSide + size_t(x0)] ^= 1;
    layer.dirty.Include(IntRect{x0, y0, x0 + 63, y0 + 63});
    canvas.UploadLayers(f.gl.pipeline, *f.document);
    glFinish();
  }
  // One upload a changed tile, no more.
  state.counters["uploads_per_tile"] = double(canvas.uploads - before) / double(state.iterations());
}

BENCHMARK(BM_CompositeZoom1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeZoom8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessorZoom1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessorZoom8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewPointsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewUploadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaintedTileShader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaintedTileProcessor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_UploadOneTile)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace qrl
