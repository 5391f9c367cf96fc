// Picture to tile map (goal: seconds_vs_goal <= 1): a 4096 x 4096 palette
// picture in 8 x 8 tiles, drawn from 300 random tiles with random flips and
// turns, made into a tile set with mirrored and turned tiles shared. The
// 262,144 cells should cost a few hash look-ups each; the goal is 2 s.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "document/jobs.h"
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

// A photo-like 4096 x 4096 picture: smooth shading with grain, so that
// nearly every 8 x 8 cell is a different tile (the worst case for the tile
// limit and the reduction), in a grey ramp of 256 colours.
std::vector<uint8_t> PhotoLikePicture() {
  std::mt19937 random(7);
  std::vector<uint8_t> picture(size_t(kSide) * kSide);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      const int32_t shade = (x * 3 + y * 2) / 64 + int32_t(random() % 9);
      picture[size_t(y) * kSide + size_t(x)] = uint8_t(shade & 255);
    }
  return picture;
}

std::vector<Rgb> GreyRamp() {
  std::vector<Rgb> p(256);
  for (size_t k = 0; k < p.size(); ++k) p[k] = Rgb{uint8_t(k), uint8_t(k), uint8_t(k)};
  return p;
}

// Making a tile set as the "Make tile set" dialog's defaults do (mirrored
// tiles and same colours shared), and fitted into 2,048 tiles (arg 1), on the
// photo-like picture. Goal: 5 s on 8 cores.
void BM_MakeTileSetPhotoLike(benchmark::State& state) {
  static const std::vector<uint8_t> picture = PhotoLikePicture();
  static const std::vector<Rgb> palette = GreyRamp();
  TileSetOptions options;
  options.shareMirrored = true;
  options.matchTrueColours = true;
  options.reductionTarget = state.range(0) != 0 ? 2048 : 0;
  double seconds = 0;
  size_t tiles = 0, before = 0;
  for (auto _ : state) {
    TileSetResult result;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = PictureToTileMap(picture, kSide, kSide, palette, 0, options, result, error, nullptr);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) state.SkipWithError(error.c_str());
    tiles = result.tiles.size();
    before = tiles + size_t(result.reduction.tilesMerged);
  }
  state.counters["tiles_found"] = double(before);
  state.counters["tiles"] = double(tiles);
  state.counters["seconds"] = seconds;
  state.counters["goal_s"] = 5.0;
  state.counters["seconds_vs_goal"] = seconds / 5.0;
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_MakeTileSetPhotoLike)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Cancel: the same fitted run is asked to stop after `arg` milliseconds; the
// time from the request to the return is the answer time (goal: 1 s).
void BM_MakeTileSetCancel(benchmark::State& state) {
  static const std::vector<uint8_t> picture = PhotoLikePicture();
  static const std::vector<Rgb> palette = GreyRamp();
  TileSetOptions options;
  options.shareMirrored = true;
  options.matchTrueColours = true;
  options.reductionTarget = 2048;
  double answer = 0;
  std::string stage;
  for (auto _ : state) {
    Progress progress;
    TileSetResult result;
    std::string error;
    std::atomic<bool> done{false};
    std::chrono::steady_clock::time_point ended;
    std::thread worker([&] {
      PictureToTileMap(picture, kSide, kSide, palette, 0, options, result, error, &progress);
      ended = std::chrono::steady_clock::now();
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
    stage = progress.Text();
    const auto asked = std::chrono::steady_clock::now();
    progress.AskStop();
    worker.join();
    answer = done && ended > asked ? std::chrono::duration<double>(ended - asked).count() : 0.0;
    if (error != "Cancelled.") state.SkipWithError(("ended before the stop: " + stage).c_str());
  }
  state.SetLabel(stage);
  state.counters["answer_s"] = answer;
  state.counters["goal_s"] = 1.0;
  state.counters["answer_vs_goal"] = answer;
}
BENCHMARK(BM_MakeTileSetCancel)
    ->Arg(100)
    ->Arg(600)
    ->Arg(1500)
    ->Arg(2500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace qrl
