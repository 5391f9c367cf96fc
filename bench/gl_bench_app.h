#pragma once
// For the benchmarks that draw: an OpenGL context of their own and an App
// with the canvas shaders, taken down in the right order after the case.
#include <benchmark/benchmark.h>

#include <string>

#include "app/app.h"
#include "render/gl_test_context.h"
#include "render/gpu_pipeline.h"

namespace qrl::bench {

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
    if (app.pipeline.CreateShaders(error))
      body(app);
    else
      state.SkipWithError(error.c_str());
    app.views.clear();
    app.sessions.clear();
    app.pipeline.Release();
  }
  gl.Close();
}

}  // namespace qrl::bench
