#pragma once
#include <cstdint>

#include "base/rgb.h"

namespace qrl {

// One palette swatch: an opaque square of `side` pixels in the colour, with a
// thin border, and marks: the accent frame round it (`frame`, the left
// drawing colour), a triangle in the text colour at its bottom-right corner
// (`bottomRight`, the right colour) and a white one at its top-left corner
// (`topLeft`, the see-through colour). Returns 0 when clicked with the left
// button, 1 with the right, -1 otherwise. Window side only.
int32_t ColourFieldWidget(const char* id, Rgb colour, float side, bool frame, bool bottomRight, bool topLeft);

}  // namespace qrl
