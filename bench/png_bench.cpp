// PNG writing and reading beside the tools users know, in the same run: three
// 4096 x 4096 pictures (a palette picture of dithered ramps and shapes, flat
// pixel art in true colour, and a photo-like true-colour picture) written by
// our encoder, by Pillow at its default setting, by ImageMagick's convert and
// by optipng -o2 (which recompresses our file, -force so that it writes its
// own best), and our files read back by each. The peers run once, through a
// small Python script, before the first benchmark.
//
// BM_EncodePng (goal: size_ratio <= 1.05 for the palette and flat pictures,
// encode_ratio <= 2):
//   size_ratio       our bytes / optipng -o2's bytes of the same pixels
//   encode_ratio     our encode time / the time of the quick way
//                    (SetPngEffort(kQuick): one way of filtering, colour
//                    numbers at level 7, as the encoder worked before it
//                    tried both), medians of runs taken in turns
//   size_vs_pillow, size_vs_magick, time_vs_pillow, time_vs_magick
// BM_DecodePngWarm (goal: ratio <= 1 for the palette picture): opening our
// file as a document, as the program does, repeated in this process, against
// Pillow's Image.open(...).load() repeated in its own, run right after ours
// (medians).
// BM_DecodePngCold (goal: ratio <= 1 for the palette picture): the same,
// once in a new process: this program runs itself again for one opening
// (the DecodeOnce case, registered only in that child), against a new Python
// with Pillow imported that opens the file once; the opening is timed inside
// each process, the medians of nine such pairs give the ratio.
// Every case gives `load`, the first field of /proc/loadavg at its end.
// ImageMagick's times include starting the program (tens of milliseconds).
//
// On main before the encoder tried both ways, on a machine at load 10, the
// palette picture took 339 ms to write, the flat one 253 ms and the photo
// 1502 ms; palette and flat files were 1242402 and 240474 bytes against
// optipng's 1243097 and 175567.
//
// With colour numbers of 4 MB and more deflated in pieces on the worker pool
// (zlib at 9 with the match search cut to 1,024 candidates, for map
// pictures; document/png_file.cpp), same session, load 14-19: the palette
// picture 1224 KB (size_ratio 0.985) before, 1257 KB (1.012) after; the flat
// one 182.3 KB (1.038) before, 182.6 KB (1.040) after, its encode 0.41 s
// before and 0.29 s after. A cut to 256 candidates made map pictures faster
// still but the flat picture 1.071; zlib at 7, 1.093.
// The pieces deflated by our own writer (document/png_deflate.h) instead of
// zlib, before/after in one session at load 41-45: the palette picture
// 1,259,230 -> 1,267,330 bytes (size_ratio 1.013 -> 1.020), encode 1.59 ->
// 0.70 s; the flat one 186.6 -> 175.7 KB (1.063 -> 1.001), 0.58 -> 0.45 s.
//
// BM_OpenBigPng opens a 16384 x 16384 PNG by extension, which makes it
// 4096 x 4096, and reports the peak memory the opening added (peak_MB, from
// the kernel's high-water mark) beside the size of the document it makes
// (result_MB: its colour numbers, colours and preview).
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/json.h"
#include "bench/bench_support.h"
#include "document/picture_document.h"
#include "document/png_file.h"
#include "formats/open_file.h"

