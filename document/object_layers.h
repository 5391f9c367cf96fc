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
#include "document/model_asset.h"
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

// A new object for the add buttons and for drops on the canvas: kind -1 a
// text "Text"; 0, 1, 2 a rectangle, ellipse or line 32 wide and 24 high (16
// for a line), filled unless a line. Its top-left corner is (x, y); its colour
// number is `colourIndex` and its 32-bit colour `rgba` when that has an alpha
// byte, else opaque white.
LayerObject MakeTextObject(int32_t kind, int32_t x, int32_t y, int32_t colourIndex, uint32_t rgba);

// Takes the object at `from` out of the list and puts it at `to` of the
// shortened list, so it ends at `to` and those between shift by one. Nothing
// when an index is out of range.
void MoveObjectInList(int32_t from, int32_t to, std::vector<LayerObject>& list);

// The object's row in the objects list: a text's first line (cut to 28 bytes
// and "...", or "(empty text)"), a shape's name and size ("Ellipse 32 x 24"),
// a model's "3D ", its asset's name (or "(missing model)") and size.
std::string ObjectRowLabel(const LayerObject& object, const std::vector<ModelAsset>& assets);

}  // namespace qrl
