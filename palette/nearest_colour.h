#pragma once
#include <cstdint>
#include <vector>

#include "base/rgb.h"

// Finding the palette colour nearest to a colour, by the weighted distance the
// whole program uses (ColourDistance in base/rgb.h). Pure and thread-safe.
namespace qrl {

// The colour number of the palette entry nearest to the colour, skipping the
// entry at `skip` (the see-through colour number; -1 skips none); the first of
// equally near entries wins. -1 when no entry is left to choose.
int32_t NearestPaletteIndex(const std::vector<Rgb>& palette, Rgb colour, int32_t skip);

// A 32-bit colour (red in the lowest byte, alpha in the highest) with its red,
// green and blue replaced by those of the nearest palette entry, the entry at
// `seeThrough` skipped; its alpha stays. A colour with alpha 0 is returned as
// it is, and so is every colour when no entry is left to choose (an empty
// palette, or one holding only the see-through colour).
uint32_t NearestPaletteRgba(const std::vector<Rgb>& palette, int32_t seeThrough, uint32_t colour);

}  // namespace qrl
