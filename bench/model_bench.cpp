// 3D models: rendering a 100,000-triangle model into a 256 x 256 palette
// frame, all 64 frames of 8 directions x 8 moments, and opening a 50 MB GLB.
//
// Goals: one frame under 5 ms on one core (ratio = ms / 5 <= 1); the GLB
// opens (read, scene, rest pose) within 5 x the time `cat` takes to read the
// same file (ratio <= 5).
//   ms / frame_ms   the median time of one frame
//   tris_per_s      triangles drawn a second
//   cat_s           `cat file > /dev/null`'s median time
//   ratio           as above
//   load            the first field of /proc/loadavg at the end
// BM_OpenGlbInEditor times `model.open` through the registry of a headless
// App beside the reader (ratio: the command over the reader; goal <= 2).
//
// Measured at load 8-16: one frame of the 100,000-triangle sphere 5.65 ms
// (goal 5; the time is spread over the triangle loop, the colour search 13 %
// and the face normals 7 %). The GLB in the App, before (the file's bytes
// copied for the model's asset): best ratio 0.98-1.47, mean 64-115 ms; after
// (the bytes moved in): 0.98-1.23, mean 36-105 ms. In the running editor over
// its AI access (own display, load 12), `model.open` of the same file took
// 0.09-0.37 s before and 0.08-0.42 s after, the reader alone 0.03-0.06 s.
// Then the model window shares its model with the render of its frames (an
// edit copies it first while a render holds it) instead of copying it into
// every render on the main thread, and a render of the model unturned and
// unposed draws from it as it is. Five opens in a row in the running
// editor, in turns at load 18: 0.375, 0.530, 0.225, 0.128, 0.104 s before,
// 0.131, 0.283, 0.311, 0.097, 0.107 s after; the reader alone 0.059 s and
// the command in the headless App 0.071 s (ratio 1.21) at load 17. The
// editor's times spread with the load more than the change moves them: the
// best open is 1.6 x the reader, the median 2.2 x.
//
// Frames, main's build and this one in turns (three runs each, load 8.5-15).
// Once four pixel centres of a row were tested at once (the same float
// operations lane by lane, so every pixel is the same) and the frame was
// drawn in bands of rows on the workers (triangles sorted into the bands in
// their order, the vertices placed there too): the 100,000-triangle frame
// 5.13-6.40 ms -> 3.44-3.65 ms at load 8.5-10.5, 6.11-6.51 -> 5.59-6.56 ms
// at load 14-15 (every core busy: the bands then wait for cores); the 960
// triangles 2.4-3.0 ms -> 0.55-1.1 ms (12-37) and 1.45-1.87 ms (14-15); all
// 64 frames 332-396 ms -> 196-236 ms (8.5-10.5). On one core (taskset) the
// 960 triangles 2.7-3.2 -> 1.4-2.2 ms, the dense frame about as before
// (5.0-6.7 ms both): its time is one pixel a triangle, the triangles' own
// set-up, not the pixels.
//
// The GLB in the App, timed in steps: of 50-78 ms an open, 14-24 ms went in
// freeing the model, scene and file the open replaced (with the reader's
// work the same as the reader alone's). Once those were freed on a thread
// of their own (and an animated model's renders shared its scene instead
// of copying it): main's build, three runs at load 7.5, mean 79-90 ms, best
// 61-67 ms against the reader's best 47-52 ms (best ratio 1.29-1.34); this
// build (load 7-8.5) median 49-75 ms, ratio of medians 0.50-1.00, best
// ratio 0.65-0.94.
// Last, main's build and this one in turns, three runs each (load 9.5-11.8):
// the dense frame 6.10, 7.74, 6.45 ms -> 4.86, 4.45, 8.09 ms; the 960
// triangles 1.32-2.29 ms; all 64 frames 360-457 ms -> 191-296 ms; the GLB
// in the App mean 64-72 ms (best ratio 1.07-1.33) -> mean 43-45 ms (median
// ratio 0.88-0.95, best 0.84-1.02); the reader alone over cat 4.5-7.0 ->
// 3.3-5.8 (the reader's code unchanged: its time is fresh memory faulted in,
// 230 MB for the 53 MB file, most of it the triangles).
// Then the posed model's corners and triangles were reserved on large pages,
// big accessors decoded in ranges on the workers (their fresh pages cleared
// on every core), the index check made in ranges too, and the reader's own
// pose takes over the positions of a scene's sole primitive (moved where
// they lie) rather than copying them: fresh memory 231 -> 202 MB, and the
// pose step (BM_OpenGlbSteps) 27-31 ms -> 8-11 ms, the scene 13-27 ->
// 5-10 ms at load 4-11. Main's build and this one in turns, five runs each
// at load 23-26: the reader over cat 4.3, 7.4, 8.0, 7.9, 9.2 -> 3.2, 4.6,
// 4.6, 4.4, 5.5; the reader's median 68-139 ms -> 25-42 ms (one run 139);
// `model.open` in the App over the reader 0.59-1.14 (its median 24-83 ms).
// What is left is mostly the kernel clearing fresh pages (47 % of samples):
// the file's 53 MB, the scene's indices and the model's 96 MB of triangles.
// The dense frame on one core (taskset), profiled with perf: the triangle
// walk 49 %, placing the triangles (box, area) 15-17 %, the colour search
// 12 %, the face normals 5-6 %, projecting 5-6 %, the model's bounds 4 %,
// colouring and outline 4 %. Counted: 75,852 of the 100,000 triangles have
// pixel centres in their box (18,460 one, 26,278 two, 22,934 three or four,
// 8,180 more: 199,472 centres tried); under valgrind about 55 million
// instructions a frame, 80,000 branches mispredicted. Four rewrites, each
// bit-exact against main's frames on 288 cases (three frame sizes, six
// settings, eight models with ties, textures, NaN corners, both paths),
// cut instructions or mispredictions by up to 10 % but not the time: main's
// build and each in turns, five runs each at load 2.4-3.8, the frame on one
// core 4.46-5.14 ms (main) against 4.79-5.06 ms (small triangles' tests
// batched, the depth test after), and on all cores 2.38-2.74 against
// 2.29-2.72 ms; a box of up to four pixel centres in the lanes at once
// 5.03-5.91 against 5.21-6.17 ms on one core (load 2-6); boxes from the corners'
// floats (no table of reaches) and one or two centres tested alone also
// unmoved. With std::min of two ints in place of the initializer lists the
// placing mispredicts ten times more (branches for the selects). The same
// frame at 2 x 2 pixels (almost every box empty: the bounds, projecting and
// placing alone) takes 0.89-0.91 ms against 4.12-4.27 ms at 256 x 256, so
// 3.2-3.4 ms is drawing the placed triangles and colouring. The
// frame's time does not follow its instructions or mispredictions; where it
// goes (memory waits on the 4.8 MB of triangles, the vertices and the
// buffers, by the look of it) is still to be found before more cutting of
// the same steps.
// Looking for the waits: perf's hardware counters (cycles, instructions,
// cache misses) are not supported on this machine (a virtual one: `perf
// stat` says <not supported> for each), so the samples are perf's
// cpu-clock and the misses cachegrind's, with this machine's caches (32 KB
// 8-way L1, 1 MB 8-way L2 as the last level), 20 frames less 10. The
// dense frame on one core: the triangle walk 47 %, placing 17 %, the colour
// search 11 %, projecting 5 %, the face normals 5 %, the bounds 4 %; in the
// walk the most samples wait on the 1 / area division (9 % of the walk) and
// the depth row's load (8 %). A frame: 58.6 million instructions, 255,000
// L1 misses (189,000 loads), 164,000 L2 misses (130,000 loads). Of the L2
// misses 75,000 are the 4.8 MB of triangles read in order (56,000 at the
// corners, 19,000 at hasUv, the next line), 31,000 the vertices read and
// the projected corners and reaches written, all in order; scattered are
// only the projected corners read in placing (6,000), the depth loads
// (27,000 L1 misses, 4,000 L2) and the drawn pixels' writes (34,000 L1,
// 7,000 L2): about 17,000, 0.25 ms at L3's 50 cycles should none overlap.
// A chain of dependent adds runs at 3.4 GHz here, so the best frames (4.1-
// 4.5 ms) are 14-15 million cycles: 3.8-4.1 instructions a cycle, near the
// core's width. The frame is bound by its instructions, not by memory; its
// spread (4.5-7.5 ms) follows the machine's load. Tried, each bit-exact on
// the 288 cases, main's build and each in turns, five runs, one core / all
// cores: the shade, material and colour side by side in one array of
// 12-byte pixels (depth alone, for the four-lane test): the pixels' L1
// write misses 34,000 -> 15,000, but clearing it and the colour and
// outline passes read 12 bytes a pixel in place of 4 (L1 misses 255,000 ->
// 257,000, L2 164,000 -> 172,000); at load 6-8 one core 6.85, 5.49, 5.61,
// 7.16, 5.67 ms -> 6.03, 6.71, 7.49, 5.17, 4.57, all cores 3.30, 2.73,
// 2.80, 2.63, 2.18 -> 3.32, 2.74, 2.89, 3.04, 2.54. The triangles fetched
// 16 ahead of placing: at load 9-13 one core 5.86, 4.45, 5.02, 6.20, 5.42
// -> 5.18, 7.04, 5.33, 5.21, 4.57, all cores 3.09, 3.02, 2.70, 2.95, 2.44
// -> 3.19, 2.77, 2.49, 2.44, 2.71; 200 frames a run, best 4.12-4.95 ->
// 4.14-4.31 ms. Neither kept. A compact array of the placed triangles'
// corners was not built: it is made from the same 4.8 MB read in order,
// and the corners it would spare are 6,000 misses. Where the instructions
// go in the walk (28 million a frame): 151 a drawn triangle before its
// first row (11.5 million), the rows and lanes 12.2 million, the face
// normals 3.1 million, the pixels' writes 1.2 million; the bounds of the
// model (2.8 million) are the same for every frame of it.
// Then the instructions were cut, every frame bit-exact (the model tests'
// checksums of 16 frames, four models by four views, on the workers and on
// one thread). Counted under callgrind on one core, a dense frame: 59.2
// million instructions before, 40.6 million after. The steps: the colour
// search's bands that only one palette colour can win (found by halving
// each band, 487 of 512 against 208) answer at once, with no distance
// worked out (-5.6 million); the model's bounds four vertices at a time
// where all are numbers, bit for bit those of one pass in order, zeros'
// signs included (3.5 -> 1.0 million); a triangle's box the least of its
// corners' reaches lane by lane and kept in the frame lane by lane, its area
// taken from placing, the materials' colours, textures and unlit flags
// looked up once a frame, both windings' edge tests one test, the pixels
// found inside drawn by a function of their own (so the tests keep their
// registers), the vertices' reaches four at a time, boxes of one column or
// two by two tested in the lanes at once, the outline's four neighbours
// tested at once. The bounds are not kept with the model: Model3D's
// vertices are written in place in many places, with no stamp to tell a
// kept copy is stale, and the editor's frames already frame by bounds found
// once a job (fixedFraming). On the workers a frame now has up to twice as
// many bands as workers (the bands across the sphere's middle no longer hold
// it up), each band clears its own rows, and models of more than 8,192
// vertices are projected in shares of 4,096. One frame, in ms
// (BM_RenderFrame, the mean of its runs), main's build and this one in
// turns, five runs each, 15 cores with other work on them:
//   dense, one core (taskset -c 3), load 5.3-7.0: 6.55, 5.94, 6.17, 6.48,
//     5.16 -> 4.35, 5.36, 3.98, 4.84, 3.52
//   dense, 8 cores (taskset -c 0-7), load 5.3-7.0: 3.87, 4.59, 2.58, 2.49,
//     2.59 -> 2.85, 2.28, 2.40, 1.94, 1.31
//   960 triangles, load 5.3-7.0: one core 1.59, 2.01, 1.98, 2.05, 1.39 ->
//     0.966, 1.39, 1.19, 1.20, 1.02; 8 cores 1.29, 1.05, 1.09, 0.941, 0.713
//     -> 0.898, 0.868, 0.582, 0.328, 0.338
//   the same before the outline's change, load 7.6-12.4: dense one core
//     7.81, 6.97, 7.06, 7.01, 7.26 -> 5.25, 5.00, 4.34, 5.25, 4.80; dense 8
//     cores 6.15, 4.29, 7.45, 6.45, 6.38 -> 3.88, 3.36, 6.25, 5.07, 4.33
// The best of 800 frames in a row (the rasteriser alone in a small program,
// main's build and this one in turns, three runs, load 7-12): one core
// 4.21-4.56 -> 3.28-3.42 ms, 8 cores 2.07-2.21 -> 1.35-1.41 ms. On 8 cores
// of a busy machine the frame waits for its slowest band (a worker another
// process holds up), so its time spreads with the load more than the change
// moves it. Bands of 8 rows, up to four a worker, were tried beside these
// (four runs in turns at load 3.1-3.6): 2.16-3.44 against 2.01-3.52 ms, not
// kept.
// Then the per-triangle and per-pixel work was cut again, every frame
// bit-exact: the model tests' 16 checksums, and 1,176 frames against main's
// build (seven models, among them textured ones with see-through texels and
// colour numbers, seven sizes from 1 to 256, two shapes, six views, on the
// workers and on one thread). Counted under callgrind on one core, a frame
// (11 frames less 1, over 10): the dense frame 40.2 -> 29.6 million
// instructions, the 960 triangles 11.1 -> 7.7 million; mispredicted
// branches (callgrind's model of a predictor) 69,900 -> 58,600 a frame of
// the dense model. The steps: a box of up to four pixel centres in any
// shape (a row of up to four, a column of up to four, two by two: 89 % of
// the triangles with centres) tested in the lanes at once where the
// triangles are placed, inlined there, larger
// boxes row by row in a function of their own; the weights' own sign tests
// dropped (e x (1 / area) is below zero only where e's own test fails); an
// untextured face's pixels written where they are found, through pointers
// held once; a pixel's colour held as one number (one write, one compare);
// colouring holds the sole-winner tables of its last four colours in the
// loop (any path of the search gives the plain search's answer); the
// outline and the buffers' clearing four pixels at a time; the vertices
// projected four at a time; a face's normal crossed in the lanes and its
// length dividing x and y in one division (Normalise's operations). A
// triangle's corners checked by std::max of the three in place of three
// tests mispredicted 48,000 times a frame more (its selects made branches):
// not kept. Where the time goes after, on one core (perf, cpu-clock):
// placing and testing
// the small boxes 52 %, the faces' shades 18 % (25,500 faces a frame, each
// a double square root and divisions: 6 % of the instructions, so the time
// is their latency), the larger boxes 9 %, projecting 6.5 %, colouring 6 %,
// the bounds 2.5 %. Tried and not kept: the faces' shades worked out after
// drawing in one pass over the faces drawn (the pixel holding the face's
// number), five runs in turns each slower (best 3.22-3.83 against
// 3.04-3.21 ms); projecting in blocks of 512 vertices with their reaches
// after each, while in the nearest cache (no change in instructions, time
// or perf's share). The 960 triangles are still per pixel: their larger
// boxes' rows and lanes with the pixels' writes 52 % of their instructions,
// colouring 23 %, the outline 5 %, placing 3 %.
// One frame in ms (BM_RenderFrame), main's build and this one in turns,
// five runs each, 15 cores with other work on them:
//   dense, one core (taskset -c 3), load 13.7-20.0: 5.66, 5.78, 5.49, 5.77,
//     6.02 -> 4.06, 4.08, 4.76, 4.48, 4.28
//   960 triangles, one core, load 13.7-20.0: 1.62, 1.54, 1.43, 1.50, 1.52
//     -> 1.14, 1.03, 1.07, 1.17, 1.11
//   (8 cores at that load: 5.27-10.6 -> 4.69-8.27 ms, the frame waiting for
//   its slowest band)
// and with the build before the last step (29.9 million instructions, the
// mispredicting corner check in it):
//   dense, one core (taskset -c 3), load 4.3-5.5: 5.12, 5.00, 6.00, 4.60,
//     4.74 -> 4.18, 3.78, 4.13, 3.28, 3.63
//   dense, 8 cores (taskset -c 0-7), load 4.3-5.5: 5.82, 3.06, 2.99, 3.15,
//     3.49 -> 3.65, 3.49, 2.64, 2.79, 3.74
//   960 triangles, load 4.3-5.5: one core 1.47, 1.61, 1.83, 1.30, 1.37 ->
//     1.05, 1.16, 1.10, 1.00, 0.73; 8 cores 1.82, 0.76, 0.76, 0.89, 0.74 ->
//     0.92, 1.15, 0.75, 0.94, 0.72
//   dense, one core, load 3.6-6.6 (a compile on every other core): 5.58,
//     6.16, 5.50, 5.27, 5.19 -> 4.47, 4.46, 4.30, 3.91, 4.18
// The rasteriser alone (300 frames a run, one core, in turns, load
// 12.1-15.1): best 4.68-5.22 -> 3.73-4.04 ms, median 5.18-5.66 ->
// 4.17-4.37. A build between (35.7 million instructions) had its best
// frame at 2.56-2.68 ms at load 6.0-6.4 (main's 3.03-3.18); while every
// other core compiles the same frame takes 3.7-4.1 ms at best on any core
// (the cores are not all the machine's own: steal time 4-6 %), so under 4
// ms in every run at load 5 holds only while the other work leaves the
// core to the frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench/bench_support.h"
#include "commands/registry.h"
#include "model3d/gltf.h"
#include "model3d/pose.h"
#include "model3d/rasteriser.h"
#include "model3d/read_model.h"
#include "model3d/tests/model_test_support.h"
#include "platform/safe_file.h"

