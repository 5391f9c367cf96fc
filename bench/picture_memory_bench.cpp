// The memory a true-colour photo takes once opened. A 4096 x 4096 photo-like
// PNG (smooth light with noise, opaque) is written once with our encoder and
// opened the way the program opens a file (OpenDocumentFile, true colour
// kept). `ratio` is the resident memory the opening added (VmRSS after the
// open, while the document is held, less VmRSS before) over the bytes of its
// colours (width x height x 4). goal: ratio <= 1.1 plus a few MB, that is
// under 1.15 at this size.
//
// Cold: a new process opens the file once (the program re-runs itself with
// QRL_PICTURE_MEMORY_OPEN set, and the child prints its figures); the median
// of five. Warm: opened again and again in this process.
// The Edited cases then paint one pixel (an undo step) and add a layer: the
// colour-number and preview planes must stay unmade and the picture right;
// there `ratio` is over the colours of both layers.
//
// Resident memory also holds big blocks freed while opening (the file's bytes,
// the decoder's rows) that the program keeps for reuse and gives back before
// an allocation would fail: `ratio` leaves those out, `rss_ratio` counts
// them, and `kept_MB` says how much they were.
//
// Counters: ratio; rss_ratio; kept_MB; peak_ratio (the high-water mark the opening reached, the
// file's bytes and the decoder's rows included, over the colours);
// counted_ratio (the document's own planes over the colours); planes_made
// (colour-number and preview planes held: 0 is the goal); right (1 when
// the edited picture shows what it should); load (the first field of
// /proc/loadavg).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/plane_memory.h"
#include "bench/bench_support.h"
#include "bench/photo_file.h"
#include "document/document.h"
#include "document/picture_import.h"
#include "document/project_file.h"
#include "document/undo_stack.h"
#include "formats/file_kinds.h"
#include "formats/open_file.h"
#include "machines/builtin_systems.h"
#include "paint/colour_spans.h"

namespace qrl {
namespace {

using bench::kPhotoSide;
using bench::PhotoFile;
constexpr uint32_t kPainted = 0xFF2040E0u;

double PixelBytes() { return double(kPhotoSide) * kPhotoSide * 4; }

// Freed big blocks kept for reuse and memory kept ready, in bytes.
double KeptBytes() {
  const PlaneMemoryCounts c = ReadPlaneMemoryCounts();
  return double(c.pooledBytes) + double(c.readyBytes);
}

struct Figures {
  double added = 0, kept = 0, peak = 0, counted = 0, planes = 0, right = 1;
};

size_t CountedBytes(const Document& d) {
  size_t n = d.preview.size() * 2 + d.previewRgba.size() * 4;
  for (const Layer& l : d.layers) n += l.pixels.size() + l.rgba.size() * 4;
  for (const Frame& f : d.frames) {
    for (const auto& [id, cel] : f.cels) n += cel.size();
    for (const auto& [id, cel] : f.rgbaCels) n += cel.size() * 4;
  }
  return n;
}

// Opens the photo (and edits it when asked), measuring what it added.
Figures OpenPhoto(bool edit) {
  PictureImport().keepTrueColour = true;
  RegisterCanvasFileKinds();
  const std::filesystem::path file = PhotoFile();
  Figures f;
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts over from here
  const double before = bench::ProcessMemory("VmRSS:");
  const double keptBefore = KeptBytes();
  std::string error;
  auto doc = OpenDocumentFile(file, error, nullptr, nullptr);
  if (!doc || !doc->IsTrueColour()) {
    std::fprintf(stderr, "could not open %s as true colour: %s\n", file.c_str(), error.c_str());
    std::exit(1);
  }
  UndoStack undo;
  if (edit) {
    const uint32_t under = doc->layers[0].rgba[5];
    undo.BeginStroke(*doc, "Paint");
    FillColourSpans(*doc, undo, {ColourSpan{0, 3, 3, int32_t(kPainted)}});
    undo.EndStroke(*doc);
    doc->AddLayer("");
    std::vector<uint32_t> shown;
    doc->FlattenFrameRgba(0, doc->VisibleLayerMask(), shown);
    f.right = shown[3] == kPainted && shown[5] == under && doc->layers.size() == 2 ? 1 : 0;
  }
  f.added = bench::ProcessMemory("VmRSS:") - before;
  f.kept = KeptBytes() - keptBefore;
  f.peak = bench::ProcessMemory("VmHWM:") - before;
  f.counted = double(CountedBytes(*doc));
  for (const Layer& l : doc->layers) f.planes += l.pixels.empty() ? 0 : 1;
  f.planes += doc->preview.empty() ? 0 : 1;
  return f;
}

// The child's side: opens once, prints its figures, and ends before the
// benchmarks would start.
[[maybe_unused]] const bool g_child = [] {
  const char* step = std::getenv("QRL_PICTURE_MEMORY_OPEN");
  if (!step) return false;
  const Figures f = OpenPhoto(std::strcmp(step, "edit") == 0);
  std::printf("%.0f %.0f %.0f %.0f %.0f %.0f\n", f.added, f.kept, f.peak, f.counted, f.planes, f.right);
  std::fflush(stdout);
  _exit(0);
}();

Figures ColdOpen(bool edit) {
  const std::string command =
      std::string("QRL_PICTURE_MEMORY_OPEN=") + (edit ? "edit" : "open") + " /proc/" + std::to_string(getpid()) + "/exe";
  Figures f;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf %lf %lf %lf %lf %lf", &f.added, &f.kept, &f.peak, &f.counted, &f.planes, &f.right) != 6)
      f.right = 0;
    pclose(pipe);
  }
  return f;
}

void Report(benchmark::State& state, std::vector<Figures> runs, double layers) {
  std::sort(runs.begin(), runs.end(),
            [](const Figures& a, const Figures& b) { return a.added - a.kept < b.added - b.kept; });
  const Figures& m = runs[runs.size() / 2];
  const double colours = PixelBytes() * layers;
  state.counters["ratio"] = (m.added - m.kept) / colours;
  state.counters["rss_ratio"] = m.added / colours;
  state.counters["kept_MB"] = m.kept / 1048576.0;
  state.counters["peak_ratio"] = m.peak / colours;
  state.counters["counted_ratio"] = m.counted / colours;
  state.counters["added_MB"] = m.added / 1048576.0;
  state.counters["planes_made"] = m.planes;
  double right = 1;
  for (const Figures& f : runs) right = std::min(right, f.right);
  state.counters["right"] = right;
  state.counters["load"] = bench::LoadAverage();
}

void BM_PhotoMemoryCold(benchmark::State& state) {
  const bool edit = state.range(0) != 0;
  state.SetLabel(edit ? "opened, one pixel painted, a layer added" : "opened");
  PhotoFile();
  std::vector<Figures> runs;
  for (auto _ : state)
    for (int i = 0; i < 5; ++i) runs.push_back(ColdOpen(edit));
  Report(state, runs, edit ? 2 : 1);
}
BENCHMARK(BM_PhotoMemoryCold)->ArgName("Edited")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PhotoMemoryWarm(benchmark::State& state) {
  const bool edit = state.range(0) != 0;
  state.SetLabel(edit ? "opened, one pixel painted, a layer added" : "opened");
  PhotoFile();
  OpenPhoto(edit);  // the first open of this process is the cold case's
  std::vector<Figures> runs;
  for (auto _ : state) runs.push_back(OpenPhoto(edit));
  Report(state, runs, edit ? 2 : 1);
}
BENCHMARK(BM_PhotoMemoryWarm)->ArgName("Edited")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qrl
