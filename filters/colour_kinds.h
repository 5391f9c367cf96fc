#pragma once
// The maths of the kinds that change each colour by itself, the same wherever
// it stands (the colour-only kinds): run over a palette, a band of pixels or
// the preview lattice.
#include <cstddef>

#include "filters/filter_maths.h"
#include "filters/filter_settings.h"

namespace qrl {

// Runs a colour-only kind over n colours in place (not `mix`: the engine
// mixes). Any other kind changes nothing.
void FilterColours(const FilterSettings& settings, Rgbf* colours, size_t n);

}  // namespace qrl
