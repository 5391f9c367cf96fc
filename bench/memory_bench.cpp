// New memory as a user meets it: the first call that needs a big buffer
// against the same call once its memory is at hand. Three calls: compositing
// a 4096 x 4096 true-colour picture of four layers into a new buffer, Scale4x
// of a 1024 x 1024 plane, and a plain 64 MiB std::vector<uint8_t> written
// whole.
//
// Memory is set aside as in the editor (base/plane_memory.h), from the start;
// it serves planes only (PlaneVector), so the composite's and the vector's
// new buffers here are the C library's, and Scale4x's its caller's.
// Cold: this program runs itself again (/proc/<pid>/exe --one-shot=<call>)
// five times; each child makes its input (as opening a picture would), waits
// a quarter of a second (a user's click comes later than that), times the
// call once (`first_ms`) and then again a few times (`warm_ms`, the median
// of those, which a passing fast call does not flatter; `best_warm_ms` the
// fastest). `ratio` is first over warm, the median of the children. Goal:
// ratio <= 1.3.
// Warm: the same in this process, with a new input every iteration (and the
// same wait). Goal: ratio <= 1.3. FreshPages: as Warm, but with the pool and the memory kept
// ready given back just before the first call, so that it takes pages the
// kernel has to clear (no goal; what a call costs without the pool).
// CompositeNewOverReused: compositing into a new buffer (memory from the warm
// pool) over compositing into a kept one. `load` is the load average of the
// run.
//
// rewrite64 takes no new memory at all: 64 MiB written once before the wait,
// then written again by the call. Its ratio is the machine's own for a first
// pass over memory after a pause against the passes right after it, the
// floor of the others. On the 8-thread virtual machines we build on it is 2
// to 5 (load 0.5 to 2), as high as vector64's and above the calls that take
// new memory: there the first call is slower for want of the processor's
// caches, not for new pages.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/pixel_scale.h"
#include "base/plane_memory.h"
#include "base/worker_pool.h"
#include "bench/bench_support.h"
#include "document/compositing.h"
#include "document/document.h"

