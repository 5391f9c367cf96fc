#pragma once
// For the benchmarks that draw: an OpenGL context of their own and an App
// with the canvas shaders, taken down in the right order after the case.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/app.h"
#include "document/document.h"
#include "render/gl_test_context.h"
#include "render/gpu_pipeline.h"
#include "panels/shell/window_parts.h"

namespace qrl::bench {

// A picture of `width` x `height` whose palette holds 256 distinct colours.
inline std::unique_ptr<Document> MakeBenchPicture(int32_t width, int32_t height) {
  ScreenMode mode;
  mode.width = width;
  mode.height = height;
  auto document = MakeDocument(SystemProfile{}, mode);
  document->palettes[0].colours.resize(256);
  for (int i = 0; i < 256; ++i) document->palettes[0].colours[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  return document;
}

// Runs `body(app)` on a new App whose shaders are made, inside an OpenGL
// context that outlives it; the case is skipped with the reason when either
// can't be had. The App's views, sessions and GL objects go before the
// context does.
template <class Body>
void WithGlApp(benchmark::State& state, Body&& body) {
  GlTestContext gl;
  if (!gl.Open()) {
    state.SkipWithError(gl.error.c_str());
    return;
  }
  {
    App app;
    std::string error;
    if (Window(app).pipeline.CreateShaders(error))
      body(app);
    else
      state.SkipWithError(error.c_str());
    app.workspace.views.clear();
    app.workspace.sessions.clear();
    Window(app).pipeline.Release();
  }
  gl.Close();
}

}  // namespace qrl::bench
