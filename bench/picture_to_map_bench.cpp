// Picture to tile map (goal: seconds_vs_goal <= 1): a 4096 x 4096 palette
// picture in 8 x 8 tiles, drawn from 300 random tiles with random flips and
// turns, made into a tile set with mirrored and turned tiles shared. The
// 262,144 cells should cost a few hash look-ups each; the goal is 2 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "document/tile_set_making.h"
#include "tilemap/orientation.h"

namespace qrl {
namespace {

constexpr int32_t kSide = 4096, kTile = 8, kTiles = 300;
constexpr double kGoalSeconds = 2.0;

std::vector<uint8_t> TiledPicture() {
  std::mt19937 random(41);
  std::vector<std::vector<uint8_t>> tiles(kTiles, std::vector<uint8_t>(kTile * kTile));
  for (std::vector<uint8_t>& t : tiles)
    for (uint8_t& p : t) p = uint8_t(random() % 256);
  std::vector<uint8_t> picture(size_t(kSide) * kSide);
  for (int32_t cy = 0; cy < kSide / kTile; ++cy)
    for (int32_t cx = 0; cx < kSide / kTile; ++cx) {
      const std::vector<uint8_t> drawn =
          TransformCellGrid(tiles[random() % kTiles], kTile, kTile, int32_t(random() % 8));
      for (int32_t y = 0; y < kTile; ++y)
        for (int32_t x = 0; x < kTile; ++x)
          picture[size_t(cy * kTile + y) * kSide + size_t(cx * kTile + x)] = drawn[size_t(y * kTile + x)];
    }
  return picture;
}

std::vector<Rgb> BenchPalette() {
  std::vector<Rgb> p(256);
  for (size_t k = 0; k < p.size(); ++k) p[k] = Rgb{uint8_t(k), uint8_t(k * 7), uint8_t(k * 13)};
  return p;
}

void BM_PictureToTileMap(benchmark::State& state) {
  static const std::vector<uint8_t> picture = TiledPicture();
  static const std::vector<Rgb> palette = BenchPalette();
  TileSetOptions options;
  options.tileWidth = options.tileHeight = kTile;
  options.shareMirrored = true;
  options.shareTurned = true;
  options.matchTrueColours = state.range(0) != 0;
  double seconds = 0;
  size_t tiles = 0;
  for (auto _ : state) {
    TileSetResult result;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = PictureToTileMap(picture, kSide, kSide, palette, 0, options, result, error, nullptr);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) state.SkipWithError(error.c_str());
    tiles = result.tiles.size();
    benchmark::DoNotOptimize(result.map.cells.data());
  }
  state.counters["tiles"] = double(tiles);
  state.counters["seconds"] = seconds;
  state.counters["goal_s"] = kGoalSeconds;
  state.counters["seconds_vs_goal"] = seconds / kGoalSeconds;
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_PictureToTileMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qrl
