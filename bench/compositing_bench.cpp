// Compositing 4096 x 4096 pictures beside the floor for the same bytes.
//
// The floor: a read-and-write on the worker pool in which every thread reads
// its share of every composited layer's plane once (copied at memcpy speed
// into a buffer that stays in the first-level cache) and writes its share of
// the result once. No composite can move fewer bytes. `ratio` is the
// composite's time over the floor's, both measured in the same run.
//
// Goals:
// - palette pictures with blend modes, 8, 16 and 32 layers, every core, the
//   best vector level: ratio <= 1.5, with `ms_per_layer` about the same for
//   every layer count. Pictures of 32 colours and of 256 colours; the second
//   looks every pixel of every blended layer up in a 64 KB table.
// - the SSE2 level (level 0; what processors without AVX2 run): ratio <= 2,
//   true-colour and palette pictures.
//
// Warm: the composite repeated in one process, into a buffer kept from one
// call to the next, the blend tables built before timing (`ratio`: total over
// total; `best_ratio`: best over best). Cold: the operation as a user first
// meets it: the program runs itself again for every sample (`--benchmark_
// filter=^OneShot` with QRL_COMPOSITE_ONE_SHOT naming the case), makes the
// picture, and times one composite into a new buffer against the faster of
// two floors (before and after it) into new buffers; `ratio` is the median
// over the samples. In `tables:0` cold cases the blend tables are
// not built yet and their building counts; in `tables:1` the picture's
// tables are in this thread's cache first, as after the picture was once
// shown. `first_ratio`: in the same processes, the one composite over the
// median of five that follow it, each into a new buffer (goal: <= 1.3 with
// the tables built; measured at load 11: 0.89 at the best level, 0.43 at
// SSE2, and 1.55 with the tables' building counted). Every case gives the
// load average of the machine (`load`).
//
// Layers: mostly Normal at full opacity, as pictures have them, with the
// other modes and partial opacity mixed in; layer i looks like kLooks[i % 8],
// so 6 of every 8 layers are blended, sharing 6 blend tables. The plain
// layers are opaque over most of their blocks and hide what lies below there,
// which a composite may leave out: `ms_per_layer` may fall as layers are
// added, while the floor still reads every layer.
//
// What it measured (8-thread virtual machine, load 0.6 to 1.8), warm ratio
// for 8, 16 and 32 layers:
// - best level, 32 colours: 1.0, 0.89, 0.70 (the table's corner in
//   registers); 256 colours: 2.5, 1.8, 1.3.
// - SSE2 level, 32 colours: 2.5, 2.0, 1.6; 256 colours: 3.0, 2.3, 1.9. True
//   colour (8 layers): 1.95.
// The floor here moves some 95 GB/s (144 MB in 1.4 ms at 8 layers). Past the
// corner every shown pixel of a blended layer is one look-up in a 64 KB
// table, about three a pixel here: at 8 layers some 50 million look-ups,
// while one thread of this processor makes 1.8 to 2 billion a second with
// gathers (1.2 to 1.5 with loads one at a time, the SSE2 way), the table
// being larger than the first-level cache. Look-ups alone then take some 3
// ms of the 4.2: those cases stay above 1.5 (2 at the SSE2 level, which has
// no byte shuffles to hold a corner in registers) until there are enough
// layers for the reads to weigh more. Splitting each stretch's look-ups by
// the colour below, so that each half of the table stays in the first-level
// cache, was measured and is slower: a gather costs the same for half its
// lanes.
// Measured at load 16 to 20 on the 8-thread machine (runs of 8 layers,
// threads 0): SSE2 256 colours 2.47 to 4.07, 32 colours 1.81 to 2.56; AVX2
// 256 colours 2.65 to 3.23; one thread, best level, 32 colours 1.01 against
// 256 colours 3.14 (AVX2 3.87).
//
// Designs tried against the look-ups of the 256-colour cases, at load 34 to
// 45 (the machine shared; with every thread the ratios of the same build
// ranged from 1.9 to 4.0 between runs, so one thread, `threads:1`, is what
// they were compared on):
// - One look-up for a group of 16 numbers that is one number over one
//   number, as flat areas of pixel art give: kept. `BM_PaletteRunsWarm`
//   (runs of 16 pixels, 8 layers, one thread): SSE2 3.3 to 5.2 before, 2.3
//   to 2.8 after; AVX2 3.1 to 4.8 before, 2.1 to 2.5 after. Testing every
//   group cost the picture above, which has no such group, a little (AVX2,
//   one thread, medians of five to six runs: 3.2 and 3.5 before, 3.8 and
//   3.7 after), so only a stretch where one of four sample groups is such a
//   group tests them all: 3.3 after against 3.6 before and 3.5 testing all.
// - The entries put together into 8-byte words before they are written, in
//   place of one write each (AVX2): 0.37 against 0.55 ns a look-up in a loop
//   of its own over six tables, but no change in the composite (one thread,
//   38 against 36 ms of processor time): there the look-ups wait for the
//   table's lines, 64 KB of table against a first-level cache of 32 KB, not
//   for their writes. Dropped.
// - Blending in colour space once for each layer in place of the table:
//   each blend must still be matched to the nearest of 255 colours to give
//   the same numbers, some 255 distances against one look-up. Built since
//   and measured (design 2 below): 80 to 1350 x the kept composite.
// - A map of see-through blocks kept with each layer: the see-through groups
//   are already passed over before any look-up, from bytes the floor reads
//   as well, so it saves no look-up. Built since and measured (design 1
//   below): no look-up saved, and the kept listing of groups is already
//   free of the branches that the map saves a composite group by group.
// What remains is the look-ups themselves: a profile of one thread (AVX2, 8
// layers) puts two thirds of the composite's time in them and a quarter in
// listing the groups to look up (one thread, AVX2: 3.3 to 4.6 x the floor,
// so 1.5 x asks for the whole composite in some 40% of its time).
//
// What a look-up costs, and the designs tried against it next (a processor of
// 48 KB first-level cache, 8 threads, load 29 to 39; one thread pinned to a
// core and timed by its own processor time, the best of five or seven runs, a
// loop of its own over 4096-number stretches of three tables):
// - The table's size: the same indices masked into the first 32, 16 or 4 KB
//   of the table cost 0.49, 0.47 and 0.42 ns a look-up against 0.50 ns for the
//   whole 64 KB. Misses of the first-level cache are a sixth of a look-up's
//   cost here, not most of it: a look-up is an index read, a table read and
//   a byte written, and that many memory operations is what it costs. Smaller
//   tables and tables kept hot by working a tile layer by layer cannot gain
//   more than that sixth, so they were not built.
// - The stretch's look-ups split by the top bit of the colour below (two lists
//   of indices and places, packed with byte shuffles, each against a 32 KB
//   half of the table): 1.05 against 0.55 ns a look-up. Dropped.
// - AVX2 gathers (eight a gather, entries picked out with byte shuffles): 0.53
//   to 0.62 against 0.50 ns. Dropped.
// - Fewer memory operations a look-up: indices read four at a time from one
//   word, and eight entries put together into one word before it is written:
//   0.53 to 0.61 against 0.50 ns. Dropped.
// - The last pair's entry kept and reused while the pair repeats (a branch a
//   number): 0.62 against 0.50 ns on numbers that change pixel by pixel, and
//   3.7 ns on runs of 1 to 16 pixels, whose ends the branch cannot foresee.
//   Dropped.
// - The SSE2 level given the AVX2 level's design (groups listed first, bits of
//   what each plain layer covers, both levels sharing the SSE2 listing and
//   look-ups): no gain (one thread, the composite's processor time over the
//   floor's, medians of four runs each at load 25 to 29, before and after:
//   8 layers SSE2 3.38 and 3.40, AVX2 3.21 and 3.26; 16 layers SSE2 2.02 and
//   2.34, AVX2 2.12 and 2.43; runs of 16, SSE2 2.58 and 2.92). Dropped.
// - Blending in colour space once for each run of one pair: the run's blend
//   still has to be matched to the nearest colour, and the table already
//   gives a run's entry from the first-level cache after its first pixel.
//   Built since (design 2 below): a match costs a thousand look-ups.
// Pictures measured: the 256-colour picture above, whose numbers change pixel
// by pixel (every shown pixel of a blended layer is a look-up, some 2.7 a
// pixel at 8 layers, and a row meets nearly every pair of the table); runs of
// 16 pixels, each the row of a block (`BM_PaletteRunsWarm`, run 16: one
// look-up a group); runs of 1 to 16 pixels ending anywhere (run -16), whose
// composite costs what the first picture's does (one thread: 28 to 41 ms
// against 26 to 42 ms), since groups of 16 are seldom one pair throughout and
// every look-up is a look-up still (its ratio came out higher in these runs
// because its floor read faster).
// Warm ratios then (256 colours, every thread, medians of three runs at load
// 32): 8 layers SSE2 2.33, AVX2 1.94; 16 layers SSE2 1.50, AVX2 1.46; one
// thread (load 29): 8 layers SSE2 3.42, AVX2 3.01; 16 layers SSE2 2.12, AVX2
// 2.18. At some 0.5 ns a look-up, the 8-layer composite's 46 million look-ups
// are 23 ms of processor time against a floor of 7 to 13 ms for one thread:
// 1.5 x is out of reach of any design that looks every shown blended pixel up.
//
// First calls (cold, 256 colours, best level, load 42 to 45): first_ratio
// 0.93 at 8 layers and 0.68 at 16 with the tables built; 1.46 at 8 layers
// with the six tables' building in the first call. Three of the six are of
// modes that blend two colours alike either way up at full opacity, whose
// tables now match only one entry of each such pair (`BM_BlendTableFor`,
// Multiply, one thread, load 38: 1.5 to 2.1 ms before, 0.95 to 1.1 after;
// Overlay unchanged): first_ratio 0.94 and 1.32 before, 1.01 and 1.04 after
// (load 38 to 39).
// The AVX2 and SSE2 levels, tables built, two runs each (load 28 to 30):
// first_ratio at 8 layers 0.77 and 0.84 (AVX2), 0.72 and 1.04 (SSE2); at 16
// layers 0.97 and 1.22 (AVX2), 0.63 and 1.23 (SSE2). With the tables' building
// in the first call (best level, 8 layers, load 28): 1.08, 1.21 and 2.61, the
// building being shared out over a pool that the machine's other work slows.
//
// Both designs, built as prototypes beside the kept composite
// (`BM_PaletteDesigns`, 256 colours, the SSE2 and the AVX2 level, one thread
// and every thread; each prototype's composite is checked number for number
// against the kept one before it is timed, and all were equal). They share
// one row loop that neither leaves out what later plain layers hide nor looks
// up sixteen at a time, so each is measured against a probe in the same code
// (design 0) as well as against the kept composite (`vs_kept`):
// - Colour space once for each run of one pair (design 2, 8 layers, load 23
//   to 30): 80 to 180 x the kept composite on runs of 16 pixels, 350 to 590
//   x on runs of 1 to 16, 900 to 1350 x pixel by pixel, at both levels and
//   both thread counts. One thread, runs of 16: 2.6 s for some 4 million
//   matches, 0.6 microseconds a match of 255 distances, over a thousand
//   look-ups. The table builder's vector matcher (65,536 matches in 1 to 2
//   ms over eight threads, some 0.2 microseconds of processor time each)
//   would still leave a match hundreds of look-ups: the table is every pair's match made once for all
//   the layers of its key, and colour space gains only where runs of one
//   pair are some thousand pixels long. Dropped.
// - The map of see-through groups (design 1; a bit for each group of 16
//   numbers of each layer, made before timing as if every edit kept it up
//   to date): against the probe in the same iterations, three runs each at
//   load 19 to 28, SSE2 0.56 to 0.87 of its time (8 layers, one thread:
//   0.66 to 0.85; 16 layers 0.67 to 0.85), AVX2 0.74 to 1.19 (8 layers, one
//   thread: 0.84 to 1.00). What it saves is the probe's branch a group
//   (three groups in ten see-through at random, a branch the processor
//   cannot foresee), not the reading of the bytes: the AVX2 level of the
//   kept composite already lists the groups it looks up from bits, with no
//   branch a group, and the SSE2 level given that listing gained nothing
//   (above), its one branch a group passing over the hidden groups too; the
//   look-ups stay as they are. In the same runs the prototypes came out 1.5 to 6.6 x the kept composite,
//   and the kept composite 2.1 to 3.2 x the floor (one thread, 8 layers).
//   Not taken into the composite: a gain of at most the listing's reads of
//   see-through groups, for a map that every edit of a layer would have to
//   keep true.
// So the 256-colour cases stay bound by their look-ups, one a shown pixel of
// a blended layer, and 1.5 x the floor at 8 layers stays out of reach.
// Wider gathers do not change that: on a processor with AVX-512 (16 numbers a
// gather, entries narrowed with one conversion), a loop of its own over
// 4096-number stretches of one 64 KB table, one thread pinned to an idle core
// at load 2: 0.42 ns a look-up one at a time, 0.41 with AVX2 gathers, 0.42
// with AVX-512 gathers, the same numbers from all three. A gather is its
// lanes' loads, one a lane, so the look-ups cost the same however they are
// issued. Quiet-machine figures of the kept composite then (load 2.1 to 2.9,
// 256 colours, warm ratio, every thread / one thread): 8 layers best level
// 2.33 / 2.55, SSE2 2.47 / 3.55, AVX2 2.55 / 2.70; 16 layers 1.87, 1.85, 1.84
// (every thread).
//
// With a fresh result taken as whole large pages (SizeForOverwrite), best
// level, tables built, one run at load 28 (the tests running beside):
// first_ratio 1.17 at 8 layers, 1.27 at 16.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include <malloc.h>
#include <unistd.h>

