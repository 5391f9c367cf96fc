#pragma once
// The composite pass on the processor, for drivers that draw with the
// processor anyway (GpuPipeline::cpuCanvas): the picture the composite shader
// (composite_pass.h) draws for a view, worked out from the canvas's document,
// the holders' copies of the onion planes, tables and copper, and the view's
// palette, for one rectangle of the view's target. The layers are flattened by
// the core's compositing at the view's points (FlattenFrameGrid); the points
// the tool preview covers, and every point while line effects or the filter
// preview are on, follow the shader's rules point by point. Rows are spread
// over the worker pool. No OpenGL here.
#include <cstdint>
#include <vector>

#include "base/int_rect.h"
#include "render/composite_pass.h"

namespace qrl {

// The filter preview as the processor reads it: what the filter window's
// textures hold, or null where it lends none.
struct FilterPreviewPlanes {
  const std::vector<uint32_t>* cube = nullptr;  // AdjustSize^3 RGBA colours, red fastest
  const std::vector<uint8_t>* mask = nullptr;   // a byte a picture pixel, non-zero where the filter applies
  const std::vector<float>* filtered = nullptr; // four floats a picture pixel: colour (0-255) and alpha (0-1)
};

// The target pixels of a view whose picture pixel lies in picture rectangle r
// (inclusive), at the view's step and origin; empty when none does.
IntRect TargetPixelsOf(const IntRect& r, const CompositeParams& params);

// Composites the target pixels `rect` (inclusive) of one view: target pixel
// (i, j) shows picture pixel (OriginX + i x Step, OriginY + j x Step), with
// the canvas's document as its last UploadLayers left it, the canvas's onion
// planes and tables, the target's palette copy, copper and line tables, and
// `params` as the composite pass takes them. `target.cpu.pixels` becomes
// rect.Width() x rect.Height() opaque colours (red in the low byte), row by
// row; empty without the canvas's document or for an empty rectangle.
void CompositeOnProcessor(const GpuCanvas& canvas, CanvasTarget& target, const CompositeParams& params,
                          const FilterPreviewPlanes& preview, const IntRect& rect);

}  // namespace qrl
