// Compositing a 4096 x 4096 picture of 8 visible layers in mixed blend modes,
// in pixels a second, beside plain memory copies of the same sizes: one of the
// finished picture's bytes and one of every byte the layers hold.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "document/compositing.h"
#include "document/worker_pool.h"

namespace qrl {
namespace {

constexpr int kSide = 4096;
constexpr int kLayers = 8;

struct LayerLook {
  BlendMode mode;
  uint8_t opacity;
};
// Mostly Normal layers at full opacity, as pictures have them, with the other
// modes and partial opacity mixed in.
const LayerLook kLooks[kLayers] = {
    {BlendMode::Normal, 255},   {BlendMode::Multiply, 255}, {BlendMode::Normal, 180}, {BlendMode::Screen, 255},
    {BlendMode::Normal, 255},   {BlendMode::Overlay, 200},  {BlendMode::Difference, 255}, {BlendMode::Add, 128},
};

// Pixel-art-like content: 16 x 16 blocks that are see-through (30%), solid
// (60%) or partly see-through (10%), with colours that vary pixel by pixel.
template <class Pixel>
void FillLayer(std::vector<Pixel>& out, std::mt19937& rng, bool bottom, Pixel blank, Pixel (*make)(std::mt19937&, int)) {
  out.assign(size_t(kSide) * kSide, blank);
  for (int by = 0; by < kSide; by += 16)
    for (int bx = 0; bx < kSide; bx += 16) {
      int kind = bottom ? 1 : int(rng() % 10) < 3 ? 0 : int(rng() % 10) == 0 ? 2 : 1;
      if (kind == 0) continue;
      for (int y = by; y < by + 16; ++y)
        for (int x = bx; x < bx + 16; ++x) out[size_t(y) * kSide + x] = make(rng, kind);
    }
}

uint32_t MakeRgba(std::mt19937& rng, int kind) {
  uint32_t alpha = kind == 2 ? 64 + rng() % 128 : 255;
  return (rng() & 0xFFFFFF) | alpha << 24;
}
uint8_t MakeIndex(std::mt19937& rng, int) { return uint8_t(1 + rng() % 255); }

const Document& Picture(bool trueColour) {
  static std::unique_ptr<Document> palette, rgba;
  std::unique_ptr<Document>& d = trueColour ? rgba : palette;
  if (d) return *d;
  ScreenMode mode;
  mode.width = kSide;
  mode.height = kSide;
  d = MakeDocument(SystemProfile{}, mode);
  std::mt19937 rng(2024);
  std::vector<Rgb> colours;
  for (int i = 0; i < 256; ++i) colours.push_back(Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
  d->palettes[0].colours = colours;
  d->colourMode = trueColour ? 1 : 0;
  while (int(d->layers.size()) < kLayers) d->AddLayer("");
  for (int i = 0; i < kLayers; ++i) {
    Layer& l = d->layers[i];
    l.blend = kLooks[i].mode;
    l.opacity = kLooks[i].opacity;
    if (trueColour) {
      FillLayer<uint32_t>(l.rgba, rng, i == 0, 0u, MakeRgba);
      l.pixels.clear();
      l.pixels.shrink_to_fit();
    } else {
      FillLayer<uint8_t>(l.pixels, rng, i == 0, d->seeThrough, MakeIndex);
    }
  }
  return *d;
}

void SetPixels(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// The benchmark's argument is the number of threads ParallelFor may use; 0
// means every hardware thread.
struct Threads {
  explicit Threads(const benchmark::State& state) { WorkerPool::OverrideThreadCount(int(state.range(0))); }
  ~Threads() { WorkerPool::OverrideThreadCount(0); }
};

// As most callers use it: a new picture every time.
void BM_FlattenFrameRgba(benchmark::State& state) {
  const Document& d = Picture(true);
  Threads threads(state);
  for (auto _ : state) {
    std::vector<uint32_t> out = d.FlattenFrameRgba(0, d.VisibleLayerMask());
    benchmark::DoNotOptimize(out.data());
  }
  SetPixels(state);
}

// Into a buffer kept from one call to the next, as a canvas redrawing does.
void BM_FlattenFrameRgbaInto(benchmark::State& state) {
  const Document& d = Picture(true);
  Threads threads(state);
  std::vector<uint32_t> out;
  d.FlattenFrameRgba(0, d.VisibleLayerMask(), out);
  for (auto _ : state) {
    d.FlattenFrameRgba(0, d.VisibleLayerMask(), out);
    benchmark::DoNotOptimize(out.data());
  }
  SetPixels(state);
}

void BM_FlattenFrame(benchmark::State& state) {
  const Document& d = Picture(false);
  Threads threads(state);
  d.FlattenFrame(0, d.VisibleLayerMask());  // the blend tables are built once, not timed
  for (auto _ : state) {
    std::vector<uint8_t> out = d.FlattenFrame(0, d.VisibleLayerMask());
    benchmark::DoNotOptimize(out.data());
  }
  SetPixels(state);
}

void BM_FlattenFrameInto(benchmark::State& state) {
  const Document& d = Picture(false);
  Threads threads(state);
  std::vector<uint8_t> out;
  d.FlattenFrame(0, d.VisibleLayerMask(), out);
  for (auto _ : state) {
    d.FlattenFrame(0, d.VisibleLayerMask(), out);
    benchmark::DoNotOptimize(out.data());
  }
  SetPixels(state);
}

// One blend table of a 256-colour palette: 65,536 blends, each matched back
// to the palette. Every iteration asks for a key the cache does not hold.
void BM_BlendTableFor(benchmark::State& state) {
  const Document& d = Picture(false);
  Threads threads(state);
  int opacity = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& table = BlendTableFor(d.palettes[0].colours, 0, BlendMode::Overlay, opacity);
    benchmark::DoNotOptimize(table.data());
    opacity = (opacity + 1) % 256;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 65536);
}

// memcpy of `layers` pictures of `bytesPerPixel` bytes a pixel, in the
// picture's pixels a second.
void MemcpyOf(benchmark::State& state, size_t bytesPerPixel, int layers) {
  const size_t bytes = size_t(kSide) * kSide * bytesPerPixel * size_t(layers);
  std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void BM_MemcpyRgbaPicture(benchmark::State& state) { MemcpyOf(state, 4, 1); }
void BM_MemcpyRgbaLayers(benchmark::State& state) { MemcpyOf(state, 4, kLayers); }
void BM_MemcpyIndexPicture(benchmark::State& state) { MemcpyOf(state, 1, 1); }
void BM_MemcpyIndexLayers(benchmark::State& state) { MemcpyOf(state, 1, kLayers); }

BENCHMARK(BM_FlattenFrameRgba)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(BM_FlattenFrameRgbaInto)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(BM_MemcpyRgbaPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyRgbaLayers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlattenFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(BM_FlattenFrameInto)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(BM_BlendTableFor)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(BM_MemcpyIndexPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyIndexLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qrl
