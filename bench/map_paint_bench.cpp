// Painting a tile stroke on the largest map, with its undo step.
//
// Each iteration is one stroke of 1000 cells on a 4096 x 4096-cell map, as
// the map canvas makes it: StampBrush of a 1 x 1 brush at every cell of a
// line, into a cell journal; at the end of the stroke PushMapCellStep (which
// makes the stroke's delta from the journal) pushes one undo step; then the
// step is undone and redone. Goal: the whole under 2 ms (`ratio` is the
// stroke's time over 2 ms; under 1 meets it). Lines: across (1000 x 1
// cells), and at 45 degrees (the journal's touched rectangle is 1000 x 1000
// cells). The counters split the time: `paint_ms` (the stamps), `step_ms`
// (delta and push), `undo_ms`, `redo_ms`.
//
// Undo memory: `delta_bytes_per_cell` is the size of the delta the step
// keeps (its (value, count) pairs) over the cells the stroke changed;
// `journal_bytes_per_cell` the saved 32 x 32 blocks the stroke held while it
// ran, over the same cells. Every case gives the load average (`load`).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/bench_support.h"
#include "document/document.h"
#include "document/map_cells.h"
#include "document/map_data.h"
#include "document/undo_stack.h"

namespace qrl {
namespace {

constexpr int32_t kMapSide = 4096;
constexpr int32_t kStrokeCells = 1000;
constexpr double kGoalMs = 2.0;

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_MapPaintStroke(benchmark::State& state) {
  const bool diagonal = state.range(0) != 0;
  MapData map;
  map.liveMap.Reset(kMapSide, kMapSide);
  std::vector<MapCell> line;
  for (int32_t i = 0; i < kStrokeCells; ++i) line.push_back({1500 + i, 1500 + (diagonal ? i : 0)});
  UndoStack undo;
  Document document;
  uint64_t edits = 0;
  TileBrush brush;
  double paint = 0, step = 0, undoMs = 0, redoMs = 0, total = 0;
  int32_t strokes = 0;
  for (auto _ : state) {
    // Every stroke paints another tile, so each one changes all its cells.
    brush.cells[0] = TileCell{strokes % 7 + 1};
    const auto start = std::chrono::steady_clock::now();
    CellJournal journal = CellJournal::For(map.liveMap);
    for (const MapCell& c : line) StampBrush(map.liveMap, brush, c.x, c.y, &journal, nullptr);
    const double painted = MsSince(start);
    PushMapCellStep(undo, map, edits, journal, "Paint tiles");
    const double stepped = MsSince(start);
    undo.Undo();
    const double undone = MsSince(start);
    undo.Redo();
    const double redone = MsSince(start);
    paint += painted;
    step += stepped - painted;
    undoMs += undone - stepped;
    redoMs += redone - undone;
    total += redone;
    ++strokes;
  }
  // One more stroke, measured for its memory.
  brush.cells[0] = TileCell{strokes % 7 + 1};
  CellJournal journal = CellJournal::For(map.liveMap);
  int32_t changed = 0;
  for (const MapCell& c : line) changed += StampBrush(map.liveMap, brush, c.x, c.y, &journal, nullptr) ? 1 : 0;
  const CellDelta delta = journal.MakeDelta(map.liveMap.cells);
  const double deltaBytes = double(delta.capacity() * sizeof(CellDelta::value_type));
  double journalBytes = 0;
  for (const auto& block : journal.savedBlocks) journalBytes += double(block.second.capacity() * sizeof(TileCell));

  const double n = double(std::max(strokes, 1));
  state.counters["stroke_ms"] = total / n;
  state.counters["goal_ms"] = kGoalMs;
  state.counters["ratio"] = total / n / kGoalMs;
  state.counters["paint_ms"] = paint / n;
  state.counters["step_ms"] = step / n;
  state.counters["undo_ms"] = undoMs / n;
  state.counters["redo_ms"] = redoMs / n;
  state.counters["delta_bytes_per_cell"] = deltaBytes / std::max(changed, 1);
  state.counters["journal_bytes_per_cell"] = journalBytes / std::max(changed, 1);
  state.counters["changed_cells"] = changed;
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_MapPaintStroke)->ArgName("diagonal")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qrl
