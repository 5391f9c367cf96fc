// Building the block map of a big level: a 4096 x 512-cell map cut into
// blocks (MakeBlockMap), then grouped into chunks (GroupIntoChunks).
//
// The level is made of 16 x 16-cell pieces drawn from 24 patterns, some
// placed mirrored and some in another palette bank, with a scattering of
// single changed cells, so the builder meets exact, mirrored, shifted and new
// rectangles as in a real level. Cases: 2 x 2 metatiles and 16 x 16 blocks,
// with flips and palette adds; and 2 x 2 with spot changes allowed (the near
// search). Goal: each build under 1 s (`ratio` is the time over 1 s; under 1
// meets it). Counters: `blocks` found, `load` average.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "mapobjects/block_builder.h"

namespace qrl {
namespace {

TileMap BlockBenchLevel() {
  TileMap m;
  m.Reset(4096, 512);
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int32_t py = 0; py < 512; py += 16)
    for (int32_t px = 0; px < 4096; px += 16) {
      const int32_t pattern = int32_t(next() % 24);
      const bool mirror = next() % 4 == 0;
      const uint8_t bank = uint8_t(next() % 3 == 0 ? 1 : 0);
      for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
          TileCell c;
          const int32_t sx = mirror ? 15 - x : x;
          c.tile = (pattern * 31 + (sx / 2) * 7 + (y / 2) * 3 + (sx + y) % 2) % 400;
          c.flipX = mirror ? 1 : 0;
          c.bank = bank;
          m.Set(px + x, py + y, c);
        }
    }
  for (int32_t i = 0; i < 2000; ++i) {
    TileCell c;
    c.tile = int32_t(next() % 400);
    m.Set(int32_t(next() % 4096), int32_t(next() % 512), c);
  }
  return m;
}

void BlockMapBuild(benchmark::State& state) {
  static const TileMap level = BlockBenchLevel();
  BlockMakeOptions o;
  o.width = o.height = int32_t(state.range(0));
  o.flips = true;
  o.palettes = true;
  o.banks = 4;
  o.spots = int32_t(state.range(1));
  double seconds = 0;
  size_t blocks = 0;
  for (auto _ : state) {
    BlockMap out;
    std::vector<BlockPlacement> placements;
    const auto t0 = std::chrono::steady_clock::now();
    MakeBlockMap(level, o, out, placements);
    BlockMap chunks;
    std::vector<BlockPlacement> chunkPlacements;
    BlockMakeOptions c = o;
    c.width = c.height = 8;
    c.spots = 0;
    GroupIntoChunks(level, out, placements, c, chunks, chunkPlacements);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    blocks = out.blocks.size();
    benchmark::DoNotOptimize(chunkPlacements.data());
  }
  state.counters["ratio"] = seconds / 1.0;
  state.counters["blocks"] = double(blocks);
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BlockMapBuild)->Args({2, 0})->Args({16, 0})->Args({2, 1})->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace qrl
