#pragma once
// The copper on a canvas: before a view is composited, the render pass brings
// its per-line palettes and its per-line layer table up to date. Each table
// carries the hash of what it was built from and is built again only when
// that changes.
#include <cstdint>
#include <vector>

#include "base/rgb.h"

namespace qrl {

struct GpuPipeline;
struct View;

// The per-line palettes of the view's picture for `lines` lines from the
// colours it shows now, as the colour-vision mode shows them. False, building
// nothing, when the copper does not colour this picture (off, no changes, a
// true-colour picture, no lines): the composite then leaves it off.
bool UpdateCopperPalettes(const GpuPipeline& pipeline, View& view, const std::vector<Rgb>& colours, int32_t lines,
                          int32_t colourVision);

// The per-line scroll and visibility of the picture's first 32 layers. False
// when no change of the list (on, not empty) scrolls or hides one of them.
bool UpdateCopperLayerTable(const GpuPipeline& pipeline, View& view);

}  // namespace qrl
