// A map drawn as one picture: 256 x 256 cells of 16 x 16 tiles (a 4096 x
// 4096 picture) flattened from one square layer, beside its floor, a memcpy
// of the 16 MB picture into a buffer of its own. Both run in turn in every
// iteration into buffers kept between iterations; `ratio` is the flattening's
// total time over the floor's. Goal: ratio <= 3.
//
// The layer holds 256 tiles of a 256 x 256 sheet, one tile pixel in sixteen
// see-through. `mixed:0`: every cell unturned and unmirrored in bank 0, as
// most cells of a level are; `mixed:1`: every cell in a random orientation
// and one of two banks, the worst case (the eight orientations of each tile
// are made once a call, and eight times the tile data is read).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "document/map_picture.h"

namespace {

using Clock = std::chrono::steady_clock;

double MapPictureSeconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void BM_MapToPicture(benchmark::State& state) {
  constexpr int32_t kCells = 256, kTile = 16, kSide = kCells * kTile;
  std::vector<uint8_t> sheetPixels(256 * 256);
  for (size_t i = 0; i < sheetPixels.size(); ++i) sheetPixels[i] = uint8_t(i % 16 == 5 ? 0 : 1 + (i * 7) % 15);
  const qrl::LayerSheet sheet{&sheetPixels, 256, 256};

  qrl::MapLayerInfo layer;
  layer.map.tileWidth = layer.map.tileHeight = kTile;
  layer.map.Reset(kCells, kCells);
  const bool mixed = state.range(0) != 0;
  uint32_t seed = 1;
  for (qrl::TileCell& c : layer.map.cells) {
    seed = seed * 1664525u + 1013904223u;
    c = qrl::TileCell{int32_t(seed >> 24)};
    if (mixed) {
      c.flipX = uint8_t((seed >> 8) & 1);
      c.flipY = uint8_t((seed >> 9) & 1);
      c.bank = uint8_t((seed >> 10) & 1);
      c.turn = uint8_t((seed >> 11) & 1);
    }
  }
  const std::vector<qrl::MapLayerInfo> layers{layer};
  const std::vector<qrl::LayerSheet> sheets{sheet};

  std::vector<uint8_t> picture, copy(size_t(kSide) * kSide);
  qrl::FlattenMapLayers(layers, kSide, kSide, sheets, 0, picture);
  double flattening = 0, floor = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    std::memcpy(copy.data(), picture.data(), picture.size());
    benchmark::ClobberMemory();
    const Clock::time_point t1 = Clock::now();
    qrl::FlattenMapLayers(layers, kSide, kSide, sheets, 0, picture);
    benchmark::ClobberMemory();
    const Clock::time_point t2 = Clock::now();
    floor += MapPictureSeconds(t0, t1);
    flattening += MapPictureSeconds(t1, t2);
    state.SetIterationTime(MapPictureSeconds(t1, t2));
  }
  benchmark::DoNotOptimize(copy.data());
  state.counters["floor_ms"] = 1000.0 * floor / double(state.iterations());
  state.counters["ratio"] = flattening / (floor > 0 ? floor : 1e-9);
  state.counters["load"] = qrl::bench::LoadAverage();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.size()));
}
BENCHMARK(BM_MapToPicture)->ArgName("mixed")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
