// Packing sprite sheets: 2,000 sprites of 16 to 64 pixels a side, round ones
// (discs with see-through corners, where outlines pay off) by outlines and by
// rectangles. Packing by outlines should stay within two seconds.
//
// BM_PackSheet10000FreeSizes: the 10,000 sprites of 1 to 64 pixels a side of
// the free-rectangle benchmark (bench_max_rects), packed by PackSheet with
// free sheet sizes up to 16384, against that benchmark's whole search for the
// smallest square sheet on the same sizes, run back to back in each
// iteration: `ratio` is PackSheet's time over the square search's (goal: at
// most 1.5, the sheet search costing a packing or two more than the square
// search, with trimming, identical sprites and the sheet's pixels on top);
// `filled` is how much of the sheet the sprites cover.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "sprites/sheet_packer.h"
#include "sprites/tests/max_rects_sets.h"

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

void BM_PackSheet10000FreeSizes(benchmark::State& state) {
  const std::vector<max_rects_sets::Size> sizes = max_rects_sets::RandomSizes(10000, 1, 64, 7);
  std::vector<PackSprite> sprites;
  sprites.reserve(sizes.size());
  int64_t area = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    PackSprite s;
    s.name = "s" + std::to_string(i);
    s.width = sizes[i].w;
    s.height = sizes[i].h;
    s.pixels.assign(size_t(s.width) * size_t(s.height), 0xFF000000u | uint32_t(i));
    area += int64_t(s.width) * s.height;
    sprites.push_back(std::move(s));
  }
  SheetPackSettings settings;
  settings.pot = false;
  settings.padding = 0;
  settings.rotate = true;
  settings.maxWidth = settings.maxHeight = kLargestSheetSide;
  using Clock = std::chrono::steady_clock;
  double ours = 0, square = 0;
  int64_t sheetArea = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    PackedSheet sheet;
    std::string reason;
    if (!PackSheet(sprites, settings, sheet, reason)) state.SkipWithError(reason.c_str());
    const Clock::time_point middle = Clock::now();
    const max_rects_sets::SquareSheet found = max_rects_sets::PackSmallestSquare(sizes);
    benchmark::DoNotOptimize(found.placements.data());
    ours += std::chrono::duration<double, std::milli>(middle - start).count();
    square += std::chrono::duration<double, std::milli>(Clock::now() - middle).count();
    sheetArea = int64_t(sheet.width) * sheet.height;
  }
  state.counters["ratio"] = ours / std::max(square, 1e-3);
  state.counters["ours_ms"] = ours / double(state.iterations());
  state.counters["square_ms"] = square / double(state.iterations());
  state.counters["filled"] = sheetArea > 0 ? double(area) / double(sheetArea) : 0;
  state.counters["load"] = bench::LoadAverage();
}

BENCHMARK(BM_PackByOutlines)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackSheet10000FreeSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackByOutlinesPowerOfTwo)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackByRectangles)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackByRectanglesPowerOfTwo)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qrl
