// What the user waits for in the editor, each job timed as a whole command
// through the App's registry (as a script, a macro or an outside assistant
// runs it), with its peer run in the same benchmark. `ratio` is ours over the
// peer's, `goal` the ratio to stay within, `load` the first field of
// /proc/loadavg.
//
// FilterInEditor/Invert, FilterInEditor/Blur8: `filter.apply name=Invert`
// and `filter.apply name=Blur a=8` on the active layer of a 4096 x 4096
// true-colour picture (the undo step made and the layer written), against
// Pillow's ImageOps.invert of the picture's RGB and GaussianBlur(8) of its
// RGBA (timed inside Pillow's own script, its start left out). Medians of
// five applies, each taken back by an untimed undo; `first_s` is the first
// apply of the process. Goals: Invert 4, Blur 0.5.
//
// OpenBigProjectInEditor: `file.open` of a 2 GiB project (a 4096 x 4096
// palette picture of 8 layers and 16 frames) in a new editor process (a
// headless App started by a child of this program, which times the command
// alone) against `cat file > /dev/null`, five runs in a row, the page cache
// holding the file. `ratio` is the median run's, `worst_ratio` the slowest
// run's over its own cat. Goal: 3 for every run.
//
// MapToPngInEditor: a 256 x 256 map of 16 x 16 tiles (opened from TMX
// beforehand, untimed) made into a PNG file: `map.to_picture path=...`
// (the picture drawn and written straight to the file), against Tiled's
// tmxrasterizer drawing the same TMX file (QT_QPA_PLATFORM=offscreen), a new
// process from start to exit. MapToPngInEditorByCanvas times the road without
// a path: `map.to_picture`, its job waited for, then `file.export format=PNG`
// of the new canvas. Goal: 0.33. Skipped where tmxrasterizer is missing.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/canvases/canvas_module.h"
#include "app/life_cycle/life_cycle.h"
#include "bench/bench_support.h"
#include "bench/big_project.h"
#include "bench/map_sample.h"
#include "commands/command_line.h"
#include "document/document.h"
#include "document/project_file.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// A headless App as the editor starts without its window: no settings read,
// no first canvas, every command; message boxes dropped.
struct Editor {
  App app;
  Editor() {
    App::HeadlessOptions options;
    options.loadSettings = false;
    options.firstCanvas = false;
    app.InitHeadless(options);
    app.shell.hooks.showMessage = [](App::MessageKind, const std::string&, const std::string&) {};
  }
  ~Editor() { app.Shutdown(); }
  // Runs the line; false (and the state marked) when it failed.
  bool Run(const std::string& line, benchmark::State& state) {
    const cmd::Result r = app.RunCommandLine(line);
    if (!r.ok) state.SkipWithError((line + ": " + r.message).c_str());
    return r.ok;
  }
  // Waits for the foreground job to end and runs its finishing step.
  void FinishJob() {
    while (app.lifeCycle->jobs.job && !app.lifeCycle->jobs.FinishJob(app)) std::this_thread::yield();
  }
};

// ---- Filters ------------------------------------------------------------------

constexpr int32_t kFilterSide = 4096;

// The picture: noise over gradients, every pixel opaque.
std::unique_ptr<Document> FilterPicture() {
  ScreenMode mode;
  mode.width = kFilterSide;
  mode.height = kFilterSide;
  auto d = MakeDocument(SystemProfile{}, mode);
  d->colourMode = ColourMode::TrueColour;
  std::vector<uint32_t>& v = d->layers[0].rgba;
  v.resize(d->PixelCount());
  uint32_t s = 12345;
  for (int32_t y = 0; y < kFilterSide; ++y)
    for (int32_t x = 0; x < kFilterSide; ++x) {
      s = s * 1664525u + 1013904223u;
      const uint8_t noise = uint8_t(s >> 27);
      v[size_t(y) * kFilterSide + size_t(x)] =
          PackRgba(uint8_t((x >> 4) + noise), uint8_t((y >> 4) ^ noise), uint8_t((x + y) >> 5), 255);
    }
  d->changed = false;
  return d;
}

