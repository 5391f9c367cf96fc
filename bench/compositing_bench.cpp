// Compositing 4096 x 4096 pictures beside the floor for the same bytes: a
// read-and-write on the worker pool in which every thread reads its share of
// every layer once and writes its share of the result. Each benchmark times
// both in the same iterations and reports the composite's time, the floor's
// (`floor_ms`, the best iteration) and their ratios (`ratio`: total over
// total; `best_ratio`: best over best).
//
// True colour: 8 layers in mixed blend modes. Palette: 8, 16 and 32 layers of
// one picture (the first n, through the layer mask) in the same mix, whose
// blended layers share 6 blend tables; `ms_per_layer` shows whether the time
// grows with the layer count alone. The last argument is the number of
// threads ParallelFor may use; 0 means every hardware thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>

#include "document/compositing.h"
#include "base/worker_pool.h"

namespace qrl {
namespace {

constexpr int kSide = 4096;
constexpr int kRgbaLayers = 8;
constexpr int kPaletteLayers = 32;

struct LayerLook {
  BlendMode mode;
  uint8_t opacity;
};
// Mostly Normal layers at full opacity, as pictures have them, with the other
// modes and partial opacity mixed in; layer i looks like kLooks[i % 8].
const LayerLook kLooks[8] = {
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
  d->colourMode = trueColour ? ColourMode::TrueColour : ColourMode::Palette;
  const int layers = trueColour ? kRgbaLayers : kPaletteLayers;
  while (int(d->layers.size()) < layers) d->AddLayer("");
  for (int i = 0; i < layers; ++i) {
    Layer& l = d->layers[i];
    l.blend = kLooks[i % 8].mode;
    l.opacity = kLooks[i % 8].opacity;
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

uint32_t FirstLayers(int n) { return n >= 32 ? ~0u : (1u << n) - 1; }

// The benchmark's last argument is the number of threads ParallelFor may use.
struct Threads {
  explicit Threads(int threads) { WorkerPool::OverrideThreadCount(threads); }
  ~Threads() { WorkerPool::OverrideThreadCount(0); }
};

// The floor: over stretches of rows on the worker pool, every layer's bytes
// are read once (copied into a buffer that stays in the first-level cache)
// and the result's bytes written once, by the C library's copy, which uses
// the widest vectors the processor has.
template <class Pixel>
void ReadAndWrite(const std::vector<const Pixel*>& layers, Pixel* out, size_t rowBytes, int rows) {
  constexpr size_t kStretch = 8192;
  ParallelFor(rows, 64, [&](int first, int last) {
    alignas(64) uint8_t buffer[kStretch];
    auto* o = reinterpret_cast<uint8_t*>(out);
    for (int y = first; y < last; ++y)
      for (size_t x0 = 0; x0 < rowBytes; x0 += kStretch) {
        const size_t at = size_t(y) * rowBytes + x0, n = std::min(kStretch, rowBytes - x0);
        for (const Pixel* layer : layers) {
          std::memcpy(buffer, reinterpret_cast<const uint8_t*>(layer) + at, n);
          benchmark::ClobberMemory();  // every copy counts
        }
        std::memcpy(o + at, buffer, n);
      }
  });
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Times `floor` and `composite` in turn every iteration; the composite's time
// is the benchmark's.
void AgainstFloor(benchmark::State& state, const std::function<void()>& composite, const std::function<void()>& floor,
                  int layers) {
  double total = 0, floorTotal = 0, best = 1e30, floorBest = 1e30;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    floor();
    const Clock::time_point t1 = Clock::now();
    composite();
    const Clock::time_point t2 = Clock::now();
    const double f = Seconds(t0, t1), c = Seconds(t1, t2);
    state.SetIterationTime(c);
    total += c;
    floorTotal += f;
    best = std::min(best, c);
    floorBest = std::min(floorBest, f);
  }
  state.counters["floor_ms"] = floorBest * 1e3;
  state.counters["best_ms"] = best * 1e3;
  state.counters["ratio"] = total / floorTotal;
  state.counters["best_ratio"] = best / floorBest;
  state.counters["ms_per_layer"] = best * 1e3 / layers;
}

// True colour into a buffer kept from one call to the next, as a canvas
// redrawing does. Arguments: vector level (-1 for the best), threads.
void BM_RgbaAgainstFloor(benchmark::State& state) {
  const Document& d = Picture(true);
  Threads threads(int(state.range(1)));
  if (state.range(0) >= 0) OverrideVectorLevel(VectorLevel(state.range(0)));
  std::vector<const uint32_t*> layers;
  for (int i = 0; i < kRgbaLayers; ++i) layers.push_back(d.layers[i].rgba.data());
  std::vector<uint32_t> out, floorOut(d.PixelCount());
  d.FlattenFrameRgba(0, d.VisibleLayerMask(), out);
  ReadAndWrite(layers, floorOut.data(), size_t(kSide) * 4, kSide);
  AgainstFloor(
      state, [&] { d.FlattenFrameRgba(0, d.VisibleLayerMask(), out); },
      [&] { ReadAndWrite(layers, floorOut.data(), size_t(kSide) * 4, kSide); }, kRgbaLayers);
  benchmark::DoNotOptimize(out.data());
  benchmark::DoNotOptimize(floorOut.data());
  OverrideVectorLevel(BestVectorLevel());
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// As most callers use it: a new picture every time (the floor still writes
// into a kept buffer).
void BM_RgbaNewAgainstFloor(benchmark::State& state) {
  const Document& d = Picture(true);
  Threads threads(int(state.range(0)));
  std::vector<const uint32_t*> layers;
  for (int i = 0; i < kRgbaLayers; ++i) layers.push_back(d.layers[i].rgba.data());
  std::vector<uint32_t> floorOut(d.PixelCount());
  ReadAndWrite(layers, floorOut.data(), size_t(kSide) * 4, kSide);
  AgainstFloor(
      state,
      [&] {
        std::vector<uint32_t> out = d.FlattenFrameRgba(0, d.VisibleLayerMask());
        benchmark::DoNotOptimize(out.data());
      },
      [&] { ReadAndWrite(layers, floorOut.data(), size_t(kSide) * 4, kSide); }, kRgbaLayers);
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// Palette picture, the first `layers` layers, into a kept buffer. Arguments:
// layers, threads.
void BM_PaletteAgainstFloor(benchmark::State& state) {
  const Document& d = Picture(false);
  const int n = int(state.range(0));
  Threads threads(int(state.range(1)));
  std::vector<const uint8_t*> layers;
  for (int i = 0; i < n; ++i) layers.push_back(d.layers[i].pixels.data());
  std::vector<uint8_t> out, floorOut(d.PixelCount());
  d.FlattenFrame(0, FirstLayers(n), out);  // the blend tables are built once, not timed
  ReadAndWrite(layers, floorOut.data(), size_t(kSide), kSide);
  AgainstFloor(
      state, [&] { d.FlattenFrame(0, FirstLayers(n), out); },
      [&] { ReadAndWrite(layers, floorOut.data(), size_t(kSide), kSide); }, n);
  benchmark::DoNotOptimize(out.data());
  benchmark::DoNotOptimize(floorOut.data());
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// A palette picture shown as 32-bit colours, as exports of it are made.
void BM_FlattenFrameRgbaOfPalette(benchmark::State& state) {
  const Document& d = Picture(false);
  Threads threads(int(state.range(0)));
  std::vector<uint32_t> out;
  d.FlattenFrameRgba(0, FirstLayers(kRgbaLayers), out);
  for (auto _ : state) {
    d.FlattenFrameRgba(0, FirstLayers(kRgbaLayers), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// One blend table of a 256-colour palette: 65,536 blends, each matched back
// to the palette. Every iteration asks for a key the cache does not hold.
void BM_BlendTableFor(benchmark::State& state) {
  const Document& d = Picture(false);
  Threads threads(int(state.range(0)));
  int opacity = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& table = BlendTableFor(d.palettes[0].colours, 0, BlendMode::Overlay, opacity);
    benchmark::DoNotOptimize(table.data());
    opacity = (opacity + 1) % 256;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 65536);
}

BENCHMARK(BM_RgbaAgainstFloor)
    ->ArgNames({"level", "threads"})
    ->Args({-1, 0})
    ->Args({-1, 1})
    ->Args({int(VectorLevel::Basic), 0})
    ->Args({int(VectorLevel::Basic), 1})
    ->Args({int(VectorLevel::Avx2), 0})
    ->Args({int(VectorLevel::Avx2), 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_RgbaNewAgainstFloor)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PaletteAgainstFloor)
    ->ArgNames({"layers", "threads"})
    ->ArgsProduct({{8, 16, 32}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_FlattenFrameRgbaOfPalette)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BlendTableFor)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qrl
