#pragma once
// Android's 9-patch pictures: a sprite with a one-pixel frame round it whose
// opaque black pixels mark, along the top and left, the columns and rows that
// stretch, and along the bottom and right the content area. Pixels are 32-bit
// colours, red in the lowest byte and alpha in the highest.
#include <cstdint>
#include <string>
#include <vector>

#include "sprites/sheet_packer.h"

namespace qrl {

// The (w + 2) x (h + 2) picture of a w x h sprite with borders left, top,
// right, bottom: the sprite at 1, 1, the stretching columns marked along the
// top, the stretching rows down the left, the whole content along the bottom
// and the right; the corners see-through.
std::vector<uint32_t> BuildNinePatchPixels(const std::vector<uint32_t>& pixels, int32_t w, int32_t h, int32_t left,
                                           int32_t top, int32_t right, int32_t bottom);

// A sprite read from a ".9.png": when its frame is a 9-patch frame (every
// frame pixel see-through or opaque black, and a mark along the top or the
// left), it becomes the picture inside the frame with its four borders, ".9"
// is taken out of its name, and the result is true. Otherwise false and the
// sprite as it was.
bool StripNinePatchBorder(PackSprite& sprite);

// The file name, in any case, ends in ".9.png" after something.
bool IsNinePatchName(const std::string& path);

}  // namespace qrl
