// Scale4x (Scale2x twice) of a 1024 x 1024 palette picture, beside a plain
// memcpy of the 4096 x 4096 bytes it makes: the ratio of the two times is
// what the enlarger costs over only writing its result. Also Scale3x and the
// edge-keeping shrink of the result back to 1024 x 1024.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/pixel_scale.h"
#include "machines/pixel_resize.h"

namespace {

using namespace qrl;
constexpr int32_t kSide = 1024;

// Pixel art: flat areas with diagonal edges and a little scatter.
const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> out(size_t(kSide) * kSide);
    uint32_t seed = 7;
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) {
        seed = seed * 1664525u + 1013904223u;
        out[size_t(y) * kSide + size_t(x)] = uint8_t(((x + y) / 24 + (x - y + 4096) / 40) % 6 + ((seed >> 28) == 0));
      }
    return out;
  }();
  return pixels;
}

void BM_Scale4x(benchmark::State& state) {
  const auto& p = Picture();
  for (auto _ : state) {
    int32_t w = 0, h = 0;
    auto out = ScaleColourNumbers(p, kSide, kSide, ResizeKind::Scale4x, w, h);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 16 * kSide * kSide);
}
BENCHMARK(BM_Scale4x)->Unit(benchmark::kMillisecond);

// The floor: copying the result's bytes into fresh memory.
void BM_MemcpyOfTheResult(benchmark::State& state) {
  const std::vector<uint8_t> from(size_t(16) * kSide * kSide, 3);
  for (auto _ : state) {
    std::vector<uint8_t> to(from.size());
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 16 * kSide * kSide);
}
BENCHMARK(BM_MemcpyOfTheResult)->Unit(benchmark::kMillisecond);

void BM_Scale3x(benchmark::State& state) {
  const auto& p = Picture();
  for (auto _ : state) {
    auto out = Scale3x(p, kSide, kSide);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Scale3x)->Unit(benchmark::kMillisecond);

void BM_ShrinkQuarter(benchmark::State& state) {
  int32_t w = 0, h = 0;
  const auto big = ScaleColourNumbers(Picture(), kSide, kSide, ResizeKind::Scale4x, w, h);
  std::vector<Rgb> palette(256);
  for (int i = 0; i < 256; ++i) palette[size_t(i)] = {uint8_t(i * 40), uint8_t(i * 90), uint8_t(255 - i * 30)};
  for (auto _ : state) {
    auto picks = ResizePicks(big, palette, 0, w, h, ResizeKind::Shrink, kSide, kSide, 50);
    benchmark::DoNotOptimize(picks.data());
  }
}
BENCHMARK(BM_ShrinkQuarter)->Unit(benchmark::kMillisecond);

}  // namespace
