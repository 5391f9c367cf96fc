// The filter engine on a 4096 x 4096 true-colour layer beside memcpy of the
// same bytes: a blur of radius 8 (three box passes, about a Gaussian of
// sigma 8.5), a levels adjustment, and Floyd-Steinberg fitting to 16 colours.
// The same blur by Pillow's GaussianBlur and ImageMagick's -blur 0x8 is timed
// in the same run (bench/filters_bench_tool.py; left out when python3-pil or
// ImageMagick is missing). Engine benchmarks use every core.
//
// The Blur{Cold,Warm}{AllThreads,OneThread} cases weigh our blur against
// Pillow's GaussianBlur(8) (timed inside its own script, start-up left out)
// and print `ratio` = ours / Pillow, goal: ratio <= 0.2 on all threads, and
// `memcpy_ratio` = ours / a warm memcpy of the layer's bytes, goal: <= 30.
// Cold: each side in a new process, once (this program re-runs itself with
// QRL_FILTERS_BLUR_ONCE set), the median of five; warm: the median of
// repeated runs in one process; BlurWarmThreads/N the warm blur on N
// threads, to see it scale, and `cpu_ms` the processor time of all its
// threads (the work that threads add). `load` is the first field of /proc/loadavg.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/worker_pool.h"
#include "bench/bench_support.h"
#include "bench/filter_picture.h"
#include "filters/filter_engine.h"

namespace {

constexpr int32_t kSide = 4096;

const std::vector<uint32_t>& Layer() {
  static const std::vector<uint32_t> layer = qrl::bench::FilterBenchPicture(kSide);
  return layer;
}

void Memcpy(benchmark::State& state) {
  const std::vector<uint32_t>& in = Layer();
  std::vector<uint32_t> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size() * 4);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()) * 4);
}

void RunFilter(benchmark::State& state, const qrl::FilterSettings& s) {
  const std::vector<uint32_t>& in = Layer();
  qrl::FilterImage image;
  image.width = kSide;
  image.height = kSide;
  image.rgba = &in;
  std::vector<uint32_t> out;
  for (auto _ : state) {
    qrl::FilterRgba(image, s, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()) * 4);
}

void BlurRadius8(benchmark::State& state) {
  qrl::FilterSettings s = qrl::FilterSettings::ForKind(int32_t(qrl::FilterKind::Blur));
  s.a = 8;
  RunFilter(state, s);
}

void Levels(benchmark::State& state) {
  qrl::FilterSettings s = qrl::FilterSettings::ForKind(int32_t(qrl::FilterKind::Levels));
  s.inblack = 20;
  s.inwhite = 230;
  s.c = 1.4f;
  RunFilter(state, s);
}

void FloydSteinbergTo16(benchmark::State& state) {
  const std::vector<uint32_t>& in = Layer();
  std::vector<float> rgb(in.size() * 3);
  for (size_t i = 0; i < in.size(); ++i) {
    rgb[i * 3] = qrl::RedOf(in[i]);
    rgb[i * 3 + 1] = qrl::GreenOf(in[i]);
    rgb[i * 3 + 2] = qrl::BlueOf(in[i]);
  }
  const std::vector<uint8_t> mask(in.size(), 1);
  std::vector<qrl::Rgb> palette;
  for (int i = 0; i < 16; ++i) palette.push_back({uint8_t(i * 17), uint8_t(255 - i * 13), uint8_t((i * 71) & 255)});
  std::vector<uint8_t> out;
  for (auto _ : state) {
    qrl::FitRgbToPalette(rgb, mask, kSide, kSide, palette, 255, qrl::DitherKind::FloydSteinberg, 1.0f, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()) * 4);
}

// The raw picture the outside tools read: written once, removed at exit.
struct RawFile {
  std::string path;
  RawFile() {
    path = (std::filesystem::temp_directory_path() / ("qrl_filters_bench_" + std::to_string(::getpid()) + ".rgba"))
               .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Layer().data()), std::streamsize(Layer().size() * 4));
  }
  ~RawFile() { std::remove(path.c_str()); }
};

const std::string& RawPicture() {
  static const RawFile file;
  return file.path;
}

