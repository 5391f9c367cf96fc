// Writing and reading a big project: a 4096 x 4096 palette picture of 8
// layers and 16 frames (about 2 GiB of pixels, every frame stored), and a
// 4096 x 4096 true-colour picture of 8 layers and one frame (671 MB).
//
// Opening, as a user meets it (OpenCold64MB, OpenCold640MB, OpenCold2GB): a
// new process of this program opens the file once and reports how long that
// took, against `cat file > /dev/null` started fresh on the same file, the
// page cache holding it for both; medians of several runs. The 64 MB file is
// a 4096 x 4096 palette picture of 4 layers. Goal: ratio <= 3 for each size.
// `process_ratio` weighs the whole child, its start and exit included,
// against cat; `ratio_to_floor` weighs the open against a child whose every
// thread reads the file into fresh planes on large pages. Warm
// (OpenWarm/...): opened again and again in this process, against reading
// the file the way cat does in the same iterations; `ratio` is that
// quotient. `load` is the first field of /proc/loadavg.
//
// Saving and opening files run beside their floors, in the same iterations:
// a save against copying the same bytes the way `dd bs=1M conv=fsync` does
// (read from the page cache, written, flushed to the disk); an open against
// reading the same file from the page cache into one reused megabyte, as
// `dd bs=1M of=/dev/null` does, into a buffer of the file's size that was
// touched before, and into fresh memory shaped as the document's planes
// (what any new document's memory costs first). The counters give the median times, their ratios, and
// the peak resident memory an operation adds, against the document's own
// size. Files go to $QRL_BENCH_DIR, or else the system's temporary
// folder. In memory, rates are in bytes of the project file a second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/large_pages.h"
#include "base/worker_pool.h"
#include "bench/big_project.h"
#include "bench/bench_support.h"
#include "document/document.h"
#include "document/project_file.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kSide = 4096;
constexpr int32_t kLayers = 8;

std::unique_ptr<Document> MakeBig(bool trueColour, int32_t frames, int32_t layers = kLayers) {
  return bench::MakeBigProject(trueColour, frames, layers, kSide);
}

// The bytes of pixels the document holds: its planes, stored cels and preview.
size_t DocumentBytes(const Document& doc) {
  size_t n = doc.preview.size() * sizeof(doc.preview[0]) + doc.previewRgba.size() * 4;
  for (const Layer& l : doc.layers) n += l.pixels.size() + l.rgba.size() * 4;
  for (const Frame& f : doc.frames) {
    for (const auto& [id, cel] : f.cels) n += cel.size();
    for (const auto& [id, cel] : f.rgbaCels) n += cel.size() * 4;
  }
  return n;
}

struct Sample {
  std::unique_ptr<Document> doc;
  std::vector<uint8_t> bytes;  // the file in memory, made when first asked for
};

// 0: palette picture, 8 layers, 16 frames; 1: true colour, 8 layers, one
// frame; 2: that with a 2048 x 2048 reference image of soft gradients, which
// the file keeps as a PNG.
Sample& Get(int64_t kind) {
  static Sample samples[3];
  Sample& s = samples[std::clamp<int64_t>(kind, 0, 2)];
  if (s.doc) return s;
  s.doc = MakeBig(kind != 0, kind == 0 ? 16 : 1);
  if (kind == 2) {
    ReferenceImage r;
    r.name = "photo";
    r.width = r.height = 2048;
    r.pixels.resize(size_t(r.width) * size_t(r.height) * 4);
    for (size_t i = 0; i < r.pixels.size(); ++i) r.pixels[i] = uint8_t((i / 4 % 2048) / 8 + (i / 4 / 2048) / 16 + i % 4);
    r.serial = NextSerial();
    s.doc->references.push_back(std::move(r));
  }
  return s;
}

const std::vector<uint8_t>& Bytes(Sample& s) {
  if (s.bytes.empty()) {
    std::string error;
    WriteProject(*s.doc, s.bytes, error);
  }
  return s.bytes;
}

