#pragma once
// Where the layers of a tile map lie on the map's canvas: each layer's total
// offset through its chain of links (parallax), moving all layers at once,
// and aligning them to the canvas origin. A layer pixel is a canvas pixel
// plus the layer's total offset.
#include <cstdint>
#include <string>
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

// Moves every layer of the list by dx, dy canvas pixels: each layer's total
// offset becomes its old one minus (dx, dy). Unlinked layers take the move
// in their scroll; linked ones are settled through their links, one level a
// pass, 16 passes. Nothing for a move of (0, 0). Refuses, with a sentence
// and nothing moved, a move that would take a scroll past the 32-bit range;
// empty otherwise.
std::string ShiftMapLayers(std::vector<MapLayerInfo>& layers, int32_t dx, int32_t dy);

// Moves all layers of a gathered list so that the left-most and top-most
// layer that does not repeat and has cells starts at canvas (0, 0); nothing
// without such a layer. The refusal of ShiftMapLayers, else empty.
std::string AlignMapLayersToOrigin(std::vector<MapLayerInfo>& layers);

}  // namespace qrl
