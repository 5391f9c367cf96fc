// The frame while painting a picture that textures a 3D model: a 320 x 200
// palette picture whose bottom layer is the texture of a 10,000-triangle ball
// (the 3D model window's model, its texture taken from the picture in front
// and following it), and a live 3D layer of that ball above it. Each
// iteration is one frame of a drag with a 16-pixel brush on the texture
// layer, as the editor runs it: the stroke's segment, the model window's
// follow-up (the texture taken again, the window's frames rendered when
// something changed) and the canvas's render pass, waited for with glFinish.
// Every 30th frame lets go of the button and starts the next stroke, so the
// frames after a release (when the window's frames follow the texture) are
// counted too. The window shows 8 directions at 96 x 96.
// Goal: every frame under 16 ms on software OpenGL: `ratio` is the frame
// that 99 in 100 stay under (`p99_ms`) over 16 ms, `longest_ratio` the
// longest frame's (on a shared machine one frame alone can be the machine's
// doing), `mean_ratio` the mean frame's; under 1 meets it. `release_ms` is
// the mean of the frames that let go of the button.
// `follow_ms` is the time from a release until the window's frames show the
// texture as painted. Needs a display (scripts/bench runs it on an X server
// of its own).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/gl_bench_app.h"
#include "app/models/model_module.h"
#include "render/canvas_textures.h"
#include "render/gl.h"
#include "panels/shell/window_parts.h"
#include "app/strokes/strokes_module.h"
#include "panels/canvas/canvas_windows.h"

namespace qrl {
namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr double kGoalMs = 16.0;

// A ball of 2 x 50 x 100 = 10,000 triangles with texture coordinates, as OBJ.
std::vector<uint8_t> BallObj() {
  constexpr int kStacks = 50, kSlices = 100;
  std::string s = "o ball\nusemtl skin\n";
  for (int i = 0; i <= kStacks; ++i)
    for (int j = 0; j <= kSlices; ++j) {
      const double a = M_PI * i / kStacks, b = 2 * M_PI * j / kSlices;
      s += "v " + std::to_string(std::sin(a) * std::cos(b)) + " " + std::to_string(std::cos(a)) + " " +
           std::to_string(std::sin(a) * std::sin(b)) + "\n";
      s += "vt " + std::to_string(double(j) / kSlices) + " " + std::to_string(1 - double(i) / kStacks) + "\n";
    }
  auto at = [](int i, int j) { return std::to_string(i * (kSlices + 1) + j + 1); };
  for (int i = 0; i < kStacks; ++i)
    for (int j = 0; j < kSlices; ++j) {
      const std::string a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      s += "f " + a + "/" + a + " " + b + "/" + b + " " + c + "/" + c + "\n";
      s += "f " + a + "/" + a + " " + c + "/" + c + " " + d + "/" + d + "\n";
    }
  return {s.begin(), s.end()};
}

void BM_PaintModelTexture(benchmark::State& state) {
  bench::WithGlApp(state, [&](App& app) {
    std::string error;
    auto document = bench::MakeBenchPicture(kWidth, kHeight);
    for (size_t i = 0; i < document->layers[0].pixels.size(); ++i) document->layers[0].pixels[i] = uint8_t(1 + i % 7);
    Session* session = app.AddSession(std::move(document));
    View* view = app.NewView(session);
    view->region = {0, 0, float(kWidth), float(kHeight), 1};
    view->target = std::make_shared<CanvasTarget>();
    view->target->ReserveTarget(Window(app).pipeline, kWidth, kHeight);

    ModelModule& models = *app.models;
    if (!models.LoadModel3DData(BallObj(), ".obj", "ball", {}, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    ModelWindowState& w = models.window;
    w.open = true;
    w.directions = 2;
    w.settings.width = w.settings.height = 96;
    const std::string textured = models.SetModelTexture(0, 0, "");
    const std::string placed = models.Model3DToLayer(kCentreObject, kCentreObject);
    if (!textured.empty() || !placed.empty()) {
      state.SkipWithError((textured + placed).c_str());
      return;
    }
    session->document->currentLayer = 0;
    app.strokes->tools.leftColour = 200;
    app.strokes->tools.paint.brush = Brush::BuiltIn(1, 8).Scaled(16, 16);
    models.RenderModelFrames(false);
    canvas_windows::RenderCanvases(app);
    glFinish();

    // One frame as the editor's loop runs it with the model window open.
    auto frame = [&](bool held) {
      models.leftButtonHeld = held;
      models.FollowLiveTextures();
      models.RenderModelFrames(true);
      canvas_windows::RenderCanvases(app);
      glFinish();
    };
    using Clock = std::chrono::steady_clock;
    const double cx = kWidth / 2.0, cy = kHeight / 2.0, radius = 60;
    double total = 0, longest = 0, follow = 0, releaseTotal = 0;
    std::vector<double> times;
    int64_t frames = 0, releases = 0;
    int i = 0;
    bool down = false;
    Clock::time_point released;
    uint64_t versionAtRelease = 0;
    bool waiting = false;
    for (auto _ : state) {
      const double a = ++i * 0.15;
      const int32_t x = int32_t(cx + radius * std::cos(a)), y = int32_t(cy + radius * std::sin(a));
      const Clock::time_point t0 = Clock::now();
      if (i % 30 == 0) {
        app.strokes->EndStroke();
        down = false;
        released = t0;
        versionAtRelease = w.previewVersion;
        waiting = true;
      } else if (!down) {
        app.strokes->BeginStroke(view, x, y, false);
        down = true;
      } else {
        app.strokes->UpdateStroke(x, y);
      }
      frame(down);
      const Clock::time_point t1 = Clock::now();
      if (waiting && w.previewVersion != versionAtRelease) {
        follow += std::chrono::duration<double, std::milli>(t1 - released).count();
        ++releases;
        waiting = false;
      }
      const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
      total += ms;
      longest = std::max(longest, ms);
      times.push_back(ms);
      if (i % 30 == 0) releaseTotal += ms;
      ++frames;
    }
    if (down) app.strokes->EndStroke();
    const double mean = total / double(std::max<int64_t>(1, frames));
    std::sort(times.begin(), times.end());
    const double p99 = times.empty() ? 0 : times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters["frame_ms"] = mean;
    state.counters["p99_ms"] = p99;
    state.counters["release_ms"] = releaseTotal / double(std::max<int64_t>(1, frames / 30));
    state.counters["longest_ms"] = longest;
    state.counters["follow_ms"] = follow / double(std::max<int64_t>(1, releases));
    state.counters["ratio"] = p99 / kGoalMs;
    state.counters["longest_ratio"] = longest / kGoalMs;
    state.counters["mean_ratio"] = mean / kGoalMs;
    state.counters["triangles"] = double(w.Model().triangles.size());
  });
}
BENCHMARK(BM_PaintModelTexture)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace qrl
