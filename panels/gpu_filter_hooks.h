#pragma once
// The Filter window's preview hooks on the graphics card: the window side
// hands them to App::filters when the canvas is composited on the card.
#include "app/filters/filter_state.h"
#include "render/composite_pass.h"
#include "render/gpu_pipeline.h"

namespace qrl {

class Document;

// Hooks that run the preview through the pipeline's filter runner and upload
// its mask and colour cube. The pipeline must outlive them.
GpuFilterHooks GpuFilterHooksOf(GpuPipeline& pipeline);

// The runner's request for the preview's: the kind and settings as they are,
// the area (inclusive-exclusive there) as the inclusive bounds of the
// selection, none when it is empty.
GpuPipeline::FilterRun FilterRunOf(const GpuFilterRequest& request);

// The Filter window's live preview on the graphics card, for the views of the
// canvas it works on (`session`, showing document `d`): the colour cube of a
// colour-only filter (AdjustOn 1) or the filter runner's result (2) in place
// of the current layer, matched to the palette's range, with ordered
// dithering and the selection's mask as the window asks. Fills the block's
// filter-preview fields and returns the textures it lends the pass; leaves
// both alone when the preview is not on the card, is of another canvas, or
// its texture is missing or of another size.
FilterPreviewTextures FilterPreviewOf(const FilterWindowState& filters, const GpuPipeline& pipeline,
                                      const Session& session, const Document& d, CompositeParams& p);

}  // namespace qrl