fs::path Folder() {
  const char* dir = std::getenv("QRL_BENCH_DIR");
  return dir && *dir ? fs::path(dir) : fs::temp_directory_path();
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Resident memory now, and the peak since ResetPeak, in bytes.
size_t ResidentNow() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * size_t(::sysconf(_SC_PAGESIZE));
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
size_t PeakSinceReset() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return size_t(u.ru_maxrss) * 1024;
}

// `dd if=from of=to bs=1M conv=fsync`.
bool CopyLikeDd(const fs::path& from, const fs::path& to) {
  static std::vector<uint8_t> block(size_t(1) << 20);
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = in >= 0 && out >= 0;
  while (ok) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = ::write(out, block.data(), size_t(n)) == n;
  }
  ok = ok && ::fsync(out) == 0;
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  return ok;
}

// `dd if=from of=/dev/null bs=1M`.
size_t ReadLikeDd(const fs::path& from) {
  static std::vector<uint8_t> block(size_t(1) << 20);
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  size_t total = 0;
  for (ssize_t n; in >= 0 && (n = ::read(in, block.data(), block.size())) > 0;) total += size_t(n);
  if (in >= 0) ::close(in);
  return total;
}

// Reads `from` into `whole`, which holds the file and was touched before:
// the page cache copied into memory that needs no faulting in.
size_t ReadIntoMemory(const fs::path& from, std::vector<uint8_t>& whole) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  size_t total = 0;
  for (ssize_t n; in >= 0 && total < whole.size() &&
                  (n = ::pread(in, whole.data() + total, std::min<size_t>(whole.size() - total, 1 << 30),
                               off_t(total))) > 0;)
    total += size_t(n);
  if (in >= 0) ::close(in);
  return total;
}

// The sizes in bytes of the document's planes: layers, stored cels, preview.
std::vector<size_t> PlaneSizes(const Document& doc) {
  std::vector<size_t> sizes;
  auto add = [&](size_t n) {
    if (n > 0) sizes.push_back(n);
  };
  for (const Layer& l : doc.layers) {
    add(l.pixels.size());
    add(l.rgba.size() * 4);
  }
  for (const Frame& f : doc.frames) {
    for (const auto& [id, cel] : f.cels) add(cel.size());
    for (const auto& [id, cel] : f.rgbaCels) add(cel.size() * 4);
  }
  add(doc.preview.size() * sizeof(doc.preview[0]));
  add(doc.previewRgba.size() * 4);
  return sizes;
}

// Reads `from` into fresh memory shaped as the document's planes (asking for
// large pages, as the reader's planes do), then frees it: the least that
// making a document of the file's bytes can cost, since a new document's
// memory must be faulted in. Each plane takes the next bytes of the file.
size_t ReadIntoFreshPlanes(const fs::path& from, const std::vector<size_t>& planes) {
  std::vector<std::unique_ptr<uint8_t[]>> fresh;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  size_t total = 0;
  for (size_t n : planes) {
    fresh.emplace_back(new uint8_t[LargePageBytes(n)]);  // untouched
    PreferLargePages(fresh.back().get(), n);
    for (size_t done = 0; in >= 0 && done < n;) {
      const ssize_t got = ::pread(in, fresh.back().get() + done, n - done, off_t(total));
      if (got <= 0) break;
      done += size_t(got);
      total += size_t(got);
    }
  }
  if (in >= 0) ::close(in);
  return total;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Times of the operation and of its floors, one of each an iteration.
struct Times {
  std::vector<double> ours, dd, memory, fresh;
  size_t peakAdded = 0;

  void NotePeak(size_t before) {
    const size_t peak = PeakSinceReset();
    peakAdded = std::max(peakAdded, peak - std::min(before, peak));
  }
};

void Report(benchmark::State& state, const Times& t, size_t fileBytes, size_t docBytes, const char* name) {
  const double mb = 1024.0 * 1024.0;
  state.counters["file_MB"] = double(fileBytes) / mb;
  state.counters["doc_MB"] = double(docBytes) / mb;
  // Medians: the disk and the page cache are shared with the whole machine.
  state.counters[std::string(name) + "_s"] = Median(t.ours);
  state.counters["dd_s"] = Median(t.dd);
  state.counters["ratio_to_dd"] = Median(t.ours) / Median(t.dd);
  if (!t.memory.empty()) {
    state.counters["into_memory_s"] = Median(t.memory);
    state.counters["ratio_to_memory"] = Median(t.ours) / Median(t.memory);
  }
  if (!t.fresh.empty()) {
    state.counters["into_fresh_s"] = Median(t.fresh);
    state.counters["ratio_to_fresh"] = Median(t.ours) / Median(t.fresh);
  }
  // The most resident memory the operation added, beyond the document's own
  // size when the operation makes the document.
  const double added = double(t.peakAdded);
  state.counters["peak_added_MB"] = added / mb;
  state.counters["peak_added_over_doc"] = added / double(docBytes);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fileBytes));
}

