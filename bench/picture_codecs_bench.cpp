// Decoding a 4096 x 4096 photo-like picture from JPEG (ours at quality 0.95)
// and from WebP (made by Pillow at quality 80) in memory, by our readers
// (ReadPictureBytes into a DecodedImage, as opening a file does) against
// Pillow's Image.open(BytesIO(bytes)).load() of the same bytes, which Pillow
// times in its own loop. Ours runs right before Pillow's, under the same load.
//
// BM_DecodeLibraryPicture/0 JPEG, /1 WebP (goal: ratio <= 1.2):
//   seconds    the median of our decodes
//   pillow_s   the median of Pillow's decodes
//   ratio      seconds / pillow_s
//   load       the first field of /proc/loadavg at the end
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_support.h"
#include "export/platform_codecs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kSide = 4096;
constexpr int kRuns = 7;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

std::vector<uint8_t> Load(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The two files, made once: smooth ramps, rings and a little noise, as a
// photograph has.
struct Files {
  fs::path folder;
  fs::path jpeg, webp;
  bool ok = false;

  Files() {
    folder = fs::temp_directory_path() / ("qrl_codec_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 28) - 8;
        const double r = std::hypot(x - 1800.0, y - 2200.0);
        uint8_t* p = &rgb[(size_t(y) * kSide + size_t(x)) * 3];
        p[0] = uint8_t(std::clamp(int(x / 16) + noise, 0, 255));
        p[1] = uint8_t(std::clamp(int(128 + 100 * std::sin(r / 90.0)) + noise, 0, 255));
        p[2] = uint8_t(std::clamp(int(y / 16) - noise, 0, 255));
      }
    jpeg = folder / "photo.jpg";
    webp = folder / "photo.webp";
    std::string error;
    if (!qrl::codec::WriteWithPlatform(jpeg, qrl::codec::PlatformFormat::Jpeg, kSide, kSide, rgb, 0.95f, error)) {
      std::fprintf(stderr, "JPEG: %s\n", error.c_str());
      return;
    }
    const fs::path ppm = folder / "photo.ppm";
    {
      std::ofstream out(ppm, std::ios::binary);
      out << "P6\n" << kSide << " " << kSide << "\n255\n";
      out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
    qrl::bench::CommandOutput("/usr/bin/python3 -c \"from PIL import Image; Image.open('" + ppm.string() + "').save('" + webp.string() +
        "', quality=80)\"");
    ok = fs::exists(webp);
  }
  ~Files() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Files& TheFiles() {
  static Files files;
  return files;
}

// Pillow decoding the same bytes in memory, `kRuns` times; the median.
double PillowSeconds(const fs::path& file) {
  const std::string script =
      "import io, time\n"
      "from PIL import Image\n"
      "data = open('" + file.string() + "', 'rb').read()\n"
      "times = []\n"
      "for _ in range(" + std::to_string(kRuns) + "):\n"
      "    t = time.perf_counter()\n"
      "    im = Image.open(io.BytesIO(data))\n"
      "    im.load()\n"
      "    times.append(time.perf_counter() - t)\n"
      "times.sort()\n"
      "print(times[len(times) // 2])\n";
  const fs::path path = file.parent_path() / "pillow_decode.py";
  std::ofstream(path) << script;
  const std::string text = qrl::bench::CommandOutput("/usr/bin/python3 " + path.string());
  return std::atof(text.c_str());
}

void BM_DecodeLibraryPicture(benchmark::State& state) {
  Files& files = TheFiles();
  if (!files.ok) {
    state.SkipWithError("the test files could not be made (Pillow with WebP needed)");
    return;
  }
  const fs::path file = state.range(0) == 0 ? files.jpeg : files.webp;
  const std::vector<uint8_t> bytes = Load(file);
  std::vector<double> times;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      qrl::DecodedImage picture = qrl::DecodedImage::Prepared(16384);
      std::string error;
      const auto start = Clock::now();
      const bool ok = qrl::codec::ReadPictureBytes(bytes, picture, error);
      times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      if (!ok || picture.width != kSide) {
        state.SkipWithError(error.c_str());
        return;
      }
      benchmark::DoNotOptimize(picture.rgba.data());
    }
  }
  const double ours = Median(times);
  const double pillow = PillowSeconds(file);
  state.SetLabel(state.range(0) == 0 ? "JPEG" : "WebP");
  state.counters["seconds"] = ours;
  state.counters["pillow_s"] = pillow;
  state.counters["ratio"] = pillow > 0 ? ours / pillow : 0.0;
  state.counters["load"] = qrl::bench::LoadAverage();
}
BENCHMARK(BM_DecodeLibraryPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
