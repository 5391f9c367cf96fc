// Converting a 1920 x 1080 photo-like picture to a 16-colour machine (Amiga
// hires, 4-bit guns) with Floyd-Steinberg dithering: the whole conversion
// (median cut, snapping, fitting) and the fitting alone, beside ImageMagick's
// `convert in.png -dither FloydSteinberg -remap pal.png out.png` with the same
// picture and the palette our conversion chose, timed in the same run (left
// out when `convert` is missing; its time includes reading and writing the
// PNG files and starting the program). Compare ConvertToMachine16 with
// ImageMagickRemap for the ratio.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/machine_pictures.h"
#include "document/png_file.h"
#include "filters/palette_fit.h"
#include "machines/builtin_systems.h"

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;

// Sky, hills and a sun with fine noise: smooth areas and thousands of colours.
const qrl::Document& Photo() {
  static const std::unique_ptr<qrl::Document> photo = [] {
    qrl::ScreenMode mode;
    mode.width = kWidth;
    mode.height = kHeight;
    auto d = qrl::MakeDocument(qrl::SystemProfile{}, mode);
    d->colourMode = qrl::ColourMode::TrueColour;
    std::vector<uint32_t>& rgba = d->layers[0].rgba;
    rgba.resize(d->PixelCount());
    uint32_t s = 19;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        s = s * 1664525u + 1013904223u;
        const int32_t noise = int32_t(s >> 28) - 8;
        const bool ground = y > 600 + (x % 400 < 200 ? x % 200 : 200 - x % 200);
        int32_t r = ground ? 60 + y / 12 : 90 + y / 8, g = ground ? 120 + (x % 90) : 140 + y / 18,
                b = ground ? 40 : 235 - y / 10;
        const int32_t dx = x - 1400, dy = y - 250;
        if (dx * dx + dy * dy < 120 * 120) r = 250, g = 215, b = 90;
        auto c = [&](int32_t v) { return uint8_t(std::clamp(v + noise, 0, 255)); };
        rgba[size_t(y) * kWidth + x] = qrl::PackRgba(c(r), c(g), c(b), 255);
      }
    return d;
  }();
  return *photo;
}

const qrl::SystemProfile& Amiga() { return qrl::BuiltInSystems()[5]; }
const qrl::ScreenMode& Hires16() { return Amiga().modes[1]; }  // "Hires 640 x 256", 16 colours

qrl::ConvertOptions FloydSteinberg() {
  qrl::ConvertOptions o;
  o.dither = 2;
  o.fixCells = false;
  return o;
}

void ConvertToMachine16(benchmark::State& state) {
  const qrl::Document& photo = Photo();
  std::unique_ptr<qrl::Document> out;
  std::string message;
  for (auto _ : state) {
    qrl::ConvertToSystem(out, photo, 1, 0, Amiga(), Hires16(), FloydSteinberg(), message);
    if (!out) {
      state.SkipWithError(message.c_str());
      return;
    }
    benchmark::DoNotOptimize(out->layers[0].pixels.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// The palette one conversion chooses, which the fitting and ImageMagick use.
const std::vector<qrl::Rgb>& Palette() {
  static const std::vector<qrl::Rgb> palette = [] {
    std::unique_ptr<qrl::Document> out;
    std::string message;
    qrl::ConvertToSystem(out, Photo(), 1, 0, Amiga(), Hires16(), FloydSteinberg(), message);
    return out ? out->palettes[0].colours : std::vector<qrl::Rgb>{};
  }();
  return palette;
}

void FitOnly16(benchmark::State& state) {
  const std::vector<uint32_t>& in = Photo().layers[0].rgba;
  std::vector<float> rgb(in.size() * 3);
  for (size_t i = 0; i < in.size(); ++i) {
    rgb[i * 3] = qrl::RedOf(in[i]);
    rgb[i * 3 + 1] = qrl::GreenOf(in[i]);
    rgb[i * 3 + 2] = qrl::BlueOf(in[i]);
  }
  const std::vector<uint8_t> mask(in.size(), 1);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    qrl::FitRgbToPalette(rgb, mask, kWidth, kHeight, Palette(), -1, qrl::DitherKind::FloydSteinberg, 1.0f, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// in.png and pal.png in a folder of their own, removed at exit.
struct Files {
  std::filesystem::path folder;
  bool ok = false;
  Files() {
    folder = std::filesystem::temp_directory_path() / ("qrl_convert_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> png, palPng;
    std::string error;
    std::vector<uint32_t> pal;
    for (qrl::Rgb c : Palette()) pal.push_back(qrl::PackRgba(c));
    ok = !pal.empty() && qrl::EncodePngTrueColour(Photo().layers[0].rgba, kWidth, kHeight, png, error) &&
         qrl::EncodePngTrueColour(pal, int32_t(pal.size()), 1, palPng, error);
    std::ofstream(folder / "in.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    std::ofstream(folder / "pal.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(palPng.data()), palPng.size());
  }
  ~Files() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void ImageMagickRemap(benchmark::State& state) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) {
    state.SkipWithError("ImageMagick's convert is not installed");
    return;
  }
  static const Files files;
  if (!files.ok) {
    state.SkipWithError("the pictures for ImageMagick could not be written");
    return;
  }
  const std::string f = files.folder.string();
  const std::string command = "convert '" + f + "/in.png' -dither FloydSteinberg -remap '" + f + "/pal.png' '" + f +
                              "/out.png'";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const auto end = std::chrono::steady_clock::now();
    if (rc != 0) {
      state.SkipWithError("convert failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

BENCHMARK(ConvertToMachine16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FitOnly16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImageMagickRemap)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
