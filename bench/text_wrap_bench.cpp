// Typing in a 10,000-line script with word wrap on: one keystroke changes a
// line, and the editor's rows are brought up to date before the frame is
// drawn. Only the changed line is wrapped again; the peer is wrapping the
// whole text, which is what a full re-wrap per keystroke would cost. The
// ratio printed is the full re-wrap's time over a keystroke's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/text_wrap.h"

namespace qrl {
namespace {

std::vector<std::string> Script() {
  std::vector<std::string> lines;
  for (int i = 0; i < 10000; ++i)
    lines.push_back("local value" + std::to_string(i) + " = qrl.draw.rect{ x = " + std::to_string(i % 300) +
                    ", y = 8, w = 32, h = 16, colour = 2, filled = true } -- a line long enough to wrap twice");
  return lines;
}

void BM_KeystrokeWrapped(benchmark::State& state) {
  std::vector<std::string> lines = Script();
  WrapLayout layout;
  layout.Update(lines, 60);
  int line = 0;
  for (auto _ : state) {
    line = (line + 137) % 10000;
    lines[size_t(line)] += "x";
    layout.Edited(line, 1, 1);
    layout.Update(lines, 60);
    benchmark::DoNotOptimize(layout.RowCount());
  }
}
BENCHMARK(BM_KeystrokeWrapped)->Unit(benchmark::kMicrosecond);

void BM_FullRewrap(benchmark::State& state) {
  std::vector<std::string> lines = Script();
  WrapLayout layout;
  for (auto _ : state) {
    layout.Reset();
    layout.Update(lines, 60);
    benchmark::DoNotOptimize(layout.RowCount());
  }
}
BENCHMARK(BM_FullRewrap)->Unit(benchmark::kMicrosecond);

// The two back to back in one run, for the ratio.
double Seconds(void (*work)(std::vector<std::string>&, WrapLayout&, int), int rounds) {
  std::vector<std::string> lines = Script();
  WrapLayout layout;
  layout.Update(lines, 60);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) work(lines, layout, i);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

struct Ratio {
  Ratio() {
    const double key = Seconds(
        [](std::vector<std::string>& lines, WrapLayout& layout, int i) {
          const int line = (i * 137) % 10000;
          lines[size_t(line)] += "x";
          layout.Edited(line, 1, 1);
          layout.Update(lines, 60);
        },
        2000);
    const double full = Seconds(
        [](std::vector<std::string>& lines, WrapLayout& layout, int) {
          layout.Reset();
          layout.Update(lines, 60);
        },
        20);
    std::printf("keystroke %.1f us, full re-wrap %.1f us, ratio %.1f\n", key * 1e6, full * 1e6, full / key);
  }
} g_ratio;

}  // namespace
}  // namespace qrl
