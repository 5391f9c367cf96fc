// Each machine encoder on its largest screen (a picture that keeps the
// machine's colour rules, so the whole file is written) against copying
// bytes in the same run. Goal: the encoders run at about the speed memory is
// copied.
//   ratio     the encoder's median time / a copy of its output's bytes
//   ratio_in  the encoder's median time / a copy of the picture's colour
//             numbers (the fairer floor when the file is smaller than the
//             picture, as packed screens are)
//   floor_us  the copy of the output's median time
//   KB        the file's size
// Each sample times 16 calls in a row, so the short copies are measurable.
//
// On a machine at load 1 to 3 (ratio_in): the cell screens (with AVX-512)
// 14 to 16 (Spectrum, ULAplus, ULANext), 7.5 to 9.5 (Art Studio) and 36 to
// 38 (Koala), the work left a cell being a compare a colour, a sort of two or
// three and the rule checks; with SSE2 alone 1.5 to 2 times that; Layer 2
// 4.5 to 8; sprites 1.6 to 3 (8-bit) and 4 to 5 (4-bit); Next tiles 5 to
// 6.5; Degas 7 to 10 and Degas Elite 16 to 22; IFF ILBM (640 x 400, 256
// colours) 20 to 30, its eight planes and ByteRun1 rows byte-serial at heart;
// raw 4-bit pixels 3 to 3.5; GIF 370 (its LZW, a dictionary look-up and a
// hard-to-foresee branch a pixel); HAM6 about 19,000 (the best-path search,
// up to 38 candidates a pixel; the base colours are chosen once, outside the
// timing); the Next's 9-bit palette 170 (256 colours rounded against a copy
// of 512 bytes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "machines/ham.h"
#include "retro/gif_writer.h"
#include "retro/ham_ilbm.h"
#include "retro/image.h"
#include "retro/picture_encoders.h"
#include "retro/spectrum_encoders.h"

