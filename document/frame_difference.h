#pragma once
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

// Widens `into` to the pixels where two planes of width x height differ. A
// plane of another size counts as all `blank`.
void IncludeDifferences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint8_t blank, int32_t width,
                        int32_t height, IntRect& into);
void IncludeDifferences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t blank,
                        int32_t width, int32_t height, IntRect& into);

}  // namespace qrl
