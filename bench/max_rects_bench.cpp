// The free-rectangle placement: 10,000 sprites of 1 to 64 pixels a side
// packed into the smallest square sheet (the whole search, and one pass at
// the size it finds), and the outside judge's sprite sets with our sheet area
// beside the area and time of the outside packer written from the published
// method (sprites/tests/maxrects_bssf.py, run once; its counters are -1 when
// /usr/bin/python3 is missing).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "bench/bench_support.h"
#include "sprites/tests/max_rects_sets.h"

namespace {

using namespace qrl::max_rects_sets;

const std::vector<Size>& TenThousand() {
  static const std::vector<Size> sizes = RandomSizes(10000, 1, 64, 7);
  return sizes;
}

void SheetCounters(benchmark::State& state, const std::vector<Size>& sizes, int32_t side) {
  int64_t area = 0;
  for (const Size& z : sizes) area += int64_t(z.w) * z.h;
  state.counters["side"] = side;
  state.counters["area"] = double(side) * side;
  state.counters["filled"] = double(area) / (double(side) * side);
  state.counters["load"] = qrl::bench::LoadAverage();
}

// The whole search: every sheet size tried from the first one up.
void BM_Pack10000Sprites(benchmark::State& state) {
  SquareSheet sheet;
  for (auto _ : state) {
    sheet = PackSmallestSquare(TenThousand());
    benchmark::DoNotOptimize(sheet.placements.data());
  }
  SheetCounters(state, TenThousand(), sheet.side);
  state.counters["attempts"] = sheet.attempts;
}
BENCHMARK(BM_Pack10000Sprites)->Unit(benchmark::kMillisecond);

// One pass at the size the search ends on.
void BM_Pack10000SpritesOnePass(benchmark::State& state) {
  const SquareSheet found = PackSmallestSquare(TenThousand());
  const std::vector<size_t> order = PackingOrder(TenThousand());
  std::vector<Placement> placements;
  for (auto _ : state) {
    if (!PackInto(found.side, TenThousand(), order, placements)) state.SkipWithError("didn't fit again");
    benchmark::DoNotOptimize(placements.data());
  }
  SheetCounters(state, TenThousand(), found.side);
}
BENCHMARK(BM_Pack10000SpritesOnePass)->Unit(benchmark::kMillisecond);

struct JudgeResult {
  double area = -1, seconds = -1;
};

// The outside packer's sheet for each judge set, run once.
const std::vector<JudgeResult>& OutsideResults() {
  static const std::vector<JudgeResult> results = [] {
    const std::vector<NamedSet> sets = JudgeSets();
    std::vector<JudgeResult> out(sets.size());
    if (!std::filesystem::exists("/usr/bin/python3")) return out;
    const std::filesystem::path input =
        std::filesystem::temp_directory_path() / ("qrl_max_rects_bench_" + std::to_string(getpid()) + ".json");
    std::ofstream(input, std::ios::binary) << JudgeInput(sets, nullptr);
    const std::string text = qrl::bench::CommandOutput(std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR +
                                                       "/sprites/tests/maxrects_bssf.py " + input.string());
    std::filesystem::remove(input);
    qrl::json::Value v;
    if (!qrl::json::Parse(text, v)) return out;
    for (size_t i = 0; i < out.size() && i < v.items.size(); ++i) {
      out[i].area = v.items[i].GetNumber("area", -1);
      out[i].seconds = v.items[i].GetNumber("seconds", -1);
    }
    return out;
  }();
  return results;
}

void BM_JudgeSet(benchmark::State& state) {
  const std::vector<NamedSet> sets = JudgeSets();
  const NamedSet& set = sets[size_t(state.range(0))];
  const JudgeResult outside = OutsideResults()[size_t(state.range(0))];
  SquareSheet sheet;
  for (auto _ : state) {
    sheet = PackSmallestSquare(set.sizes);
    benchmark::DoNotOptimize(sheet.placements.data());
  }
  state.SetLabel(set.name);
  SheetCounters(state, set.sizes, sheet.side);
  state.counters["outside_area"] = outside.area;
  state.counters["outside_ms"] = outside.seconds < 0 ? -1 : outside.seconds * 1e3;
}
BENCHMARK(BM_JudgeSet)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