void OutsideBlur(benchmark::State& state, const char* tool) {
  const std::string command = std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR + "/bench/filters_bench_tool.py " +
                              tool + " " + std::to_string(kSide) + " " + std::to_string(kSide) + " " + RawPicture() +
                              " 8";
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    double seconds = -1;
    if (p) {
      if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
      pclose(p);
    }
    if (seconds < 0) {
      state.SkipWithError("the outside tool did not run");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void PillowGaussianBlur(benchmark::State& state) { OutsideBlur(state, "pillow"); }
void ImageMagickBlur(benchmark::State& state) { OutsideBlur(state, "magick"); }

// ---- Blur against Pillow and memcpy, cold and warm ----

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

qrl::FilterSettings Blur8() {
  qrl::FilterSettings s = qrl::FilterSettings::ForKind(int32_t(qrl::FilterKind::Blur));
  s.a = 8;
  return s;
}

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The processor time of every thread in the last TimeOneBlur.
double g_blurProcessorSeconds = 0;

// One blur of the layer into a new output, as the filter window applies it.
double TimeOneBlur() {
  qrl::FilterImage image;
  image.width = kSide;
  image.height = kSide;
  image.rgba = &Layer();
  std::vector<uint32_t> out;
  const double cpu = ProcessSeconds();
  const auto start = std::chrono::steady_clock::now();
  qrl::FilterRgba(image, Blur8(), out);
  const double t = Seconds(start);
  g_blurProcessorSeconds = ProcessSeconds() - cpu;
  benchmark::DoNotOptimize(out.data());
  return t;
}

// The child side of a cold run: the layer is made, then one blur is timed.
struct BlurOnceChild {
  BlurOnceChild() {
    const char* threads = std::getenv("QRL_FILTERS_BLUR_ONCE");
    if (!threads) return;
    qrl::WorkerPool::OverrideThreadCount(std::atoi(threads));
    Layer();
    std::printf("%.9f\n", TimeOneBlur());
    std::fflush(stdout);
    std::_Exit(0);
  }
} blurOnceChild;

double ReadSeconds(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  double seconds = -1;
  if (p) {
    if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
    pclose(p);
  }
  return seconds;
}

std::string SelfPath() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string PillowCommand(int repeats) {
  return std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR + "/bench/filters_bench_tool.py pillow " +
         std::to_string(kSide) + " " + std::to_string(kSide) + " " + RawPicture() + " 8 " + std::to_string(repeats);
}

constexpr int kColdRuns = 5;

// Pillow's times, measured once for the cases that share them.
double PillowCold() {
  static const double t = [] {
    std::vector<double> v;
    for (int i = 0; i < kColdRuns; ++i) v.push_back(ReadSeconds(PillowCommand(1)));
    return Median(v);
  }();
  return t;
}

double PillowWarm() {
  static const double t = ReadSeconds(PillowCommand(5));
  return t;
}

double MemcpySeconds() {
  static const double t = [] {
    const std::vector<uint32_t>& in = Layer();
    std::vector<uint32_t> out(in.size(), 1);
    std::vector<double> v;
    for (int i = 0; i < 7; ++i) {
      const auto start = std::chrono::steady_clock::now();
      std::memcpy(out.data(), in.data(), in.size() * 4);
      benchmark::DoNotOptimize(out.data());
      v.push_back(Seconds(start));
    }
    return *std::min_element(v.begin(), v.end());
  }();
  return t;
}

void Report(benchmark::State& state, double ours, double pillow) {
  state.counters["ratio"] = pillow > 0 ? ours / pillow : -1;
  state.counters["memcpy_ratio"] = ours / MemcpySeconds();
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["pillow_ms"] = pillow * 1e3;
  state.counters["load"] = qrl::bench::LoadAverage();
}

void BlurCold(benchmark::State& state, int threads) {
  const std::string self = SelfPath();
  const double pillow = PillowCold();
  for (auto _ : state) {
    std::vector<double> v;
    for (int i = 0; i < kColdRuns; ++i)
      v.push_back(ReadSeconds("QRL_FILTERS_BLUR_ONCE=" + std::to_string(threads) + " " + self));
    const double ours = Median(v);
    if (ours < 0) {
      state.SkipWithError("the one-blur child did not run");
      return;
    }
    state.SetIterationTime(ours);
    Report(state, ours, pillow);
  }
}

void BlurWarm(benchmark::State& state, int threads) {
  const double pillow = PillowWarm();
  qrl::WorkerPool::OverrideThreadCount(threads);
  TimeOneBlur();  // the first run, left out
  for (auto _ : state) {
    std::vector<double> v, cpu;
    for (int i = 0; i < 5; ++i) {
      v.push_back(TimeOneBlur());
      cpu.push_back(g_blurProcessorSeconds);
    }
    const double ours = Median(v);
    state.SetIterationTime(ours);
    Report(state, ours, pillow);
    // Processor time of all threads together: what the threads add in work,
    // which a busy machine's waits leave out.
    state.counters["cpu_ms"] = Median(cpu) * 1e3;
  }
  qrl::WorkerPool::OverrideThreadCount(0);
}

void BlurColdAllThreads(benchmark::State& state) { BlurCold(state, 0); }
void BlurColdOneThread(benchmark::State& state) { BlurCold(state, 1); }
void BlurWarmAllThreads(benchmark::State& state) { BlurWarm(state, 0); }
void BlurWarmOneThread(benchmark::State& state) { BlurWarm(state, 1); }
// How the warm blur scales with threads: the argument is the thread count.
void BlurWarmThreads(benchmark::State& state) { BlurWarm(state, int(state.range(0))); }

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BlurRadius8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Levels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FloydSteinbergTo16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PillowGaussianBlur)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(ImageMagickBlur)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BlurColdAllThreads)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BlurWarmAllThreads)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BlurColdOneThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BlurWarmOneThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BlurWarmThreads)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
