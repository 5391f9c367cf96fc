/*
 * Links the Filter window to the graphics card through one pipeline. The hooks run a filter pass
 * or upload a mask or colour cube, and the results stay in the pipeline's fields. FilterPreviewOf
 * later reads those fields while a canvas is composited, fills the block's settings and lends the
 * textures. A preview must therefore have been run or uploaded before it can show.
 */
#include "panels/gpu_filter_hooks.h"

#include <algorithm>

#include "document/document.h"
#include "filters/filter_engine.h"

namespace qrl {

GpuPipeline::FilterRun FilterRunOf(const GpuFilterRequest& request) {
  GpuPipeline::FilterRun run;
  run.kind = request.pass;
  run.a = request.a;
  run.b = request.b;
  run.mix = request.mix;
  run.c = request.c;
  run.n = request.n;
  run.seed = request.seed;
  run.flag = request.flag;
  // An empty or reversed area leaves hasArea false and the bounds unset. Otherwise the last column
  // and row drop by one: 2 to 10 across becomes 2 to 9.
  run.hasArea = request.areaX1 > request.areaX0 && request.areaY1 > request.areaY0;
  if (run.hasArea) {
    run.x0 = request.areaX0;
    run.y0 = request.areaY0;
    run.x1 = request.areaX1 - 1;
    run.y1 = request.areaY1 - 1;
  }
  return run;
}

FilterPreviewTextures FilterPreviewOf(const FilterWindowState& f, const GpuPipeline& pipeline, const Session& session,
                                      const Document& d, CompositeParams& p) {
  if (!f.previewOnGpu || f.filterSession != &session) return {};
  const uint32_t output = pipeline.FilterOutput();
  const bool cube = f.gpuPreviewMode == 1 && pipeline.filterCube;
  // A result left from a picture of another size wouldn't line up with this canvas, so both sides
  // must match.
  const bool filtered =
      f.gpuPreviewMode == 2 && output && pipeline.filterWidth == d.width && pipeline.filterHeight == d.height;
  if (!cube && !filtered) return {};
  const bool masked = f.gpuPreviewMasked && pipeline.filterMask && pipeline.filterMaskWidth == d.width &&
                      pipeline.filterMaskHeight == d.height;
  p.AdjustOn = cube ? 1u : 2u;
  p.AdjustLayer = uint32_t(std::max(0, d.currentLayer));
  p.AdjustSize = uint32_t(pipeline.filterCubeSize);
  p.AdjustSerial = pipeline.filterSerial;
  p.AdjustRange = uint32_t(f.gpuPreviewRange) & 0xFFFFu;
  p.AdjustDither = f.gpuPreviewOrdered ? 1u : 0u;
  p.AdjustSpread = f.gpuPreviewSpread;
  p.AdjustMasked = masked ? 1u : 0u;
  FilterPreviewTextures lent;
  lent.cube = cube ? pipeline.filterCube : 0u;
  lent.mask = masked ? pipeline.filterMask : 0u;
  lent.filtered = filtered ? output : 0u;
  return lent;
}

GpuFilterHooks GpuFilterHooksOf(GpuPipeline& pipeline) {
  GpuFilterHooks hooks;
  GpuPipeline* p = &pipeline;
  hooks.run = [p](const GpuFilterRequest& request) {
    // A request without pixels returns false before the pointer is followed.
    return request.rgba && p->RunFilter(*request.rgba, request.width, request.height, FilterRunOf(request));
  };
  hooks.uploadMask = [p](const std::vector<uint8_t>& mask, int32_t w, int32_t h) {
    return p->UploadFilterMask(mask, w, h);
  };
  hooks.uploadCube = [p](const std::vector<uint32_t>& cube) {
    return p->UploadFilterCube(cube, kPreviewLatticeSide);
  };
  return hooks;
}

}  // namespace qrl
