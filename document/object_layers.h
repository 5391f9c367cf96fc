#pragma once
// Object layers: how a text or shape object becomes a coverage mask, and how
// an object layer's pixels are made from its objects. The Document members
// that use these (RenderGeneratedLayer, RasteriseLayer) are declared in
// document.h and defined in object_layers.cpp.
//
// A coverage mask is width x height bytes, row by row: 0 empty, any other
// value covered (1 for hard edges, 0..255 for smoothed ones).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/int_rect.h"
#include "document/layer_object.h"
#include "platform/system_fonts.h"

namespace qrl {

// Draws a text in a system font; `matrix` is null for upright text, else
// m11, m12, m21, m22 with x' = m11 x + m12 y, y' = m21 x + m22 y. False when
// nothing was inked. The program installs one at start; without it texts in
// system fonts give empty masks.
using TextRenderHook = std::function<bool(const SystemTextRequest&, const double* matrix, SystemTextMask&)>;
void SetTextRenderHook(TextRenderHook hook);
const TextRenderHook& GetTextRenderHook();

// The coverage mask of a shape object at its box size.
std::vector<uint8_t> RasteriseShape(const LayerObject& object, int32_t& width, int32_t& height);
// The untransformed mask of a text or shape object. Texts in the built-in
// pixel fonts give an empty mask until those fonts exist.
std::vector<uint8_t> LayoutTextObject(const LayerObject& object, int32_t& width, int32_t& height);
// The mask of any object after its transforms, with its offset from the
// anchor. A model object gives its box fully covered.
std::vector<uint8_t> RenderTextLayer(const LayerObject& object, int32_t& width, int32_t& height, int32_t& dx,
                                     int32_t& dy);
// The rectangle the object covers; the empty rectangle (x, y, x - 1, y - 1)
// at its anchor when its mask is empty.
IntRect TextLayerBounds(const LayerObject& object);

}  // namespace qrl
