#pragma once
// The Apple II's screens as their memory holds them: hi-res page 1 (280 x
// 192, colour made by where a dot lies and each byte's palette bit), lo-res
// text page 1 (40 x 48 big pixels of 16 colours) and double hi-res (140 x
// 192 in 16 colours over the auxiliary and main banks).
//
// A hi-res or double hi-res line y starts at (y mod 8) x 1024 + ((y / 8)
// mod 8) x 128 + (y / 64) x 40 of its 8K page; lo-res text row r at (r mod 8)
// x 128 + (r / 8) x 40 of the 1K page. The last 8 bytes of every 128 belong
// to no line and stay 0.
//
// The encoders map the picture's palette by nearest colour: hi-res to the
// eight hi-res colours (0 black, 1 green, 2 violet, 3 white, 4 black,
// 5 orange, 6 blue, 7 white), lo-res and double hi-res to the machine's 16.
// They return true with their bytes, or false with one sentence in `error`
// and `out` empty.
#include <cstdint>
#include <string>
#include <vector>

#include "retro/image.h"

namespace qrl::exporter {

// 280 x 192 as hi-res page 1 (8,192 bytes): byte j of a line holds pixels
// 7j to 7j + 6 in bits 0-6. White lights its dot anywhere, violet and blue
// on even columns, green and orange on odd ones; bit 7 is set when the byte
// holds orange or blue. A byte mixing green or violet with orange or blue is
// refused.
bool WriteAppleHiRes(const Image& image, std::vector<uint8_t>& out, std::string& error);

// How many pixels of a 280 x 192 picture have a colour that can't show on
// their column (violet or blue on an odd one, green or orange on an even
// one), which the machine shows as black; 0 for any other size.
int32_t CountAppleColumnClashes(const Image& image);

// 40 x 48 big pixels as lo-res text page 1 (1,024 bytes): text byte c of row
// r holds big pixel (c, 2r) in its low four bits and (c, 2r + 1) in its high.
bool WriteAppleLoRes(const Image& image, std::vector<uint8_t>& out, std::string& error);

// 140 x 192 as double hi-res (16,384 bytes: the auxiliary bank's 8K, then
// the main bank's). Pixel x of colour n lights dots 4x to 4x + 3 of the
// line's 560 from bits 0, 3, 2 and 1 of n; the dots go seven to a byte,
// alternately to the auxiliary and the main bank, bit 7 always clear.
bool WriteAppleDoubleHiRes(const Image& image, std::vector<uint8_t>& out, std::string& error);

}  // namespace qrl::exporter