namespace qrl {
namespace {

constexpr int32_t kSide = 4096;
constexpr int32_t kBigSide = 16384;

using Clock = std::chrono::steady_clock;

struct Lcg {
  uint32_t state;
  uint32_t Next() { return state = state * 1664525u + 1013904223u; }
  int32_t Below(int32_t n) { return int32_t((uint64_t(Next() >> 8) * uint64_t(n)) >> 24); }
};

struct Picture {
  std::string kind;
  bool palette = false;
  std::vector<uint8_t> numbers;  // palette pictures
  std::vector<Rgb> colours;
  std::vector<uint32_t> rgba;  // true-colour pictures, opaque
  std::vector<uint8_t> png;    // as our encoder writes it
};

const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// 16 ramps of 16 shades; a dithered sky, then rectangles and discs, flat or
// dithered along a ramp, and a strip of speckled ground.
Picture MakePalettePicture() {
  Picture p;
  p.kind = "palette";
  p.palette = true;
  for (int r = 0; r < 16; ++r)
    for (int s = 0; s < 16; ++s)
      p.colours.push_back(Rgb{uint8_t((r * 53 + s * 13) % 256), uint8_t((r * 97 + s * 15) % 256),
                              uint8_t((r * 31 + s * 16) % 256)});
  p.numbers.resize(size_t(kSide) * kSide);
  auto shade = [](int ramp, int level16, int x, int y) {  // level in 1/16 steps of a shade
    const int s = std::clamp((level16 + kBayer[y & 3][x & 3]) >> 4, 0, 15);
    return uint8_t(ramp * 16 + s);
  };
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) p.numbers[size_t(y) * kSide + x] = shade(0, y * 256 / kSide, x, y);
  Lcg rng{7};
  for (int i = 0; i < 700; ++i) {
    const int w = 16 + rng.Below(500), h = 16 + rng.Below(500);
    const int x0 = rng.Below(kSide - w), y0 = rng.Below(kSide - h);
    const int ramp = 1 + rng.Below(15), style = rng.Below(3), flat = rng.Below(16);
    const bool disc = rng.Below(2) != 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        const double dx = (x - x0) / double(w) - 0.5, dy = (y - y0) / double(h) - 0.5;
        const double d2 = dx * dx + dy * dy;
        if (disc && d2 > 0.25) continue;
        uint8_t n = uint8_t(ramp * 16 + flat);
        if (style == 1) n = shade(ramp, (x - x0) * 256 / w, x, y);
        if (style == 2) n = shade(ramp, int(256 * (1 - 2 * std::sqrt(d2)) * 0.99), x, y);
        p.numbers[size_t(y) * kSide + x] = n;
      }
  }
  for (int y = kSide - 400; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) p.numbers[size_t(y) * kSide + x] = uint8_t(3 * 16 + 4 + rng.Below(6));
  return p;
}

// Pixel art of 1024 x 1024 cells, each shown as 4 x 4 pixels: a map of 16 x 16
// cell tiles drawn from 32 designs of 4 colours each out of 24.
Picture MakeFlatPicture() {
  Picture p;
  p.kind = "flat";
  Lcg rng{11};
  std::vector<uint32_t> colours(24);
  for (uint32_t& c : colours) c = 0xFF000000u | (rng.Next() >> 8);
  std::vector<std::vector<uint32_t>> tiles(32, std::vector<uint32_t>(256));
  for (auto& t : tiles) {
    uint32_t four[4];
    for (uint32_t& c : four) c = colours[size_t(rng.Below(24))];
    const int kind = rng.Below(4);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        int k = 0;
        if (kind == 1) k = (x / 4 + y / 4) % 2;
        if (kind == 2) k = (x == 0 || y == 0) ? 3 : (x + y < 16 ? 1 : 2);
        if (kind == 3) k = rng.Below(8) == 0 ? rng.Below(4) : 0;
        t[size_t(y * 16 + x)] = four[k];
      }
  }
  std::vector<int> map(64 * 64);
  for (int& m : map) m = rng.Below(32);
  p.rgba.resize(size_t(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int cx = x / 4, cy = y / 4;
      p.rgba[size_t(y) * kSide + x] = tiles[size_t(map[size_t(cy / 16 * 64 + cx / 16)])][size_t(cy % 16 * 16 + cx % 16)];
    }
  return p;
}

