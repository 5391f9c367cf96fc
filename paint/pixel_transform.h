#pragma once
// Stretching and turning a block of lifted pixels without blending colours:
// the selection transform's preview and its apply both come here.
#include <cstdint>
#include <functional>
#include <vector>

namespace qrl {

// The block (width x height values, row by row; negative = empty, else a
// colour number, or a 32-bit colour in a true-colour picture) stretched to
// the per cents and turned clockwise by `tenths` of a degree, by the brush's
// nearest-pixel resize and rotation, or for a clean turn sampled from an
// eight-times Scale2x enlargement (which needs one colour number the block
// leaves free; without one the turn is plain). Returns the new block (-1
// empty; true colours come back fully opaque) with its size and the offset
// of its top-left corner from the old block's, which keeps the two centred.
// A block that does not match its size comes back unchanged. `report`, when
// given, hears the clean turn's part done (0..1); when it returns false the
// turn stops early and the block that comes back is incomplete.
std::vector<int64_t> TransformPixels(const std::vector<int64_t>& block, int32_t width, int32_t height,
                                     int32_t widthPercent, int32_t heightPercent, int32_t tenths, bool clean,
                                     bool trueColour, int32_t& outWidth, int32_t& outHeight, int32_t& offsetX,
                                     int32_t& offsetY, const std::function<bool(double)>& report = nullptr);

}  // namespace qrl
