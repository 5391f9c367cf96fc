// The copper's per-line palettes, built again on every step while a cycling
// palette shows through the copper, and the sort every copper edit runs.
#include <benchmark/benchmark.h>

#include "machines/cycle_data.h"
#include "palette/copper.h"

namespace {

// A sky gradient on colour 1 over every line, and a second gradient every
// fourth line on colour 2.
qrl::CopperList Sky(int32_t lines) {
  qrl::CopperList list;
  list.AddGradient(0, lines - 1, 1, {0, 0, 80}, {120, 180, 255}, 1, {});
  list.AddGradient(0, lines - 1, 2, {255, 0, 0}, {0, 0, 255}, 4, {});
  return list;
}

void BM_CopperPalettesBuild(benchmark::State& state) {
  const int32_t lines = int32_t(state.range(0));
  const qrl::CopperList list = Sky(lines);
  const std::vector<qrl::Rgb> base(256, qrl::Rgb{10, 20, 30});
  for (auto _ : state) benchmark::DoNotOptimize(qrl::CopperPalettes::Build(list, base, lines));
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_CopperPalettesBuild)->Arg(256)->Arg(1080)->Unit(benchmark::kMicrosecond);

void BM_CopperSort(benchmark::State& state) {
  const qrl::CopperList sky = Sky(int32_t(state.range(0)));
  for (auto _ : state) {
    qrl::CopperList list = sky;
    list.Sort();
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(sky.changes.size()));
}
BENCHMARK(BM_CopperSort)->Arg(1080)->Arg(8192)->Unit(benchmark::kMicrosecond);

// The palette-tables popup samples the loop on every frame it is open.
void BM_MakeCycleSteps(benchmark::State& state) {
  qrl::Palette palette;
  for (int i = 0; i < 256; ++i) palette.colours.push_back({uint8_t(i), uint8_t(255 - i), 7});
  qrl::CycleRange a, b;
  a.firstSlot = 16, a.lastSlot = 31, a.stepsPerSecond = 7;
  b.firstSlot = 64, b.lastSlot = 95, b.stepsPerSecond = 12.5f;
  palette.cycles = {a, b};
  for (auto _ : state) benchmark::DoNotOptimize(qrl::MakeCycleSteps(palette, 50));
}
BENCHMARK(BM_MakeCycleSteps)->Unit(benchmark::kMicrosecond);

}  // namespace