struct FilterCase {
  const char* line;
  const char* pillowTool;  // filters_bench_tool.py's name for the peer
  double goal;
};

void FilterInEditor(benchmark::State& state, const FilterCase& c) {
  Editor editor;
  auto picture = FilterPicture();
  const fs::path raw = fs::temp_directory_path() / ("qrl_editor_waits_" + std::to_string(::getpid()) + ".rgba");
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(picture->layers[0].rgba.data()),
             std::streamsize(picture->layers[0].rgba.size() * 4));
  const std::string pillowLine = std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR + "/bench/filters_bench_tool.py " +
                                 c.pillowTool + " " + std::to_string(kFilterSide) + " " + std::to_string(kFilterSide) +
                                 " '" + raw.string() + "' 8 5";
  const double pillow = std::atof(bench::CommandOutput(pillowLine).c_str());
  fs::remove(raw);
  if (pillow <= 0) {
    state.SkipWithError("Pillow did not run");
    return;
  }
  editor.app.NewView(editor.app.AddSession(std::move(picture)));
  std::vector<double> ours;
  double first = -1;
  for (auto _ : state) {
    for (int i = 0; i < 6; ++i) {
      const Clock::time_point start = Clock::now();
      if (!editor.Run(c.line, state)) return;
      const double t = Since(start);
      if (first < 0)
        first = t;
      else
        ours.push_back(t);
      if (!editor.Run("edit.undo", state)) return;
    }
    state.SetIterationTime(Median(ours));
  }
  state.counters["ours_s"] = Median(ours);
  state.counters["first_s"] = first;
  state.counters["pillow_s"] = pillow;
  state.counters["ratio"] = Median(ours) / pillow;
  state.counters["goal"] = c.goal;
  state.counters["load"] = bench::LoadAverage();
}