// Smooth light over the picture with sensor-like noise on every channel.
Picture MakePhotoPicture() {
  Picture p;
  p.kind = "photo";
  p.rgba.resize(size_t(kSide) * kSide);
  Lcg rng{3};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double fx = x / double(kSide), fy = y / double(kSide);
      const double base[3] = {128 + 90 * std::sin(fx * 9 + fy * 3), 120 + 80 * std::cos(fy * 7 - fx * 2),
                              110 + 70 * std::sin((fx + fy) * 5)};
      uint32_t c = 0xFF000000u;
      for (int k = 0; k < 3; ++k) {
        const int noise = rng.Below(13) - 6;
        c |= uint32_t(std::clamp(int(base[k]) + noise, 0, 255)) << (8 * k);
      }
      p.rgba[size_t(y) * kSide + x] = c;
    }
  return p;
}

bool Encode(const Picture& p, std::vector<uint8_t>& png) {
  std::string error;
  return p.palette ? EncodePngIndexed(p.numbers, kSide, kSide, p.colours, -1, png, error)
                   : EncodePngTrueColour(p.rgba, kSide, kSide, png, error);
}

const char* const kPeerScript = R"PY(
import io, json, os, statistics, subprocess, sys, time
from PIL import Image, PngImagePlugin

def times(run, n):
    out = []
    for _ in range(n):
        t = time.perf_counter()
        run()
        out.append(time.perf_counter() - t)
    return out

if sys.argv[1] == "cold":  # one opening in this new process
    Image.preinit()
    t = time.perf_counter()
    Image.open(sys.argv[2]).load()
    print(time.perf_counter() - t)
    sys.exit(0)
if sys.argv[1] == "warm":  # the median of openings after the first
    Image.open(sys.argv[2]).load()
    print(statistics.median(times(lambda: Image.open(sys.argv[2]).load(), 9)))
    sys.exit(0)

folder, side = sys.argv[1], int(sys.argv[2])
out = {}
for spec in sys.argv[3:]:
    kind, mode = spec.split(":")
    raw = open(f"{folder}/{kind}.raw", "rb").read()
    im = Image.frombytes("P" if mode == "P" else "RGB", (side, side), raw)
    if mode == "P":
        im.putpalette(open(f"{folder}/{kind}.pal", "rb").read())
    buffers = []
    def save():
        b = io.BytesIO()
        im.save(b, "PNG")
        buffers.append(b.getvalue())
    r = {"pillow_encode": min(times(save, 3)), "pillow_bytes": len(buffers[-1])}
    ours = f"{folder}/{kind}.ours.png"
    Image.open(ours).load()
    r["pillow_decode"] = statistics.median(times(lambda: Image.open(ours).load(), 9))
    rgb = f"{folder}/{kind}.rgb"
    open(rgb, "wb").write(im.convert("RGB").tobytes())
    magick = f"{folder}/{kind}.magick.png"
    size = f"{side}x{side}"
    r["magick_encode"] = min(times(lambda: subprocess.run(
        ["convert", "-size", size, "-depth", "8", "rgb:" + rgb, magick], check=True), 3))
    r["magick_bytes"] = len(open(magick, "rb").read())
    r["magick_decode"] = min(times(lambda: subprocess.run(["convert", ours, "null:"], check=True), 3))
    out[kind] = r
# optipng after the timings, every picture at once.
runs = {kind: subprocess.Popen(["optipng", "-quiet", "-o2", "-force", "-out", f"{folder}/{kind}.optipng.png",
                                f"{folder}/{kind}.ours.png"]) for kind in out}
for kind, run in runs.items():
    run.wait()
    out[kind]["optipng_bytes"] = os.path.getsize(f"{folder}/{kind}.optipng.png")
print(json.dumps(out))
)PY";

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct Peers {
  double pillowBytes = 0, pillowEncode = 0, pillowDecode = 0;
  double magickBytes = 0, magickEncode = 0, magickDecode = 0;
  double optipngBytes = 0;
};

struct Samples {
  std::filesystem::path folder;
  std::vector<Picture> pictures;
  std::map<std::string, Peers> peers;
  std::string problem;

