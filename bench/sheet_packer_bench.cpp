// Packing sprite sheets: 2,000 sprites of 16 to 64 pixels a side, round ones
// (discs with see-through corners, where outlines pay off) by outlines and by
// rectangles. Packing by outlines should stay within two seconds.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "sprites/sheet_packer.h"

namespace qrl {
namespace {

std::vector<PackSprite> RoundSprites(int32_t count) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int32_t> side(16, 64);
  std::vector<PackSprite> out;
  for (int32_t i = 0; i < count; ++i) {
    PackSprite s;
    s.name = "sprite_" + std::to_string(i);
    s.width = side(rng);
    s.height = side(rng);
    s.pixels.assign(size_t(s.width) * size_t(s.height), 0);
    const double cx = (s.width - 1) / 2.0, cy = (s.height - 1) / 2.0;
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x) {
        const double dx = (x - cx) / (s.width / 2.0), dy = (y - cy) / (s.height / 2.0);
        if (dx * dx + dy * dy <= 1.0) s.pixels[size_t(y) * size_t(s.width) + size_t(x)] = 0xFF000000u | uint32_t(rng() & 0xFFFFFF);
      }
    out.push_back(std::move(s));
  }
  return out;
}

void PackBench(benchmark::State& state, bool polygons, bool pot) {
  const std::vector<PackSprite> sprites = RoundSprites(int32_t(state.range(0)));
  SheetPackSettings settings;
  settings.polygons = polygons;
  settings.pot = pot;
  settings.maxWidth = 4096;
  settings.maxHeight = 4096;
  int64_t area = 0;
  for (auto _ : state) {
    PackedSheet sheet;
    std::string reason;
    if (!PackSheet(sprites, settings, sheet, reason)) state.SkipWithError(reason.c_str());
    area = int64_t(sheet.width) * sheet.height;
  }
  state.counters["sheet_area"] = double(area);
  state.counters["load"] = bench::LoadAverage();
}

void BM_PackByOutlines(benchmark::State& state) { PackBench(state, true, false); }
void BM_PackByOutlinesPowerOfTwo(benchmark::State& state) { PackBench(state, true, true); }
void BM_PackByRectangles(benchmark::State& state) { PackBench(state, false, false); }
void BM_PackByRectanglesPowerOfTwo(benchmark::State& state) { PackBench(state, false, true); }

BENCHMARK(BM_PackByOutlines)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackByOutlinesPowerOfTwo)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackByRectangles)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackByRectanglesPowerOfTwo)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qrl
