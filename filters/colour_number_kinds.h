#pragma once
// The filter kinds that work on a palette picture's colour numbers directly,
// so they never invent a colour: Replace colours, Gradient map, Rotate and
// Auto-shade.
#include <cstdint>
#include <vector>

#include "filters/filter_engine.h"

namespace qrl {

// Runs Replace colours (17), Gradient map (18), Rotate (19) or Auto-shade
// (20) into `out` (width x height colour numbers, which the caller fills
// with a copy of the input first) and returns true; false for any other
// kind, or an image without a palette or whose pixels do not match its size,
// with `out` untouched. Pixels outside the selection are the caller's to put
// back.
bool ApplyFilterToColourNumbers(const FilterImage& image, const FilterSettings& settings,
                                std::vector<uint8_t>& out);

// The 4 x 4 ordered-dither offset of a pixel for the gradient map: in -0.5..0.5.
float GradientBayerOffset(int32_t x, int32_t y);

}  // namespace qrl
