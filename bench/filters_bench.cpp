// The filter engine on a 4096 x 4096 true-colour layer beside memcpy of the
// same bytes: a blur of radius 8 (three box passes, about a Gaussian of
// sigma 8.5), a levels adjustment, and Floyd-Steinberg fitting to 16 colours.
// The same blur by Pillow's GaussianBlur and ImageMagick's -blur 0x8 is timed
// in the same run (bench/filters_bench_tool.py; left out when python3-pil or
// ImageMagick is missing). Engine benchmarks use every core.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filters/filter_engine.h"

namespace {

constexpr int32_t kSide = 4096;

const std::vector<uint32_t>& Layer() {
  static const std::vector<uint32_t> layer = [] {
    std::vector<uint32_t> v(size_t(kSide) * kSide);
    uint32_t s = 12345;
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) {
        s = s * 1664525u + 1013904223u;
        const uint8_t noise = uint8_t(s >> 27);
        v[size_t(y) * kSide + size_t(x)] =
            qrl::PackRgba(uint8_t((x >> 4) + noise), uint8_t((y >> 4) ^ noise), uint8_t((x + y) >> 5), 255);
      }
    return v;
  }();
  return layer;
}

void Memcpy(benchmark::State& state) {
  const std::vector<uint32_t>& in = Layer();
  std::vector<uint32_t> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size() * 4);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()) * 4);
}

void RunFilter(benchmark::State& state, const qrl::FilterSettings& s) {
  const std::vector<uint32_t>& in = Layer();
  qrl::FilterImage image;
  image.width = kSide;
  image.height = kSide;
  image.rgba = &in;
  std::vector<uint32_t> out;
  for (auto _ : state) {
    qrl::FilterRgba(image, s, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()) * 4);
}

void BlurRadius8(benchmark::State& state) {
  qrl::FilterSettings s = qrl::FilterSettings::ForKind(int32_t(qrl::FilterKind::Blur));
  s.a = 8;
  RunFilter(state, s);
}

void Levels(benchmark::State& state) {
  qrl::FilterSettings s = qrl::FilterSettings::ForKind(int32_t(qrl::FilterKind::Levels));
  s.inblack = 20;
  s.inwhite = 230;
  s.c = 1.4f;
  RunFilter(state, s);
}

void FloydSteinbergTo16(benchmark::State& state) {
  const std::vector<uint32_t>& in = Layer();
  std::vector<float> rgb(in.size() * 3);
  for (size_t i = 0; i < in.size(); ++i) {
    rgb[i * 3] = qrl::RedOf(in[i]);
    rgb[i * 3 + 1] = qrl::GreenOf(in[i]);
    rgb[i * 3 + 2] = qrl::BlueOf(in[i]);
  }
  const std::vector<uint8_t> mask(in.size(), 1);
  std::vector<qrl::Rgb> palette;
  for (int i = 0; i < 16; ++i) palette.push_back({uint8_t(i * 17), uint8_t(255 - i * 13), uint8_t((i * 71) & 255)});
  std::vector<uint8_t> out;
  for (auto _ : state) {
    qrl::FitRgbToPalette(rgb, mask, kSide, kSide, palette, 255, qrl::DitherKind::FloydSteinberg, 1.0f, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()) * 4);
}

// The raw picture the outside tools read: written once, removed at exit.
struct RawFile {
  std::string path;
  RawFile() {
    path = (std::filesystem::temp_directory_path() / ("qrl_filters_bench_" + std::to_string(::getpid()) + ".rgba"))
               .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Layer().data()), std::streamsize(Layer().size() * 4));
  }
  ~RawFile() { std::remove(path.c_str()); }
};

const std::string& RawPicture() {
  static const RawFile file;
  return file.path;
}

void OutsideBlur(benchmark::State& state, const char* tool) {
  const std::string command = std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR + "/bench/filters_bench_tool.py " +
                              tool + " " + std::to_string(kSide) + " " + std::to_string(kSide) + " " + RawPicture() +
                              " 8";
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    double seconds = -1;
    if (p) {
      if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
      pclose(p);
    }
    if (seconds < 0) {
      state.SkipWithError("the outside tool did not run");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void PillowGaussianBlur(benchmark::State& state) { OutsideBlur(state, "pillow"); }
void ImageMagickBlur(benchmark::State& state) { OutsideBlur(state, "magick"); }

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BlurRadius8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Levels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FloydSteinbergTo16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PillowGaussianBlur)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(ImageMagickBlur)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace
