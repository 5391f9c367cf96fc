#pragma once
// The paint mixer's arithmetic beside its surface: where a drag lays its
// dabs, and which palette colour a mixed colour is nearest to as the eye sees.
#include <cstdint>
#include <vector>

#include "base/rgb.h"

namespace qrl {

struct MixPoint {
  double x = 0, y = 0;
};

// The dab points of a drag from `last` to `now` with a brush of `size`: the
// way is cut into n = max(1, whole part of distance / max(size / 3, 0.5))
// steps, and step i (1..n) lies at last + (i / n)(now - last).
std::vector<MixPoint> MixStrokePoints(MixPoint last, MixPoint now, double size);

// The palette colour nearest to `colour` by CIEDE2000 of their CIE L*a*b*
// values: the first of the smallest difference, with the difference in
// `difference`; colour 0 and 1e30 for an empty palette.
int32_t NearestColourSeen(const std::vector<Rgb>& palette, Rgb colour, double& difference);

// The words the mixer adds after a difference: ", too close to see" below 1,
// ", hard to see" below 2.3, else nothing.
const char* DifferenceWords(double difference);

}  // namespace qrl