void BM_SaveProjectFile(benchmark::State& state) {
  Sample& s = Get(state.range(0));
  const fs::path path = Folder() / "qrl_bench_save.qrx";
  const fs::path copy = Folder() / "qrl_bench_dd.qrx";
  std::string error;
  // A first round of each, untimed but for the counter: the page cache takes
  // its pages, and the save keeps what a second save can reuse.
  auto start = std::chrono::steady_clock::now();
  if (!SaveProjectFile(path, *s.doc, error)) state.SkipWithError(error.c_str());
  state.counters["first_save_s"] = Seconds(start);
  CopyLikeDd(path, copy);
  Times t;
  for (auto _ : state) {
    ResetPeak();
    const size_t before = ResidentNow();
    start = std::chrono::steady_clock::now();
    if (!SaveProjectFile(path, *s.doc, error)) state.SkipWithError(error.c_str());
    t.ours.push_back(Seconds(start));
    t.NotePeak(before);
    start = std::chrono::steady_clock::now();
    if (!CopyLikeDd(path, copy)) state.SkipWithError("the dd-like copy failed");
    t.dd.push_back(Seconds(start));
    state.SetIterationTime(t.ours.back());
  }
  Report(state, t, fs::file_size(path), DocumentBytes(*s.doc), "save");
  fs::remove(path);
  fs::remove(copy);
}

void BM_OpenWarm(benchmark::State& state) {
  Sample& s = Get(state.range(0));
  const fs::path path = Folder() / "qrl_bench_open.qrx";
  std::string error;
  if (!SaveProjectFile(path, *s.doc, error)) state.SkipWithError(error.c_str());
  std::vector<uint8_t> whole(fs::file_size(path), 1);
  ReadIntoMemory(path, whole);  // the page cache holds the file from here on
  const std::vector<size_t> planes = PlaneSizes(*s.doc);
  Times t;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ReadLikeDd(path));
    t.dd.push_back(Seconds(start));
    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ReadIntoMemory(path, whole));
    t.memory.push_back(Seconds(start));
    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ReadIntoFreshPlanes(path, planes));
    t.fresh.push_back(Seconds(start));
    ResetPeak();
    const size_t before = ResidentNow();
    start = std::chrono::steady_clock::now();
    auto doc = ReadProjectFile(path, error);
    t.ours.push_back(Seconds(start));
    t.NotePeak(before);
    if (!doc) state.SkipWithError(error.c_str());
    state.SetIterationTime(t.ours.back());
  }
  Report(state, t, fs::file_size(path), DocumentBytes(*s.doc), "open");
  state.counters["ratio"] = Median(t.ours) / Median(t.dd);
  state.counters["load"] = bench::LoadAverage();
  state.counters["peak_beyond_doc_MB"] =
      (double(t.peakAdded) - double(DocumentBytes(*s.doc))) / (1024.0 * 1024.0);
  fs::remove(path);
}

