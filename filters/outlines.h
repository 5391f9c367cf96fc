#pragma once
// Finding the outline pixels of painted art: dark lines, edges or the rim of
// the painted area.
#include <cstdint>
#include <vector>

#include "base/rgb.h"

namespace qrl {

// 0 dark lines, 1 edges, 2 shape edges; any other value acts as 0.
enum class OutlineKind : int32_t { DarkLines = 0, Edges = 1, ShapeEdges = 2 };

// One byte a pixel, 1 for an outline pixel: `pixels` and `mask` (non-zero =
// painted) must each hold width x height entries, else the result is all 0.
// Negative sizes count as 0. `threshold` is "Darker by" for dark lines and
// "Edge strength" for edges.
std::vector<uint8_t> ExtractOutlines(const std::vector<Rgb>& pixels, const std::vector<uint8_t>& mask, int32_t width,
                                     int32_t height, int32_t kind, float threshold);

}  // namespace qrl
