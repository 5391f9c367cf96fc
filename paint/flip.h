#pragma once
#include <cstdint>
#include <vector>

namespace qrl {

class Document;
class UndoStack;

enum class FlipAxis : uint8_t {
  Across,      // left to right
  UpsideDown,  // top to bottom
};

// Mirrors a width x height picture held row by row. A buffer of any other
// length (a layer that keeps no pixels of this kind) is left as it is.
void FlipPixels(std::vector<uint8_t>& pixels, int32_t width, int32_t height, FlipAxis axis);
void FlipPixels(std::vector<uint32_t>& pixels, int32_t width, int32_t height, FlipAxis axis);

// Mirrors the active layer's colour numbers and 32-bit colours inside the
// stroke open on `undo` (the whole picture is captured first), marks the layer
// for the canvas and the document changed. Nothing without an active layer.
void FlipActiveLayer(Document& doc, UndoStack& undo, FlipAxis axis);

}  // namespace qrl
