// The memory the editor takes for a photo, as the user's system monitor shows
// it: a new process starts an App (headless, no settings read, its first
// canvas open, every command registered, memory set aside as after the first
// frame), waits for it to settle, opens the 4096 x 4096 photo-like PNG of the
// memory benchmarks (bench/photo_file.h) with App::OpenFile as File > Open
// does, and waits again. `ratio` is the resident memory (VmRSS) that the open
// added over the photo's colours (4096 x 4096 x 4 bytes). Goal: ratio <= 1.3.
//
// The peer, in the same run and right after: Pillow in a new Python process
// (`Image.open(file).load()`, VmRSS the same way; Pillow keeps a 24-bit
// picture 4 bytes a pixel). `pillow_ratio` is its resident memory added over
// the same colours, and `over_pillow` ours over Pillow's (skipped without
// /usr/bin/python3 and Pillow).
//
// Counters (medians of five processes each): ratio; added_MB; peak_ratio (the
// high-water mark while opening, the file's bytes and the decoder's rows
// included, over the colours); kept_MB (freed planes the program keeps and
// memory set aside, resident or not); pillow_ratio; over_pillow; load (the
// first field of /proc/loadavg).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "base/plane_memory.h"
#include "bench/bench_support.h"
#include "bench/photo_file.h"

namespace qrl {
namespace {

using bench::kPhotoSide;
using bench::PhotoFile;

double PixelBytes() { return double(kPhotoSide) * kPhotoSide * 4; }

// Long enough for the allocator's own thread to set memory aside after a
// block was asked for, as it would before a user looks at a monitor.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(600)); }

struct Figures {
  double added = 0, peak = 0, kept = 0;
  bool opened = false;
};

// The child's side: starts an App, opens the photo, prints its figures and
// ends (in the benchmark's body, once everything the App uses is made).
void OpenInThisProcess() {
  const std::filesystem::path file = PhotoFile();
  Figures f;
  {
    App app;
    App::HeadlessOptions options;
    options.loadSettings = false;
    app.InitHeadless(options);
    KeepMemoryReady(true, kReadyAtStart);  // as the editor after its first frame
    Settle();
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts over from here
    const double before = bench::ProcessMemory("VmRSS:");
    Session* session = app.OpenFile(file.string());
    f.opened = session && session->Head().IsTrueColour();
    Settle();
    f.added = bench::ProcessMemory("VmRSS:") - before;
    f.peak = bench::ProcessMemory("VmHWM:") - before;
    const PlaneMemoryCounts c = ReadPlaneMemoryCounts();
    f.kept = double(c.pooledBytes) + double(c.readyBytes);
    std::printf("%.0f %.0f %.0f %d\n", f.added, f.peak, f.kept, f.opened ? 1 : 0);
    std::fflush(stdout);
    _exit(0);
  }
}

Figures OpenInNewEditor() {
  // The figures are the last line the child prints.
  std::string out = bench::CommandOutput("QRL_EDITOR_MEMORY_OPEN=1 /proc/" + std::to_string(getpid()) +
                                         "/exe --benchmark_filter=BM_PhotoInNewEditor 2>/dev/null");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  const size_t last = out.rfind('\n');
  Figures f;
  int opened = 0;
  if (std::sscanf(out.c_str() + (last == std::string::npos ? 0 : last + 1), "%lf %lf %lf %d", &f.added, &f.peak,
                  &f.kept, &opened) == 4)
    f.opened = opened != 0;
  return f;
}

// Pillow's resident memory added by opening and decoding the same file; 0
// when Pillow is not there.
double PillowAdded(const std::filesystem::path& file) {
  const std::string script =
      "import sys\n"
      "def rss():\n"
      "    for line in open('/proc/self/status'):\n"
      "        if line.startswith('VmRSS:'): return int(line.split()[1]) * 1024\n"
      "from PIL import Image\n"
      "before = rss()\n"
      "im = Image.open(sys.argv[1]); im.load()\n"
      "print(rss() - before)\n";
  const std::filesystem::path scriptFile = file.parent_path() / "pillow_rss.py";
  std::ofstream(scriptFile) << script;
  const std::string command = "/usr/bin/python3 " + scriptFile.string() + " " + file.string() + " 2>/dev/null";
  double added = 0;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf", &added) != 1) added = 0;
    pclose(pipe);
  }
  return added;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_PhotoInNewEditor(benchmark::State& state) {
  if (std::getenv("QRL_EDITOR_MEMORY_OPEN")) OpenInThisProcess();
  const std::filesystem::path file = PhotoFile();
  std::vector<double> added, peak, kept, pillow;
  bool opened = true;
  for (auto _ : state)
    for (int i = 0; i < 5; ++i) {
      const Figures f = OpenInNewEditor();
      opened = opened && f.opened;
      added.push_back(f.added);
      peak.push_back(f.peak);
      kept.push_back(f.kept);
      pillow.push_back(PillowAdded(file));
    }
  if (!opened) state.SkipWithError("the editor did not open the photo as true colour");
  const double ours = Median(added), theirs = Median(pillow);
  state.counters["ratio"] = ours / PixelBytes();
  state.counters["added_MB"] = ours / 1048576.0;
  state.counters["peak_ratio"] = Median(peak) / PixelBytes();
  state.counters["kept_MB"] = Median(kept) / 1048576.0;
  if (theirs > 0) {
    state.counters["pillow_ratio"] = theirs / PixelBytes();
    state.counters["over_pillow"] = ours / theirs;
  }
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_PhotoInNewEditor)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qrl
