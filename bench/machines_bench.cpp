// Snapping a 1920 x 1080 true-colour picture to a 16-colour table machine (the
// Commodore 64) with CIEDE2000 and with Oklab distances, in pixels a second,
// and ImageMagick's "-remap" with "-dither None" on the same picture and
// palette in the same run, for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machines/builtin_systems.h"
#include "machines/colour_model.h"

namespace {

using namespace qrl;
constexpr int kWidth = 1920, kHeight = 1080;

const std::vector<Rgb>& Picture() {
  static const std::vector<Rgb> pixels = [] {
    std::vector<Rgb> out(size_t(kWidth) * kHeight);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // A smooth picture with a little noise, as photographs are.
        out[size_t(y) * kWidth + x] = {uint8_t(x * 255 / kWidth), uint8_t(y * 255 / kHeight),
                                       uint8_t((x + y) / 12 + (seed >> 29))};
      }
    return out;
  }();
  return pixels;
}

const std::vector<Rgb>& Table() { return BuiltInSystems()[4].table; }

Lab Oklab(Rgb c) { return RgbToOklab(SrgbToLinear(c.r), SrgbToLinear(c.g), SrgbToLinear(c.b)); }

void BM_SnapCiede2000(benchmark::State& state) {
  std::vector<Lab> table;
  for (Rgb c : Table()) table.push_back(RgbToLab(c.r, c.g, c.b));
  std::vector<uint8_t> out(Picture().size());
  for (auto _ : state) {
    for (size_t i = 0; i < Picture().size(); ++i) {
      const Rgb c = Picture()[i];
      const Lab lab = RgbToLab(c.r, c.g, c.b);
      double best = 1e300;
      for (size_t k = 0; k < table.size(); ++k)
        if (double d = Ciede2000(lab, table[k]); d < best) {
          best = d;
          out[i] = uint8_t(k);
        }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pixels/s"] = benchmark::Counter(double(Picture().size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SnapCiede2000)->Unit(benchmark::kMillisecond);

void BM_SnapOklab(benchmark::State& state) {
  std::vector<Lab> table;
  for (Rgb c : Table()) table.push_back(Oklab(c));
  std::vector<uint8_t> out(Picture().size());
  for (auto _ : state) {
    for (size_t i = 0; i < Picture().size(); ++i) {
      const Lab lab = Oklab(Picture()[i]);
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
  state.counters["pixels/s"] = benchmark::Counter(double(Picture().size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SnapOklab)->Unit(benchmark::kMillisecond);

void WritePpm(const std::filesystem::path& file, const std::vector<Rgb>& pixels, int width, int height) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size() * 3));
}

// ImageMagick's nearest-colour remap of the same picture, timed around the
// whole command (its start-up and reading a PPM included).
void BM_ImageMagickRemap(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qrl_bench_remap";
  std::filesystem::create_directories(folder);
  WritePpm(folder / "in.ppm", Picture(), kWidth, kHeight);
  WritePpm(folder / "palette.ppm", Table(), int(Table().size()), 1);
  const std::string command = "convert '" + (folder / "in.ppm").string() + "' -dither None -remap '" +
                              (folder / "palette.ppm").string() + "' '" + (folder / "out.ppm").string() +
                              "' 2>/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ImageMagick's convert did not run");
      break;
    }
  std::filesystem::remove_all(folder);
  state.counters["pixels/s"] = benchmark::Counter(double(Picture().size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ImageMagickRemap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
