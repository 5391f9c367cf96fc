#pragma once
// The Oric 1 and Atmos HIRES screen: 240 x 200 pixels in cells of 6 x 1, each
// cell a byte of six pixels in the line's ink and paper (or their inverse), or
// a serial attribute that changes the ink or the paper for the rest of the
// line and shows as paper itself.
#include <cstdint>
#include <string>
#include <vector>

#include "retro/image.h"

namespace qrl::exporter {

// Exactly 240 x 200 as 8,000 bytes, 40 a line. Colours go to the nearest of
// the Oric's eight; every line starts with white ink on black paper. Cells
// that can't be drawn with the line's colours become attributes; `lostCells`
// counts those of two colours or more, whose pixels show as paper.
bool WriteOricScreen(const Image& image, std::vector<uint8_t>& out, int32_t& lostCells, std::string& error);

}  // namespace qrl::exporter
