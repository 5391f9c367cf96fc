#pragma once
// An OpenGL 3.3 core context on a hidden SDL window, with the canvas pipeline
// and the composite program made, for the tests and benchmarks of the canvas
// passes. Runs wherever the program itself runs (under Xvfb in CI).
#include <SDL.h>

#include <string>

#include "render/composite_pass.h"
#include "render/gpu_pipeline.h"
#include "render/renderer.h"

namespace qrl {

struct GlTestContext {
  SDL_Window* window = nullptr;
  Renderer renderer;
  GpuPipeline pipeline;
  uint32_t compositeProgram = 0;
  std::string error;

  // Opens the window and the context and makes the shaders (the composite
  // program among them). False with a
  // sentence in `error` when any of it cannot be had.
  bool Open() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      error = std::string("SDL could not start: ") + SDL_GetError();
      return false;
    }
    RequestGlAttributes();
    window = SDL_CreateWindow("canvas test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
      error = std::string("no window: ") + SDL_GetError();
      return false;
    }
    if (!renderer.Create(window, error)) return false;
    if (!pipeline.CreateShaders(error)) return false;
    QueryGpuLimits(true);
    compositeProgram = pipeline.compositeProgram;
    return compositeProgram != 0;
  }

  void Close() {
    pipeline.Release();
    renderer.Release();
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    SDL_Quit();
  }
};

}  // namespace qrl
