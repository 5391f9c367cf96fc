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
//
// BM_MapToPng: the same map (`mixed:0`) flattened and written as a PNG file,
// as Map to picture and a save make it, against Tiled's tmxrasterizer drawing
// the same map from a TMX file and its tile sheet (a PNG of our encoder,
// colour 0 see-through) into a PNG (QT_QPA_PLATFORM=offscreen); medians of
// the iterations. `ratio` is ours over tmxrasterizer's. Goal: ratio <= 1/3.
// Skipped where tmxrasterizer is not installed.
// MapToPng, same run each: 1.22 (ours 2.48 s, libdeflate at 9 on one core)
// at load 24; with the colour numbers deflated in pieces on the worker pool
// (zlib at 9, match search cut to 1,024 candidates) 0.53 at load 14 and
// 0.36 (0.70 s against 1.92 s) at load 10.5. With zlib's search cut after
// a good match (8) and no lazy look past 32 bytes, before/after in one run:
// 0.51 -> 0.41 at load 19, 0.52-0.66 -> 0.41-0.43 at load 29.
// MapToPicture, cells drawn a pixel row at a time across each row of cells
// (not down each cell: rows 4 KB apart share cache sets), before/after in
// one run at load 19: mixed:0 4.16 -> 3.28, mixed:1 5.27 -> 3.67; on one
// thread (WorkerPool::OverrideThreadCount(1)) at load 12-20, best of the
// iterations: mixed:0 3.4 -> 1.7, mixed:1 3.6 -> 3.0.
// Tried and taken out again (same bench source, main's drawing against the
// change, back to back on one core with taskset, processor time an
// iteration, load 15-19): turned and banked tiles all made beforehand, the
// banks added in (so that every cell is a plain copy), made side by side on
// the worker pool: mixed:1 7.7 -> 9.3 ms (twice the made tiles, 1 MB, no
// longer stay in L2 with the sheet; the blend it saves is cheap); each band
// drawn in a buffer of the thread's and streamed out with non-temporal
// stores (AVX-512 where present): no gain shown, mixed:0 5.7-6.3 -> 6.5-9.3
// ms on 8 threads at load 18-21 (noisy; the 16 MB picture may stay in this
// processor's L3, as the floor's memcpy does, and streaming sends it out).
// `cold_ratio`: the first call into a new buffer over a memcpy into new
// memory, 1.2-3.0 at load 15-20 (mixed:0), 1.9-6.0 (mixed:1).
// MapToPng, `cpu_ratio`: our processor time (all threads) over
// tmxrasterizer's, which on a loaded machine says more than the time waited.
// Judging the filter on the sampled bands alone (the other way no longer
// filtered whole), the pieces' output not cleared first and their Adler-32
// summed on the workers, before/after back to back at load 13-16:
// cpu_ratio 0.62/0.60/0.52 -> 0.59/0.59/0.51, ratio 0.51/0.39/0.30 ->
// 0.44/0.33/0.32. zlib's search is 80 % of our processor time: a 1 MB piece
// takes 77 ms at chain 1,024 (247 KB for four pieces), 34 ms at 256 (+9 %
// bytes), 18 ms at 64 (+26 %); libdeflate 6 10 ms (+33 %). Smaller pieces
// (512 KB) cost 9 % more processor time for the same bytes.
// The pieces deflated by our own writer (document/png_deflate.h: places that
// share the next 32 bytes searched first), before/after back to back at load
// 38-44: cpu_ratio 0.46/0.56 -> 0.13/0.17, ours_s 1.52/2.13 -> 0.67/0.92 s
// (ratio 0.26/0.22 -> 0.06/0.09, tmxrasterizer itself slowed to 6-11 s by
// the load); the colour numbers deflate to 972,819 bytes against zlib's
// 988,158 at the old settings (-1.6 %). A 1 MB piece of this map takes
// 15-19 ms of processor time against zlib's 73-80 ms (load 48).
// MapToPicture mixed:1, measured first (perf, load 45): the turned tiles'
// cache is 15 % of the processor time (MpOrientedTile, made on one thread
// before the bands), the banks' blend 18 %, whole-row copies 19 %. Making
// the cache's tiles side by side on the worker pool (places handed out in
// the cells' order first) showed no gain at load 35-39: mixed:1 ratio
// 9.3/4.1/4.6 before, 4.7/4.8/4.2 after, mixed:0 moving as much with no
// change of its own; taken out again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "bench/bench_support.h"
#include "bench/map_sample.h"
#include "document/document.h"
#include "document/map_picture.h"
#include "machines/system_profile.h"

