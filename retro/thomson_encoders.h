#pragma once
// The Thomson screens. Both machines hold a screen in two 8,000-byte memories,
// 40 bytes a line: the MO5's form and colour memories, the TO8's RAM A and
// RAM B. In the two-colour mode each group of 8 x 1 pixels has a paper (its
// most used colour) and an ink (the next).
#include <cstdint>
#include <string>
#include <vector>

#include "retro/image.h"

namespace qrl::exporter {

// Exactly 320 x 200 in the MO5's 16 colours (nearest colour): the form
// memory (bits set where the ink shows), then the colour memory (ink x 16 +
// paper); 16,000 bytes. A group of eight pixels with more than two colours
// refuses the export.
bool WriteMo5Screen(const Image& image, std::vector<uint8_t>& out, std::string& error);

// 160 x 200 (bitmap 16), 640 x 200 (80 columns) or 320 x 200, which is the
// 8 x 1 two-colour mode or bitmap 4 by the screen mode's name and the
// colours used: RAM A, RAM B, then 16 palette entries (blue, then green x 16
// + red, 4 bits a gun); 16,032 bytes.
bool WriteTo8Screen(const Image& image, std::vector<uint8_t>& out, std::string& error);

}  // namespace qrl::exporter
