#pragma once
// The VIC-20's screen: no bitmap, so a picture becomes 22 x 23 redefined
// 8 x 8 characters. Hi-res (176 x 184) gives each character its own ink
// (0-7) on the screen's background; multicolour (88 x 184, pixels twice as
// wide) adds the border and auxiliary colours, shared by the whole screen.
// The three shared colours are chosen so that the fewest pixels are lost.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "retro/image.h"

namespace qrl::exporter {

// A screen as the VIC-20 holds it.
struct Vic20Screen {
  std::vector<uint8_t> characters;   // 8 bytes a character, in the order first met
  std::vector<uint8_t> screenCodes;  // 506: each cell's character, row after row
  std::vector<uint8_t> colourRam;    // 506: each cell's ink, plus 8 in multicolour
  uint8_t register36879 = 0;         // background x 16 + border + 8
  uint8_t register36878 = 0;         // auxiliary x 16 in multicolour, else 0
  int32_t lostCells = 0;             // cells with pixels none of their colours shows
};

// How many pixels of one cell have each of the VIC-20's 16 colours.
using Vic20CellCounts = std::array<int32_t, 16>;

// The cell's ink: the colour 0-7 with the most pixels that isn't the
// background, border or auxiliary colour (the lower of equals); -1 when the
// cell has no such pixel.
int32_t Vic20CellInk(const Vic20CellCounts& cell, int32_t background, int32_t border, int32_t auxiliary);

// The cell's pixels whose colour is none of background, border, auxiliary
// and ink (-1: no ink).
int32_t Vic20LostPixels(const Vic20CellCounts& cell, int32_t background, int32_t border, int32_t auxiliary,
                        int32_t ink);

// The screen of a 176 x 184 (hi-res) or 88 x 184 (multicolour) picture, its
// colours mapped to the VIC-20's nearest. Cells the hardware can't show are
// drawn as near as it allows and counted in `lostCells`. False with a
// sentence and `screen` empty for another size or more than 256 different
// characters.
bool WriteVic20Screen(const Image& image, Vic20Screen& screen, std::string& error);

}  // namespace qrl::exporter
