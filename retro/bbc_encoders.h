#pragma once
// The BBC Micro and Electron screens: bitmap modes 0, 1, 2, 4 and 5 in screen
// memory's order of 8-byte character cells, and mode 7's teletext screen of
// 40 x 25 characters drawn with 2 x 3 mosaic blocks.
#include <cstdint>
#include <string>
#include <vector>

#include "retro/image.h"

namespace qrl::exporter {

// The screen mode the picture is for: 7 for 80 x 75; for a height of 256 the
// mode its screen mode's name gives ("Mode 1 ...") when the width is that
// mode's, otherwise the mode its width and number of colours suit; -1 when
// no mode fits.
int32_t BbcModeName(const Image& image);

// Mode 7: exactly 80 x 75 blocks as 1,000 bytes, 25 rows of 40 characters.
// Each character takes its most used colour other than black; a change of
// colour takes a character of its own (the blank one before, when there is
// one). `count` is the number of characters not drawn as painted.
bool WriteTeletextScreen(const Image& image, std::vector<uint8_t>& out, int32_t& count, std::string& error);

// The screen memory for the mode BbcModeName chooses: the teletext screen for
// mode 7, else 20,480 bytes (modes 0, 1 and 2) or 10,240 (modes 4 and 5) of
// logical colours. Mode 2 pictures with colours past 15 get the nearest of the
// eight physical colours instead of being refused.
bool WriteBbcScreen(const Image& image, std::vector<uint8_t>& out, std::string& error);

// The colours of the built-in BBC Micro: black, red, green, yellow, blue,
// magenta, cyan and white, also teletext's colour numbers.
std::vector<Rgb> BbcColours();

}  // namespace qrl::exporter