namespace qrl {
namespace {

using testing::UvSphere;

// One frame of a sphere of state.range(0) rings x range(1) segments: the
// dense model of 100,000 triangles (about one pixel each) or one of 960
// (whose time is nearly all per pixel). The frame is drawn in bands of rows
// on the workers: times are the wall clock's.
void BM_RenderFrame(benchmark::State& state) {
  const Model3D model = UvSphere(int(state.range(0)), int(state.range(1)));
  ModelRenderSettings s;
  s.width = s.height = 256;
  s.outlineColour = 1;
  const std::vector<Rgb> palette = ModelColours(model, s, 32);
  for (auto _ : state) benchmark::DoNotOptimize(RasteriseModel(model, s, palette, 0));
  state.counters["tris_per_s"] = benchmark::Counter(double(model.triangles.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_RenderFrame)->Args({250, 200})->Args({20, 24})->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_RenderAllFrames(benchmark::State& state) {
  const Model3D model = UvSphere(250, 200);
  ModelRenderSettings s;
  s.width = s.height = 256;
  s.fixedFraming = true;
  const std::vector<Rgb> palette = ModelColours(model, s, 32);
  for (auto _ : state)
    for (int direction = 0; direction < 8; ++direction)
      for (int moment = 0; moment < 8; ++moment) {
        s.yaw = float(direction) * 45;
        s.lightYaw = -40 + float(moment);
        benchmark::DoNotOptimize(RasteriseModel(model, s, palette, 0));
      }
  // Seconds a frame: the iteration's time over its 64 frames.
  state.counters["frame_ms"] = benchmark::Counter(64.0 / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
  state.counters["ratio"] = benchmark::Counter(64.0 * 5.0 / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                        benchmark::Counter::kInvert);
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_RenderAllFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}

// A GLB of about 50 MB: one mesh of float positions and 32-bit indices.
std::filesystem::path MakeGlb() {
  const auto path = std::filesystem::temp_directory_path() / "qrl_model_bench.glb";
  const uint32_t vertices = 2'400'000, triangles = 2'000'000;
  std::string bin;
  bin.reserve(size_t(vertices) * 12 + size_t(triangles) * 12);
  for (uint32_t i = 0; i < vertices; ++i)
    for (float f : {float(i % 1000), float(i / 1000), float(i % 7)}) {
      uint32_t u;
      std::memcpy(&u, &f, 4);
      Put32(bin, u);
    }
  for (uint32_t t = 0; t < triangles; ++t)
    for (uint32_t k = 0; k < 3; ++k) Put32(bin, (t + k) % vertices);
  std::string json = R"({"buffers":[{"byteLength":)" + std::to_string(bin.size()) +
                     R"(}],"bufferViews":[{"buffer":0,"byteLength":)" + std::to_string(vertices * 12) +
                     R"(},{"buffer":0,"byteOffset":)" + std::to_string(vertices * 12) + R"(,"byteLength":)" +
                     std::to_string(triangles * 12) +
                     R"(}],"accessors":[{"bufferView":0,"componentType":5126,"count":)" + std::to_string(vertices) +
                     R"(,"type":"VEC3"},{"bufferView":1,"componentType":5125,"count":)" + std::to_string(triangles * 3) +
                     R"(,"type":"SCALAR"}],"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],"nodes":[{"mesh":0}]})";
  while (json.size() % 4) json += ' ';
  std::string file = "glTF";
  Put32(file, 2);
  Put32(file, uint32_t(12 + 8 + json.size() + 8 + bin.size()));
  Put32(file, uint32_t(json.size()));
  file += "JSON" + json;
  Put32(file, uint32_t(bin.size()));
  file += std::string("BIN\0", 4) + bin;
  std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
  return path;
}

// The reader alone: the file's bytes read and made a model; its seconds.
double ReadGlbSeconds(const std::filesystem::path& path, benchmark::State& state) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> bytes;
  std::string error;
  Model3D model;
  if (!ReadFileBytes(path, bytes, error) || !ReadModelFile(bytes, ".glb", {}, model, error))
    state.SkipWithError(error.c_str());
  benchmark::DoNotOptimize(model.triangles.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OpenGlb(benchmark::State& state) {
  const auto path = MakeGlb();
  double catSeconds = 1e30;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    bench::CommandOutput("cat '" + path.string() + "' > /dev/null");
    catSeconds = std::min(catSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  double best = 1e30;
  for (auto _ : state) best = std::min(best, ReadGlbSeconds(path, state));
  state.counters["MB"] = double(std::filesystem::file_size(path)) / 1e6;
  state.counters["cat_s"] = catSeconds;
  state.counters["ratio"] = best / catSeconds;
  state.counters["load"] = bench::LoadAverage();
  std::filesystem::remove(path);
}
BENCHMARK(BM_OpenGlb)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reader's steps on the same GLB, each the median of the runs in ms:
// the file read, the scene (LoadGltf) and its rest pose (PoseScene).
void BM_OpenGlbSteps(benchmark::State& state) {
  const auto path = MakeGlb();
  std::vector<double> read, scene, pose;
  const auto since = [](std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    std::string error;
    Scene3D scene3d;
    auto start = std::chrono::steady_clock::now();
    if (!ReadFileBytes(path, bytes, error)) state.SkipWithError(error.c_str());
    read.push_back(since(start));
    start = std::chrono::steady_clock::now();
    if (!LoadGltf(bytes, true, {}, scene3d, error)) state.SkipWithError(error.c_str());
    scene.push_back(since(start));
    start = std::chrono::steady_clock::now();
    const Model3D model = PoseScene(scene3d, -1, 0);
    benchmark::DoNotOptimize(model.triangles.data());
    pose.push_back(since(start));
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["read_ms"] = median(read);
  state.counters["scene_ms"] = median(scene);
  state.counters["pose_ms"] = median(pose);
  state.counters["load"] = bench::LoadAverage();
  std::filesystem::remove(path);
}
BENCHMARK(BM_OpenGlbSteps)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same GLB opened in the editor as a user or a client meets it: the
// command `model.open` run through the registry of a headless App, beside
// the reader alone on the same file in the same run, in turns, each open
// after the first replacing the model before. `ratio` is the command's
// median time over the reader's, `best_ratio` the best over the best.
// Goal: ratio <= 2.
void BM_OpenGlbInEditor(benchmark::State& state) {
  const auto path = MakeGlb();
  App app;
  App::HeadlessOptions options;
  options.loadSettings = false;
  options.firstCanvas = false;
  app.InitHeadless(options);
  app.shell.hooks.showMessage = [](App::MessageKind, const std::string&, const std::string&) {};
  std::vector<double> readers, editors;
  for (auto _ : state) {
    // The model before is freed on a thread of its own: the reader is timed
    // once that is done, on its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    readers.push_back(ReadGlbSeconds(path, state));
    const auto start = std::chrono::steady_clock::now();
    const cmd::Result result = app.RunCommandLine("model.open path=\"" + path.string() + "\"");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok) state.SkipWithError(result.message.c_str());
    editors.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  app.Shutdown();
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["reader_s"] = median(readers);
  state.counters["editor_s"] = median(editors);
  state.counters["ratio"] = median(editors) / median(readers);
  state.counters["best_ratio"] = *std::min_element(editors.begin(), editors.end()) /
                                 *std::min_element(readers.begin(), readers.end());
  state.counters["load"] = bench::LoadAverage();
  std::filesystem::remove(path);
}
BENCHMARK(BM_OpenGlbInEditor)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();

}  // namespace
}  // namespace qrl
