#pragma once
// The 256-bin histogram of a filter image, as the levels and curves editor
// shows it and its "Auto" reads it.
#include <array>
#include <cstdint>

#include "filters/filter_engine.h"

namespace qrl {

// Counts the image's pixels by channel (1 red, 2 green, 3 blue, any other
// value brightness 0.299 R + 0.587 G + 0.114 B): the 32-bit colours with
// alpha 128 or more when the image has them, else the colour numbers other
// than the see-through one through the palette (numbers past its end take
// its last colour; an empty palette counts nothing); only selected pixels
// when a selection with a non-empty rectangle is given.
void Histogram(const FilterImage& image, int32_t channel, std::array<uint32_t, 256>& counts);

}  // namespace qrl
