#include "render/composite_pass.h"

#include <algorithm>
#include <cstring>

#include "render/gl.h"
#include "render/gpu_pipeline.h"

namespace qrl {

namespace {

constexpr uint64_t kFnvPrime = 1099511628211ull;
constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// Texture units of the composite shader. The two onion slots read either form
// (colour numbers in R16UI, colours in RGBA8UI) through one integer sampler
// each, so the pass needs 15 units: OpenGL 3.3 promises 16.
enum Unit : int {
  kLayers = 0,
  kPalette,
  kOverlay,
  kOnion,
  kOnionNext,
  kLayersRgba,
  kOverlayRgba,
  kAdjustLut,
  kAdjustMask,
  kFilterOut,
  kAdjMap,
  kAdjLut,
  kCopperPal,
  kCopperRow,
  kLineFx,
  kUnitCount
};

constexpr const char* kUnitNames[kUnitCount] = {
    "Layers",      "Palette",   "Overlay",   "Onion",  "OnionNext", "LayersRgba", "OverlayRgba", "AdjustLut",
    "AdjustMask",  "FilterOut", "AdjMap",    "AdjLut", "CopperPal", "CopperRow",  "LineFx"};

struct Binding {
  GLenum target;
  uint32_t texture;
  bool filtered;
};

}  // namespace

uint32_t MakeCompositeProgram(const GpuPipeline& pipeline, std::string& error) {
  if (QueryGpuLimits().maxFragmentUnits < kUnitCount) {
    error = "The graphics driver offers fewer texture units than the canvas needs.";
    return 0;
  }
  uint32_t program = pipeline.MakeProgram(CompositeFragmentSource(), "composite.frag", error);
  if (!program) return 0;
  // Units by name: the order in which a driver lists its uniforms is its own.
  glUseProgram(program);
  for (int unit = 0; unit < kUnitCount; ++unit) {
    GLint at = glGetUniformLocation(program, kUnitNames[unit]);
    if (at >= 0) glUniform1i(at, unit);
  }
  GLuint block = glGetUniformBlockIndex(program, "CompositeParams");
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(program, block, 0);
  glUseProgram(0);
  return program;
}

uint64_t CompositeHash(const CompositeParams& params, uint64_t paletteUploads, uint64_t canvasUploads,
                       uint64_t copperVersion, uint64_t lineFxVersion, int32_t viewWidth, int32_t viewHeight) {
  uint64_t h = (paletteUploads * kFnvPrime) ^ (canvasUploads * kGolden);
  if (params.CopperOn) h ^= copperVersion * 0xC2B2AE3D27D4EB4Full;
  if (params.LineFxOn) h ^= lineFxVersion * 0x165667B19E3779F9ull;
  uint32_t words[52];
  static_assert(sizeof words == sizeof(CompositeParams));
  std::memcpy(words, &params, sizeof words);
  for (uint32_t w : words) h = (h ^ w) * kFnvPrime;
  h ^= (uint64_t(uint32_t(viewWidth)) << 32) + uint64_t(uint32_t(viewHeight));
  return h;
}

void Composite(CanvasTarget& target, const GpuPipeline& pipeline, uint32_t program, const GpuCanvas& canvas,
               int32_t wantedWidth, int32_t wantedHeight, const CompositeParams& params,
               const std::vector<Rgb>& colours, const FilterPreviewTextures& preview) {
  if (!canvas.layers || !target.framebuffer || !program || wantedWidth < 1 || wantedHeight < 1) return;
  const int32_t vw = std::min(target.width, wantedWidth), vh = std::min(target.height, wantedHeight);
  target.UploadPalette(pipeline, colours);
  const uint64_t h = CompositeHash(params, target.paletteUploads, canvas.uploads, target.copperVersion,
                                   target.lineFxVersion, vw, vh);
  if (h == target.lastHash) return;
  target.lastHash = h;
  target.viewWidth = vw;
  target.viewHeight = vh;

  glBindBuffer(GL_UNIFORM_BUFFER, target.compositeParams);
  glBufferData(GL_UNIFORM_BUFFER, sizeof params, &params, GL_DYNAMIC_DRAW);  // a fresh store, as a discard
  glBindBuffer(GL_UNIFORM_BUFFER, 0);

  const OnionSlot& before = canvas.onion[0];
  const OnionSlot& after = canvas.onion[1];
  Binding bindings[kUnitCount] = {
      {GL_TEXTURE_2D_ARRAY, canvas.layers, false},
      {GL_TEXTURE_2D, target.palette, false},
      {GL_TEXTURE_2D, canvas.overlay, false},
      {GL_TEXTURE_2D, before.texture, false},
      {GL_TEXTURE_2D, after.texture, false},
      {GL_TEXTURE_2D_ARRAY, canvas.layersRgba, false},
      {GL_TEXTURE_2D, canvas.overlayRgba, false},
      {GL_TEXTURE_3D, params.AdjustOn == 1 ? preview.cube : 0u, true},
      {GL_TEXTURE_2D, params.AdjustMasked ? preview.mask : 0u, false},
      {GL_TEXTURE_2D, params.AdjustOn == 2 ? preview.filtered : 0u, false},
      {GL_TEXTURE_2D_ARRAY, (params.AdjLayers || params.BlendLayers) ? canvas.adjMap : 0u, false},
      {GL_TEXTURE_3D, params.AdjLayers ? canvas.adjLut : 0u, true},
      {GL_TEXTURE_2D, params.CopperOn ? target.copperPal : 0u, false},
      {GL_TEXTURE_2D, params.CopperOn ? target.copperRow : 0u, false},
      {GL_TEXTURE_2D, params.LineFxOn ? target.lineFx : 0u, false},
  };

  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, vw, vh);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glUseProgram(program);
  for (int unit = 0; unit < kUnitCount; ++unit) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(bindings[unit].target, bindings[unit].texture);
    glBindSampler(GLuint(unit), bindings[unit].filtered ? pipeline.linearClamp : 0);
  }
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, target.compositeParams);
  glBindVertexArray(pipeline.emptyVertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  // Unbound again so that the next pass may read what this one wrote.
  for (int unit = kUnitCount - 1; unit >= 0; --unit) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(bindings[unit].target, 0);
    glBindSampler(GLuint(unit), 0);
  }
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  ++target.draws;
}

}  // namespace qrl
