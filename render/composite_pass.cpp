#include "render/composite_pass.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "base/worker_pool.h"
#include "document/document.h"
#include "render/cpu_composite.h"
#include "render/gl.h"
#include "render/gpu_pipeline.h"
#include "render/shader_sources.h"

namespace qrl {

namespace {

// Composites of at most this many points run on the calling thread alone.
constexpr int64_t kInlineCompositePoints = 256 * 256;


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
  uint32_t program = pipeline.MakeProgram(shaders::CompositeFragment(), "composite.frag", error);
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

namespace {

// Reads one texture back whole (a read on a driver that draws with the
// processor is a copy); empty when its size is not the one expected.
template <class T>
void ReadTexture(GLenum kind, uint32_t texture, GLenum format, GLenum type, int32_t w, int32_t h, int32_t depth,
                 size_t perTexel, std::vector<T>& out) {
  out.clear();
  if (!texture) return;
  glBindTexture(kind, texture);
  GLint tw = 0, th = 0, td = 1;
  glGetTexLevelParameteriv(kind, 0, GL_TEXTURE_WIDTH, &tw);
  glGetTexLevelParameteriv(kind, 0, GL_TEXTURE_HEIGHT, &th);
  if (kind == GL_TEXTURE_3D) glGetTexLevelParameteriv(kind, 0, GL_TEXTURE_DEPTH, &td);
  if (tw == w && th == h && td == depth && w > 0 && h > 0) {
    out.resize(size_t(w) * size_t(h) * size_t(depth) * perTexel);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glGetTexImage(kind, 0, format, type, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
  }
  glBindTexture(kind, 0);
}

// The filter preview the software canvas reads: the lent textures read back
// once for each set of names and serial.
FilterPreviewPlanes PreviewPlanes(CpuTarget& cpu, const CompositeParams& params, const FilterPreviewTextures& lent,
                                  int32_t pictureWidth, int32_t pictureHeight) {
  const uint32_t names[3] = {params.AdjustOn == 1 ? lent.cube : 0u, params.AdjustMasked ? lent.mask : 0u,
                             params.AdjustOn == 2 ? lent.filtered : 0u};
  if (!std::equal(names, names + 3, cpu.previewNames) || cpu.previewSerial != params.AdjustSerial) {
    const int32_t edge = int32_t(params.AdjustSize);
    ReadTexture(GL_TEXTURE_3D, names[0], GL_RGBA, GL_UNSIGNED_BYTE, edge, edge, edge, 1, cpu.previewCube);
    ReadTexture(GL_TEXTURE_2D, names[1], GL_RED, GL_UNSIGNED_BYTE, pictureWidth, pictureHeight, 1, 1,
                cpu.previewMask);
    ReadTexture(GL_TEXTURE_2D, names[2], GL_RGBA, GL_FLOAT, pictureWidth, pictureHeight, 1, 4, cpu.previewFiltered);
    std::copy(names, names + 3, cpu.previewNames);
    cpu.previewSerial = params.AdjustSerial;
  }
  FilterPreviewPlanes planes;
  if (!cpu.previewCube.empty()) planes.cube = &cpu.previewCube;
  if (!cpu.previewMask.empty()) planes.mask = &cpu.previewMask;
  if (!cpu.previewFiltered.empty()) planes.filtered = &cpu.previewFiltered;
  return planes;
}

// Whether a change to some pixels of the picture changes only the points of
// the view that show them: not while line effects move layers about, nor while
// a true-colour adjustment layer filters the points of the view as a whole.
// Without the document (the card's canvas keeps none), the adjustment layers
// with tables are those the parameters name.
bool ChangesStayInPlace(const Document* document, const CompositeParams& params) {
  if (params.LineFxOn) return false;
  if (!document) return !params.TrueColour || !(params.AdjLayers & params.VisibleMask);
  if (!document->IsTrueColour()) return true;
  for (size_t i = 0; i < std::min<size_t>(document->layers.size(), 32); ++i)
    if ((params.VisibleMask >> i & 1u) && document->layers[i].kind == LayerKind::Adjustment) return false;
  return true;
}

// Drops empty rectangles and joins those that overlap, so that no point is
// composited twice.
void JoinOverlapping(std::vector<IntRect>& rects) {
  rects.erase(std::remove_if(rects.begin(), rects.end(), [](const IntRect& r) { return r.Empty(); }), rects.end());
  bool joined = true;
  while (joined) {
    joined = false;
    for (size_t i = 0; i < rects.size() && !joined; ++i)
      for (size_t j = i + 1; j < rects.size(); ++j)
        if (!rects[i].Intersect(rects[j]).Empty()) {
          rects[i].Include(rects[j]);
          rects.erase(rects.begin() + std::ptrdiff_t(j));
          joined = true;
          break;
        }
  }
}

// What a pass with `key` (its hash of all but the uploads) changes in the
// target besides the frame parts it was given, in target points within
// `view`: what the uploads since the last pass changed (`frames`, what frame
// changes sent up, counts only without frame parts). False when the change
// is not known so (the first pass, another canvas or key, changes that do
// not stay in place): then the whole view changes. Takes the parts given
// for this pass into `parts` (null: none given), and notes this pass as the
// last one.
bool ChangedBesidesParts(CanvasTarget& target, const GpuCanvas& canvas, const CompositeParams& params,
                         uint64_t key, const IntRect& view, std::optional<std::vector<IntRect>>& parts,
                         IntRect& frames, IntRect& besides) {
  CpuTarget& last = target.cpu;
  parts.reset();
  if (target.framePartsKnown) parts.emplace().swap(target.frameParts);
  target.framePartsKnown = false;
  const bool known = target.lastHash != 0 && key == last.key && canvas.id == last.canvasId &&
                     ChangesStayInPlace(canvas.document, params);
  if (known) {
    canvas.ChangedSince(last.uploadsSeen, frames, besides);
    if (!parts || frames.Empty()) besides.Include(frames);
    besides = TargetPixelsOf(besides, params).Intersect(view);
  }
  last.key = key;
  last.canvasId = canvas.id;
  last.uploadsSeen = canvas.uploads;
  return known;
}

// Notes in the target what this frame's pass changed besides its frame parts
// (CanvasTarget::changeKnown).
void NoteChange(CanvasTarget& target, bool known, const IntRect& besides) {
  target.changeKnown = known;
  target.changedTexels = known ? besides : IntRect{};
}

// The composite on the processor: the whole view when anything but the
// picture's pixels changed, else only the target pixels that show what the
// uploads since the last pass changed (of what frame changes sent up, the
// target's frame parts when it has them); then those rectangles go up.
void CompositeInSoftware(CanvasTarget& target, const GpuPipeline& pipeline, const GpuCanvas& canvas,
                         int32_t wantedWidth, int32_t wantedHeight, const CompositeParams& params,
                         const std::vector<Rgb>& colours, const FilterPreviewTextures& preview,
                         const std::vector<uint8_t>* alphas) {
  if (!canvas.document || !target.framebuffer || wantedWidth < 1 || wantedHeight < 1) return;
  const int32_t vw = std::min(target.width, wantedWidth), vh = std::min(target.height, wantedHeight);
  target.UploadPalette(pipeline, colours, alphas);
  const uint64_t h = CompositeHash(params, target.paletteUploads, canvas.uploads, target.copperVersion,
                                   target.lineFxVersion, vw, vh);
  if (h == target.lastHash) {
    NoteChange(target, true, IntRect{});
    return;
  }
  CpuTarget& cpu = target.cpu;
  const uint64_t key =
      CompositeHash(params, target.paletteUploads, 0, target.copperVersion, target.lineFxVersion, vw, vh);
  const IntRect view{0, 0, vw - 1, vh - 1};
  std::optional<std::vector<IntRect>> frameParts;
  IntRect frames, others;
  const bool known = ChangedBesidesParts(target, canvas, params, key, view, frameParts, frames, others);
  std::vector<IntRect> rects{view};
  if (known) {
    rects.clear();
    // Of what the frame changes sent up, only the parts that differ from the
    // frame last shown.
    if (frameParts && !frames.Empty())
      for (const IntRect& part : *frameParts) rects.push_back(TargetPixelsOf(part.Intersect(frames), params));
    rects.push_back(others);
    for (IntRect& r : rects) r = r.Intersect(view);
    JoinOverlapping(rects);
  }
  NoteChange(target, known, others);
  target.lastHash = h;
  target.viewWidth = vw;
  target.viewHeight = vh;
  ++target.draws;
  cpu.sentPoints = 0;
  if (rects.empty()) {
    cpu.pixels.clear();
    return;
  }

  const FilterPreviewPlanes planes =
      params.AdjustOn || params.AdjustMasked
          ? PreviewPlanes(cpu, params, preview, canvas.document->width, canvas.document->height)
          : FilterPreviewPlanes{};
  for (const IntRect& rect : rects) {
    {
      // A played frame's few changed rows: waking the worker threads would
      // cost more than compositing them here.
      std::optional<InlineWorkScope> inlineWork;
      if (int64_t(rect.Width()) * rect.Height() <= kInlineCompositePoints) inlineWork.emplace();
      CompositeOnProcessor(canvas, target, params, planes, rect);
    }
    cpu.sentPoints += cpu.pixels.size();
    glBindTexture(GL_TEXTURE_2D, target.target);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, rect.x0, rect.y0, rect.Width(), rect.Height(), GL_RGBA, GL_UNSIGNED_BYTE,
                    cpu.pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

}  // namespace

void Composite(CanvasTarget& target, const GpuPipeline& pipeline, uint32_t program, const GpuCanvas& canvas,
               int32_t wantedWidth, int32_t wantedHeight, const CompositeParams& params,
               const std::vector<Rgb>& colours, const FilterPreviewTextures& preview,
               const std::vector<uint8_t>* alphas) {
  if (pipeline.cpuCanvas) {
    CompositeInSoftware(target, pipeline, canvas, wantedWidth, wantedHeight, params, colours, preview, alphas);
    return;
  }
  if (!canvas.layers || !target.framebuffer || !program || wantedWidth < 1 || wantedHeight < 1) return;
  const int32_t vw = std::min(target.width, wantedWidth), vh = std::min(target.height, wantedHeight);
  target.UploadPalette(pipeline, colours, alphas);
  const uint64_t h = CompositeHash(params, target.paletteUploads, canvas.uploads, target.copperVersion,
                                   target.lineFxVersion, vw, vh);
  if (h == target.lastHash) {
    NoteChange(target, true, IntRect{});
    return;
  }
  {
    // The pass draws the whole view; where that differs from the last pass
    // is told to the window's redraw.
    const uint64_t key =
        CompositeHash(params, target.paletteUploads, 0, target.copperVersion, target.lineFxVersion, vw, vh);
    std::optional<std::vector<IntRect>> frameParts;
    IntRect frames, others;
    const bool known = ChangedBesidesParts(target, canvas, params, key, IntRect{0, 0, vw - 1, vh - 1}, frameParts,
                                           frames, others);
    NoteChange(target, known, others);
  }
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