namespace qrl {
namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

constexpr int kSide = 4096;
constexpr int kLayers = 4;

// Four layers of blocky colours, some see-through, the second half opaque
// and the others partly, in Normal and Multiply.
std::unique_ptr<Document> MakePicture() {
  ScreenMode mode;
  mode.width = kSide;
  mode.height = kSide;
  std::unique_ptr<Document> d = MakeDocument(SystemProfile{}, mode);
  d->colourMode = ColourMode::TrueColour;
  while (int(d->layers.size()) < kLayers) d->AddLayer("");
  for (int i = 0; i < kLayers; ++i) {
    Layer& l = d->layers[i];
    l.blend = i == 2 ? BlendMode::Multiply : BlendMode::Normal;
    l.rgba.resize(size_t(kSide) * kSide);
    uint32_t* p = l.rgba.data();
    ParallelFor(kSide, 64, [p, i](int first, int last) {
      for (int y = first; y < last; ++y)
        for (int x = 0; x < kSide; ++x) {
          uint32_t h = uint32_t(x / 16 * 7919 + y / 16 * 104729 + i * 31337) * 2654435761u;
          const uint32_t alpha = i == 0 || (h >> 28) > 4 ? 255u : (h >> 28) < 3 ? 0u : 128u;
          p[size_t(y) * kSide + x] = ((h ^ uint32_t(x * 3 + y)) & 0xFFFFFFu) | alpha << 24;
        }
    });
    l.pixels.clear();
    l.pixels.shrink_to_fit();
  }
  return d;
}

// One of the three calls, with its input made ahead.
struct Call {
  std::unique_ptr<Document> picture;
  std::vector<uint8_t> plane;
  std::function<void()> run;
};

Call MakeCall(const std::string& name) {
  Call c;
  if (name == "composite") {
    c.picture = MakePicture();
    const Document* d = c.picture.get();
    c.run = [d] {
      std::vector<uint32_t> out = d->FlattenFrameRgba(0, d->VisibleLayerMask());
      benchmark::DoNotOptimize(out.data());
    };
  } else if (name == "scale4x") {
    c.plane.resize(size_t(1024) * 1024);
    for (size_t i = 0; i < c.plane.size(); ++i) c.plane[i] = uint8_t((i / 7 ^ i / 4096 / 5) % 9);
    const std::vector<uint8_t>* plane = &c.plane;
    c.run = [plane] {
      int32_t w = 0, h = 0;
      std::vector<uint8_t> out = ScaleColourNumbers(*plane, 1024, 1024, ResizeKind::Scale4x, w, h);
      benchmark::DoNotOptimize(out.data());
    };
  } else if (name == "vector64") {
    c.run = [] {
      std::vector<uint8_t> v(size_t(64) << 20, uint8_t(1));
      benchmark::DoNotOptimize(v.data());
    };
  } else if (name == "rewrite64") {
    // No new memory at all: 64 MiB written once before the wait, written
    // again by the call.
    c.plane.resize(size_t(64) << 20);
    std::memset(c.plane.data(), 2, c.plane.size());
    uint8_t* bytes = c.plane.data();
    const size_t size = c.plane.size();
    c.run = [bytes, size] {
      static uint8_t value = 3;
      std::memset(bytes, value++, size);
      benchmark::DoNotOptimize(bytes);
    };
  } else {
    std::fprintf(stderr, "no call named %s\n", name.c_str());
    std::exit(2);
  }
  return c;
}

struct FirstAndWarm {
  double first = 0, warm = 0, best = 0;
};

double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The first call's time, and the median and the best of the next seven.
FirstAndWarm TimeFirstAndWarm(const Call& c, bool releaseFirst) {
  if (releaseFirst) ReleasePlanePool();
  FirstAndWarm t;
  Clock::time_point t0 = Clock::now();
  c.run();
  t.first = Since(t0);
  std::vector<double> warm;
  for (int i = 0; i < 7; ++i) {
    t0 = Clock::now();
    c.run();
    warm.push_back(Since(t0));
  }
  t.warm = MedianOf(warm);
  t.best = *std::min_element(warm.begin(), warm.end());
  return t;
}

// The child: one line, "first warm best" in seconds.
int OneShot(const std::string& name) {
  const Call c = MakeCall(name);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  const FirstAndWarm t = TimeFirstAndWarm(c, false);
  std::printf("%.9f %.9f %.9f\n", t.first, t.warm, t.best);
  return 0;
}

void BM_Cold(benchmark::State& state, const std::string& name) {
  constexpr int kChildren = 5;
  std::vector<double> ratios, firsts, warms, bests;
  for (auto _ : state) {
    for (int i = 0; i < kChildren; ++i) {
      const std::string command = "/proc/" + std::to_string(::getpid()) + "/exe --one-shot=" + name;
      FILE* child = ::popen(command.c_str(), "r");
      FirstAndWarm t;
      if (!child || std::fscanf(child, "%lf %lf %lf", &t.first, &t.warm, &t.best) != 3 || t.warm <= 0) {
        if (child) ::pclose(child);
        state.SkipWithError("the child gave no times");
        return;
      }
      ::pclose(child);
      ratios.push_back(t.first / t.warm);
      firsts.push_back(t.first);
      warms.push_back(t.warm);
      bests.push_back(t.best);
    }
  }
  state.counters["ratio"] = MedianOf(ratios);
  state.counters["first_ms"] = MedianOf(firsts) * 1e3;
  state.counters["warm_ms"] = MedianOf(warms) * 1e3;
  state.counters["best_warm_ms"] = MedianOf(bests) * 1e3;
  state.counters["load"] = bench::LoadAverage();
}

void WarmProcess(benchmark::State& state, const std::string& name, bool releaseFirst) {
  MakeCall(name).run();
  double first = 0, warm = 0, best = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Call c = MakeCall(name);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    state.ResumeTiming();
    const FirstAndWarm t = TimeFirstAndWarm(c, releaseFirst);
    first += t.first;
    warm += t.warm;
    best += t.best;
    state.SetIterationTime(t.first);
  }
  state.counters["ratio"] = first / warm;
  state.counters["first_ms"] = first / double(state.iterations()) * 1e3;
  state.counters["warm_ms"] = warm / double(state.iterations()) * 1e3;
  state.counters["best_warm_ms"] = best / double(state.iterations()) * 1e3;
  state.counters["load"] = bench::LoadAverage();
}

void BM_Warm(benchmark::State& state, const std::string& name) { WarmProcess(state, name, false); }
void BM_FreshPages(benchmark::State& state, const std::string& name) { WarmProcess(state, name, true); }

// Compositing into a new buffer over compositing into a kept one.
void BM_CompositeNewOverReused(benchmark::State& state) {
  const std::unique_ptr<Document> d = MakePicture();
  std::vector<uint32_t> kept;
  d->FlattenFrameRgba(0, d->VisibleLayerMask(), kept);
  double fresh = 0, reused = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    d->FlattenFrameRgba(0, d->VisibleLayerMask(), kept);
    benchmark::DoNotOptimize(kept.data());
    reused += Since(t0);
    t0 = Clock::now();
    std::vector<uint32_t> out = d->FlattenFrameRgba(0, d->VisibleLayerMask());
    benchmark::DoNotOptimize(out.data());
    const double s = Since(t0);
    fresh += s;
    state.SetIterationTime(s);
  }
  state.counters["ratio"] = fresh / reused;
  state.counters["reused_ms"] = reused / double(state.iterations()) * 1e3;
  state.counters["load"] = bench::LoadAverage();
}

BENCHMARK_CAPTURE(BM_Cold, composite, std::string("composite"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cold, scale4x, std::string("scale4x"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cold, vector64, std::string("vector64"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cold, rewrite64, std::string("rewrite64"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Warm, composite, std::string("composite"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Warm, scale4x, std::string("scale4x"))->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Warm, vector64, std::string("vector64"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Warm, rewrite64, std::string("rewrite64"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_FreshPages, composite, std::string("composite"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_FreshPages, scale4x, std::string("scale4x"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_FreshPages, vector64, std::string("vector64"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_CompositeNewOverReused)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace qrl

int main(int argc, char** argv) {
  qrl::KeepMemoryReady(true, qrl::kReadyAtStart);  // as the editor does
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--one-shot=", 11) == 0) return qrl::OneShot(argv[i] + 11);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
