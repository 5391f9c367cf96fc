#pragma once
#include <cstdint>

#include "mapobjects/block_format.h"

namespace qrl {

// Two whole-number fields on one line under a label (the pair of a size),
// each kept within low..high, with a tooltip while either is hovered. True
// when a value changed.
bool InputSizePair(const char* label, int32_t& a, int32_t& b, int32_t low, int32_t high, const char* tooltip);

// The editors of every field of a block-map format: sizes, limits, what may be
// mirrored or recoloured, the words, layout, art, palette and compressions.
// Works on a copy and writes it back only when something changed (then true);
// an edited preset or saved format becomes "custom", a Free format stays Free.
bool DrawBlockFormatOptions(BlockFormat& format);

}  // namespace qrl
