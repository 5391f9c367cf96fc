// A palette for each tile, as the tile-set maker runs it: a photo of varied
// tiles (the work grows with the distinct tiles and the palettes), and
// a large map picture of a few tiles repeated (the work should stay with the
// reading and colouring, identical tiles being found by hashing).
#include <benchmark/benchmark.h>
#include <lodepng.h>

#include <fstream>
#include <iterator>
#include <string>

#include "retro/sub_palettes.h"

namespace qrl {
namespace {

// The 120 x 80 photo fixture repeated over width x height.
std::vector<uint8_t> TiledPhoto(int32_t width, int32_t height) {
  std::ifstream in(std::string(QRL_SOURCE_DIR) + "/document/tests/photo_fixture.png", std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> tile;
  unsigned w = 0, h = 0;
  std::vector<uint8_t> out(size_t(width) * size_t(height) * 4, 255);
  if (lodepng::decode(tile, w, h, png) || w == 0 || h == 0) return out;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t g = 0; g < 4; ++g)
        out[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(g)] = tile[(size_t(y % h) * w + x % w) * 4 + size_t(g)];
  return out;
}

TilePaletteSettings Preset(int32_t palettes, int32_t bits, int32_t dither) {
  TilePaletteSettings s;
  s.coloursPerPalette = 16;
  s.palettes = palettes;
  s.redBits = s.greenBits = s.blueBits = bits;
  s.dither = dither;
  return s;
}

// A 120 x 80 photo is 15 x 10 tiles; 480 x 240 of it has 4 x 3 copies of
// each, so the 1,800 tiles hold 150 distinct ones.
void BM_PhotoTiles(benchmark::State& state) {
  static const std::vector<uint8_t> picture = TiledPhoto(480, 240);
  const TilePaletteSettings s = Preset(int32_t(state.range(0)), 5, int32_t(state.range(1)));
  for (auto _ : state) {
    TilePaletteResult result;
    std::string error;
    benchmark::DoNotOptimize(AssignTilePalettes(picture, 480, 240, s, result, error, nullptr));
  }
}
BENCHMARK(BM_PhotoTiles)->Args({8, 0})->Args({8, 2})->Args({256, 0})->Unit(benchmark::kMillisecond);

// 1920 x 2000 of the photo: 60,000 tiles, still 150 distinct.
void BM_LargeRepeatedMap(benchmark::State& state) {
  static const std::vector<uint8_t> picture = TiledPhoto(1920, 2000);
  const TilePaletteSettings s = Preset(8, 5, 0);
  for (auto _ : state) {
    TilePaletteResult result;
    std::string error;
    benchmark::DoNotOptimize(AssignTilePalettes(picture, 1920, 2000, s, result, error, nullptr));
  }
}
BENCHMARK(BM_LargeRepeatedMap)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qrl
