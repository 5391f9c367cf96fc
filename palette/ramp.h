#pragma once
#include <cstddef>
#include <vector>

#include "base/rgb.h"

namespace qrl {

// Blends the entries strictly between colours[from] and colours[to] evenly
// from one end colour to the other, each channel rounded to the nearest
// value. The ends may be given in either order; nothing changes when the
// larger end is not in the list or the ends are fewer than two apart.
void BlendRamp(std::vector<Rgb>& colours, size_t from, size_t to);

}  // namespace qrl
