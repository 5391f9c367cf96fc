// Writing and reading a big project: a 4096 x 4096 palette picture of 8
// layers and 16 frames (about 2 GiB of pixels, every frame stored), and a
// 4096 x 4096 true-colour picture of 8 layers and one frame. Rates are in
// bytes of the project file a second; the file's size is reported beside
// them. Needs about 7 GiB of memory for the first pair.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/project_file.h"

namespace qrl {
namespace {

constexpr int32_t kSide = 4096;
constexpr int32_t kLayers = 8;

std::unique_ptr<Document> MakeBig(bool trueColour, int32_t frames) {
  ScreenMode mode;
  mode.name = "Big";
  mode.width = kSide;
  mode.height = kSide;
  auto doc = MakeDocument(SystemProfile{}, mode);
  if (trueColour) doc->colourMode = 1;
  while (int32_t(doc->layers.size()) < kLayers) doc->AddLayer("");
  uint32_t seed = 1;
  for (Layer& l : doc->layers) {
    // Rows of a cheap pattern, so that the planes are not all one value.
    for (size_t i = 0; i < l.pixels.size(); i += 4096) {
      seed = seed * 1664525u + 1013904223u;
      std::memset(l.pixels.data() + i, int(seed >> 24), 4096);
    }
    if (trueColour) {
      l.rgba.resize(doc->PixelCount());
      for (size_t i = 0; i < l.rgba.size(); ++i) l.rgba[i] = uint32_t(i) * 2654435761u;
    }
  }
  for (int32_t f = 1; f < frames; ++f) {
    doc->AddFrame(f, true);
    for (auto& [id, cel] : doc->frames[size_t(f)].cels) cel[size_t(f)] = uint8_t(f);
  }
  return doc;
}

struct Sample {
  std::unique_ptr<Document> doc;
  std::vector<uint8_t> bytes;
};

Sample& Get(bool trueColour) {
  static Sample palette, rgba;
  Sample& s = trueColour ? rgba : palette;
  if (!s.doc) {
    s.doc = MakeBig(trueColour, trueColour ? 1 : 16);
    std::string error;
    WriteProject(*s.doc, s.bytes, error);
  }
  return s;
}

void Report(benchmark::State& state, size_t fileBytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fileBytes));
  state.counters["file_MB"] = double(fileBytes) / (1024.0 * 1024.0);
}

void BM_WriteProject(benchmark::State& state) {
  Sample& s = Get(state.range(0) != 0);
  std::vector<uint8_t> out;
  std::string error;
  for (auto _ : state) {
    WriteProject(*s.doc, out, error);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, out.size());
}

void BM_ReadProject(benchmark::State& state) {
  Sample& s = Get(state.range(0) != 0);
  std::string error;
  for (auto _ : state) {
    auto doc = ReadProject(s.bytes, error);
    if (!doc) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(doc.get());
  }
  Report(state, s.bytes.size());
}

// Argument 0: palette picture, 8 layers, 16 frames; 1: true colour, 8
// layers, one frame.
BENCHMARK(BM_WriteProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qrl