namespace qrl {
namespace {

using exporter::Image;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
constexpr int kCalls = 16;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

uint32_t Mix(uint32_t a, uint32_t b) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  return h ^ (h >> 13);
}

// A width x height picture of cells cellW x cellH; `choose(cell, which)`
// gives the cell's colours (which: 0 the most used, 1, 2).
Image CellPicture(int32_t width, int32_t height, int32_t cellW, int32_t cellH, int32_t perCell, int32_t colours,
                  uint8_t (*choose)(uint32_t, int32_t)) {
  Image image;
  image.width = width;
  image.height = height;
  for (int32_t i = 0; i < colours; ++i) image.palette.push_back(Rgb{uint8_t(i * 37), uint8_t(i * 11), uint8_t(i)});
  image.pixels.resize(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t r = Mix(uint32_t(x), uint32_t(y)) % 10;
      int32_t which = r < 6 ? 0 : r < 9 ? 1 : 2;
      if (which >= perCell) which = 0;
      image.pixels[size_t(y) * size_t(width) + size_t(x)] = choose(Mix(uint32_t(x / cellW), uint32_t(y / cellH)), which);
    }
  return image;
}

uint8_t SpectrumCell(uint32_t m, int32_t which) {
  const uint8_t a = uint8_t(1 + m % 7), b = uint8_t(1 + (a + m / 7 % 6) % 7);
  return uint8_t((which == 0 ? a : b) + (m / 97 % 2 ? 8 : 0));
}
uint8_t UlaPlusCell(uint32_t m, int32_t which) { return uint8_t(m % 4 * 16 + (which == 0 ? 8 + m / 4 % 8 : m / 32 % 8)); }
uint8_t UlaNextCell(uint32_t m, int32_t which) { return uint8_t(which == 0 ? 128 + m % 16 : m / 16 % 16); }
uint8_t KoalaCell(uint32_t m, int32_t which) {
  const uint8_t first = uint8_t(1 + m % 15);
  return which == 0 ? (m / 15 % 3 == 0 ? 0 : first) : uint8_t(1 + (first + which * (1 + m / 45 % 6)) % 15);
}
uint8_t ArtStudioCell(uint32_t m, int32_t which) {
  return which == 0 ? uint8_t(m % 16) : uint8_t((m % 16 + 1 + m / 16 % 15) % 16);
}

// Every pixel a colour below `colours`: flat blocks in the top half, noise
// below (the run-length coders' best and worst).
Image FreePicture(int32_t width, int32_t height, int32_t colours) {
  Image image;
  image.width = width;
  image.height = height;
  for (int32_t i = 0; i < colours; ++i) image.palette.push_back(Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  image.pixels.resize(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      image.pixels[size_t(y) * size_t(width) + size_t(x)] =
          uint8_t((y < height / 2 ? (x / 32 + y / 32) : Mix(uint32_t(x), uint32_t(y))) % uint32_t(colours));
  return image;
}

using Encode = std::function<bool(const Image&, Bytes&, std::string&)>;

void EncodeAgainstCopy(benchmark::State& state, const Image& image, const Encode& encode) {
  std::vector<double> ours, floor, floorIn;
  Bytes file;
  std::string error;
  if (!encode(image, file, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    // Taken in turns, so that all three meet the same load.
    for (int i = 0; i < 3; ++i) {
      auto start = Clock::now();
      for (int k = 0; k < kCalls; ++k) {
        Bytes out;
        encode(image, out, error);
        benchmark::DoNotOptimize(out.data());
      }
      ours.push_back(Seconds(Clock::now() - start) / kCalls);
      start = Clock::now();
      for (int k = 0; k < kCalls; ++k) {
        Bytes copy(file.size());
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
      }
      floor.push_back(Seconds(Clock::now() - start) / kCalls);
      start = Clock::now();
      for (int k = 0; k < kCalls; ++k) {
        Bytes copy(image.pixels.size());
        std::memcpy(copy.data(), image.pixels.data(), image.pixels.size());
        benchmark::DoNotOptimize(copy.data());
      }
      floorIn.push_back(Seconds(Clock::now() - start) / kCalls);
    }
    state.SetIterationTime(Median(ours));
  }
  state.counters["ratio"] = Median(ours) / Median(floor);
  state.counters["ratio_in"] = Median(ours) / Median(floorIn);
  state.counters["floor_us"] = Median(floor) * 1e6;
  state.counters["KB"] = double(file.size()) / 1024;
  state.counters["load"] = bench::LoadAverage();
}

#define QRL_ENCODER_BENCH(name, picture, ...) \
  void BM_##name(benchmark::State& state) {                            \
    static const Image image = picture;                                \
    EncodeAgainstCopy(state, image, __VA_ARGS__);                      \
  }                                                                    \
  BENCHMARK(BM_##name)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond)

QRL_ENCODER_BENCH(SpectrumScreen, CellPicture(256, 192, 8, 8, 2, 16, SpectrumCell), exporter::WriteSpectrumScreen);
QRL_ENCODER_BENCH(UlaPlusScreen, CellPicture(256, 192, 8, 8, 2, 64, UlaPlusCell), exporter::WriteUlaPlusScreen);
QRL_ENCODER_BENCH(UlaNextScreen, CellPicture(256, 192, 8, 8, 2, 256, UlaNextCell),
                  [](const Image& i, Bytes& o, std::string& e) {
                    int32_t mask = 0;
                    return exporter::WriteUlaNextScreen(i, o, mask, e);
                  });
QRL_ENCODER_BENCH(NextLayer2_320x256, FreePicture(320, 256, 256), exporter::WriteNextLayer2);
QRL_ENCODER_BENCH(NextLayer2_640x256, FreePicture(640, 256, 16), exporter::WriteNextLayer2);
// 128 patterns, the Next's limit.
QRL_ENCODER_BENCH(NextSprites8, FreePicture(256, 128, 256),
                  [](const Image& i, Bytes& o, std::string& e) { return exporter::WriteNextSprites(i, false, o, e); });
QRL_ENCODER_BENCH(NextSprites4, FreePicture(256, 128, 16),
                  [](const Image& i, Bytes& o, std::string& e) { return exporter::WriteNextSprites(i, true, o, e); });
// 512 tiles, the Next's limit.
QRL_ENCODER_BENCH(NextTiles, FreePicture(256, 128, 16), [](const Image& i, Bytes& o, std::string& e) {
  return exporter::WriteNextTiles(i.pixels, i.width, i.height, o, e);
});
QRL_ENCODER_BENCH(NextPalette9, FreePicture(16, 16, 256), [](const Image& i, Bytes& o, std::string&) {
  o = exporter::NextPaletteBytes(i, true);
  return true;
});
QRL_ENCODER_BENCH(Degas, FreePicture(320, 200, 16),
                  [](const Image& i, Bytes& o, std::string& e) { return exporter::WriteDegas(i, false, o, e); });
QRL_ENCODER_BENCH(DegasElite, FreePicture(320, 200, 16),
                  [](const Image& i, Bytes& o, std::string& e) { return exporter::WriteDegas(i, true, o, e); });
QRL_ENCODER_BENCH(Ilbm_640x400, FreePicture(640, 400, 256), exporter::WriteIlbm);
QRL_ENCODER_BENCH(Koala, CellPicture(160, 200, 4, 8, 3, 16, KoalaCell), exporter::WriteKoala);
QRL_ENCODER_BENCH(ArtStudio, CellPicture(320, 200, 8, 8, 2, 16, ArtStudioCell), exporter::WriteArtStudio);
QRL_ENCODER_BENCH(RawPixels4_640x400, FreePicture(640, 400, 16),
                  [](const Image& i, Bytes& o, std::string& e) { return exporter::WriteRawPixels(i, 4, o, e); });
QRL_ENCODER_BENCH(Gif_640x400, FreePicture(640, 400, 256), [](const Image& i, Bytes& o, std::string& e) {
  return exporter::WriteGif(i.width, i.height, {i.pixels}, {0}, {i.palette}, -1, o, e);
});
// HAM: the picture's colour numbers as RGBA, base colours chosen once up
// front (the choice is a search of its own), then the coding and the file.
QRL_ENCODER_BENCH(HamIlbm6_320x256, FreePicture(320, 256, 256), [](const Image& i, Bytes& o, std::string& e) {
  static std::vector<uint8_t> rgba;
  static std::vector<Rgb> base;
  if (rgba.empty()) {
    for (uint8_t n : i.pixels) rgba.insert(rgba.end(), {i.palette[n].r, i.palette[n].g, i.palette[n].b, 255});
    base = ChooseHamPalette(rgba, i.width, i.height, false);
  }
  std::vector<Rgb> used = base;
  return exporter::WriteHamIlbm(rgba, i.width, i.height, false, 1, 1, o, e, used, HamOptions{});
});

}  // namespace
}  // namespace qrl
