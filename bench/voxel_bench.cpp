// Voxels and picture layers: a 256 x 256 picture of 32 layers (the most a
// picture of that size may have) to a .vox model and back, and a full
// 256 x 256 x 256 voxel box to its cube-face model.
//
// Goal: the box converts within 1 s each way (ratio = seconds / 1 <= 1).
//   ratio   the median time over the goal
//   load    the first field of /proc/loadavg at the end
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "document/tests/test_pictures.h"
#include "document/voxel_layers.h"
#include "model3d/vox.h"

namespace qrl {
namespace {

void BM_LayersToVoxAndBack(benchmark::State& state) {
  auto doc = testing::BlankPicture(256, 256, 256);
  while (doc->layers.size() < 32) doc->AddLayer("Slice");
  for (size_t k = 0; k < doc->layers.size(); ++k) {
    doc->layers[k].pixels.resize(256 * 256);
    for (size_t i = 0; i < doc->layers[k].pixels.size(); ++i) doc->layers[k].pixels[i] = uint8_t((i + k) % 200 + 1);
  }
  for (auto _ : state) {
    VoxFile file;
    std::string error;
    if (!LayersToVox(*doc, file, error)) state.SkipWithError(error.c_str());
    std::unique_ptr<Document> back = VoxToLayers(file, error);
    if (!back) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(back.get());
  }
  state.counters["ratio"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_LayersToVoxAndBack)->Unit(benchmark::kMillisecond);

void BM_VoxBoxToModel(benchmark::State& state) {
  VoxFile file;
  file.models.push_back(VoxModel{{256, 256, 256}, std::vector<uint8_t>(size_t(1) << 24, 7), "box", {}});
  for (auto _ : state) {
    const Model3D model = VoxToModel(file);
    benchmark::DoNotOptimize(model.triangles.data());
  }
  state.counters["ratio"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_VoxBoxToModel)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qrl
