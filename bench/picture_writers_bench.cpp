// Writing a 4096 x 4096 palette picture as BMP, PCX and TGA (the whole file
// into an empty list of bytes, as an export does) against copying the
// picture's 16 MiB of colour numbers into a new list. Goal: ratio <= 1 (the
// files are written at the speed memory is copied).
//   ratio     the writer's median time / the copy's median time
//   floor_ms  the copy's median time
//   MB        the file's size
// Two pictures: "art" (flat shapes, stripes and a dithered ramp, as pixel
// art is) and "noise" (a random colour number a pixel, the run-length
// coders' worst case).
//
// On a machine at load 5 to 6: BMP about 0.75 to 0.9 either picture; PCX 5.4
// (art) and 4.0 (noise); TGA 5 to 10 (art, the short runs of the stripes;
// it varies between builds) and 1.6 to 2.3 (noise).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "export/simple_pictures.h"

namespace qrl {
namespace {

constexpr int32_t kSide = 4096;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<uint8_t> MakePicture(bool noise) {
  std::vector<uint8_t> numbers(size_t(kSide) * kSide);
  uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      uint8_t v;
      if (noise) {
        v = uint8_t(next());
      } else if (y < kSide / 3) {
        v = uint8_t((x / 64 + y / 64) % 16);  // flat blocks
      } else if (y < 2 * kSide / 3) {
        v = uint8_t(x % 7 < 3 ? 200 : 201 + (y % 5));  // short stripes
      } else {
        const int ramp = x * 32 / kSide;  // a ramp, dithered two by two
        v = uint8_t(32 + ramp + ((x ^ y) & 1));
      }
      numbers[size_t(y) * kSide + size_t(x)] = v;
    }
  return numbers;
}

std::vector<Rgb> Palette() {
  std::vector<Rgb> p;
  for (int i = 0; i < 256; ++i) p.push_back(Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  return p;
}

using Writer = bool (*)(int32_t, int32_t, const std::vector<uint8_t>&, const std::vector<Rgb>&,
                        std::vector<uint8_t>&);

void WriteAgainstCopy(benchmark::State& state, Writer write, bool noise) {
  static const std::vector<uint8_t> art = MakePicture(false), random = MakePicture(true);
  static const std::vector<Rgb> palette = Palette();
  const std::vector<uint8_t>& numbers = noise ? random : art;
  std::vector<double> ours, floor;
  size_t bytes = 0;
  for (auto _ : state) {
    // Taken in turns, a few of each, so that both meet the same load.
    for (int i = 0; i < 5; ++i) {
      std::vector<uint8_t> out;
      const auto start = Clock::now();
      write(kSide, kSide, numbers, palette, out);
      ours.push_back(Seconds(Clock::now() - start));
      bytes = out.size();
      benchmark::DoNotOptimize(out.data());
    }
    for (int i = 0; i < 5; ++i) {
      const auto start = Clock::now();
      std::vector<uint8_t> copy(numbers.size());
      std::memcpy(copy.data(), numbers.data(), numbers.size());
      floor.push_back(Seconds(Clock::now() - start));
      benchmark::DoNotOptimize(copy.data());
    }
    state.SetIterationTime(Median(ours));
  }
  state.counters["ratio"] = Median(ours) / Median(floor);
  state.counters["floor_ms"] = Median(floor) * 1e3;
  state.counters["MB"] = double(bytes) / (1 << 20);
  state.counters["load"] = bench::LoadAverage();
}

void BM_WriteBmp(benchmark::State& state) { WriteAgainstCopy(state, WriteBmp, state.range(0)); }
void BM_WritePcx(benchmark::State& state) { WriteAgainstCopy(state, WritePcx, state.range(0)); }
void BM_WriteTga(benchmark::State& state) { WriteAgainstCopy(state, WriteTga, state.range(0)); }

BENCHMARK(BM_WriteBmp)->ArgName("noise")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePcx)->ArgName("noise")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTga)->ArgName("noise")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qrl
