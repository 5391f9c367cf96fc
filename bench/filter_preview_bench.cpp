// The Filter window's preview, frame by frame: a Gaussian blur of radius 8
// on a 1920 x 1080 palette picture is worked out in a background task, so
// the frame that asks for it only copies the layer and starts the task
// ("frame ms"), and no frame until the result shows takes long ("longest
// frame ms", the frame that takes the result over and fills the overlay);
// the time until the result shows is given beside it ("task ms"). For
// comparison, the same blur on a picture just under the limit of the
// synchronous preview (1414 x 1414) is worked out inside the frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "app/app.h"
#include "app/filters/filter_module.h"
#include "app/filters/filter_window.h"

namespace qrl {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::unique_ptr<Document> NoisyPicture(int32_t w, int32_t h) {
  ScreenMode mode;
  mode.name = "Bench";
  mode.width = w;
  mode.height = h;
  auto d = MakeDocument(SystemProfile{}, mode);
  uint32_t seed = 7;
  for (uint8_t& p : d->layers[0].pixels) {
    seed = seed * 1664525u + 1013904223u;
    p = uint8_t(1 + (seed >> 24) % 15);
  }
  return d;
}

struct PreviewApp {
  App app;
  PreviewApp(int32_t w, int32_t h) {
    App::HeadlessOptions options = App::HeadlessOptions::Bare();
    app.InitHeadless(options);
    Session* s = app.AddSession(NoisyPicture(w, h));
    app.NewView(s);
    app.filtering->OpenFilterWindow(7);  // Blur
    app.filtering->state.filterToPalette = false;
    app.filtering->state.filterSettings.a = 8;
  }
  ~PreviewApp() { app.Shutdown(); }
};

void BM_BlurPreviewFrame(benchmark::State& state) {
  PreviewApp p(int32_t(state.range(0)), int32_t(state.range(1)));
  FilterWindowState& f = p.app.filtering->state;
  double frame = 0, longest = 0, task = 0;
  int64_t n = 0;
  for (auto _ : state) {
    f.filterSettings.seed += 1;  // a new request each time
    const auto start = Clock::now();
    p.app.filtering->UpdateFilterPreview();
    const auto asked = Clock::now();
    double slowest = Ms(asked - start);
    // The frames that follow, until the result shows.
    while (f.previewTask || f.previewKey != p.app.filtering->FilterPreviewKey(true)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      const auto before = Clock::now();
      p.app.filtering->UpdateFilterPreview();
      slowest = std::max(slowest, Ms(Clock::now() - before));
    }
    frame += Ms(asked - start);
    longest = std::max(longest, slowest);
    task += Ms(Clock::now() - start);
    ++n;
    benchmark::DoNotOptimize(f.previewChangeCount);
  }
  state.counters["frame ms"] = frame / double(n);
  state.counters["longest frame ms"] = longest;
  state.counters["task ms"] = task / double(n);
}
BENCHMARK(BM_BlurPreviewFrame)->Args({1920, 1080})->Args({1414, 1414})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qrl
