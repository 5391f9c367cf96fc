// The Scale2x family on a 1024 x 1024 palette picture, each beside a plain
// memcpy of the bytes its result holds into fresh memory (the floor: only
// writing the result). Goal: ratio <= 3 for Scale2x, Scale3x and Scale4x,
// cold (the first call in a new process, against the first copy in another
// new process; medians of several) and warm (repeated in this process).
// Also the edge-keeping shrink of the Scale4x result back to 1024 x 1024.
//
// The cold cases also print `first_ratio`: in the same new processes, the
// first enlargement over the median of the five that follow it (each into a
// new result, as a program repeating the operation makes them); median over
// the processes; `ready_first_ratio` the same with memory set aside as the
// editor sets it aside once its first frame is shown (KeepMemoryReady; it
// serves planes only, and is touched only when used). Goal: <= 1.3.
// Measured (8-thread virtual machine, Scale4x): first_ratio 5 to 10, warm
// 0.8 ms against a first call of 2.3 to 150 ms, at load 10 to 14: the
// result's 16 MB meet memory the machine has never touched, which the host
// backs page by page (with small pages, 100 to 360 ms). Faulting fresh
// blocks of 8 MiB and more in on the pool was slower still (9 to 60 ms).
// ready_first_ratio: 1.24 at load 10.5, 1.43 at load 13.8.
// `used_first_ratio`: the same with memory of the result's size used and
// freed by the process first, as a program that has held a picture of that
// size has it. What the first call pays over the warm ones is the kernel's
// first touch of the result's fresh pages: 21 new processes each at load
// 35-37, the first call 22 ms against 1.9 ms warm (12 x) in fresh memory,
// 2.4 ms against 1.8 ms (1.32 x) in used memory; in three runs at load 32-33,
// first_ratio 9.3, 9.8 and 12.3, used_first_ratio 1.17, 1.98 and 2.50. Memory
// kept ready does not reach it: the result is a std::vector, not a plane, and
// ready memory is not touched ahead. The rest (under half a millisecond) is
// the code's and the scratch rows' first touch: there are no tables to
// build or threads to start, and the vector level is read once.
// The editor's path (Image > Resize, Document::Resize) makes the same
// std::vector and moves it into the layer, whose planes are std::vectors:
// neither the planes' pool nor memory kept ready can serve it without the
// layers' planes becoming PlaneVectors.
// Fresh blocks on whole large pages: a 16 MB block from malloc is mapped on
// its own at no large page's boundary, so the first call took 528 page faults
// (the first large page's worth in small pages, the others in large ones only
// where a whole one fit). A fresh block is now asked for as whole large
// pages, which the system maps on their boundaries: 17 faults. Medians of 21
// children each, the old and the new program one after the other, load 20 to
// 37: the first call 22 to 44 ms before, 9 to 16 ms after; first_ratio 5.9 to
// 13.5 before, 1.8 to 3.1 after; used_first_ratio 1.2 to 3.3 before, 0.6 to
// 1.8 after (a block over memory the process used is kept as it is). This
// benchmark's own run at load 27: first_ratio 12.4 before, 1.72 after;
// used_first_ratio 1.98 and 1.38.
// The rest is the system's: a 2 MB page cleared by the kernel in memory the
// virtual machine's host has taken back (its balloon hears of free 2 MB
// blocks, which are what large pages are made of) costs 1 to 20 ms at this
// load, against a warm call of 1.2 to 1.8 ms. Faulting a fresh 16 MB block in
// on eight threads first was slower again at load 36 (9 to 20 ms against 4
// ms on one thread). 1.3 is out of reach in fresh memory here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/pixel_scale.h"
#include "base/plane_memory.h"
#include "base/worker_pool.h"
#include "machines/pixel_resize.h"

