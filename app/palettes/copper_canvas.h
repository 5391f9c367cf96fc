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
struct Session;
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

// The per-line scroll and visibility of map layer `position` of a tile map
// for `lines` lines (the map's height): a texture of the session's, built
// again only when the changes naming that layer change. 0 when the copper
// does nothing to that layer (off, no lines, no scroll or hide change naming
// it) and on the software canvas, whose map drawing reads the copper from
// the document itself; the map pass then leaves its line table off.
uint32_t CopperLayerTexture(const GpuPipeline& pipeline, Session& session, int32_t position, int32_t lines);

}  // namespace qrl
