// Colour reduction against the tools users pick for it: our look-alike merge
// and median cut, pngquant and ImageMagick's -colors, on true-colour pictures
// from Debian packages, at 16 and 256 colours, in one run. Each reports its
// time (for the outside tools, the whole program run, reading and writing the
// file included) and the PSNR and mean CIEDE2000 of the reduced picture
// against the original (opaque pixels only). Neither outside tool dithers, so
// all four compare as plain colour maps.
// Pictures come from QRL_REDUCTION_PICTURES (colon-separated PNG paths), or
// else bench/reduction_pictures.py writes them (python3-skimage's test images
// and pixel art from Debian packages); missing files and tools are left out.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "document/png_file.h"
#include "palette/colour_convert.h"
#include "palette/colour_reduction.h"
#include "palette/nearest_colour.h"

namespace {

struct Picture {
  std::string path;
  std::vector<uint8_t> rgba;
};

bool Decode(const std::string& path, std::vector<uint8_t>& rgba) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), {});
  uint32_t w = 0, h = 0;
  return qrl::DecodePngRgba(png, rgba, w, h) == 0 && !rgba.empty();
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    if (a[i + 3] < 128) continue;
    for (int c = 0; c < 3; ++c) {
      double d = double(a[i + size_t(c)]) - double(b[i + size_t(c)]);
      sum += d * d;
    }
    n += 3;
  }
  if (n == 0 || sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

// The mean CIEDE2000 difference over opaque pixels.
double MeanDeltaE(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    if (a[i + 3] < 128) continue;
    sum += qrl::Ciede2000(qrl::RgbToLab(a[i], a[i + 1], a[i + 2]), qrl::RgbToLab(b[i], b[i + 1], b[i + 2]));
    ++n;
  }
  return n ? sum / double(n) : 0;
}

void Score(benchmark::State& state, const std::vector<uint8_t>& original, const std::vector<uint8_t>& reduced) {
  state.counters["psnr"] = Psnr(original, reduced);
  state.counters["de2000"] = MeanDeltaE(original, reduced);
}

std::vector<uint8_t> Mapped(const std::vector<uint8_t>& rgba, const std::vector<qrl::Rgb>& palette) {
  std::vector<uint8_t> out = rgba;
  for (size_t i = 0; i + 3 < out.size(); i += 4) {
    int32_t k = qrl::NearestPaletteIndex(palette, {out[i], out[i + 1], out[i + 2]}, -1);
    if (k < 0) continue;
    out[i] = palette[size_t(k)].r;
    out[i + 1] = palette[size_t(k)].g;
    out[i + 2] = palette[size_t(k)].b;
  }
  return out;
}

void Merge(benchmark::State& state, const Picture* p, int n) {
  std::vector<uint8_t> out;
  for (auto _ : state) {
    qrl::ColourReduction r;
    qrl::MergeAlikeColours(p->rgba, n, {}, r);
    out = p->rgba;
    for (size_t i = 0; i + 3 < out.size(); i += 4) {
      uint16_t k = r.IndexOf({out[i], out[i + 1], out[i + 2]});
      if (k == qrl::ColourReduction::kNoColour) continue;
      out[i] = r.palette[k].r;
      out[i + 1] = r.palette[k].g;
      out[i + 2] = r.palette[k].b;
    }
  }
  Score(state, p->rgba, out);
}

void MedianCut(benchmark::State& state, const Picture* p, int n) {
  std::vector<uint8_t> out;
  for (auto _ : state) out = Mapped(p->rgba, qrl::MedianCutPalette(p->rgba, n));
  Score(state, p->rgba, out);
}

void Tool(benchmark::State& state, const Picture* p, std::string command) {
  std::string outPath = (std::filesystem::temp_directory_path() / ("qrl-reduce-" + std::to_string(getpid()) + ".png")).string();
  command += " '" + outPath + "' >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("the tool failed");
      return;
    }
  std::vector<uint8_t> out;
  if (!Decode(outPath, out)) {
    state.SkipWithError("no output");
    return;
  }
  std::filesystem::remove(outPath);
  Score(state, p->rgba, out);
}

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

std::vector<Picture>& Pictures() {
  static std::vector<Picture> pictures;
  return pictures;
}

// The folder the helper script writes the pictures into, removed at exit.
struct PictureFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qrl-reduce-pictures-" + std::to_string(getpid()));
  ~PictureFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The pictures' paths, colon-separated: the environment's list, or the ones
// the helper script writes into a fresh temporary folder.
std::string PictureList() {
  if (const char* list = std::getenv("QRL_REDUCTION_PICTURES")) return list;
  static PictureFolder folder;
  const std::filesystem::path& dir = folder.path;
  std::string command = "/usr/bin/python3 '" QRL_SOURCE_DIR "/bench/reduction_pictures.py' '" + dir.string() + "'";
  std::string list;
  if (FILE* out = popen(command.c_str(), "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, out)) {
      std::string path(line);
      while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
      list += path + ":";
    }
    pclose(out);
  }
  return list;
}

int Register() {
  std::stringstream s(PictureList());
  std::string path;
  auto& pictures = Pictures();
  pictures.reserve(64);
  while (std::getline(s, path, ':')) {
    if (path.empty()) continue;
    Picture p{path, {}};
    if (Decode(path, p.rgba)) pictures.push_back(std::move(p));
  }
  bool pngquant = Have("pngquant"), magick = Have("convert");
  for (const Picture& p : pictures) {
    std::string name = std::filesystem::path(p.path).stem().string();
    for (int n : {16, 256}) {
      std::string tail = "/" + name + "/" + std::to_string(n);
      benchmark::RegisterBenchmark(("merge" + tail).c_str(), Merge, &p, n)->Unit(benchmark::kMillisecond)->Iterations(3);
      benchmark::RegisterBenchmark(("mediancut" + tail).c_str(), MedianCut, &p, n)->Unit(benchmark::kMillisecond)->Iterations(3);
      if (pngquant)
        benchmark::RegisterBenchmark(("pngquant" + tail).c_str(), Tool, &p,
                                     "pngquant --nofs --speed 3 -f " + std::to_string(n) + " '" + p.path + "' -o")
            ->Unit(benchmark::kMillisecond)->Iterations(3);
      if (magick)
        benchmark::RegisterBenchmark(("imagemagick" + tail).c_str(), Tool, &p,
                                     "convert '" + p.path + "' -dither None -colors " + std::to_string(n))
            ->Unit(benchmark::kMillisecond)->Iterations(3);
    }
  }
  return 0;
}

const int registered = Register();

}  // namespace
