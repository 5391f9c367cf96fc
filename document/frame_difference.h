#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/int_rect.h"

namespace qrl {

class Document;

// The pixels of the picture that may look different between frame `other`
// and the current frame when the layers of `layerMask` show: the bounds of
// the pixels where some shown layer differs. The whole picture when that
// cannot be told from the pixels alone (a frame with colours of its own, a
// shown object or adjustment layer, an unknown frame); empty when the two
// look the same.
IntRect FrameDifference(const Document& document, int32_t other, uint32_t layerMask);

// The same pixels as a few rectangles, so that sprites moving apart over a
// picture are redrawn where they were and are rather than over the bounds of
// them all: the bounds of the differing pixels within each 16 x 16 cell,
// joined where they touch or where their bounds cost no more than the two,
// then joined closest first down to kMostFrameParts. Empty when the two look
// the same; the whole picture alone where FrameDifference says so, and the
// bounds alone when too many cells differ to be worth telling apart.
inline constexpr size_t kMostFrameParts = 8;
std::vector<IntRect> FrameDifferenceParts(const Document& document, int32_t other, uint32_t layerMask);

// Widens `into` to the pixels where two planes of width x height differ. A
// plane of another size counts as all `blank`.
void IncludeDifferences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint8_t blank, int32_t width,
                        int32_t height, IntRect& into);
void IncludeDifferences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t blank,
                        int32_t width, int32_t height, IntRect& into);

}  // namespace qrl
