// Writing a 64-frame animated GIF of 256 x 256 (a tiled ground with eight
// walking sprites of four poses each, 32 colours, frames of 80 ms) from a
// document, as the GIF export does (every frame flattened, then the file),
// against ImageMagick making the same animation from the same frames, and
// the file's size against what gifsicle -O2 makes of it.
//
// Goals: no slower than ImageMagick (ratio <= 1) and at most 1.15 x the
// size of gifsicle -O2 (size_ratio <= 1.15).
//   seconds        our median time (WriteAnimatedGif)
//   lzw_s          the median time of whole frames alone from the 64 frames
//                  (WriteGif, the still and plain writer)
//   flatten_s      the median time of flattening the 64 frames alone
//   magick_s       ImageMagick's median time for `convert frames.miff -delay 8
//                  -dispose Background -loop 0 out.gif`, the 64 frames given
//                  as one MIFF file made from them beforehand
//   magick_read_s  its median time for the same reading alone (to null:)
//   ratio          seconds / magick_s
//   write_ratio    seconds / (magick_s - magick_read_s): against its writing alone
//   KB             our file
//   magick_KB      ImageMagick's file
//   gifsicle_KB    gifsicle -O2 of our file (cropped frames, unchanged pixels
//                  see-through, its colour table cut to the colours shown)
//   size_ratio     KB / gifsicle_KB
//   merged_s       our median time with equal colours merged (the export's
//                  "Merge equal colours" setting, merge_colours=1)
//   merged_KB      that file
//   merged_size_ratio  merged_KB / gifsicle_KB
//   load           the first field of /proc/loadavg at the end
//
// BM_AnimatedGif/0 is the picture in 32 colours (codes from 6 bits), /1 the
// same numbers spread over a 256-entry palette (p x 8 + 3; codes from 9
// bits), most of whose entries are the same white.
//
// Whole frames with the background disposal (as before the animation
// export wrote each frame as what changed), cores 2-7 of a shared machine
// at load 3 to 5: 16 to 20 ms (flattening 4.5 ms of it), ImageMagick 240 to
// 280 ms; 437 KB (/1 455 KB) against gifsicle -O2's 79 KB (47 KB):
// size_ratio 5.5 (9.6).
// Each frame after the first as the rectangle that changed, unchanged pixels
// see-through (the same run at load 17 to 19, both builds in turns, five
// runs each, medians): /0 81.6 KB, size_ratio 1.03 (5.52 before), seconds
// 20.8 ms against 23.2 ms before; /1 88.7 KB, size_ratio 1.87 (9.59 before),
// 26.6 ms against 30.4 ms. gifsicle's /1 file is smaller because it merges
// the palette's equal whites and renumbers the 8 colours left into 3-bit
// codes; ours keeps every colour number where the picture has it (a reader
// gets the document's numbers back), so its codes stay 9 bits wide.
// Pixels that stay written as whichever of the see-through or their own
// colour number goes on with the string being coded (a new string starts
// with the one that matches longer), codes from the fewest bits each frame's
// numbers need, and a full dictionary kept while it codes as well as the
// strings that filled it (old and new builds in turns, five runs each, load
// 11 to 14): /0 80.5 KB, size_ratio 1.016 (1.031 before); /1 87.3 KB,
// size_ratio 1.841 (1.870 before); median seconds /0 32.4 ms against 28.8
// before, /1 41.8 ms against 53.0, within the machine's noise at that load
// (runs from 22 to 94 ms; ratio against ImageMagick 0.05 to 0.11 either way).
// With equal colours merged (merge_colours=1; load 14 to 15): /1 49.6 KB,
// merged_size_ratio 1.046 (size_ratio 1.841 as before), merged_s 43.0 ms
// against 42.1 ms; /0 has no equal colours and gives the same file.
// Frames after the first compared by their looks rather than their colour
// numbers, each pixel written as the lowest number of its looks that the
// frames have (the first frame keeps the document's numbers), and no clear
// code before each image's end code (old and new builds in turns, three
// runs each, load 36 to 46): /1 54.0 KB, size_ratio 1.138 (1.841 before;
// the first frame 6.8 KB against gifsicle's 5.0, the other 63 47.2 KB
// against 43.0, their codes from 6 bits against its 3); merged 1.045; /0
// 80.4 KB, 1.016. Median seconds /1 58 to 61 ms against 47 to 77 before,
// ratio against ImageMagick 0.08 to 0.12 against 0.09 to 0.15 before; /0
// 42 to 49 ms against 31 to 58.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "document/document.h"
#include "retro/gif_writer.h"
#include "retro/picture_encoders.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kSide = 256;
constexpr int32_t kFrames = 64;
constexpr int32_t kDuration = 80;
constexpr int kRuns = 9;
constexpr int kToolRuns = 7;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Colours 0-11 the ground, 12-31 the sprites.
std::vector<Rgb> BenchPalette() {
  std::vector<Rgb> p;
  for (int k = 0; k < 12; ++k) p.push_back(Rgb{uint8_t(30 + k * 8), uint8_t(70 + k * 10), uint8_t(40 + k * 4)});
  for (int k = 0; k < 20; ++k) p.push_back(Rgb{uint8_t(120 + k * 6), uint8_t(20 + k * 11), uint8_t(200 - k * 9)});
  return p;
}

