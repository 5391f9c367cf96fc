// A freehand stroke's frame: from a pointer move to the canvas target updated.
// Each iteration is one frame of a drag with a 64-pixel brush on a 4096 x
// 4096 picture of 8 layers: StrokeModule::UpdateStroke paints the segment into the
// layer (undo capture, paint modes, span writing), then canvas_windows::RenderCanvases
// uploads the changed rectangle and composites the view's target, waited for
// with glFinish. The view shows the canvas area of the main window at its
// starting size, at zoom 1 and at zoom 8. The counters "paint_ms" and
// "render_ms" split each frame's time. Needs a display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "bench/gl_bench_app.h"
#include "render/canvas_textures.h"
#include "render/gl.h"
#include "panels/shell/window_parts.h"
#include "app/strokes/strokes_module.h"
#include "panels/canvas/canvas_windows.h"

namespace qrl {
namespace {

constexpr int kSide = 4096, kLayers = 8;
constexpr int kAreaWidth = 1280, kAreaHeight = 800;

void BM_PointerMoveToCanvas(benchmark::State& state) {
  const int zoom = int(state.range(0));
  bench::WithGlApp(state, [&](App& app) {
    auto document = bench::MakeBenchPicture(kSide, kSide);
    while (int(document->layers.size()) < kLayers) document->AddLayer("");
    uint32_t s = 1;
    for (Layer& l : document->layers) {
      l.pixels.resize(document->PixelCount());
      for (uint8_t& p : l.pixels) {
        s = s * 1664525u + 1013904223u;
        p = (s >> 24) < 16 ? uint8_t(s >> 8) : 0;
      }
    }
    document->currentLayer = kLayers - 1;
    Session* session = app.AddSession(std::move(document));
    View* view = app.NewView(session);
    // The part of the picture the window shows, from its middle.
    const int w = kAreaWidth / zoom, h = kAreaHeight / zoom;
    const int x0 = (kSide - w) / 2, y0 = (kSide - h) / 2;
    view->region = {float(x0), float(y0), float(w), float(h), 1};
    view->target = std::make_shared<CanvasTarget>();
    view->target->ReserveTarget(Window(app).pipeline, w, h);
    app.strokes->tools.leftColour = 200;
    app.strokes->tools.paint.brush = Brush::BuiltIn(1, 32).Scaled(64, 64);
    canvas_windows::RenderCanvases(app);
    glFinish();

    const double cx = x0 + w / 2.0, cy = y0 + h / 2.0, radius = std::min(w, h) * 0.3;
    app.strokes->BeginStroke(view, int32_t(cx + radius), int32_t(cy), false);
    using Clock = std::chrono::steady_clock;
    double paint = 0, render = 0;
    int i = 0;
    for (auto _ : state) {
      const double a = ++i * 0.15;
      const Clock::time_point t0 = Clock::now();
      app.strokes->UpdateStroke(int32_t(cx + radius * std::cos(a)), int32_t(cy + radius * std::sin(a)));
      const Clock::time_point t1 = Clock::now();
      canvas_windows::RenderCanvases(app);
      glFinish();
      const Clock::time_point t2 = Clock::now();
      paint += std::chrono::duration<double, std::milli>(t1 - t0).count();
      render += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    app.strokes->EndStroke();
    state.counters["paint_ms"] = paint / std::max(1, i);
    state.counters["render_ms"] = render / std::max(1, i);
    state.counters["composite"] = Window(app).pipeline.cpuCanvas ? 0 : 1;  // 1: the shader, 0: the processor
  });
}
BENCHMARK(BM_PointerMoveToCanvas)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace qrl
