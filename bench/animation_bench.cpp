// The animation helpers' whole-picture work: a camera move over a 320 x 200
// picture, a storyboard sheet of its frames, and a brush carried across them.
// The windows call these once per button press; a press should stay well
// under a tenth of a second for the usual sizes.
#include <benchmark/benchmark.h>

#include "document/document.h"
#include "paint/animation_helpers.h"

namespace qrl {
namespace {

std::unique_ptr<Document> Picture(int frames) {
  ScreenMode mode;
  mode.width = 320;
  mode.height = 200;
  auto d = MakeDocument(SystemProfile{}, mode);
  for (size_t i = 0; i < d->layers[0].pixels.size(); ++i) d->layers[0].pixels[i] = uint8_t(i * 7);
  for (int i = 1; i < frames; ++i) d->AddFrame(i, true);
  return d;
}

void BM_CameraMove(benchmark::State& state) {
  auto d = Picture(1);
  CameraMove move;
  SetUpCameraMove(move, d->width, d->height);
  move.frames = int32_t(state.range(0));
  move.end.zoom = 3;
  for (auto _ : state) benchmark::DoNotOptimize(MakeCameraMove(*d, ~0u, move));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CameraMove)->Arg(16)->Arg(120)->Unit(benchmark::kMillisecond);

void BM_StoryboardSheet(benchmark::State& state) {
  auto d = Picture(int(state.range(0)));
  StoryboardSheet sheet;
  sheet.times = true;
  for (auto _ : state) benchmark::DoNotOptimize(MakeStoryboardSheet(*d, ~0u, sheet));
}
BENCHMARK(BM_StoryboardSheet)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_CarryBrush(benchmark::State& state) {
  AnimatedMove move;
  move.frames = int32_t(state.range(0));
  move.startX = 40;
  move.startY = 100;
  move.moveX = 240;
  move.degrees = 360;
  move.sizeTo = 200;
  const auto path = MotionPathPoints(move);
  std::vector<int32_t> pixels(48 * 48, 5);
  const Brush brush = Brush::FromPixels(48, 48, pixels);
  for (auto _ : state) {
    state.PauseTiming();
    auto d = Picture(1);
    state.ResumeTiming();
    benchmark::DoNotOptimize(CarryBrushAcrossFrames(*d, path, brush));
  }
}
BENCHMARK(BM_CarryBrush)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qrl
