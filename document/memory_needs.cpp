/*
 * Sizes come from one plane's bytes times layers, frames or both, and the refusals pass double
 * that size to MemoryRefusal.
 */
#include "document/memory_needs.h"

#include <algorithm>

#include "document/document.h"
#include "platform/memory_room.h"

namespace qrl {
namespace {

// Four bytes a pixel in true colour, else one: 100 by 50 gives 20000 or 5000. A negative side
// counts as zero, and 64-bit factors keep large pictures from overflowing an int.
uint64_t PlaneBytes(const Document& d) {
  return uint64_t(std::max(d.width, 0)) * uint64_t(std::max(d.height, 0)) * (d.IsTrueColour() ? 4 : 1);
}

}  // namespace

uint64_t FrameBytes(const Document& document) { return PlaneBytes(document) * document.layers.size(); }

uint64_t LayerBytes(const Document& document) {
  return PlaneBytes(document) * uint64_t(std::max(document.FrameCount(), 1));
}

uint64_t DocumentBytes(const Document& document) {
  return FrameBytes(document) * uint64_t(std::max(document.FrameCount(), 1));
}

std::string FrameRoomRefusal(const Document& document, uint64_t count) {
  // The frame itself and the copy its undo step keeps.
  return MemoryRefusal(2 * count * FrameBytes(document), count == 1 ? "A new frame" : "The new frames");
}

std::string LayerRoomRefusal(const Document& document) {
  return MemoryRefusal(2 * LayerBytes(document), "A new layer");
}

}  // namespace qrl
