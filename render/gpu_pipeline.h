#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/int_rect.h"

namespace qrl {

// The canvas side of the renderer: the shaders and fixed states that the canvas
// passes share. Every pass draws one full-screen triangle (no vertex buffer)
// into one target, with its parameter block as uniform block 0 and its
// textures from unit 0. One, owned by the App next to the Renderer; made after
// the interface's context exists and released by the App's shutdown. Main
// thread only.
struct GpuPipeline {
  uint32_t fullScreenVertex = 0;  // the shared vertex shader object
  uint32_t emptyVertexArray = 0;  // core profiles draw only with a vertex array bound
  uint32_t fillProgram = 0;       // one colour over the whole target
  uint32_t fillParams = 0;        // its 16-byte parameter block
  uint32_t compositeProgram = 0;  // the composite pass (render/composite_pass.h)
  uint32_t mapProgram = 0;        // the tile-map pass (render/map_pass.h)
  uint32_t linearClamp = 0;       // sampler: linear, clamped on every axis
  uint32_t filterPass = 0;        // the filter runner's 80-byte parameter block
  int32_t colourVision = 0;       // 0 normal vision, 1 to 4 the simulated kinds
  // The canvas is composited on the processor and goes up as one texture a
  // view (render/cpu_composite.h) instead of being drawn by the composite
  // shader: set by CreateShaders for drivers that draw with the processor
  // anyway (CanvasOnProcessor); tests set it to try either way.
  bool cpuCanvas = false;

  // The filter runner's working set (render/filter_runner.cpp).
  uint32_t filterProgram = 0;            // the filter passes (filter.frag)
  uint32_t filterTargets[3] = {};        // RGBA32F, picture size: 0 the source, 1 and 2 ping-pong
  uint32_t filterFramebuffers[3] = {};
  int32_t filterWidth = 0, filterHeight = 0;  // the size the targets were made for
  int32_t filterResult = 0;              // the target holding the last result
  uint32_t filterMask = 0;               // R8, 1 where the filter applies
  int32_t filterMaskWidth = 0, filterMaskHeight = 0;
  uint32_t filterCube = 0;               // 3D RGBA8, the colour cube of a colour-only filter
  int32_t filterCubeSize = 0;
  uint32_t filterSerial = 0;             // raised by every run and upload (the composite's AdjustSerial)

  // What one run is asked for: a filter kind as the runner numbers it (0
  // Blur ... 10 Posterise smoothly) and the settings' values.
  struct FilterRun {
    int32_t kind = 0;
    float a = 0, b = 0, mix = 1, c = 0;
    int32_t n = 0;
    uint32_t seed = 0;
    bool flag = false;
    bool hasArea = false;              // the selection's bounds, inclusive
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  // Runs the fixed program of passes of one filter over the picture (`rgba`:
  // four floats a pixel, colours 0..255, alpha 1 drawn or 0 see-through),
  // leaving the result in filterTargets[filterResult]. False (result 0) for a
  // size below 1, a source of the wrong size, an unknown kind or missing
  // targets.
  bool RunFilter(const std::vector<float>& rgba, int32_t width, int32_t height, const FilterRun& run);
  FilterRun filterRun;  // the run under way, whose values every pass writes
  // One pass of the filter shader from one target into another.
  void RunFilterPass(uint32_t mode, uint32_t radius, float amount, int32_t from, int32_t to);
  // The selection mask of the preview, one byte a pixel (non-zero inside).
  // False unless both sizes are positive and exactly width x height bytes are
  // given.
  bool UploadFilterMask(const std::vector<uint8_t>& mask, int32_t width, int32_t height);
  // The preview's colour cube, edge x edge x edge colours (red in the low
  // byte, red fastest). False unless exactly that many are given.
  bool UploadFilterCube(const std::vector<uint32_t>& cube, int32_t edge);
  // The texture holding the last result, 0 when that is the source itself.
  uint32_t FilterOutput() const { return filterResult > 0 ? filterTargets[filterResult] : 0u; }

  // Makes, in this order, the full-screen vertex shader, the vertex array, the
  // fill program with its block, the sampler, the filter block, then the
  // passes of MakeGpuPasses. Needs a current OpenGL 3.3 context. The first failure returns false with the
  // shader compiler's or linker's words in error; objects made before it stay
  // for Release. With `passesNow` false, on a driver that draws with the
  // processor (cpuCanvas), the passes wait until MakeGpuPasses is called:
  // the canvases are composited on the processor there, and the program's
  // start need not compile them.
  bool CreateShaders(std::string& error, bool passesNow = true);
  // Makes the composite, map and filter programs where they are not made yet;
  // true once all three are. After a failure (the words in error) it tries no
  // more until Release.
  bool MakeGpuPasses(std::string& error);
  bool gpuPassesFailed = false;

  // Links a program of the full-screen vertex shader and a fragment shader
  // source (GLSL 330). Returns 0 with the compiler's or linker's log in error.
  uint32_t MakeProgram(const char* fragmentSource, const char* name, std::string& error) const;

  // One full-screen pass: binds the framebuffer (0 = back buffer), a viewport of
  // width x height, no blending (or blending by `blendFactor` when given: colour
  // = source x factor + destination x (1 - factor), alpha = source; with
  // `sourceAlpha` the factor is the source's alpha instead), no culling,
  // no depth test, no scissor test (or, with `scissor`, only its pixels,
  // x1 and y1 inclusive, in framebuffer pixels), the program, the textures (2D)
  // from unit 0 with the sampler when `sampled`, the parameter block at binding
  // 0, draws three vertices, then unbinds the textures and the framebuffer.
  void RunPass(uint32_t program, uint32_t framebuffer, int32_t width, int32_t height,
               const std::vector<uint32_t>& textures, bool sampled, uint32_t params,
               const float* blendFactor = nullptr, bool sourceAlpha = false,
               const IntRect* scissor = nullptr) const;

  // Fills a target with one colour through the fill program.
  void Fill(uint32_t framebuffer, int32_t width, int32_t height, const float colour[4]) const;

  // Deletes every object made. Needs the context still current; safe twice.
  void Release();
  void ReleaseFilterObjects();  // the runner's targets, mask and cube
};

// Whether the canvas composites on the processor for the driver whose
// GL_RENDERER text is `renderer`: yes for Mesa's drivers that draw with the
// processor (the text names llvmpipe or softpipe), where a fragment shader
// that reads every layer of every pixel costs far more than the processor's
// own compositing; no for a graphics card. `forced`, the value of the
// environment variable QUOREL_CANVAS, overrides: "cpu" or "gpu" in any case;
// anything else is ignored. Null counts as empty.
bool CanvasOnProcessor(const char* renderer, const char* forced);

}  // namespace qrl