// A 16 x 16 ground tile of four kinds: grass with tufts, a path, bricks,
// water with ripples.
uint8_t GroundPixel(int32_t x, int32_t y) {
  const int32_t tx = x / 16, ty = y / 16, px = x % 16, py = y % 16;
  const uint32_t h = uint32_t(tx * 7 + ty * 13 + tx * ty);
  switch (h % 4) {
    case 0:
      return uint8_t(((px * 5 + py * 3 + int32_t(h)) % 11 == 0) ? 1 : 0);
    case 1:
      return uint8_t(2 + ((px + py) % 7 == 0));
    case 2:
      return uint8_t((py % 8 == 0 || (px + (py / 8) * 8) % 16 == 0) ? 6 : 5);
    default:
      return uint8_t(((px + py * 2) % 9 < 2) ? 9 : 8);
  }
}

// A 24 x 24 sprite: a body with a head, arms and legs that swing with the
// pose, an outline; -1 where it does not cover.
int32_t SpritePixel(int32_t sx, int32_t sy, int32_t pose, int32_t kind) {
  const int32_t base = 12 + kind * 4;
  const int32_t swing = (pose == 1 ? 2 : pose == 3 ? -2 : 0);
  const auto in = [](int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
  };
  const int32_t dx = sx - 12, dy = sy - 5;
  if (dx * dx + dy * dy <= 16) return dx * dx + dy * dy >= 12 ? 12 : base + 1;  // head
  if (in(sx, sy, 8, 9, 15, 17)) return (sx == 8 || sx == 15) ? 12 : base + 2;     // body
  if (in(sx, sy, 5 + swing, 10, 7 + swing, 15) || in(sx, sy, 16 - swing, 10, 18 - swing, 15)) return base + 3;
  if (in(sx, sy, 9 + swing, 18, 11 + swing, 23) || in(sx, sy, 12 - swing, 18, 14 - swing, 23)) return base;
  return -1;
}

