// The longest frame while a big project autosaves: a 4096 x 4096 palette
// picture of 8 layers and 16 frames (about 2 GiB of pixels, every frame
// stored). The App's autosave pass copies the document a few milliseconds
// of each frame and writes the copy on a thread of its own; frames keep
// running (one every 16 ms) until the write has ended. Beside it, in the same iteration, the
// same file written on the calling thread: the frame an autosave without
// the thread would hold. Counters give both in milliseconds, the median and
// 99th-percentile frame, the frames over 50 ms and the whole write's time. Files go to $QRL_BENCH_DIR, or else the system's temporary
// folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/files/files_module.h"
#include "document/project_file.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::unique_ptr<Document> MakeBigProject() {
  ScreenMode mode;
  mode.name = "Big";
  mode.width = 4096;
  mode.height = 4096;
  auto doc = MakeDocument(SystemProfile{}, mode);
  while (doc->layers.size() < 8) doc->AddLayer("");
  uint32_t seed = 1;
  for (Layer& l : doc->layers)
    for (size_t i = 0; i < l.pixels.size(); i += 4096) {
      seed = seed * 1664525u + 1013904223u;
      std::memset(l.pixels.data() + i, int(seed >> 24), 4096);
    }
  for (int32_t f = 1; f < 16; ++f) doc->AddFrame(f, true);
  return doc;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_AutosaveLongestFrame(benchmark::State& state) {
  const char* env = std::getenv("QRL_BENCH_DIR");
  const fs::path dir = fs::path(env && *env ? env : fs::temp_directory_path().string()) /
                       ("quorel_autosave_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  App app;
  App::HeadlessOptions options;
  options.loadSettings = false;
  options.firstCanvas = false;
  options.registerCommands = false;
  app.InitHeadless(options);
  app.files->autosave.folder = dir;
  double clock = 0;
  app.shell.hooks.uiClock = [&clock] { return clock; };
  Session* session = app.AddSession(MakeBigProject());
  double longest = 0, whole = 0, onThread = 0;
  std::vector<double> frames;
  for (auto _ : state) {
    session->Head().changed = true;
    session->undo.NoteChange();
    clock += Autosave::kInterval;
    const Clock::time_point start = Clock::now();
    do {
      const Clock::time_point frame = Clock::now();
      app.files->AutosaveTick();
      frames.push_back(Ms(Clock::now() - frame));
      longest = std::max(longest, frames.back());
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    } while (app.files->autosave.copying || app.files->autosave.write || !app.files->autosave.queue.empty());
    whole = Ms(Clock::now() - start);

    const Clock::time_point sync = Clock::now();
    std::string error;
    app.files->SaveMapWithTileSet(session, dir / "sync.qrx", error);
    onThread = Ms(Clock::now() - sync);
  }
  std::sort(frames.begin(), frames.end());
  state.counters["longest_frame_ms"] = longest;
  state.counters["median_frame_ms"] = frames.empty() ? 0 : frames[frames.size() / 2];
  state.counters["p99_frame_ms"] = frames.empty() ? 0 : frames[frames.size() * 99 / 100];
  state.counters["frames_over_50ms"] =
      double(frames.end() - std::upper_bound(frames.begin(), frames.end(), 50.0));
  state.counters["frames"] = double(frames.size());
  state.counters["autosave_total_ms"] = whole;
  state.counters["frame_without_thread_ms"] = onThread;
  state.counters["ratio"] = onThread / std::max(longest, 1e-3);
  app.Shutdown();
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_AutosaveLongestFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qrl