  Samples() {
    folder = std::filesystem::temp_directory_path() / ("qrl_png_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    pictures.push_back(MakePalettePicture());
    pictures.push_back(MakeFlatPicture());
    pictures.push_back(MakePhotoPicture());
    std::string command = Python() + " " + folder.string() + " " + std::to_string(kSide);
    std::ofstream(folder / "peers.py") << kPeerScript;
    for (Picture& p : pictures) {
      Encode(p, p.png);
      Write(folder / (p.kind + ".ours.png"), p.png.data(), p.png.size());
      if (p.palette) {
        Write(folder / (p.kind + ".raw"), p.numbers.data(), p.numbers.size());
        std::vector<uint8_t> pal;
        for (Rgb c : p.colours) pal.insert(pal.end(), {c.r, c.g, c.b});
        Write(folder / (p.kind + ".pal"), pal.data(), pal.size());
      } else {
        std::vector<uint8_t> rgb;
        rgb.reserve(p.rgba.size() * 3);
        for (uint32_t c : p.rgba) rgb.insert(rgb.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        Write(folder / (p.kind + ".raw"), rgb.data(), rgb.size());
      }
      command += " " + p.kind + (p.palette ? ":P" : ":RGB");
    }
    const std::string text = bench::CommandOutput(command + " 2>&1");
    json::Value v;
    if (!json::Parse(text, v)) {
      problem = "the peer script failed: " + text;
      return;
    }
    for (const Picture& p : pictures) {
      const json::Value* r = v.Find(p.kind);
      if (!r) continue;
      Peers& e = peers[p.kind];
      e.pillowBytes = r->GetNumber("pillow_bytes", 0);
      e.pillowEncode = r->GetNumber("pillow_encode", 0);
      e.pillowDecode = r->GetNumber("pillow_decode", 0);
      e.magickBytes = r->GetNumber("magick_bytes", 0);
      e.magickEncode = r->GetNumber("magick_encode", 0);
      e.magickDecode = r->GetNumber("magick_decode", 0);
      e.optipngBytes = r->GetNumber("optipng_bytes", 0);
    }
  }
  ~Samples() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::string Python() const { return "/usr/bin/python3 " + (folder / "peers.py").string(); }

  static void Write(const std::filesystem::path& file, const uint8_t* data, size_t size) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
};

Samples& Get() {
  static Samples samples;
  return samples;
}

double Ratio(double ours, double theirs) { return theirs > 0 ? ours / theirs : 0; }

void BM_EncodePng(benchmark::State& state) {
  Samples& s = Get();
  if (!s.problem.empty()) return state.SkipWithError(s.problem.c_str());
  const Picture& p = s.pictures[size_t(state.range(0))];
  state.SetLabel(p.kind);
  std::vector<uint8_t> png, quick;
  std::vector<double> ours, quicks;
  for (auto _ : state) {
    SetPngEffort(PngEffort::kQuick);
    auto start = Clock::now();
    Encode(p, quick);
    quicks.push_back(Seconds(start));
    SetPngEffort(PngEffort::kSmallest);
    start = Clock::now();
    Encode(p, png);
    ours.push_back(Seconds(start));
    benchmark::DoNotOptimize(png.data());
  }
  const Peers& e = s.peers[p.kind];
  const double each = Median(ours);
  state.counters["bytes"] = double(png.size());
  state.counters["quick_bytes"] = double(quick.size());
  state.counters["optipng_bytes"] = e.optipngBytes;
  state.counters["size_ratio"] = Ratio(double(png.size()), e.optipngBytes);
  state.counters["encode_s"] = each;
  state.counters["quick_s"] = Median(quicks);
  state.counters["encode_ratio"] = Ratio(each, Median(quicks));
  state.counters["pillow_bytes"] = e.pillowBytes;
  state.counters["magick_bytes"] = e.magickBytes;
  state.counters["size_vs_pillow"] = Ratio(double(png.size()), e.pillowBytes);
  state.counters["size_vs_magick"] = Ratio(double(png.size()), e.magickBytes);
  state.counters["time_vs_pillow"] = Ratio(each, e.pillowEncode);
  state.counters["time_vs_magick"] = Ratio(each, e.magickEncode);
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_EncodePng)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Opening our file as a document, as the program does, again and again.
void BM_DecodePngWarm(benchmark::State& state) {
  Samples& s = Get();
  if (!s.problem.empty()) return state.SkipWithError(s.problem.c_str());
  const Picture& p = s.pictures[size_t(state.range(0))];
  state.SetLabel(p.kind);
  const std::filesystem::path file = s.folder / (p.kind + ".ours.png");
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::string error;
    auto doc = DecodePng(file, error, nullptr);
    times.push_back(Seconds(start));
    if (!doc) return state.SkipWithError(error.c_str());
  }
  // Pillow again now, under the same load as ours.
  const double pillow = std::atof(bench::CommandOutput(s.Python() + " warm " + file.string()).c_str());
  const Peers& e = s.peers[p.kind];
  state.counters["seconds"] = Median(times);
  state.counters["pillow_s"] = pillow;
  state.counters["ratio"] = Ratio(Median(times), pillow);
  state.counters["time_vs_magick"] = Ratio(Median(times), e.magickDecode);
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_DecodePngWarm)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The child's side of the cold case: one opening of the file the parent
// names, timed from the first byte read to the document made.
constexpr const char* kOnceVariable = "QRL_PNG_DECODE_ONCE";

void DecodeOnce(benchmark::State& state) {
  const std::filesystem::path file = std::getenv(kOnceVariable);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::string error;
    auto doc = DecodePng(file, error, nullptr);
    seconds = Seconds(start);
    if (!doc) return state.SkipWithError(error.c_str());
  }
  state.counters["seconds"] = seconds;
}
[[maybe_unused]] const bool kOnceRegistered =
    std::getenv(kOnceVariable) && benchmark::RegisterBenchmark("DecodeOnce", DecodeOnce)->Iterations(1);

