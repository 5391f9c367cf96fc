#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "base/int_rect.h"
#include "paint/colour_spans.h"

namespace qrl {

class Document;

// The names the Paint options window shows for the modes and textures.
extern const char* const kPaintModeNames[6];
extern const char* const kPaintTextureNames[4];

// Applies the stroke's options to a tool's colour spans and appends the spans
// finally to write into the active layer (blend -1, no rgb, strength 255; a
// 32-bit colour on a true-colour picture, a colour number otherwise). Reads
// the layer as it is and never writes it: the six paint modes, the stencil
// (palette pictures only), the selection, the textures, partial strength and
// true-colour spans on palette pictures, every mixed colour matched back to
// the shown palette. Spans are clipped to the picture first.
void PaintSpansBlended(const Document& doc, const std::vector<ColourSpan>& spans, const PaintOptions& options,
                       std::vector<ColourSpan>& out);

// Draws a shape four times larger through `generator(scale, list)` and
// appends its smoothed-edge spans: solid runs where a pixel is (nearly) fully
// covered, one-pixel spans of partial strength on the edges. `smoothing` 0
// gives crisp edges, 100 lets the strength follow the coverage. Only pixels
// inside `clip` (the picture) are counted, one row at a time, so working
// memory stays within a row of the clip whatever the shape's size; the
// generator should clip its spans to the scaled clip too.
using ShapeGenerator = std::function<void(int32_t scale, std::vector<ColourSpan>& out)>;
void SmoothShapeSpans(const ShapeGenerator& generator, int32_t colour, int32_t smoothing, const IntRect& clip,
                      std::vector<ColourSpan>& out);

}  // namespace qrl
