// The Convert window's background job on the largest picture it takes, a
// 4,096 x 4,096 photo-like picture: the whole conversion as the job runs it
// (with a progress object), to the window's first machine with its default
// settings (Floyd-Steinberg) and to a machine with colour cells (the clash
// fixer runs too); and how long the job takes to end once a stop is asked at
// a given time after its start (manual time: the wait from the request to the
// return), which the window's Cancel should keep well under a second
// (`ratio` is the longest wait over 1 s; under 1 meets it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "document/jobs.h"
#include "document/machine_pictures.h"
#include "document/tests/test_pictures.h"
#include "machines/builtin_systems.h"

namespace {

constexpr int32_t kSide = 4096;
constexpr double kCancelGoalSeconds = 1.0;

const qrl::Document& Photo() {
  static const std::unique_ptr<qrl::Document> photo = qrl::testing::PhotoPicture(kSide, kSide);
  return *photo;
}

// 0: the first machine ("Generic", its first mode); 1: "Sinclair ZX Spectrum",
// whose mode has colour cells.
const qrl::SystemProfile& Machine(int64_t which) { return qrl::BuiltInSystems()[which == 0 ? 0 : 1]; }

void ConvertJob4096(benchmark::State& state) {
  const qrl::Document& photo = Photo();
  const qrl::SystemProfile& machine = Machine(state.range(0));
  const qrl::ConvertOptions options;  // the window's defaults
  for (auto _ : state) {
    qrl::Progress progress;
    std::unique_ptr<qrl::Document> out;
    std::string message;
    qrl::ConvertToSystem(out, photo, 1, 0, machine, machine.modes[0], options, message, &progress);
    if (!out) {
      state.SkipWithError(message.c_str());
      return;
    }
    benchmark::DoNotOptimize(out->layers[0].pixels.data());
  }
  state.SetLabel(machine.FullName());
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(ConvertJob4096)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// range(0): the machine as above; range(1): milliseconds after the start at
// which the stop is asked (with the machine, this picks the stage).
void CancelWait4096(benchmark::State& state) {
  const qrl::Document& photo = Photo();
  const qrl::SystemProfile& machine = Machine(state.range(0));
  const qrl::ConvertOptions options;
  std::string stage;
  double longest = 0;
  for (auto _ : state) {
    qrl::Progress progress;
    std::unique_ptr<qrl::Document> out;
    std::string message;
    std::chrono::steady_clock::time_point ended;
    std::thread worker([&] {
      qrl::ConvertToSystem(out, photo, 1, 0, machine, machine.modes[0], options, message, &progress);
      ended = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(state.range(1)));
    stage = progress.Text();
    const auto asked = std::chrono::steady_clock::now();
    progress.AskStop();
    worker.join();
    const double waited = std::max(0.0, std::chrono::duration<double>(ended - asked).count());
    longest = std::max(longest, waited);
    state.SetIterationTime(waited);
  }
  state.counters["ratio"] = longest / kCancelGoalSeconds;
  state.SetLabel("asked during \"" + stage + "\"");
}
BENCHMARK(CancelWait4096)
    ->ArgsProduct({{0, 1}, {20, 600, 1200, 2500, 3500}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