// Runs this program again for one opening of `file`; its seconds, or 0.
double OurColdOpening(const std::filesystem::path& file) {
  static const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string text = bench::CommandOutput(std::string(kOnceVariable) + "=" + file.string() + " " + self +
                                  " --benchmark_filter=^DecodeOnce/ --benchmark_format=json");
  json::Value v;
  if (!json::Parse(text, v)) return 0;
  const json::Value* runs = v.Find("benchmarks");
  return runs && !runs->items.empty() ? runs->items[0].GetNumber("seconds", 0) : 0;
}

// Opening our file once in a new process, ours and Pillow's in turns.
void BM_DecodePngCold(benchmark::State& state) {
  Samples& s = Get();
  if (!s.problem.empty()) return state.SkipWithError(s.problem.c_str());
  const Picture& p = s.pictures[size_t(state.range(0))];
  state.SetLabel(p.kind);
  const std::filesystem::path file = s.folder / (p.kind + ".ours.png");
  std::vector<double> ours, pillow;
  for (auto _ : state)
    for (int run = 0; run < 9; ++run) {
      ours.push_back(OurColdOpening(file));
      pillow.push_back(std::atof(bench::CommandOutput(s.Python() + " cold " + file.string()).c_str()));
      if (ours.back() <= 0 || pillow.back() <= 0) return state.SkipWithError("a cold opening failed");
    }
  state.counters["seconds"] = Median(ours);
  state.counters["pillow_s"] = Median(pillow);
  state.counters["ratio"] = Ratio(Median(ours), Median(pillow));
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_DecodePngCold)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

// The kernel's figure for this process, in bytes ("VmHWM" the peak, "VmRSS" now).
double ProcessMemory(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field) + 1) * 1024.0;
  return 0;
}