// `wide`: the same picture over 256 colours (each number spread out), so
// that the codes start at 9 bits.
std::unique_ptr<Document> BenchDocument(bool wide) {
  ScreenMode mode;
  mode.width = kSide;
  mode.height = kSide;
  auto d = MakeDocument(SystemProfile{}, mode);
  d->palettes[0].colours = BenchPalette();
  if (wide) d->palettes[0].colours.resize(256, Rgb{255, 255, 255});
  for (int32_t f = 1; f < kFrames; ++f) d->AddFrame(f, false);
  std::vector<uint8_t> ground(size_t(kSide) * kSide);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) ground[size_t(y) * kSide + size_t(x)] = GroundPixel(x, y);
  for (int32_t f = 0; f < kFrames; ++f) {
    d->SetCurrentFrame(f);
    d->frames[size_t(f)].duration = kDuration;
    std::vector<uint8_t> px = ground;
    for (int32_t s = 0; s < 8; ++s) {
      // Each walks its own line, some across and some down, wrapping round.
      const int32_t across = s % 2 == 0;
      const int32_t along = ((s * 37) + f * (2 + s % 3)) % (kSide + 24) - 24;
      const int32_t line = 12 + s * 29;
      const int32_t x0 = across ? along : line, y0 = across ? line : along;
      for (int32_t sy = 0; sy < 24; ++sy)
        for (int32_t sx = 0; sx < 24; ++sx) {
          const int32_t x = x0 + sx, y = y0 + sy;
          if (x < 0 || y < 0 || x >= kSide || y >= kSide) continue;
          const int32_t c = SpritePixel(sx, sy, (f / 2 + s) % 4, s % 5);
          if (c >= 0) px[size_t(y) * kSide + size_t(x)] = uint8_t(c);
        }
    }
    if (wide)
      for (uint8_t& p : px) p = uint8_t(p * 8 + 3);
    d->layers[0].pixels = std::move(px);
  }
  d->SetCurrentFrame(0);
  return d;
}

// The frames as single GIFs for ImageMagick, made once.
struct BenchFiles {
  fs::path folder;
  std::vector<fs::path> frames;
  std::string frameList;

