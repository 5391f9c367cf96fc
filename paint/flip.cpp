/*
 * Mirrors pixel buffers in place, one template serving both pixel widths, and wraps this for the
 * active layer with undo capture, a dirty box and the changed flag.
 */
#include "paint/flip.h"

#include <algorithm>
#include <cstddef>

#include "document/document.h"
#include "document/undo_stack.h"

namespace qrl {
namespace {

template <typename T>
void Flip(std::vector<T>& buffer, int32_t width, int32_t height, FlipAxis axis) {
  if (width < 1 || height < 1 || buffer.size() != size_t(width) * size_t(height)) return;
  const size_t w = size_t(width);
  const auto row = [&](int32_t y) { return buffer.begin() + std::ptrdiff_t(size_t(y) * w); };
  if (axis == FlipAxis::Across) {
    for (int32_t y = 0; y < height; ++y) std::reverse(row(y), row(y + 1));
  } else {
    // Half the rows are enough: of 5 rows, 0 swaps with 4 and 1 with 3, and row 2 stays.
    for (int32_t y = 0; y < height / 2; ++y) std::swap_ranges(row(y), row(y + 1), row(height - 1 - y));
  }
}

}  // namespace

void FlipPixels(std::vector<uint8_t>& pixels, int32_t width, int32_t height, FlipAxis axis) {
  Flip(pixels, width, height, axis);
}

void FlipPixels(std::vector<uint32_t>& pixels, int32_t width, int32_t height, FlipAxis axis) {
  Flip(pixels, width, height, axis);
}

void FlipActiveLayer(Document& doc, UndoStack& undo, FlipAxis axis) {
  Layer* layer = doc.ActiveLayer();
  if (!layer) return;
  const IntRect whole{0, 0, doc.width - 1, doc.height - 1};
  // Must run before the flips, which overwrite the pixels that undo has to bring back.
  undo.TouchRect(doc, whole);
  FlipPixels(layer->pixels, doc.width, doc.height, axis);
  FlipPixels(layer->rgba, doc.width, doc.height, axis);
  layer->dirty.Include(whole);
  doc.changed = true;
}

}  // namespace qrl