constexpr FilterCase kInvert{"filter.apply name=Invert", "pillow-invert", 4};
constexpr FilterCase kBlur8{"filter.apply name=Blur a=8", "pillow", 0.5};
BENCHMARK_CAPTURE(FilterInEditor, Invert, kInvert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(FilterInEditor, Blur8, kBlur8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ---- Opening a big project in a new editor --------------------------------------

// Set in the child: the project to open; it writes the command's seconds on
// descriptor 3.
constexpr char kOpenVariable[] = "QRL_EDITOR_WAITS_OPEN";
constexpr int kReportFd = 3;

// The child's one case (registered only in the child, run by its filter):
// the App made, then the open timed.
void OpenOnce(benchmark::State& state) {
  const char* path = std::getenv(kOpenVariable);
  for (auto _ : state) {
    Editor editor;
    const Clock::time_point start = Clock::now();
    const bool opened = editor.Run(cmd::FormatLine("file.open", {{"path", path ? path : ""}}), state);
    const double t = Since(start);
    if (!opened || !editor.app.ActiveSession()) std::exit(1);
    ::dprintf(kReportFd, "%.9f\n", t);
    state.SetIterationTime(t);
  }
}
const bool kOpenOnceRegistered = std::getenv(kOpenVariable) != nullptr &&
    benchmark::RegisterBenchmark("OpenOnce", OpenOnce)->UseManualTime()->Iterations(1) != nullptr;

// Runs `argv` (output thrown away; with `report`, a pipe as descriptor 3)
// and waits; the wall seconds from start to exit, negative when it failed.
double RunProcess(const std::vector<std::string>& argv, const char* const* env, std::string* report) {
  int fds[2] = {-1, -1};
  if (report && ::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (report) {
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), const_cast<char* const*>(env));
  posix_spawn_file_actions_destroy(&actions);
  std::string said;
  if (report) {
    ::close(fds[1]);
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
    ::close(fds[0]);
  }
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  const double t = Since(start);
  if (report) *report = said;
  return t;
}

void OpenBigProjectInEditor(benchmark::State& state) {
  const char* folder = std::getenv("QRL_BENCH_DIR");
  const fs::path path = (folder && *folder ? fs::path(folder) : fs::temp_directory_path()) /
                        ("qrl_editor_waits_" + std::to_string(::getpid()) + ".qrx");
  {
    std::string error;
    if (!SaveProjectFile(path, *bench::MakeBigProject(false, 16, 8), error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  const std::vector<std::string> child = {std::string(self, size_t(std::max<ssize_t>(n, 0))),
                                          "--benchmark_filter=^OpenOnce/"};
  const std::vector<std::string> cat = {"/bin/cat", path.string()};
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.emplace_back(*e);
  envText.push_back(std::string(kOpenVariable) + "=" + path.string());
  std::vector<const char*> env;
  for (const std::string& e : envText) env.push_back(e.c_str());
  env.push_back(nullptr);
  auto openOnce = [&] {
    std::string said;
    return RunProcess(child, env.data(), &said) < 0 ? -1.0 : std::atof(said.c_str());
  };
  RunProcess(cat, environ, nullptr);  // the page cache takes the file
  openOnce();
  std::vector<double> ours, cats, ratios;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      const double c = RunProcess(cat, environ, nullptr);
      const double o = openOnce();
      if (c <= 0 || o <= 0) {
        state.SkipWithError("cat or the editor's open failed");
        break;
      }
      cats.push_back(c);
      ours.push_back(o);
      ratios.push_back(o / c);
    }
    state.SetIterationTime(Median(ours));
  }
  fs::remove(path);
  if (ours.empty()) return;
  state.counters["open_s"] = Median(ours);
  state.counters["cat_s"] = Median(cats);
  state.counters["ratio"] = Median(ratios);
  state.counters["worst_ratio"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["goal"] = 3;
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(OpenBigProjectInEditor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ---- A map to PNG ---------------------------------------------------------------

void MapToPng(benchmark::State& state, bool byCanvas) {
  if (bench::CommandOutput("command -v tmxrasterizer").empty()) {
    state.SkipWithError("tmxrasterizer is not installed");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("qrl_editor_waits_map_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  bench::WriteSampleMap(dir);
  const std::string tmx = bench::TmxRasterizerCommand(dir);
  const std::string out = (dir / "ours.png").string();
  Editor editor;
  std::vector<double> ours, theirs;
  if (editor.Run(cmd::FormatLine("file.open", {{"path", (dir / "map.tmx").string()}}), state)) {
    Session* map = editor.app.ActiveSession();
    for (auto _ : state) {
      for (int i = 0; i < 3; ++i) {
        fs::remove(out);
        const Clock::time_point start = Clock::now();
        if (byCanvas) {
          if (!editor.Run("map.to_picture", state)) break;
          editor.FinishJob();
          if (!editor.Run(cmd::FormatLine("file.export", {{"format", "PNG"}, {"path", out}}), state)) break;
        } else if (!editor.Run(cmd::FormatLine("map.to_picture", {{"path", out}}), state)) {
          break;
        }
        ours.push_back(Since(start));
        if (!fs::exists(out)) {
          state.SkipWithError("no PNG was written");
          break;
        }
        // Back to the map, the picture's canvas closed unsaved (untimed).
        if (byCanvas && editor.app.ActiveSession() != map) {
          editor.app.canvases->CloseViewWithoutAsking(editor.app.workspace.activeView);
          for (const auto& view : editor.app.workspace.views)
            if (view->session == map) editor.app.workspace.MakeActive(view.get());
        }
        const Clock::time_point t1 = Clock::now();
        if (std::system(tmx.c_str()) != 0) {
          state.SkipWithError("tmxrasterizer failed");
          break;
        }
        theirs.push_back(Since(t1));
      }
      state.SetIterationTime(Median(ours));
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (ours.empty() || theirs.empty()) return;
  state.counters["ours_s"] = Median(ours);
  state.counters["tmxrasterizer_s"] = Median(theirs);
  state.counters["ratio"] = Median(ours) / Median(theirs);
  state.counters["goal"] = 0.33;
  state.counters["load"] = bench::LoadAverage();
}

void MapToPngInEditor(benchmark::State& state) { MapToPng(state, false); }
void MapToPngInEditorByCanvas(benchmark::State& state) { MapToPng(state, true); }
BENCHMARK(MapToPngInEditor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(MapToPngInEditorByCanvas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace qrl
