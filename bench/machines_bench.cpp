// Snapping a 1920 x 1080 photograph to a 16-colour table machine's colours
// (the fifth built-in machine's table) by CIEDE2000, beside ImageMagick's
// "-dither None -remap" with the same colours. Goal: ratio <= 1 (ours no
// slower than ImageMagick), cold and warm.
//
// Cold: our whole operation in a new process (this program run again: read
// photo.png, snap, write the palette PNG) against ImageMagick's whole
// `convert photo.png -dither None -remap palette.png out.png`, each timed
// around the process; medians of five of each.
// Warm: our snapping of the decoded photo repeated in this process, against
// ImageMagick's remap alone: its `convert photo.png -dither None -remap
// palette.png null:` less its `convert photo.png null:` (reading alone),
// medians of five of each.
// Also Oklab distances by a plain loop, for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/worker_pool.h"
#include "bench/bench_support.h"
#include "document/png_file.h"
#include "machines/builtin_systems.h"
#include "machines/colour_model.h"
#include "palette/colour_snap.h"

namespace {

using namespace qrl;
using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1920, kHeight = 1080;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A photograph as far as snapping can tell: smooth light and colour that
// drift across the frame, with sensor noise on every channel.
const std::vector<uint32_t>& Photo() {
  static const std::vector<uint32_t> pixels = [] {
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    uint32_t seed = 12345;
    auto channel = [](double v) { return uint8_t(std::clamp(v, 0.0, 255.0)); };
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const double noise[3] = {double(seed >> 30) - 1.5, double((seed >> 28) & 3) - 1.5,
                                 double((seed >> 26) & 3) - 1.5};
        const double r = 128 + 90 * std::sin(x / 310.0 + y / 520.0) + 20 * std::cos(y / 97.0);
        const double g = 120 + 80 * std::cos(x / 450.0 - y / 260.0);
        const double b = 100 + 70 * std::sin((x + 2 * y) / 380.0) + 0.1 * (x - y) / 8;
        out[size_t(y) * kWidth + size_t(x)] =
            PackRgba(channel(r + noise[0]), channel(g + noise[1]), channel(b + noise[2]), 255);
      }
    return out;
  }();
  return pixels;
}

const std::vector<Rgb>& Table() { return BuiltInSystems()[4].table; }

// Every pixel against every colour (rows split over the pool to save time).
std::vector<uint8_t> PlainSnap(const std::vector<uint32_t>& pixels, const std::vector<Rgb>& colours) {
  std::vector<Lab> table;
  for (Rgb c : colours) table.push_back(RgbToLab(c.r, c.g, c.b));
  std::vector<uint8_t> out(pixels.size());
  ParallelFor(kHeight, 8, [&](int first, int last) {
    for (size_t i = size_t(first) * kWidth; i < size_t(last) * kWidth; ++i) {
      const Lab lab = RgbToLab(RedOf(pixels[i]), GreenOf(pixels[i]), BlueOf(pixels[i]));
      double best = 1e300;
      for (size_t k = 0; k < table.size(); ++k)
        if (double d = Ciede2000(lab, table[k]); d < best) {
          best = d;
          out[i] = uint8_t(k);
        }
    }
  });
  return out;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// Our whole operation, as a new process runs it: QRL_SNAP_COLD=<folder>
// reads photo.png and palette.png there, snaps and writes ours.png.
const bool kChild = [] {
  const char* folderText = std::getenv("QRL_SNAP_COLD");
  if (!folderText) return false;
  const std::filesystem::path folder = folderText;
  std::vector<uint32_t> pixels, paletteColours;
  uint32_t w = 0, h = 0, pw = 0, ph = 0;
  if (DecodePngColours(ReadBytes(folder / "photo.png"), pixels, w, h) != 0 ||
      DecodePngColours(ReadBytes(folder / "palette.png"), paletteColours, pw, ph) != 0)
    std::_Exit(1);
  std::vector<Rgb> colours;
  for (uint32_t c : paletteColours) colours.push_back({RedOf(c), GreenOf(c), BlueOf(c)});
  std::vector<uint8_t> numbers(pixels.size()), png;
  std::string error;
  if (!SnapToColoursCiede2000(pixels.data(), pixels.size(), colours, numbers.data()) ||
      !EncodePngIndexed(numbers, int32_t(w), int32_t(h), colours, -1, png, error) ||
      !WriteBytes(folder / "ours.png", png))
    std::_Exit(1);
  std::_Exit(0);
}();

// The folder with photo.png and palette.png, written once.
const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path f = std::filesystem::temp_directory_path() / "qrl_bench_snap";
    std::filesystem::create_directories(f);
    std::vector<uint8_t> png;
    std::string error;
    EncodePngTrueColour(Photo(), kWidth, kHeight, png, error);
    WriteBytes(f / "photo.png", png);
    std::vector<uint32_t> colours;
    for (Rgb c : Table()) colours.push_back(PackRgba(c));
    EncodePngTrueColour(colours, int32_t(colours.size()), 1, png, error);
    WriteBytes(f / "palette.png", png);
    return f;
  }();
  return folder;
}