// ---------------------------------------------------------------------------
// Opening in a new process.

// Set in a child started by OpenCold: the file to open once.
constexpr char kOpenOnceVariable[] = "QRL_BENCH_OPEN_ONCE";
using bench::kReportFd;
using bench::RunProcess;

// Set as well when the child is to measure the floor instead.
constexpr char kFloorVariable[] = "QRL_BENCH_FLOOR_ONCE";

// The machine's floor for reading a file into new memory: planes of 16 MB on
// large pages, asked for on every thread, then every thread reading shares
// of 4 MB straight into them. False when the file could not be read whole.
bool ReadIntoFreshPlanesOnEveryThread(const char* path, std::vector<MallocBuffer>& planes) {
  const int in = ::open(path, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const size_t size = size_t(::lseek(in, 0, SEEK_END));
  constexpr size_t kPlane = size_t(16) << 20, kShare = size_t(4) << 20, kLarge = size_t(2) << 20;
  planes.resize((size + kPlane - 1) / kPlane);
  ParallelFor(int(planes.size()), 1, [&](int first, int last) {
    for (int i = first; i < last; ++i) {
      planes[size_t(i)].reset(static_cast<uint8_t*>(std::aligned_alloc(kLarge, kPlane)));
      ::madvise(planes[size_t(i)].get(), kPlane, MADV_HUGEPAGE);
    }
  });
  std::atomic<bool> ok{true};
  ParallelFor(int((size + kShare - 1) / kShare), 1, [&](int first, int last) {
    for (int i = first; i < last; ++i) {
      const size_t at = size_t(i) * kShare, n = std::min(kShare, size - at);
      uint8_t* dst = planes[at / kPlane].get() + at % kPlane;
      if (::pread(in, dst, n, off_t(at)) != ssize_t(n)) ok = false;
    }
  });
  ::close(in);
  return ok;
}

// In the child: opens the file once (or reads it as the floor does) and
// writes the seconds it took. What was read is dropped after the time.
void BM_OpenOnce(benchmark::State& state) {
  const char* path = std::getenv(kOpenOnceVariable);
  const bool floor = std::getenv(kFloorVariable) != nullptr;
  for (auto _ : state) {
    std::string error = "the floor's read failed";
    std::unique_ptr<Document> doc;
    std::vector<MallocBuffer> planes;
    const auto start = std::chrono::steady_clock::now();
    const bool read = floor ? ReadIntoFreshPlanesOnEveryThread(path ? path : "", planes)
                            : (doc = ReadProjectFile(path ? path : "", error)) != nullptr;
    const double seconds = Seconds(start);
    if (!read) {
      state.SkipWithError(error.c_str());
      std::exit(1);
    }
    ::dprintf(kReportFd, "%.9f\n", seconds);
    state.SetIterationTime(seconds);
  }
}

// Kinds of file for OpenCold.
struct ColdFile {
  const char* name;
  bool trueColour;
  int32_t layers;
  int32_t frames;
};
constexpr ColdFile kColdFiles[] = {
    {"64MB", false, 4, 1},
    {"640MB", true, 8, 1},
    {"2GB", false, 8, 16},
};

void BM_OpenCold(benchmark::State& state, const ColdFile& kind) {
  const fs::path path = Folder() / (std::string("qrl_bench_cold_") + kind.name + ".qrx");
  {
    std::string error;
    auto doc = MakeBig(kind.trueColour, kind.frames, kind.layers);
    if (!SaveProjectFile(path, *doc, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  char self[4096] = {};
  const ssize_t selfLength = ::readlink("/proc/self/exe", self, sizeof self - 1);
  const std::vector<std::string> child = {std::string(self, size_t(std::max<ssize_t>(selfLength, 0))),
                                          "--benchmark_filter=^BM_OpenOnce/"};
  const std::vector<std::string> cat = {"/bin/cat", path.string()};
  // The child's environment: ours and the file to open.
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.emplace_back(*e);
  envText.push_back(std::string(kOpenOnceVariable) + "=" + path.string());
  std::vector<const char*> childEnv;
  for (const std::string& e : envText) childEnv.push_back(e.c_str());
  childEnv.push_back(nullptr);
  std::vector<const char*> floorEnv = childEnv;
  const std::string floorText = std::string(kFloorVariable) + "=1";
  floorEnv.insert(floorEnv.end() - 1, floorText.c_str());

  auto runChild = [&](const char* const* env, double& processSeconds) {
    std::string said;
    processSeconds = RunProcess(child, env, &said);
    return processSeconds < 0 ? -1.0 : std::atof(said.c_str());
  };
  auto openOnce = [&](double& processSeconds) { return runChild(childEnv.data(), processSeconds); };
  // Once each untimed: the page cache takes the file, and the program's own
  // pages are in memory.
  double process = 0;
  RunProcess(cat, environ, nullptr);
  openOnce(process);
  std::vector<double> ours, cats, processes, floors;
  constexpr int kRuns = 7;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      const double c = RunProcess(cat, environ, nullptr);
      const double o = openOnce(process);
      double floorProcess = 0;
      const double f = runChild(floorEnv.data(), floorProcess);
      if (c <= 0 || o <= 0 || f <= 0) {
        std::fprintf(stderr, "cat %g, child %g (process %g), floor %g\n", c, o, process, f);
        state.SkipWithError("a run of cat or of a child failed");
        break;
      }
      cats.push_back(c);
      ours.push_back(o);
      processes.push_back(process);
      floors.push_back(f);
    }
    state.SetIterationTime(Median(ours));
  }
  if (!ours.empty()) {
    state.counters["open_s"] = Median(ours);
    state.counters["cat_s"] = Median(cats);
    state.counters["ratio"] = Median(ours) / Median(cats);
    // The whole child, its start and exit included.
    state.counters["process_s"] = Median(processes);
    state.counters["process_ratio"] = Median(processes) / Median(cats);
    // Every thread reading into fresh planes, in a new process too: what
    // the machine allows at the moment (its other load included).
    state.counters["floor_s"] = Median(floors);
    state.counters["ratio_to_floor"] = Median(ours) / Median(floors);
    state.counters["file_MB"] = double(fs::file_size(path)) / (1024.0 * 1024.0);
  }
  state.counters["load"] = bench::LoadAverage();
  fs::remove(path);
}

void BM_WriteProject(benchmark::State& state) {
  Sample& s = Get(state.range(0));
  std::vector<uint8_t> out;
  std::string error;
  for (auto _ : state) {
    WriteProject(*s.doc, out, error);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
  state.counters["file_MB"] = double(out.size()) / (1024.0 * 1024.0);
}

void BM_ReadProject(benchmark::State& state) {
  Sample& s = Get(state.range(0));
  const std::vector<uint8_t>& bytes = Bytes(s);
  std::string error;
  for (auto _ : state) {
    auto doc = ReadProject(bytes, error);
    if (!doc) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(doc.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.counters["file_MB"] = double(bytes.size()) / (1024.0 * 1024.0);
}

// Arguments: the samples of Get.
BENCHMARK(BM_SaveProjectFile)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_OpenWarm)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK_CAPTURE(BM_OpenCold, OpenCold64MB, kColdFiles[0])->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_OpenCold, OpenCold640MB, kColdFiles[1])->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_OpenCold, OpenCold2GB, kColdFiles[2])->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
// Only for the children of OpenCold.
const bool kOpenOnceRegistered = std::getenv(kOpenOnceVariable) != nullptr &&
    benchmark::RegisterBenchmark("BM_OpenOnce", BM_OpenOnce)->UseManualTime()->Iterations(1) != nullptr;
BENCHMARK(BM_WriteProject)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadProject)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qrl
