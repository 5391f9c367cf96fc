#pragma once
#include <cstdint>
#include <vector>

#include "document/document.h"

namespace qrl {

// The onion-skin planes of the `count` frames before (direction -1) or
// after (+1) the current one, farthest first so nearer frames cover them
// (at most 255 frames away, the most the distance byte holds):
// (distance << 8) | colour number for every shown pixel, or the 32-bit colour
// with its top byte replaced by the distance where alpha is 128 or more.
std::vector<uint16_t> OnionCaptureIndexed(const Document& doc, int32_t current, int32_t count, int32_t direction,
                                          bool wrap, uint32_t layerMask);
std::vector<uint32_t> OnionCaptureRgba(const Document& doc, int32_t current, int32_t count, int32_t direction,
                                       bool wrap, uint32_t layerMask);

}  // namespace qrl
