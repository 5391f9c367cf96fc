#pragma once
// Snapping many pixels to the nearest of a few colours by CIEDE2000, the
// difference the eye sees. Each distinct colour of the picture is weighed
// against the colours once, on every worker of the pool, so a photograph
// (far fewer distinct colours than pixels) costs what its colours cost.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/rgb.h"

namespace qrl {

// For each of `count` 32-bit pixels (red in the low byte, alpha in the high
// byte), the number of the colour nearest to it by CIEDE2000 of their CIE
// L*a*b* (RgbToLab, Ciede2000), the first of equally near colours winning,
// into `numbers`. Alpha plays no part, except that when `clearNumber` is 0 to
// 255 a pixel of alpha 0 takes that number unweighed. Returns false and writes
// nothing when there are no colours or more than 256.
bool SnapToColoursCiede2000(const uint32_t* pixels, size_t count, std::span<const Rgb> colours, uint8_t* numbers,
                            int32_t clearNumber = -1);

}  // namespace qrl
