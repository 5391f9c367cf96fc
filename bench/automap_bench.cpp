// Automapping a 512 x 512 map with 50 rules.
//
// Each iteration is one whole run of ApplyAutomapRules, rules built from the
// rules map and all: 50 rules of 3 x 3 cells on the layer "ground" (a centre
// tile, four sides that must hold given tiles or any tile, corners that must
// be empty or hold no tile the rule uses), each writing its centre on the
// layer "over", over a map of tiles 0 to 9 at random. Goal: under 1 s
// (`ratio` is the run's time over 1 s; under 1 meets it). Cases: every rule
// reads the map as it was (`in_order` 0) or as earlier rules left it (1);
// `random` 1 gives each rule Probability 0.5 and two output alternatives.
// Counters: `run_ms`, `matches`, `changed_cells`, `load`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "tileset/automap.h"

namespace qrl {
namespace {

constexpr int32_t kSide = 512;
constexpr int32_t kRules = 50;
constexpr double kGoalMs = 1000.0;

TileCell BenchCell(int32_t tile) { return TileCell{tile, 0, 0, 0, 0, 0, 0}; }

void BM_Automap512(benchmark::State& state) {
  const bool inOrder = state.range(0) != 0;
  const bool random = state.range(1) != 0;
  // The rules map: rule i at (4i, 0), 3 x 3 cells, apart from the next.
  std::vector<MapLayerInfo> ruleInfos(random ? 4 : 2);
  ruleInfos[0].name = "input_ground";
  ruleInfos[1].name = random ? "output1_over" : "output_over";
  if (random) {
    ruleInfos[2].name = "output2_over";
    ruleInfos[3].name = "output_ground";
  }
  for (MapLayerInfo& info : ruleInfos) info.map.Reset(kRules * 4, 3);
  for (int32_t i = 0; i < kRules; ++i) {
    TileMap& in = ruleInfos[0].map;
    const int32_t x = i * 4;
    in.Set(x + 1, 1, BenchCell(i % 10));
    in.Set(x + 1, 0, i % 3 ? BenchCell((i + 1) % 10) : BenchCell(int32_t(RuleTile::NonEmpty)));
    in.Set(x, 1, i % 4 ? BenchCell((i + 2) % 10) : BenchCell(int32_t(RuleTile::NonEmpty)));
    in.Set(x + 2, 1, BenchCell(int32_t(RuleTile::Ignore)));
    in.Set(x + 1, 2, i % 5 ? BenchCell((i + 3) % 10) : BenchCell(int32_t(RuleTile::Other)));
    in.Set(x, 0, BenchCell(int32_t(i % 2 ? RuleTile::Empty : RuleTile::Other)));
    ruleInfos[1].map.Set(x + 1, 1, BenchCell(100 + i));
    if (random) {
      ruleInfos[2].map.Set(x + 1, 1, BenchCell(200 + i));
      ruleInfos[3].map.Set(x + 2, 2, BenchCell(300 + i));
    }
  }
  std::vector<Property> properties;
  if (inOrder) properties.push_back(Property{"MatchInOrder", PropertyKind::String, "", "true", {}});
  if (random) properties.push_back(Property{"Probability", PropertyKind::String, "", "0.5", {}});
  std::vector<AutomapRuleLayer> layers;
  for (const MapLayerInfo& info : ruleInfos) layers.push_back(AutomapRuleLayer{info.name, &info.map, &info});

  TileMap ground, over;
  ground.Reset(kSide, kSide);
  over.Reset(kSide, kSide);
  std::mt19937 picks(7);
  for (TileCell& c : ground.cells) c.tile = picks() % 12 < 10 ? int32_t(picks() % 10) : -1;
  const TileMap groundStart = ground;

  double total = 0;
  int64_t runs = 0;
  AutomapResult last;
  for (auto _ : state) {
    state.PauseTiming();
    ground = groundStart;
    over.Reset(kSide, kSide);
    std::vector<AutomapTarget> targets = {{"ground", &ground, false}, {"over", &over, false}};
    AutomapRegion region;
    region.seed = uint32_t(runs + 1);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    last = ApplyAutomapRules(layers, properties, 8, 8, targets, region);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    benchmark::DoNotOptimize(last.changedCells);
  }
  const double ms = total / double(std::max<int64_t>(runs, 1));
  state.counters["run_ms"] = ms;
  state.counters["goal_ms"] = kGoalMs;
  state.counters["ratio"] = ms / kGoalMs;
  state.counters["rules"] = last.rules;
  state.counters["matches"] = double(last.matches);
  state.counters["changed_cells"] = double(last.changedCells);
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_Automap512)
    ->ArgNames({"in_order", "random"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qrl