#include "base/worker_pool.h"
#include "bench/bench_support.h"
#include "document/compositing.h"

namespace qrl {
namespace {

constexpr int kSide = 4096;
constexpr int kRgbaLayers = 8;

struct LayerLook {
  BlendMode mode;
  uint8_t opacity;
};
const LayerLook kLooks[8] = {
    {BlendMode::Normal, 255}, {BlendMode::Multiply, 255}, {BlendMode::Normal, 180},     {BlendMode::Screen, 255},
    {BlendMode::Normal, 255}, {BlendMode::Overlay, 200},  {BlendMode::Difference, 255}, {BlendMode::Add, 128},
};

// A small fast generator: making 32 planes of 16 M pixels has to be quick
// for the cold samples, each of which makes its picture again.
struct Rng {
  uint64_t state;
  uint32_t operator()() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return uint32_t(state >> 16);
  }
};

// Pixel-art-like content: 16 x 16 blocks that are see-through (30%), solid
// (60%) or partly see-through (10%, true colour only), with colours that vary
// pixel by pixel.
template <class Pixel, class Make>
void FillLayer(std::vector<Pixel>& out, Rng& rng, bool bottom, Pixel blank, Make make) {
  out.assign(size_t(kSide) * kSide, blank);
  for (int by = 0; by < kSide; by += 16)
    for (int bx = 0; bx < kSide; bx += 16) {
      const uint32_t roll = rng() % 100;
      const int kind = bottom ? 1 : roll < 30 ? 0 : roll < 90 ? 1 : 2;
      if (kind == 0) continue;
      for (int y = by; y < by + 16; ++y)
        for (int x = bx; x < bx + 16; ++x) out[size_t(y) * kSide + x] = make(rng, kind);
    }
}

// A picture of `layers` layers; a palette picture of `colours` colours whose
// pixels use every colour but the see-through one (0), in runs of `run`
// pixels of one colour (1: pixel by pixel; below 0: runs of 1 to -run pixels,
// their lengths drawn at random, so that they end anywhere), or a true-colour
// one.
std::unique_ptr<Document> MakePicture(bool trueColour, int colours, int layers, int run = 1) {
  ScreenMode mode;
  mode.width = kSide;
  mode.height = kSide;
  std::unique_ptr<Document> d = MakeDocument(SystemProfile{}, mode);
  Rng rng{0x2024'0601'1234'5678ull};
  std::vector<Rgb> palette;
  for (int i = 0; i < colours; ++i) palette.push_back(Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
  d->palettes[0].colours = palette;
  d->seeThrough = 0;
  d->colourMode = trueColour ? ColourMode::TrueColour : ColourMode::Palette;
  while (int(d->layers.size()) < layers) d->AddLayer("");
  for (int i = 0; i < layers; ++i) {
    Layer& l = d->layers[i];
    l.blend = kLooks[i % 8].mode;
    l.opacity = kLooks[i % 8].opacity;
    if (trueColour) {
      FillLayer<uint32_t>(l.rgba, rng, i == 0, 0u, [](Rng& r, int kind) {
        const uint32_t alpha = kind == 2 ? 64 + r() % 128 : 255;
        return (r() & 0xFFFFFF) | alpha << 24;
      });
      l.pixels.clear();
      l.pixels.shrink_to_fit();
    } else {
      int left = 0;
      uint8_t colour = 0;
      FillLayer<uint8_t>(l.pixels, rng, i == 0, uint8_t(0), [&](Rng& r, int) {
        if (left-- <= 0) {
          colour = uint8_t(1 + r() % uint32_t(colours - 1));
          left = (run > 0 ? run : 1 + int(r() % uint32_t(-run))) - 1;
        }
        return colour;
      });
    }
  }
  return d;
}

// The pictures of the warm cases, made once.
const Document& Picture(bool trueColour, int colours) {
  static std::map<int, std::unique_ptr<Document>> made;
  const int key = trueColour ? 0 : colours;
  std::unique_ptr<Document>& d = made[key];
  if (!d) d = MakePicture(trueColour, colours, trueColour ? kRgbaLayers : 32);
  return *d;
}

uint32_t FirstLayers(int n) { return n >= 32 ? ~0u : (1u << n) - 1; }

// The benchmark's thread argument is the number of threads ParallelFor may use.
struct Threads {
  explicit Threads(int threads) { WorkerPool::OverrideThreadCount(threads); }
  ~Threads() { WorkerPool::OverrideThreadCount(0); }
};

// The vector level for the composite: -1 for the best.
struct Level {
  explicit Level(int level) {
    if (level >= 0) OverrideVectorLevel(VectorLevel(level));
  }
  ~Level() { OverrideVectorLevel(BestVectorLevel()); }
};

template <class Pixel>
void ReadAndWrite(const std::vector<const Pixel*>& layers, Pixel* out, size_t rowBytes, int rows) {
  constexpr size_t kStretch = 8192;
  ParallelFor(rows, 64, [&](int first, int last) {
    alignas(64) uint8_t buffer[kStretch];
    auto* o = reinterpret_cast<uint8_t*>(out);
    for (int y = first; y < last; ++y)
      for (size_t x0 = 0; x0 < rowBytes; x0 += kStretch) {
        const size_t at = size_t(y) * rowBytes + x0, n = std::min(kStretch, rowBytes - x0);
        for (const Pixel* layer : layers) {
          std::memcpy(buffer, reinterpret_cast<const uint8_t*>(layer) + at, n);
          benchmark::ClobberMemory();  // every copy counts
        }
        std::memcpy(o + at, buffer, n);
      }
  });
}

// The planes a composite of the first n layers reads.
std::vector<const uint8_t*> IndexPlanes(const Document& d, int n) {
  std::vector<const uint8_t*> planes;
  for (int i = 0; i < n; ++i) planes.push_back(d.layers[i].pixels.data());
  return planes;
}
std::vector<const uint32_t*> RgbaPlanes(const Document& d, int n) {
  std::vector<const uint32_t*> planes;
  for (int i = 0; i < n; ++i) planes.push_back(d.layers[i].rgba.data());
  return planes;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Times `floor` and `composite` in turn every iteration; the composite's time
// is the benchmark's.
void AgainstFloor(benchmark::State& state, const std::function<void()>& composite, const std::function<void()>& floor,
                  int layers) {
  double total = 0, floorTotal = 0, best = 1e30, floorBest = 1e30;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    floor();
    const Clock::time_point t1 = Clock::now();
    composite();
    const Clock::time_point t2 = Clock::now();
    const double f = Seconds(t0, t1), c = Seconds(t1, t2);
    state.SetIterationTime(c);
    total += c;
    floorTotal += f;
    best = std::min(best, c);
    floorBest = std::min(floorBest, f);
  }
  state.counters["floor_ms"] = floorBest * 1e3;
  state.counters["best_ms"] = best * 1e3;
  state.counters["ratio"] = total / floorTotal;
  state.counters["best_ratio"] = best / floorBest;
  state.counters["ms_per_layer"] = best * 1e3 / layers;
  state.counters["load"] = bench::LoadAverage();
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// ---- Warm ----

// True colour, 8 layers. Arguments: vector level (-1 for the best), threads.
void BM_RgbaWarm(benchmark::State& state) {
  const Document& d = Picture(true, 0);
  Threads threads(int(state.range(1)));
  Level level(int(state.range(0)));
  const std::vector<const uint32_t*> planes = RgbaPlanes(d, kRgbaLayers);
  std::vector<uint32_t> out, floorOut(d.PixelCount());
  d.FlattenFrameRgba(0, d.VisibleLayerMask(), out);
  ReadAndWrite(planes, floorOut.data(), size_t(kSide) * 4, kSide);
  AgainstFloor(
      state, [&] { d.FlattenFrameRgba(0, d.VisibleLayerMask(), out); },
      [&] { ReadAndWrite(planes, floorOut.data(), size_t(kSide) * 4, kSide); }, kRgbaLayers);
  benchmark::DoNotOptimize(out.data());
  benchmark::DoNotOptimize(floorOut.data());
}

// As most callers use it: a new picture every time (the floor still writes
// into a kept buffer).
void BM_RgbaNewWarm(benchmark::State& state) {
  const Document& d = Picture(true, 0);
  Threads threads(int(state.range(0)));
  const std::vector<const uint32_t*> planes = RgbaPlanes(d, kRgbaLayers);
  std::vector<uint32_t> floorOut(d.PixelCount());
  ReadAndWrite(planes, floorOut.data(), size_t(kSide) * 4, kSide);
  AgainstFloor(
      state,
      [&] {
        std::vector<uint32_t> out = d.FlattenFrameRgba(0, d.VisibleLayerMask());
        benchmark::DoNotOptimize(out.data());
      },
      [&] { ReadAndWrite(planes, floorOut.data(), size_t(kSide) * 4, kSide); }, kRgbaLayers);
}

// Palette picture, the first `layers` layers. Arguments: colours, layers,
// vector level, threads.
void BM_PaletteWarm(benchmark::State& state) {
  const Document& d = Picture(false, int(state.range(0)));
  const int n = int(state.range(1));
  Level level(int(state.range(2)));
  Threads threads(int(state.range(3)));
  const std::vector<const uint8_t*> planes = IndexPlanes(d, n);
  std::vector<uint8_t> out, floorOut(d.PixelCount());
  d.FlattenFrame(0, FirstLayers(n), out);  // the blend tables are built once, not timed
  ReadAndWrite(planes, floorOut.data(), size_t(kSide), kSide);
  AgainstFloor(
      state, [&] { d.FlattenFrame(0, FirstLayers(n), out); },
      [&] { ReadAndWrite(planes, floorOut.data(), size_t(kSide), kSide); }, n);
  benchmark::DoNotOptimize(out.data());
  benchmark::DoNotOptimize(floorOut.data());
}

// As BM_PaletteWarm, 8 layers, for a picture drawn in runs of one colour, as
// flat areas of pixel art are: runs of 16 pixels, each one row of a block
// (`run` 16), or of 1 to 16 pixels ending anywhere (`run` -16). Arguments:
// colours, vector level, threads, run.
void BM_PaletteRunsWarm(benchmark::State& state) {
  constexpr int kLayers = 8;
  static std::map<std::pair<int, int>, std::unique_ptr<Document>> made;
  const int run = int(state.range(3));
  std::unique_ptr<Document>& picture = made[{int(state.range(0)), run}];
  if (!picture) picture = MakePicture(false, int(state.range(0)), kLayers, run);
  const Document& d = *picture;
  Level level(int(state.range(1)));
  Threads threads(int(state.range(2)));
  const std::vector<const uint8_t*> planes = IndexPlanes(d, kLayers);
  std::vector<uint8_t> out, floorOut(d.PixelCount());
  d.FlattenFrame(0, FirstLayers(kLayers), out);
  ReadAndWrite(planes, floorOut.data(), size_t(kSide), kSide);
  AgainstFloor(
      state, [&] { d.FlattenFrame(0, FirstLayers(kLayers), out); },
      [&] { ReadAndWrite(planes, floorOut.data(), size_t(kSide), kSide); }, kLayers);
  benchmark::DoNotOptimize(out.data());
  benchmark::DoNotOptimize(floorOut.data());
}

// A palette picture shown as 32-bit colours, as exports of it are made.
void BM_FlattenFrameRgbaOfPalette(benchmark::State& state) {
  const Document& d = Picture(false, 256);
  Threads threads(int(state.range(0)));
  std::vector<uint32_t> out;
  d.FlattenFrameRgba(0, FirstLayers(kRgbaLayers), out);
  for (auto _ : state) {
    d.FlattenFrameRgba(0, FirstLayers(kRgbaLayers), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// One blend table of a 256-colour palette: 65,536 blends, each matched back
// to the palette. Every iteration asks for a key the cache does not hold:
// Overlay at every opacity in turn, or Multiply at full opacity under the
// other palettes of one colour changed (a table whose entries for a pair of
// colours are the same either way up, so that three eighths of them are
// copied, not matched). Arguments: mode, threads.
void BM_BlendTableFor(benchmark::State& state) {
  const Document& d = Picture(false, 256);
  const BlendMode mode = BlendMode(state.range(0));
  Threads threads(int(state.range(1)));
  std::vector<Rgb> palette = d.palettes[0].colours;
  int opacity = 0;
  for (auto _ : state) {
    if (mode == BlendMode::Multiply) palette[1].r = uint8_t(opacity);
    const std::vector<uint8_t>& table =
        BlendTableFor(palette, 0, mode, mode == BlendMode::Multiply ? 255 : opacity);
    benchmark::DoNotOptimize(table.data());
    opacity = (opacity + 1) % 256;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 65536);
}

// ---- Designs measured beside the kept composite ----
//
// Prototypes of two designs against the 256-colour look-ups, each timed in the
// same run as the kept composite (`vs_kept`: its time over the kept one's) and
// the floor, and checked number for number against the kept composite before
// timing. All three share one plain row loop, groups of 16 numbers and stretches
// of 4096, built for the SSE2 and the AVX2 level:
// - `design` 0, probe: each group read and passed over when all see-through,
//   as the kept composite does; the other designs' baseline in the same code.
// - 1, map: a bit for each group of 16 numbers kept with each layer, set where
//   the group is all see-through, made before timing (as if kept up to date by
//   every edit); the shown groups are found from the bits, so see-through
//   groups are never read.
// - 2, colour space: no table; each run of one pair (below, above) in a
//   blended layer is blended in colour space once and matched to the nearest
//   palette colour (the first of equals), the pair's result kept while it
//   repeats.
// None of them leaves out what later plain layers hide, which the kept
// composite does; `vs_kept` of the probe shows what that and its vector
// look-ups are worth.

struct ProtoLayer {
  const uint8_t* pixels = nullptr;
  std::vector<uint8_t> table;  // empty for a plain layer (Normal at full opacity)
  BlendMode mode = BlendMode::Normal;
  int32_t opacity = 255;
  std::vector<uint64_t> clear;  // bit g of word (y x words a row + g / 64): group g of row y all see-through
};

struct Proto {
  std::vector<ProtoLayer> layers;
  std::vector<Rgb> palette;
  uint8_t seeThrough = 0;
  int32_t width = 0, height = 0, wordsPerRow = 0, colours = 0;
  // The candidates of the nearest match, padded to 16 with colours too far
  // to be chosen.
  alignas(64) int32_t r[256] = {}, g[256] = {}, b[256] = {}, number[256] = {};
  int32_t candidates = 0, padded = 0;
};

Proto MakeProto(const Document& d, int n) {
  Proto p;
  p.palette = d.palettes[0].colours;
  p.seeThrough = d.seeThrough;
  p.width = d.width;
  p.height = d.height;
  p.wordsPerRow = (d.width / 16 + 63) / 64;
  p.colours = int32_t(std::min<size_t>(p.palette.size(), 256));
  for (int32_t c = 0; c < p.colours; ++c)
    if (c != p.seeThrough) {
      p.r[p.candidates] = p.palette[size_t(c)].r;
      p.g[p.candidates] = p.palette[size_t(c)].g;
      p.b[p.candidates] = p.palette[size_t(c)].b;
      p.number[p.candidates++] = c;
    }
  p.padded = (p.candidates + 15) / 16 * 16;
  for (int32_t k = p.candidates; k < p.padded; ++k) p.r[k] = p.g[k] = p.b[k] = 10000;
  for (int i = 0; i < n; ++i) {
    const Layer& l = d.layers[size_t(i)];
    ProtoLayer pl;
    pl.pixels = l.pixels.data();
    pl.mode = l.blend;
    pl.opacity = l.opacity;
    if (l.blend != BlendMode::Normal || l.opacity < 255)
      pl.table = BlendTableFor(p.palette, p.seeThrough, l.blend, l.opacity);
    pl.clear.assign(size_t(p.wordsPerRow) * size_t(d.height), 0);
    for (int32_t y = 0; y < d.height; ++y)
      for (int32_t x = 0; x + 16 <= d.width; x += 16) {
        const uint8_t* s = pl.pixels + size_t(y) * size_t(d.width) + size_t(x);
        if (std::all_of(s, s + 16, [&](uint8_t v) { return v == p.seeThrough; }))
          pl.clear[size_t(y) * size_t(p.wordsPerRow) + size_t(x / 16 / 64)] |= 1ull << (x / 16 % 64);
      }
    p.layers.push_back(std::move(pl));
  }
  return p;
}

[[gnu::always_inline]] inline bool GroupClear(const uint8_t* s, uint8_t seeThrough) {
  uint64_t a, b;
  std::memcpy(&a, s, 8);
  std::memcpy(&b, s + 8, 8);
  const uint64_t k = 0x0101010101010101ull * seeThrough;
  return ((a ^ k) | (b ^ k)) == 0;
}

// The nearest candidate to colour c, the first of equals.
[[gnu::always_inline]] inline uint8_t NearestNumber(const Proto& p, uint32_t c) {
  alignas(64) int32_t distance[256];
  const int32_t cr = RedOf(c), cg = GreenOf(c), cb = BlueOf(c);
  int32_t best = std::numeric_limits<int32_t>::max();
  for (int32_t k = 0; k < p.padded; ++k) {
    const int32_t dr = p.r[k] - cr, dg = p.g[k] - cg, db = p.b[k] - cb;
    distance[k] = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
  }
  for (int32_t k = 0; k < p.padded; ++k) best = std::min(best, distance[k]);
  int32_t k = 0;
  while (distance[k] != best) ++k;
  return uint8_t(p.number[k]);
}

// One group of 16 numbers of a layer laid over `o`.
template <int kDesign>
[[gnu::always_inline]] inline void LayGroup(const Proto& p, const ProtoLayer& l, uint8_t* o, const uint8_t* s,
                                            int32_t& lastBelow, int32_t& lastAbove, uint8_t& lastResult) {
  const uint8_t st = p.seeThrough;
  if (l.table.empty()) {
    for (int i = 0; i < 16; ++i) o[i] = s[i] != st ? s[i] : o[i];
    return;
  }
  if constexpr (kDesign != 2) {
    const uint8_t* t = l.table.data();
    for (int i = 0; i < 16; ++i) o[i] = t[size_t(o[i]) * 256 + s[i]];
  } else {
    for (int i = 0; i < 16; ++i) {
      const int32_t below = o[i], above = s[i];
      if (below != lastBelow || above != lastAbove) {
        lastBelow = below;
        lastAbove = above;
        if (above == st || above >= p.colours) lastResult = uint8_t(below);
        else if (below == st || below >= p.colours) lastResult = uint8_t(above);
        else
          lastResult = NearestNumber(p, BlendRgba(PackRgba(p.palette[size_t(below)]),
                                                  PackRgba(p.palette[size_t(above)]), l.mode, l.opacity));
      }
      o[i] = lastResult;
    }
  }
}

// Rows [first, last) of the composite into out (width a multiple of 16).
template <int kDesign>
[[gnu::always_inline]] inline void ProtoRows(const Proto& p, uint8_t* out, int32_t first, int32_t last) {
  constexpr int32_t kStretch = 4096;
  for (int32_t y = first; y < last; ++y)
    for (int32_t x0 = 0; x0 < p.width; x0 += kStretch) {
      const int32_t n = std::min(kStretch, p.width - x0);
      const size_t at = size_t(y) * size_t(p.width) + size_t(x0);
      uint8_t* o = out + at;
      std::memset(o, p.seeThrough, size_t(n));
      for (const ProtoLayer& l : p.layers) {
        const uint8_t* s = l.pixels + at;
        int32_t lastBelow = -1, lastAbove = -1;
        uint8_t lastResult = 0;
        if constexpr (kDesign == 1) {
          const uint64_t* clear = l.clear.data() + size_t(y) * size_t(p.wordsPerRow) + size_t(x0 / 16 / 64);
          for (int32_t w = 0; w * 64 * 16 < n; ++w)
            for (uint64_t shown = ~clear[w]; shown; shown &= shown - 1) {
              const int32_t x = (w * 64 + __builtin_ctzll(shown)) * 16;
              if (x >= n) break;
              LayGroup<kDesign>(p, l, o + x, s + x, lastBelow, lastAbove, lastResult);
            }
        } else {
          for (int32_t x = 0; x < n; x += 16)
            if (!GroupClear(s + x, p.seeThrough))
              LayGroup<kDesign>(p, l, o + x, s + x, lastBelow, lastAbove, lastResult);
        }
      }
    }
}

template <int kDesign>
void ProtoRowsSse2(const Proto& p, uint8_t* out, int32_t first, int32_t last) {
  ProtoRows<kDesign>(p, out, first, last);
}
template <int kDesign>
[[gnu::target("avx2")]] void ProtoRowsAvx2(const Proto& p, uint8_t* out, int32_t first, int32_t last) {
  ProtoRows<kDesign>(p, out, first, last);
}

template <int kDesign>
void ProtoComposite(const Proto& p, uint8_t* out, bool avx2) {
  ParallelFor(p.height, 16, [&](int first, int last) {
    if (avx2) ProtoRowsAvx2<kDesign>(p, out, first, last);
    else ProtoRowsSse2<kDesign>(p, out, first, last);
  });
}

void ProtoComposite(int design, const Proto& p, uint8_t* out, bool avx2) {
  if (design == 0) ProtoComposite<0>(p, out, avx2);
  else if (design == 1) ProtoComposite<1>(p, out, avx2);
  else ProtoComposite<2>(p, out, avx2);
}

// 256 colours. Arguments: layers, level (SSE2 or AVX2, the kept composite's
// too), threads, design, run (as BM_PaletteRunsWarm's; 1: pixel by pixel).
void BM_PaletteDesigns(benchmark::State& state) {
  const int n = int(state.range(0)), levelArg = int(state.range(1)), design = int(state.range(3));
  const int run = int(state.range(4));
  static std::map<int, std::unique_ptr<Document>> made;
  std::unique_ptr<Document>& picture = made[run];
  if (!picture) picture = MakePicture(false, 256, 16, run);
  const Document& d = *picture;
  Level level(levelArg);
  Threads threads(int(state.range(2)));
  const bool avx2 = CurrentVectorLevel() != VectorLevel::Basic;
  const Proto p = MakeProto(d, n);
  const std::vector<const uint8_t*> planes = IndexPlanes(d, n);
  std::vector<uint8_t> kept, out(d.PixelCount()), floorOut(d.PixelCount());
  d.FlattenFrame(0, FirstLayers(n), kept);
  ProtoComposite(design, p, out.data(), avx2);
  if (out != kept) {
    state.SkipWithError("the design's composite differs from the kept one");
    return;
  }
  ReadAndWrite(planes, floorOut.data(), size_t(kSide), kSide);
  // The map design is timed against the probe too, in the same iterations.
  const bool probeToo = design == 1;
  std::vector<uint8_t> probeOut(probeToo ? d.PixelCount() : 0);
  double total = 0, keptTotal = 0, floorTotal = 0, probeTotal = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    ReadAndWrite(planes, floorOut.data(), size_t(kSide), kSide);
    const Clock::time_point t1 = Clock::now();
    d.FlattenFrame(0, FirstLayers(n), kept);
    const Clock::time_point t2 = Clock::now();
    ProtoComposite(design, p, out.data(), avx2);
    const Clock::time_point t3 = Clock::now();
    if (probeToo) ProtoComposite(0, p, probeOut.data(), avx2);
    const Clock::time_point t4 = Clock::now();
    state.SetIterationTime(Seconds(t2, t3));
    floorTotal += Seconds(t0, t1);
    keptTotal += Seconds(t1, t2);
    total += Seconds(t2, t3);
    probeTotal += Seconds(t3, t4);
  }
  state.counters["ratio"] = total / floorTotal;
  state.counters["kept_ratio"] = keptTotal / floorTotal;
  state.counters["vs_kept"] = total / keptTotal;
  if (probeToo) state.counters["vs_probe"] = total / probeTotal;
  state.counters["load"] = bench::LoadAverage();
  benchmark::DoNotOptimize(out.data());
  benchmark::DoNotOptimize(floorOut.data());
}

// The colour-space design matches some 256 colours a pixel where runs are
// short: a few iterations are enough.
BENCHMARK(BM_PaletteDesigns)
    ->ArgNames({"layers", "level", "threads", "design", "run"})
    ->ArgsProduct({{8, 16}, {int(VectorLevel::Basic), int(VectorLevel::Avx2)}, {0, 1}, {0, 1}, {1, 16}})
    ->ArgsProduct({{8}, {int(VectorLevel::Basic), int(VectorLevel::Avx2)}, {0, 1}, {2}, {16, -16}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_PaletteDesigns)
    ->ArgNames({"layers", "level", "threads", "design", "run"})
    ->ArgsProduct({{8}, {int(VectorLevel::Basic), int(VectorLevel::Avx2)}, {0}, {2}, {1}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// ---- Cold ----

constexpr const char* kOneShotVariable = "QRL_COMPOSITE_ONE_SHOT";

// In a child: "<colours> <layers> <level> <tables>", colours 0 for true
// colour. Makes the picture, then times one composite into a new buffer and
// the faster of two floors into new buffers, and prints "one-shot <floor s>
// <composite s>".
void OneShot(benchmark::State& state) {
  int colours = 0, layers = 0, levelArg = -1, tables = 0;
  if (std::sscanf(std::getenv(kOneShotVariable), "%d %d %d %d", &colours, &layers, &levelArg, &tables) != 4) {
    state.SkipWithError("bad one-shot case");
    return;
  }
  const bool trueColour = colours == 0;
  const std::unique_ptr<Document> d = MakePicture(trueColour, std::max(colours, 2), layers);
  Level level(levelArg);
  const uint32_t mask = FirstLayers(layers);
  if (tables) {
    const std::vector<Rgb>& palette = d->palettes[0].colours;
    for (int i = 0; i < layers; ++i)
      if (d->layers[i].blend != BlendMode::Normal || d->layers[i].opacity < 255)
        BlendTableFor(palette, d->seeThrough, d->layers[i].blend, d->layers[i].opacity);
  }
  // The pool's threads are running in any program that has shown a picture.
  ParallelFor(64, 1, [](int, int) {});
  // Every new buffer is new memory from the system, the second floor's too
  // (the C library would otherwise keep freed blocks this large for reuse).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  const size_t count = d->PixelCount();
  auto floor = [&] {
    const Clock::time_point t0 = Clock::now();
    if (trueColour) {
      std::unique_ptr<uint32_t[]> floorOut(new uint32_t[count]);
      ReadAndWrite(RgbaPlanes(*d, layers), floorOut.get(), size_t(kSide) * 4, kSide);
      benchmark::DoNotOptimize(floorOut.get());
    } else {
      std::unique_ptr<uint8_t[]> floorOut(new uint8_t[count]);
      ReadAndWrite(IndexPlanes(*d, layers), floorOut.get(), size_t(kSide), kSide);
      benchmark::DoNotOptimize(floorOut.get());
    }
    return Seconds(t0, Clock::now());
  };
  auto composite = [&] {
    const Clock::time_point t0 = Clock::now();
    if (trueColour) {
      std::vector<uint32_t> out;
      d->FlattenFrameRgba(0, mask, out);
      benchmark::DoNotOptimize(out.data());
    } else {
      std::vector<uint8_t> out;
      d->FlattenFrame(0, mask, out);
      benchmark::DoNotOptimize(out.data());
    }
    return Seconds(t0, Clock::now());
  };
  double floorSeconds = 0, compositeSeconds = 0, warmSeconds = 0;
  for (auto _ : state) {
    // The floor before and after the composite, the faster of the two: the
    // composite meets neither the first touch of the layers nor a floor
    // slowed by something else in the machine.
    floorSeconds = floor();
    compositeSeconds = composite();
    floorSeconds = std::min(floorSeconds, floor());
    // Then the same call repeated, as a program showing the picture again
    // makes it: each into a new buffer.
    std::vector<double> again;
    for (int i = 0; i < 5; ++i) again.push_back(composite());
    std::sort(again.begin(), again.end());
    warmSeconds = again[again.size() / 2];
  }
  std::printf("one-shot %.9f %.9f %.9f\n", floorSeconds, compositeSeconds, warmSeconds);
  std::fflush(stdout);
}

const bool kOneShotRegistered = [] {
  if (std::getenv(kOneShotVariable)) benchmark::RegisterBenchmark("OneShot", OneShot)->Iterations(1);
  return true;
}();

// Runs the case in `samples` new processes; the median ratio is `ratio`.
void Cold(benchmark::State& state, int colours, int layers, int level, int tables) {
  constexpr int kSamples = 5;
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
    state.SkipWithError("cannot find this program");
    return;
  }
  std::vector<double> ratios, floors, composites, firstRatios;
  for (auto _ : state) {
    for (int s = 0; s < kSamples; ++s) {
      const std::string command = std::string(kOneShotVariable) + "='" + std::to_string(colours) + " " +
                                  std::to_string(layers) + " " + std::to_string(level) + " " +
                                  std::to_string(tables) + "' '" + self + "' --benchmark_filter=^OneShot 2>&1";
      double f = 0, c = 0, w = 0;
      if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe))
          if (std::sscanf(line, "one-shot %lf %lf %lf", &f, &c, &w) == 3) break;
        while (std::fgets(line, sizeof line, pipe)) {
        }
        pclose(pipe);
      }
      if (f <= 0 || c <= 0 || w <= 0) {
        state.SkipWithError("the one-shot child gave no times");
        return;
      }
      ratios.push_back(c / f);
      firstRatios.push_back(c / w);
      floors.push_back(f);
      composites.push_back(c);
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["ratio"] = median(ratios);
  state.counters["first_ratio"] = median(firstRatios);
  state.counters["floor_ms"] = median(floors) * 1e3;
  state.counters["composite_ms"] = median(composites) * 1e3;
  state.counters["ms_per_layer"] = median(composites) * 1e3 / layers;
  state.counters["load"] = bench::LoadAverage();
}

// Arguments: colours, layers, vector level, tables already built.
void BM_PaletteCold(benchmark::State& state) {
  Cold(state, int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3)));
}

// Arguments: vector level.
void BM_RgbaCold(benchmark::State& state) { Cold(state, 0, kRgbaLayers, int(state.range(0)), 0); }

constexpr int kBest = -1, kSse2 = int(VectorLevel::Basic), kAvx2 = int(VectorLevel::Avx2);

BENCHMARK(BM_PaletteWarm)
    ->ArgNames({"colours", "layers", "level", "threads"})
    ->ArgsProduct({{32, 256}, {8, 16, 32}, {kBest}, {0}})
    ->ArgsProduct({{32, 256}, {8, 16, 32}, {kSse2}, {0}})
    ->ArgsProduct({{32, 256}, {8, 32}, {kBest}, {1}})
    ->ArgsProduct({{256}, {8, 16, 32}, {kAvx2}, {0, 1}})
    ->ArgsProduct({{256}, {8, 16}, {kSse2}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_PaletteRunsWarm)
    ->ArgNames({"colours", "level", "threads", "run"})
    ->ArgsProduct({{256}, {kBest, kSse2, kAvx2}, {0, 1}, {16, -16}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_RgbaWarm)
    ->ArgNames({"level", "threads"})
    ->ArgsProduct({{kBest, kSse2, kAvx2}, {0}})
    ->ArgsProduct({{kBest, kSse2}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_RgbaNewWarm)->ArgName("threads")->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PaletteCold)
    ->ArgNames({"colours", "layers", "level", "tables"})
    ->ArgsProduct({{32, 256}, {8, 16, 32}, {kBest}, {1}})
    ->ArgsProduct({{32, 256}, {8}, {kBest}, {0}})
    ->ArgsProduct({{32, 256}, {8}, {kSse2}, {1}})
    ->ArgsProduct({{256}, {8, 16}, {kAvx2}, {1}})
    ->ArgsProduct({{256}, {16}, {kSse2}, {1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RgbaCold)->ArgName("level")->Arg(kBest)->Arg(kSse2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlattenFrameRgbaOfPalette)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BlendTableFor)
    ->ArgNames({"mode", "threads"})
    ->ArgsProduct({{int(BlendMode::Overlay), int(BlendMode::Multiply)}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace qrl
