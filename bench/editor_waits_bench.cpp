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
// headless App started by a child of this program, its settings read and
// saved as the editor's are, in a folder of its own; the child times the
// command alone) against `cat file > /dev/null`, five runs in a row, the page cache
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
//
// Figures (15 cores; main's build and this one back to back, load in
// brackets). FilterInEditor/Invert 21.5 (0.81 s against Pillow's 0.038 s,
// 19.3; 17.4 at 73) -> 2.35 (0.097 s against 0.041 s, 18.7; the first apply
// of the process 0.49 s), once the result became the layer's plane with the
// changed tiles found in one pass (paint/plane_change.h) instead of one run
// of colour and one touch of the undo stroke for each run of changed pixels
// (a run a pixel or two long in a photo: about 16 million of them, half a
// gigabyte of runs), and the apply's buffers were kept. With the tiles'
// undo copies then spread over the workers (UndoStack::TouchTiles and the
// stroke's end), back to back: 4.71, 3.72, 2.13 -> 2.09, 1.98, 2.73 (17-18);
// alone 3.02, 1.97, 2.38 (19). Blur8 0.55 (0.42 s
// against 0.76 s, 19.6) -> 0.32 (0.29 s against 0.91 s, 18.3); with the undo
// copies on the workers, back to back: 0.58, 0.24 -> 0.27, 0.19 (15-17).
// OpenBigProjectInEditor, the open's code unchanged: with the settings off,
// ratio 0.92-1.63, worst run 1.26-3.17 (6-22); 1.43, worst 2.24 (35); 4.31,
// worst 6.14 (73). perf of the child: 90 % of the read is the kernel
// clearing the planes' fresh large pages inside the reader's preads, which
// already run on every worker (ByteReader::ReadDeferred). With the settings
// kept as the editor keeps them, 2.11-2.25, worst 3.14-3.70 (14-16): the
// open saves settings.ini (the recent list) through the safe writer, whose
// two fsyncs wait on whatever else the disk is writing. Once the settings
// went to a writer of their own thread (platform/settings_writer.h), the open
// waits for no disk: the open of a 32 x 32 PNG in a new editor 3.4-17.9 ms ->
// 0.47-0.85 ms (22). The big open, main's build and this one back to back
// (load 18-23): before 2.13, worst 3.16; 1.74, worst 4.10; after 1.40,
// worst 2.48; 2.35, worst 3.16; this build alone 1.26-3.22, worst 2.95-5.74
// (12-21). perf of the child now: 61 % the kernel clearing the planes' fresh
// pages and 28 % its copy from the page cache, inside the workers' preads,
// spread over 15 threads; nothing of the editor's own comes to 1 %. The
// rest of the gap is the kernel's clearing of 2 GiB on cores the load holds;
// only planes mapped from the file would go without it.
// perf of the child at load 13-20, the planes on large pages: 52 % of the
// time in faulting large pages in, 28 % of it the kernel gathering free
// memory into large pages (compaction, with its TLB flushes to every core:
// the page cache holds most of the machine's memory) and 29 % clearing
// them. With the planes on small pages (the workers still fault them in,
// each its own shares): 15 % the copy from the page cache, 9 % clearing,
// no compaction. Main's build and this one in turns, five runs each, load
// 14-21: main ratio 2.27, 1.79, 5.66, 1.41, 0.86, worst 3.39, 4.10, 6.73,
// 2.01, 1.31; this build 1.14, 1.39, 1.44, 0.80, 1.23, worst 2.01, 1.69,
// 1.64, 1.02, 1.52 (all 25 opens within 3 x cat).
// MapToPngInEditorByCanvas 0.059 (0.12 s against 2.09 s, 19.4) before;
// MapToPngInEditor, the new road, 0.07-0.10 (0.16-0.22 s against 2.1-2.2 s,
// 18-22). Here, with no window, the job's finishing step runs at once; in
// the editor it waits for a frame, which the road with a path never does.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "bench/filter_picture.h"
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
// With `settings`, the settings are read and kept as the editor keeps them
// (saved whenever it saves them), in the user-data folder the environment
// names.
struct Editor {
  App app;
  explicit Editor(bool settings = false) {
    App::HeadlessOptions options;
    options.loadSettings = settings;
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

// The picture of the filter benchmarks (bench_filters) as a canvas.
std::unique_ptr<Document> FilterPicture() {
  ScreenMode mode;
  mode.width = kFilterSide;
  mode.height = kFilterSide;
  auto d = MakeDocument(SystemProfile{}, mode);
  d->colourMode = ColourMode::TrueColour;
  d->layers[0].rgba = bench::FilterBenchPicture(kFilterSide);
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
using bench::kReportFd;
using bench::RunProcess;

// The child's one case (registered only in the child, run by its filter):
// the App made, then the open timed.
void OpenOnce(benchmark::State& state) {
  const char* path = std::getenv(kOpenVariable);
  for (auto _ : state) {
    Editor editor(true);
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
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0 && std::strncmp(*e, "XDG_STATE_HOME=", 15) != 0)
      envText.emplace_back(*e);
  envText.push_back(std::string(kOpenVariable) + "=" + path.string());
  // The child's settings and autosaves in a folder of its own, kept as the
  // editor keeps them (the open adds the file to the recent list and saves).
  const fs::path home = path.parent_path() / ("qrl_editor_waits_home_" + std::to_string(::getpid()));
  fs::create_directories(home);
  envText.push_back("XDG_DATA_HOME=" + home.string());
  envText.push_back("XDG_STATE_HOME=" + home.string());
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
  std::error_code ec;
  fs::remove_all(home, ec);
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
