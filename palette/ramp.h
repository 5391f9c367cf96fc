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


// One step of a ramp between two colours at t (0 at `start`, 1 at `end`).
// Straight: each gun is start + t (end - start), rounded to nearest (halves
// away from zero) and clamped to 0..255. Round the hue: both ends in HSV, an
// end of saturation at most 0.0001 taking the other end's hue (the start
// settled first), the hue difference brought into -180..180, and hue,
// saturation and value each interpolated.
Rgb RampColour(Rgb start, Rgb end, double t, bool roundTheHue);

}  // namespace qrl