  explicit BenchFiles(const Document& d) {
    folder = fs::temp_directory_path() / ("qrl_gif_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (int32_t f = 0; f < kFrames; ++f) {
      std::vector<uint8_t> bytes;
      std::string error;
      exporter::WriteGif(d.width, d.height, {d.FlattenFrame(f, ~0u)}, {kDuration}, {d.palettes[0].colours}, -1,
                         bytes, error);
      char name[32];
      std::snprintf(name, sizeof name, "f%02d.gif", f);
      frames.push_back(folder / name);
      std::ofstream(frames.back(), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      frameList += " '" + frames.back().string() + "'";
    }
  }
  ~BenchFiles() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

std::string Convert() { return fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert"; }

// The median times of two commands run in turn, so that both see the same
// load; 0 for a command that fails.
std::pair<double, double> CommandSeconds(const std::string& first, const std::string& second) {
  std::vector<double> times[2];
  bool failed[2] = {false, false};
  for (int i = 0; i < kToolRuns; ++i)
    for (int c = 0; c < 2; ++c) {
      const auto start = Clock::now();
      failed[c] = failed[c] || std::system((c == 0 ? first : second).c_str()) != 0;
      times[c].push_back(Seconds(Clock::now() - start));
    }
  return {failed[0] ? 0.0 : Median(times[0]), failed[1] ? 0.0 : Median(times[1])};
}

void BM_AnimatedGif(benchmark::State& state) {
  const auto d = BenchDocument(state.range(0) == 1);
  state.SetLabel(state.range(0) == 1 ? "256 colours" : "32 colours");
  std::vector<uint8_t> out;
  std::vector<uint8_t> merged;
  std::vector<double> times, mergedTimes, lzwTimes, flattenTimes;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<int32_t> delays(kFrames, kDuration);
  for (int32_t f = 0; f < kFrames; ++f) frames.push_back(d->FlattenFrame(f, ~0u));
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      std::string error;
      auto start = Clock::now();
      if (!exporter::WriteAnimatedGif(*d, ~0u, 0, -1, out, error)) {
        state.SkipWithError(error.c_str());
        return;
      }
      times.push_back(Seconds(Clock::now() - start));
      benchmark::DoNotOptimize(out.data());
      start = Clock::now();
      if (!exporter::WriteAnimatedGif(*d, ~0u, 0, -1, merged, error, true)) {
        state.SkipWithError(error.c_str());
        return;
      }
      mergedTimes.push_back(Seconds(Clock::now() - start));
      benchmark::DoNotOptimize(merged.data());
      std::vector<uint8_t> file;
      start = Clock::now();
      exporter::WriteGif(kSide, kSide, frames, delays, {d->palettes[0].colours}, -1, file, error);
      lzwTimes.push_back(Seconds(Clock::now() - start));
      benchmark::DoNotOptimize(file.data());
      start = Clock::now();
      for (int32_t f = 0; f < kFrames; ++f) d->FlattenFrame(f, ~0u, frames[size_t(f)]);
      flattenTimes.push_back(Seconds(Clock::now() - start));
    }
  }
  const double ours = Median(times);
  state.counters["seconds"] = ours;
  state.counters["lzw_s"] = Median(lzwTimes);
  state.counters["flatten_s"] = Median(flattenTimes);
  state.counters["KB"] = double(out.size()) / 1024.0;
  state.counters["merged_s"] = Median(mergedTimes);
  state.counters["merged_KB"] = double(merged.size()) / 1024.0;

  BenchFiles files(*d);
  const fs::path ourFile = files.folder / "ours.gif";
  std::ofstream(ourFile, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  // The same frames once more as one MIFF file (ImageMagick's own, read
  // with next to no work), so that its time is mostly the GIF's writing.
  const fs::path miff = files.folder / "frames.miff";
  std::system((Convert() + files.frameList + " '" + miff.string() + "' 2>/dev/null").c_str());
  const fs::path magickFile = files.folder / "magick.gif";
  const auto [magick, magickRead] =
      CommandSeconds(Convert() + " '" + miff.string() + "' -delay " + std::to_string(kDuration / 10) +
                         " -dispose Background -loop 0 '" + magickFile.string() + "' 2>/dev/null",
                     Convert() + " '" + miff.string() + "' null: 2>/dev/null");
  state.counters["magick_s"] = magick;
  state.counters["magick_read_s"] = magickRead;
  state.counters["ratio"] = magick > 0 ? ours / magick : 0.0;
  state.counters["write_ratio"] = magick > magickRead ? ours / (magick - magickRead) : 0.0;
  std::error_code ignored;
  state.counters["magick_KB"] = fs::exists(magickFile) ? double(fs::file_size(magickFile, ignored)) / 1024.0 : 0.0;

  const fs::path optimised = files.folder / "gifsicle.gif";
  const int status = std::system(("gifsicle -O2 '" + ourFile.string() + "' -o '" + optimised.string() +
                                  "' 2>/dev/null").c_str());
  const double gifsicle = status == 0 && fs::exists(optimised) ? double(fs::file_size(optimised, ignored)) / 1024.0 : 0.0;
  state.counters["gifsicle_KB"] = gifsicle;
  state.counters["size_ratio"] = gifsicle > 0 ? double(out.size()) / 1024.0 / gifsicle : 0.0;
  state.counters["merged_size_ratio"] = gifsicle > 0 ? double(merged.size()) / 1024.0 / gifsicle : 0.0;
  state.counters["load"] = bench::LoadAverage();
  // QRL_GIF_BENCH_KEEP=<folder> keeps the three files there to look into.
  if (const char* keep = std::getenv("QRL_GIF_BENCH_KEEP")) {
    const std::string tag = state.range(0) == 1 ? "256" : "32";
    fs::create_directories(keep, ignored);
    fs::copy_file(ourFile, fs::path(keep) / ("ours_" + tag + ".gif"), fs::copy_options::overwrite_existing, ignored);
    fs::copy_file(optimised, fs::path(keep) / ("gifsicle_" + tag + ".gif"), fs::copy_options::overwrite_existing,
                  ignored);
    std::ofstream(fs::path(keep) / ("merged_" + tag + ".gif"), std::ios::binary)
        .write(reinterpret_cast<const char*>(merged.data()), std::streamsize(merged.size()));
  }
}
BENCHMARK(BM_AnimatedGif)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qrl
