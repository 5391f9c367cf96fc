// Flood fill of a big single-colour layer, and many small commands through the
// registry's macro runner.
#include <benchmark/benchmark.h>

#include "commands/document_commands.h"
#include "document/document.h"
#include "document/undo_stack.h"
#include "base/shape_spans.h"

namespace {

// Colour numbers in a picture made here run from 0 to 15, so the commands below keep to that
// range.
std::unique_ptr<qrl::Document> Picture(int side) {
  qrl::ScreenMode mode;
  mode.width = side;
  mode.height = side;
  mode.maxColours = 16;
  return qrl::MakeDocument(qrl::SystemProfile{}, mode);
}

// Argument: the side of the square single-colour layer filled from its middle.
void BM_FloodFill(benchmark::State& state) {
  const int side = int(state.range(0));
  auto doc = Picture(side);
  std::vector<qrl::Span> spans;
  for (auto _ : state) {
    // clear() keeps the list's capacity, so later iterations mostly time the fill, not the growth
    // of the list.
    spans.clear();
    qrl::FloodFillSpans(doc->layers[0].pixels.data(), doc->width, doc->height, side / 2, side / 2, spans);
    benchmark::DoNotOptimize(spans.data());
  }
  state.SetItemsProcessed(state.iterations());
  // The whole layer is one colour, so each fill covers side x side pixels: 16,777,216 at 4096.
  // kIsRate divides the total by the elapsed time.
  state.counters["pixels/s"] = benchmark::Counter(double(doc->PixelCount()) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FloodFill)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DrawFillCommand4096(benchmark::State& state) {
  auto doc = Picture(4096);
  qrl::UndoStack undo;
  qrl::cmd::Registry registry;
  // The callbacks hold references to doc and undo, so both are declared before the registry and
  // outlive it.
  qrl::cmd::AddDocumentCommands(registry, {[&] { return doc.get(); }, [&] { return &undo; }, [] { return nullptr; }, {}});
  int colour = 1;
  for (auto _ : state) {
    qrl::cmd::Result r = registry.RunLine("draw.fill x=10 y=10 colour=" + std::to_string(colour));
    // Swapping between 1 and 2 keeps each fill from asking for the colour the previous one left.
    colour = colour == 1 ? 2 : 1;
    benchmark::DoNotOptimize(r.ok);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawFillCommand4096)->Unit(benchmark::kMillisecond);

void BM_DrawPixelLines(benchmark::State& state) {
  auto doc = Picture(256);
  qrl::UndoStack undo;
  qrl::cmd::Registry registry;
  qrl::cmd::AddDocumentCommands(registry, {[&] { return doc.get(); }, [&] { return &undo; }, [] { return nullptr; }, {}});
  std::string text;
  const int lines = 100000;
  // The text is built before timing. Lines go row by row over 65,536 pixels, then start again at
  // the top: pixel (0, 0) gets colour 1 at i = 0 and colour 2 at i = 65536, so the second pass
  // changes what it meets.
  for (int i = 0; i < lines; ++i)
    text += "draw.pixel x=" + std::to_string(i % 256) + " y=" + std::to_string((i / 256) % 256) + " colour=" +
            std::to_string(1 + i % 15) + "\n";
  for (auto _ : state) {
    qrl::cmd::Result r = registry.RunText(text);
    if (!r.ok) state.SkipWithError(r.message.c_str());
  }
  // An item is one command line, not one run of the text.
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_DrawPixelLines)->Unit(benchmark::kMillisecond);

}  // namespace
