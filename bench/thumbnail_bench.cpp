// The Frames panel's thumbnail strip: every frame of a 1024 x 1024, 8-layer
// animation flattened and sampled down to 64 x 64. The counter
// "per_thumbnail" is the time one frame's thumbnail takes.
#include <benchmark/benchmark.h>

#include "document/frame_thumbnails.h"
#include "document/tests/test_pictures.h"

namespace {

std::unique_ptr<qrl::Document> Animation(int32_t frames, bool trueColour) {
  std::vector<qrl::Rgb> colours;
  for (int i = 0; i < 256; ++i) colours.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  auto d = qrl::testing::PalettePicture(1024, 1024, colours, 8);
  if (trueColour) {
    d->colourMode = qrl::ColourMode::TrueColour;
    for (qrl::Layer& l : d->layers) l.rgba.assign(d->PixelCount(), 0u);
  }
  for (int32_t f = 1; f < frames; ++f) d->AddFrame(f, false);
  uint32_t x = 1;
  for (int32_t f = 0; f < frames; ++f) {
    d->SetCurrentFrame(f);
    for (qrl::Layer& l : d->layers)
      for (size_t i = 0; i < d->PixelCount(); ++i) {
        x = x * 1664525u + 1013904223u;
        // Mostly see-through above the bottom layer, as painted layers are.
        const bool shown = (x >> 28) < 5 || &l == &d->layers[0];
        l.pixels[i] = shown ? uint8_t(x >> 20) : 0;
        if (trueColour) l.rgba[i] = shown ? (x | 0xFF000000u) : 0u;
      }
  }
  d->SetCurrentFrame(0);
  return d;
}

void Thumbnails(benchmark::State& state) {
  const int32_t frames = int32_t(state.range(0));
  const bool trueColour = state.range(1) != 0;
  const auto d = Animation(frames, trueColour);
  const uint32_t mask = d->VisibleLayerMask();
  for (auto _ : state) {
    const qrl::FrameThumbnails t = qrl::MakeFrameThumbnails(*d, mask, nullptr);
    benchmark::DoNotOptimize(t.rgba.data());
  }
  state.counters["per_thumbnail"] =
      benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// 64 palette frames (512 MB of layers); true colour at 8 frames (256 MB).
BENCHMARK(Thumbnails)->Args({64, 0})->Args({8, 1})->Unit(benchmark::kMillisecond);

// One step of a stroke on one frame of 64 followed by bringing the strip up
// to date, as the Frames panel does while the user paints: only the painted
// frame's thumbnail is drawn again (the goal: about one frame's thumbnail,
// not 64).
void ThumbnailsWhilePainting(benchmark::State& state) {
  const auto d = Animation(64, false);
  const uint32_t mask = d->VisibleLayerMask();
  qrl::UndoStack undo;
  qrl::ThumbnailStrip strip;
  uint64_t edits = 0;
  qrl::UpdateThumbnailStrip(strip, *d, mask, nullptr, 0, undo, edits);
  d->SetCurrentFrame(5);
  uint8_t colour = 1;
  for (auto _ : state) {
    undo.BeginStroke(*d, "Paint");
    undo.TouchRect(*d, qrl::IntRect{0, 0, 63, 63});
    d->layers[0].pixels[0] = colour++;
    ++edits;
    undo.EndStroke(*d);
    qrl::UpdateThumbnailStrip(strip, *d, mask, nullptr, 0, undo, edits);
    benchmark::DoNotOptimize(strip.pictures.rgba.data());
  }
}
BENCHMARK(ThumbnailsWhilePainting)->Unit(benchmark::kMillisecond);

}  // namespace