// Starts the peak over from the present size (Linux 4.0 and later).
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A 16384 x 16384 PNG written row by row with zlib, never held whole: true
// colour (smooth light and noise, the hardest to compress) or palette
// (dithered ramps).
std::filesystem::path BigPng(bool palette) {
  static std::map<bool, std::filesystem::path> made;
  if (made.count(palette)) return made[palette];
  const std::filesystem::path file = Get().folder / (palette ? "big_palette.png" : "big_rgb.png");
  std::ofstream out(file, std::ios::binary);
  auto be32 = [](std::vector<uint8_t>& v, uint32_t n) {
    v.insert(v.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  };
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes;
    be32(bytes, uint32_t(data.size()));
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    be32(bytes, uint32_t(crc32(0, bytes.data() + 4, uInt(bytes.size() - 4))));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  out.write("\x89PNG\r\n\x1a\n", 8);
  std::vector<uint8_t> ihdr;
  be32(ihdr, kBigSide);
  be32(ihdr, kBigSide);
  ihdr.insert(ihdr.end(), {8, uint8_t(palette ? 3 : 2), 0, 0, 0});
  chunk("IHDR", ihdr);
  if (palette) {
    std::vector<uint8_t> plte;
    for (int i = 0; i < 256; ++i) plte.insert(plte.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    chunk("PLTE", plte);
  }
  z_stream z{};
  deflateInit(&z, 1);
  const size_t rowBytes = 1 + size_t(kBigSide) * (palette ? 1 : 3);
  std::vector<uint8_t> row(rowBytes), idat(1 << 20);
  z.next_out = idat.data();
  z.avail_out = uInt(idat.size());
  auto flushIdat = [&] {
    chunk("IDAT", std::vector<uint8_t>(idat.begin(), idat.end() - z.avail_out));
    z.next_out = idat.data();
    z.avail_out = uInt(idat.size());
  };
  Lcg rng{5};
  for (int y = 0; y < kBigSide; ++y) {
    row[0] = 0;
    for (int x = 0; x < kBigSide; ++x) {
      if (palette) {
        row[1 + size_t(x)] = uint8_t(((x / 64 + y / 64) * 16 + kBayer[y & 3][x & 3]) & 255);
      } else {
        const double fx = x / double(kBigSide), fy = y / double(kBigSide);
        const int base[3] = {int(128 + 90 * std::sin(fx * 9 + fy * 3)), int(120 + 80 * std::cos(fy * 7 - fx * 2)),
                             int(110 + 70 * std::sin((fx + fy) * 5))};
        for (int k = 0; k < 3; ++k)
          row[1 + size_t(x) * 3 + size_t(k)] = uint8_t(std::clamp(base[k] + rng.Below(13) - 6, 0, 255));
      }
    }
    z.next_in = row.data();
    z.avail_in = uInt(rowBytes);
    const bool last = y + 1 == kBigSide;
    int ret = Z_OK;
    do {
      ret = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (z.avail_out == 0) flushIdat();
    } while (z.avail_in > 0 || (last && ret != Z_STREAM_END));
  }
  flushIdat();
  deflateEnd(&z);
  chunk("IEND", {});
  return made[palette] = file;
}

void BM_OpenBigPng(benchmark::State& state) {
  const bool palette = state.range(0) != 0;
  state.SetLabel(palette ? "palette" : "true colour");
  const std::filesystem::path file = BigPng(palette);
  double peak = 0, result = 0;
  for (auto _ : state) {
    const double before = ProcessMemory("VmRSS:");
    ResetPeakMemory();
    std::string error;
    auto doc = OpenFileByExtension(file, error, nullptr, nullptr);
    if (!doc) return state.SkipWithError(error.c_str());
    peak = std::max(peak, ProcessMemory("VmHWM:") - before);
    // The document's own planes: colour numbers, colours and the preview.
    result = double(doc->layers[0].pixels.size() + doc->layers[0].rgba.size() * 4 + doc->preview.size());
  }
  state.counters["file_MB"] = double(std::filesystem::file_size(file)) / 1048576.0;
  state.counters["peak_MB"] = peak / 1048576.0;
  state.counters["result_MB"] = result / 1048576.0;
  state.counters["peak_vs_result"] = Ratio(peak, result);
}
BENCHMARK(BM_OpenBigPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace qrl