// The wall time of a shell command, or -1 when it fails.
double TimeCommand(const std::string& command) {
  const auto t0 = Clock::now();
  if (std::system((command + " 2>/dev/null").c_str()) != 0) return -1;
  return Seconds(Clock::now() - t0);
}

std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

std::string Magick(const std::string& operation, const std::string& output) {
  return "/usr/local/bin/convert " + Quoted(Folder() / "photo.png") + operation + " " + output;
}

std::string Remap() { return " -dither None -remap " + Quoted(Folder() / "palette.png"); }

void BM_SnapCiede2000Warm(benchmark::State& state) {
  const std::vector<uint32_t>& photo = Photo();
  std::vector<uint8_t> numbers(photo.size());
  if (!SnapToColoursCiede2000(photo.data(), photo.size(), Table(), numbers.data()) ||
      numbers != PlainSnap(photo, Table())) {
    state.SkipWithError("the snapping differs from every pixel against every colour");
    return;
  }
  std::vector<double> ours;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    SnapToColoursCiede2000(photo.data(), photo.size(), Table(), numbers.data());
    ours.push_back(Seconds(Clock::now() - t0));
    state.SetIterationTime(ours.back());
    benchmark::DoNotOptimize(numbers.data());
  }
  std::vector<double> remap, read;
  for (int run = 0; run < 5; ++run) {
    remap.push_back(TimeCommand(Magick(Remap(), "null:")));
    read.push_back(TimeCommand(Magick("", "null:")));
  }
  if (*std::min_element(remap.begin(), remap.end()) < 0 || *std::min_element(read.begin(), read.end()) < 0) {
    state.SkipWithError("ImageMagick's convert did not run");
    return;
  }
  const double peer = Median(remap) - Median(read);
  std::vector<bool> seen(size_t(1) << 24);
  for (uint32_t p : photo) seen[p & 0xFFFFFF] = true;
  state.counters["distinct"] = double(std::count(seen.begin(), seen.end(), true));
  state.counters["magick_remap_ms"] = peer * 1e3;
  state.counters["ratio"] = Median(ours) / peer;
  state.counters["load"] = bench::LoadAverage();
  state.counters["pixels/s"] = double(photo.size()) / Median(ours);
}
BENCHMARK(BM_SnapCiede2000Warm)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SnapCiede2000Cold(benchmark::State& state) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string ourCommand = "QRL_SNAP_COLD=" + Quoted(Folder()) + " " + Quoted(self);
  const std::string peerCommand = Magick(Remap(), Quoted(Folder() / "magick.png"));
  std::vector<double> ours, peer;
  for (auto _ : state) {
    for (int run = 0; run < 5; ++run) {
      ours.push_back(TimeCommand(ourCommand));
      peer.push_back(TimeCommand(peerCommand));
    }
    state.SetIterationTime(Median(ours));
  }
  if (*std::min_element(ours.begin(), ours.end()) < 0 || *std::min_element(peer.begin(), peer.end()) < 0) {
    state.SkipWithError("a run failed");
    return;
  }
  // The new process's answer, once, against every pixel against every colour.
  std::vector<uint8_t> numbers, paletteRgba;
  uint32_t w = 0, h = 0;
  if (DecodePngIndexed(ReadBytes(Folder() / "ours.png"), numbers, paletteRgba, w, h) != 0 ||
      numbers != PlainSnap(Photo(), Table())) {
    state.SkipWithError("the new process's snapping differs from every pixel against every colour");
    return;
  }
  state.counters["magick_ms"] = Median(peer) * 1e3;
  state.counters["ratio"] = Median(ours) / Median(peer);
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_SnapCiede2000Cold)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

Lab Oklab(Rgb c) { return RgbToOklab(SrgbToLinear(c.r), SrgbToLinear(c.g), SrgbToLinear(c.b)); }

void BM_SnapOklab(benchmark::State& state) {
  std::vector<Lab> table;
  for (Rgb c : Table()) table.push_back(Oklab(c));
  const std::vector<uint32_t>& photo = Photo();
  std::vector<uint8_t> out(photo.size());
  for (auto _ : state) {
    for (size_t i = 0; i < photo.size(); ++i) {
      const Lab lab = Oklab({RedOf(photo[i]), GreenOf(photo[i]), BlueOf(photo[i])});
      double best = 1e300;
      for (size_t k = 0; k < table.size(); ++k) {
        const double dl = lab.l - table[k].l, da = lab.a - table[k].a, db = lab.b - table[k].b;
        if (double d = dl * dl + da * da + db * db; d < best) {
          best = d;
          out[i] = uint8_t(k);
        }
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pixels/s"] = benchmark::Counter(double(photo.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SnapOklab)->Unit(benchmark::kMillisecond);

}  // namespace
