#pragma once
// Where the layers of a tile map lie on the map's canvas: each layer's total
// offset through its chain of links (parallax), moving all layers at once,
// and aligning them to the canvas origin.
#include <cstdint>
#include <vector>

#include "mapobjects/map_layer.h"

namespace qrl {

// The layer's total offset in pixels: its own scroll plus its linked layers'
// scrolls, each scaled by the ratios of the layers below it in the chain and
// rounded by itself (halves away from zero). At most 16 scrolls are added; a
// link to itself or back to the start ends the chain. Layer pixel = canvas
// pixel + offset. Both 0 for an index outside the list; sums past the 32-bit
// range are held at its ends.
void MapLayerOffset(const std::vector<MapLayerInfo>& layers, int32_t index, int32_t& x, int32_t& y);

}  // namespace qrl
