// The game views drawn on the processor: the raycast of a textured 64 x 64
// maze, the Mode 7 ground and the raised-tile view, at 640 x 400 and at
// 1920 x 1080, on one thread and on all. `ratio` is the view's time over a
// memcpy of its output picture (the least any view can cost); `ms` the
// view's best time. A game loop wants the 640 x 400 raycast under 2 ms on all
// cores, and the others likewise.
//
// Measured on the shared 8-thread machine at a load of about 10 (best ms, one
// thread / all): raycast 640 x 400 3.6 / 2.0, 1920 x 1080 29 / 23; Mode 7
// 4.6 / 1.5, 38 / 19; raised 4.6 / 2.2 (bands of rows on every thread),
// 25 / 15. The means run two to four times the best while other builds
// share the machine.
//
// Then every pool sized by the processors the process may use (its affinity)
// rather than the machine's 15 hardware threads, and a call taking in no more
// workers than that. 640 x 400 under `taskset -c 0-7` at load 10-13, mean /
// best ms with all threads: raycast 1.40-1.48 / 1.09-1.12 before, 1.23-1.79 /
// 0.85-1.12 after; Mode 7 1.92-2.04 / 1.53-1.55 before, 1.45-1.64 /
// 1.09-1.18 after; raised 1.77-2.47 / 1.44-1.57 before, 1.84-2.48 /
// 1.52-1.92 after (one thread: raycast 3.4-3.5 best). Under `taskset -c 0-2`,
// raycast 2.11-2.80 / 1.55-2.15 before, 2.22-2.57 / 1.54-1.98 after. At
// this load the spread is as wide as the change.
//
//   build/bench/bench_game_views --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "base/worker_pool.h"
#include "bench/bench_support.h"
#include "games/mode7.h"
#include "games/raised.h"
#include "games/raycast.h"

namespace qrl {
namespace {

// A 64 x 64 maze of 16 x 16 textured tiles: walls round the edge and in a
// regular pattern of pillars and corridors, 8 tiles of noise.
const MapSnapshot& Maze() {
  static const MapSnapshot map = [] {
    MapSnapshot s;
    s.width = s.height = 64;
    s.tileWidth = s.tileHeight = 16;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const bool wall = x == 0 || y == 0 || x == 63 || y == 63 || (x % 6 == 3 && y % 5 != 2) || (y % 7 == 0 && x % 9 == 4);
        s.tiles.push_back(wall ? 1 + (x * 7 + y * 3) % 7 : 0);
      }
    }
    s.attributes.assign(s.tiles.size(), 0);
    s.flips.assign(s.tiles.size(), 0);
    s.tileCount = 8;
    uint32_t seed = 12345;
    for (int i = 0; i < 8 * 256; ++i) {
      seed = seed * 1103515245 + 12345;
      s.tilePixels.push_back(RgbaColour((seed >> 8) & 255, (seed >> 16) & 255, (i * 13) & 255));
    }
    return s;
  }();
  return map;
}

struct Threads {
  explicit Threads(int n) { WorkerPool::OverrideThreadCount(n); }
  ~Threads() { WorkerPool::OverrideThreadCount(0); }
};

using Clock = std::chrono::steady_clock;

void AgainstCopy(benchmark::State& state, int w, int h, const std::function<std::vector<uint32_t>()>& view) {
  std::vector<uint32_t> from(size_t(w) * h, 7), to(size_t(w) * h);
  double total = 0, copyTotal = 0, best = 1e30;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::memcpy(to.data(), from.data(), to.size() * 4);
    benchmark::DoNotOptimize(to.data());
    const auto t1 = Clock::now();
    std::vector<uint32_t> out = view();
    benchmark::DoNotOptimize(out.data());
    const auto t2 = Clock::now();
    const double c = std::chrono::duration<double>(t1 - t0).count(), v = std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(v);
    total += v;
    copyTotal += c;
    best = std::min(best, v);
  }
  state.counters["ratio"] = total / copyTotal;
  state.counters["ms"] = best * 1e3;
  state.counters["load"] = bench::LoadAverage();
}

// Arguments: width, height, threads (0: all).
void BM_Raycast(benchmark::State& state) {
  Threads threads(int(state.range(2)));
  RaycastOptions o;
  o.w = int(state.range(0)), o.h = int(state.range(1));
  o.fog = 0.3;
  AgainstCopy(state, o.w, o.h, [&] { return RenderRaycast(Maze(), 24 * 16 + 8, 12 * 16 + 8, 33, o, {}); });
}

void BM_Mode7(benchmark::State& state) {
  Threads threads(int(state.range(2)));
  Mode7Options o;
  o.w = int(state.range(0)), o.h = int(state.range(1));
  o.wrap = true;
  o.fog = 0.5;
  AgainstCopy(state, o.w, o.h, [&] { return RenderMode7(Maze(), 500, 400, 33, o); });
}

void BM_Raised(benchmark::State& state) {
  Threads threads(int(state.range(2)));
  RaisedOptions o;
  o.w = int(state.range(0)), o.h = int(state.range(1));
  o.heights = {{1, 2}, {2, 3}, {3, 1}};
  AgainstCopy(state, o.w, o.h, [&] { return RenderRaised(Maze(), 512, 512, o, {}); });
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int threads : {1, 0}) {
    b->Args({640, 400, threads});
    b->Args({1920, 1080, threads});
  }
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Raycast)->Apply(Sizes);
BENCHMARK(BM_Mode7)->Apply(Sizes);
BENCHMARK(BM_Raised)->Apply(Sizes);

}  // namespace
}  // namespace qrl
