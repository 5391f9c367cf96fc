// Painting on a 4096 x 4096 picture, each beside memset of the same bytes in
// the same run: a left-to-right and a radial gradient (the spans alone, and
// written into the layer inside an undo stroke), a freehand stroke of 1,000
// dabs of a 64-pixel round brush with undo capture, and the magic wand with
// the flood fill it should keep up with. Rates are in bytes (pixels) a second;
// a dab's time is the stroke's time over 1,000 ("items").
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/shape_spans.h"
#include "document/document.h"
#include "document/tests/test_pictures.h"
#include "document/undo_stack.h"
#include "paint/gradient.h"
#include "paint/magic_wand.h"
#include "paint/pixel_transform.h"
#include "paint/stroke_painting.h"
#include "paint/stroke_points.h"
#include "base/pixel_scale.h"

namespace qrl {
namespace {

constexpr int kSide = 4096;
constexpr int64_t kPixels = int64_t(kSide) * kSide;

std::unique_ptr<Document> Picture() {
  std::vector<Rgb> colours(256);
  for (int i = 0; i < 256; ++i) colours[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
  return testing::PalettePicture(kSide, kSide, colours);
}

std::vector<Span> WholePicture() {
  std::vector<Span> spans;
  RectangleSpans(0, 0, kSide - 1, kSide - 1, true, spans);
  return spans;
}

void BM_Memset(benchmark::State& state) {
  std::vector<uint8_t> bytes(static_cast<size_t>(kPixels));
  int value = 0;
  for (auto _ : state) {
    std::memset(bytes.data(), ++value & 255, bytes.size());
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_Memset)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: the gradient kind (0 left to right, 2 radial).
void BM_GradientSpans(benchmark::State& state) {
  const std::vector<Span> area = WholePicture();
  const GradientOptions o{int32_t(state.range(0)), 0, 0, 255, kSide / 3, kSide / 3};
  std::vector<ColourSpan> out;
  for (auto _ : state) {
    out.clear();
    GradientSpans(area, o, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
  state.counters["spans"] = double(out.size());
}
BENCHMARK(BM_GradientSpans)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_GradientFill(benchmark::State& state) {
  auto doc = Picture();
  UndoStack undo;
  PaintSettings settings;
  settings.fillKind = 1;
  settings.gradientKind = int32_t(state.range(0));
  settings.gradientDither = 0;
  settings.rangeFrom = 0;
  settings.rangeTo = 255;
  const std::vector<Span> area = WholePicture();
  const std::vector<Rgb> palette = doc->palettes[0].colours;
  const PaintOptions options = MakePaintOptions(settings, *doc, false, palette, nullptr, nullptr);
  const std::string label = "Fill";
  std::vector<ColourSpan> spans;
  for (auto _ : state) {
    spans.clear();
    FillSpans(settings, *doc, area, {kSide / 3, kSide / 3}, 1, spans);
    PaintSpans(*doc, undo, spans, options, false, nullptr, &label);
    state.PauseTiming();
    undo.ForgetOldest(undo.UndoList().size());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_GradientFill)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_FreehandDabs(benchmark::State& state) {
  constexpr int kDabs = 1000;
  auto doc = Picture();
  UndoStack undo;
  PaintSettings settings;
  settings.brush = Brush::BuiltIn(1, 32).Scaled(64, 64);  // built-in brushes stop at 32
  const std::vector<Rgb> palette = doc->palettes[0].colours;
  const PaintOptions options = MakePaintOptions(settings, *doc, false, palette, nullptr, nullptr);
  std::vector<ColourSpan> spans;
  for (auto _ : state) {
    undo.BeginStroke(*doc, "Freehand");
    for (int i = 1; i <= kDabs; ++i) {
      // A zigzag, one dab a point, 3 pixels apart.
      const Point current{100 + (i * 3) % 3800, 100 + (i / 1266) * 1200 + (i % 40) * 3};
      spans.clear();
      StrokeSegmentSpans(settings, *doc, false, current, current, 1, spans);
      PaintSpans(*doc, undo, spans, options, false, nullptr, nullptr);
    }
    undo.EndStroke(*doc);
    state.PauseTiming();
    undo.ForgetOldest(undo.UndoList().size());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kDabs);
}
BENCHMARK(BM_FreehandDabs)->Unit(benchmark::kMillisecond)->UseRealTime();

// A picture of stripes with gaps: most of it one joined area of colour 0.
std::unique_ptr<Document> Striped() {
  auto doc = Picture();
  auto& px = doc->layers[0].pixels;
  for (int y = 0; y < kSide; y += 16)
    for (int x = 0; x < kSide - 64; ++x) px[size_t(y) * kSide + x] = 7;
  return doc;
}

// Argument: 1 joined, 0 everywhere.
void BM_MagicWand(benchmark::State& state) {
  auto doc = Striped();
  WandOptions o;
  o.joined = state.range(0) != 0;
  for (auto _ : state) {
    const std::vector<uint32_t> values = WandValues(*doc, o);
    Selection s = WandSelect(*doc, values, values[1], 0, 1, o);
    benchmark::DoNotOptimize(s.mask.data());
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_MagicWand)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloodFillSpans(benchmark::State& state) {
  auto doc = Striped();
  std::vector<Span> spans;
  for (auto _ : state) {
    spans.clear();
    FloodFillSpans(doc->layers[0].pixels.data(), kSide, kSide, 0, 1, spans);
    benchmark::DoNotOptimize(spans.data());
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_FloodFillSpans)->Unit(benchmark::kMillisecond)->UseRealTime();

// One smear step dragged from inside a 1024 x 1024 picture to x = -64000:
// only the part of the line where the brush reaches the picture is walked
// (the goal: the same as a drag to the picture's edge, well under 1 ms).
void BM_SmearFarOffThePicture(benchmark::State& state) {
  auto doc = testing::PalettePicture(1024, 1024, std::vector<Rgb>(16));
  for (size_t i = 0; i < doc->layers[0].pixels.size(); ++i) doc->layers[0].pixels[i] = uint8_t(i % 15 + 1);
  const Brush brush = Brush::BuiltIn(0, 8);
  std::vector<ColourSpan> spans;
  for (auto _ : state) {
    spans.clear();
    SmearSpans(*doc, brush, Point{20, 500}, Point{int32_t(state.range(0)), 500}, spans);
    benchmark::DoNotOptimize(spans.data());
  }
}
BENCHMARK(BM_SmearFarOffThePicture)->Arg(-64000)->Arg(-20)->Unit(benchmark::kMicrosecond);

// A clean turn by 1 degree of a square block: the eight-times enlargement is
// sampled point by point, so memory stays at the block's padded square.
void BM_CleanTurn(benchmark::State& state) {
  const int32_t side = int32_t(state.range(0));
  std::vector<int64_t> block(size_t(side) * size_t(side), -1);
  for (int32_t y = side / 4; y < side * 3 / 4; ++y)
    for (int32_t x = side / 4; x < side * 3 / 4; ++x) block[size_t(y) * size_t(side) + size_t(x)] = (x / 8 + y / 8) % 5;
  for (auto _ : state) {
    int32_t w = 0, h = 0, ox = 0, oy = 0;
    const std::vector<int64_t> out = TransformPixels(block, side, side, 100, 100, 10, true, false, w, h, ox, oy);
    benchmark::DoNotOptimize(out.data());
  }
}
// 352: the largest the live preview turns clean; 560: the largest applied
// without the "Working" window.
BENCHMARK(BM_CleanTurn)->Arg(256)->Arg(352)->Arg(560)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qrl
