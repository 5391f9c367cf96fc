// Merging a layer down and drawing object layers, on pictures of the sizes
// people paint: a 1024 x 1024 two-layer picture, and a text in a system font.
#include <benchmark/benchmark.h>

#include "document/merge_down.h"
#include "document/object_layers.h"
#include "document/tests/test_pictures.h"
#include "platform/system_fonts.h"

namespace {

// Fills both layers from one generator with a fixed start, so every call gives the same picture,
// while the two layers differ because the sequence runs on from one to the next.
std::unique_ptr<qrl::Document> TwoLayers(bool trueColour, qrl::BlendMode mode, int opacity) {
  std::vector<qrl::Rgb> colours;
  for (int i = 0; i < 256; ++i) colours.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  auto d = qrl::testing::PalettePicture(1024, 1024, colours, 2);
  if (trueColour) d->colourMode = qrl::ColourMode::TrueColour;
  uint32_t x = 1;
  for (qrl::Layer& l : d->layers) {
    l.rgba.resize(d->PixelCount());
    for (size_t i = 0; i < d->PixelCount(); ++i) {
      x = x * 1664525u + 1013904223u;
      // The palette number is the top byte, as the low bits of such a generator repeat after short
      // periods; the first x, 1015568748, gives 60.
      l.pixels[i] = uint8_t(x >> 24);
      l.rgba[i] = x;
    }
  }
  d->layers[1].blend = mode;
  // Opacity must lie in 0 to 255, or the cast wraps it.
  d->layers[1].opacity = uint8_t(opacity);
  return d;
}

void MergeDown(benchmark::State& state) {
  const bool trueColour = state.range(0) != 0;
  const auto mode = qrl::BlendMode(state.range(1));
  const auto source = TwoLayers(trueColour, mode, 200);
  for (auto _ : state) {
    // Merging changes the document, so each pass needs a fresh copy, made with the clock stopped.
    state.PauseTiming();
    qrl::Document d = *source;
    state.ResumeTiming();
    std::string error;
    qrl::MergeDown(d, 1, error);
    benchmark::DoNotOptimize(d.layers[0].pixels.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 1024);
}
// The first argument picks true colour (1) or palette (0), the second is the BlendMode's number.
BENCHMARK(MergeDown)->Args({0, 0})->Args({0, 3})->Args({1, 0})->Args({1, 3})->Unit(benchmark::kMillisecond);

void SystemFontText(benchmark::State& state) {
  qrl::SystemTextRequest r;
  r.text = "The quick brown fox\njumps over the lazy dog";
  r.face = "DejaVu Sans";
  r.size = int32_t(state.range(0));
  r.smooth = true;
  for (auto _ : state) {
    // A new mask each pass keeps one pass from reusing another's buffer.
    qrl::SystemTextMask out;
    std::string error;
    benchmark::DoNotOptimize(qrl::RenderSystemText(r, out, error));
  }
}
BENCHMARK(SystemFontText)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void RenderShapeLayer(benchmark::State& state) {
  auto d = qrl::testing::PalettePicture(1024, 1024, {{0, 0, 0}, {255, 255, 255}, {128, 0, 0}}, 2);
  d->layers[1].kind = qrl::LayerKind::Objects;
  for (int i = 0; i < 20; ++i) {
    qrl::LayerObject o;
    o.kind = qrl::LayerObject::Shape;
    o.shape = qrl::LayerObject::Ellipse;
    o.smooth = true;
    // Each ellipse is offset by 40 and 30, far less than its 300 x 200 size, so neighbours
    // overlap; the last is at 760, 570.
    o.x = i * 40, o.y = i * 30, o.width = 300, o.height = 200;
    d->layers[1].objects.push_back(o);
  }
  for (auto _ : state) d->RenderGeneratedLayer(1);
}
BENCHMARK(RenderShapeLayer)->Unit(benchmark::kMillisecond);

}  // namespace