namespace {

using namespace qrl;
using Clock = std::chrono::steady_clock;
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

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Load() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The enlargement of one factor, timed, its result kept alive to the end.
double TimeEnlarge(int factor, std::vector<uint8_t>& out) {
  const auto t0 = Clock::now();
  int32_t w = 0, h = 0;
  const ResizeKind kind = factor == 2 ? ResizeKind::Scale2x : factor == 3 ? ResizeKind::Scale3x : ResizeKind::Scale4x;
  out = ScaleColourNumbers(Picture(), kSide, kSide, kind, w, h);
  return Seconds(Clock::now() - t0);
}

// The floor: copying `from` into fresh memory that is not zeroed first.
double TimeCopy(const std::vector<uint8_t>& from, std::vector<uint8_t>& to) {
  const auto t0 = Clock::now();
  std::vector<uint8_t> fresh;
  fresh.reserve(from.size());
  fresh.insert(fresh.end(), from.begin(), from.end());
  to.swap(fresh);
  return Seconds(Clock::now() - t0);
}

std::vector<uint8_t> ResultSizedBytes(int factor) {
  return std::vector<uint8_t>(size_t(factor) * factor * kSide * kSide, 3);
}

// A child run: QRL_SCALE_COLD=<factor><e|c> times one enlargement or one copy
// in this new process, prints its seconds and leaves; an enlargement child
// then prints the median seconds of five more (<factor>r: the same with
// memory kept ready first; <factor>m: with memory of the result's size used
// and freed first).
const bool kChild = [] {
  const char* what = std::getenv("QRL_SCALE_COLD");
  if (!what || std::strlen(what) != 2) return false;
  const int factor = what[0] - '0';
  std::vector<uint8_t> out;
  double seconds = 0;
  double warm = 0;
  // The pool's threads are running in any program that has shown a picture.
  ParallelFor(64, 1, [](int, int) {});
  if (what[1] == 'r') {
    // As the editor runs once its first frame is shown: memory kept ready,
    // here waited for until it is.
    KeepMemoryReady(true, kReadyAtStart);
    for (int i = 0; i < 400 && ReadPlaneMemoryCounts().readyBytes < kReadyAtStart / 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (what[1] == 'm') {
    // Memory the process has used and given back, as one that has already
    // held a picture of the result's size has it: a block of that size
    // written and freed twice (the C library maps the first on its own and
    // gives it back to the system, then keeps blocks of that size in its
    // heap, so the second stays there).
    for (int i = 0; i < 2; ++i) {
      std::vector<uint8_t> used = ResultSizedBytes(factor);
      benchmark::DoNotOptimize(used.data());
    }
  }
  if (what[1] == 'e' || what[1] == 'r' || what[1] == 'm') {
    Picture();
    seconds = TimeEnlarge(factor, out);
    std::vector<double> again;
    for (int i = 0; i < 5; ++i) {
      std::vector<uint8_t> next;
      again.push_back(TimeEnlarge(factor, next));
      benchmark::DoNotOptimize(next.data());
    }
    warm = Median(again);
  } else {
    const std::vector<uint8_t> from = ResultSizedBytes(factor);
    seconds = TimeCopy(from, out);
  }
  benchmark::DoNotOptimize(out.data());
  std::printf("%.9f %.9f\n", seconds, warm);
  std::fflush(stdout);
  std::_Exit(0);
}();

// The child's first seconds; `warm`, when given, its second figure.
double ChildSeconds(int factor, char what, double* warm = nullptr) {
  static const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = "QRL_SCALE_COLD=" + std::to_string(factor) + what + " '" + self + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  double seconds = -1, second = -1;
  if (std::fscanf(pipe, "%lf %lf", &seconds, &second) != 2) seconds = -1;
  pclose(pipe);
  if (warm) *warm = second;
  return seconds;
}

void BM_EnlargeWarm(benchmark::State& state) {
  // Each side runs a few times on its own, so that a freed result's memory
  // comes back to the next call of the same side as it does in a program
  // that repeats the operation.
  const int factor = int(state.range(0));
  const std::vector<uint8_t> from = ResultSizedBytes(factor);
  std::vector<double> ours, floor;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      std::vector<uint8_t> out;
      ours.push_back(TimeEnlarge(factor, out));
      benchmark::DoNotOptimize(out.data());
    }
    for (int i = 0; i < 5; ++i) {
      std::vector<uint8_t> copy;
      floor.push_back(TimeCopy(from, copy));
      benchmark::DoNotOptimize(copy.data());
    }
    state.SetIterationTime(Median(ours));
  }
  state.counters["floor_ms"] = Median(floor) * 1e3;
  state.counters["ratio"] = Median(ours) / Median(floor);
  state.counters["load"] = Load();
}
BENCHMARK(BM_EnlargeWarm)->Name("BM_Scale2xWarm")->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnlargeWarm)->Name("BM_Scale3xWarm")->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnlargeWarm)->Name("BM_Scale4xWarm")->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EnlargeCold(benchmark::State& state) {
  const int factor = int(state.range(0));
  std::vector<double> ours, floor, firstRatios, readyRatios, usedRatios;
  for (auto _ : state) {
    for (int run = 0; run < 7; ++run) {
      double warm = 0, readyWarm = 0;
      ours.push_back(ChildSeconds(factor, 'e', &warm));
      firstRatios.push_back(warm > 0 ? ours.back() / warm : -1);
      const double readyFirst = ChildSeconds(factor, 'r', &readyWarm);
      readyRatios.push_back(readyWarm > 0 ? readyFirst / readyWarm : -1);
      double usedWarm = 0;
      const double usedFirst = ChildSeconds(factor, 'm', &usedWarm);
      usedRatios.push_back(usedWarm > 0 ? usedFirst / usedWarm : -1);
      floor.push_back(ChildSeconds(factor, 'c'));
    }
    state.SetIterationTime(Median(ours));
  }
  if (*std::min_element(ours.begin(), ours.end()) < 0 || *std::min_element(floor.begin(), floor.end()) < 0) {
    state.SkipWithError("a child run failed");
    return;
  }
  state.counters["floor_ms"] = Median(floor) * 1e3;
  state.counters["ratio"] = Median(ours) / Median(floor);
  state.counters["first_ratio"] = Median(firstRatios);
  state.counters["ready_first_ratio"] = Median(readyRatios);
  state.counters["used_first_ratio"] = Median(usedRatios);
  state.counters["load"] = Load();
}
BENCHMARK(BM_EnlargeCold)
    ->Name("BM_Scale2xCold")
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnlargeCold)
    ->Name("BM_Scale3xCold")
    ->Arg(3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnlargeCold)
    ->Name("BM_Scale4xCold")
    ->Arg(4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