namespace {

using Clock = std::chrono::steady_clock;

double MapPictureSeconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Processor seconds spent so far by every thread of this process (not its
// children): on a shared, loaded machine the work done weighs better than
// the time waited.
double ProcessorSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + 1e-6 * double(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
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

  // Cold: the first call of the process into a new buffer, against a memcpy
  // into new memory (both fault their pages in).
  std::vector<uint8_t> picture;
  const Clock::time_point c0 = Clock::now();
  qrl::FlattenMapLayers(layers, kSide, kSide, sheets, 0, picture);
  const Clock::time_point c1 = Clock::now();
  {
    std::unique_ptr<uint8_t[]> fresh(new uint8_t[picture.size()]);
    const Clock::time_point c2 = Clock::now();
    std::memcpy(fresh.get(), picture.data(), picture.size());
    benchmark::DoNotOptimize(fresh.get());
    state.counters["cold_ratio"] = MapPictureSeconds(c0, c1) / MapPictureSeconds(c2, Clock::now());
  }
  std::vector<uint8_t> copy(size_t(kSide) * kSide);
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

double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_MapToPng(benchmark::State& state) {
  if (qrl::bench::CommandOutput("command -v tmxrasterizer").empty()) {
    state.SkipWithError("tmxrasterizer is not installed");
    return;
  }
  constexpr int32_t kSide = qrl::bench::kSampleMapCells * qrl::bench::kSampleMapTile;
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qrl-map-png-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string error;
  const qrl::bench::SampleMap sample = qrl::bench::WriteSampleMap(dir);
  const qrl::MapLayerInfo& layer = sample.layer;
  const std::vector<uint8_t>& sheetPixels = sample.sheetPixels;
  const std::vector<qrl::MapLayerInfo> layers{layer};
  const std::vector<qrl::LayerSheet> sheets{qrl::LayerSheet{&sheetPixels, 256, 256}};
  const std::string tmx = qrl::bench::TmxRasterizerCommand(dir);
  std::vector<double> ours, theirs, oursCpu, theirsCpu;
  for (auto _ : state) {
    const double c0 = ProcessorSeconds();
    const Clock::time_point t0 = Clock::now();
    std::vector<uint8_t> picture;
    qrl::FlattenMapLayers(layers, kSide, kSide, sheets, 0, picture);
    if (!qrl::bench::PicturePalette(kSide, kSide, std::move(picture))->EncodePng(dir / "ours.png", true, 0, 1u, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    const Clock::time_point t1 = Clock::now();
    oursCpu.push_back(ProcessorSeconds() - c0);
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const int status = std::system(tmx.c_str());
    const Clock::time_point t2 = Clock::now();
    getrusage(RUSAGE_CHILDREN, &after);
    theirsCpu.push_back(double(after.ru_utime.tv_sec + after.ru_stime.tv_sec - before.ru_utime.tv_sec -
                               before.ru_stime.tv_sec) +
                        1e-6 * double(after.ru_utime.tv_usec + after.ru_stime.tv_usec - before.ru_utime.tv_usec -
                                      before.ru_stime.tv_usec));
    if (status != 0 || !fs::exists(dir / "tiled.png")) {
      state.SkipWithError("tmxrasterizer failed");
      break;
    }
    ours.push_back(MapPictureSeconds(t0, t1));
    theirs.push_back(MapPictureSeconds(t1, t2));
    state.SetIterationTime(ours.back());
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (ours.empty()) return;
  state.counters["ours_s"] = MedianOf(ours);
  state.counters["tmxrasterizer_s"] = MedianOf(theirs);
  state.counters["ratio"] = MedianOf(ours) / MedianOf(theirs);
  state.counters["cpu_ratio"] = MedianOf(oursCpu) / std::max(MedianOf(theirsCpu), 1e-9);
  state.counters["load"] = qrl::bench::LoadAverage();
}
BENCHMARK(BM_MapToPng)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
