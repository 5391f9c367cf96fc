#pragma once
// Lifting the outlines of a pixel layer onto a layer of their own.
#include <cstdint>
#include <string>

namespace qrl {

class Document;

// Finds the outlines of layer `source` (its current-frame pixels) by `kind`
// and `threshold` (filters/outlines.h) and paints them on a new layer
// "Outlines" just above it: in their own colours, or in colour number
// `colour` (palette) or the 32-bit colour `rgba` made opaque (true colour).
// With `takeOff` the outline pixels leave the source: shape edges become
// unpainted, other kinds take the commonest colour around them. Returns the
// new layer's index, or -1 with a sentence in `error` and the document
// unchanged. Records no undo step (the caller does).
int32_t MakeOutlineLayers(Document& document, int32_t source, int32_t kind, float threshold, bool ownColours,
                          int32_t colour, uint32_t rgba, bool takeOff, std::string& error);

}  // namespace qrl
