#pragma once
// The TMS9918 video chip's tables (TI-99/4A, ColecoVision, SG-1000, Memotech
// MTX, MSX 1): the Graphics II screen, 16 x 16 sprites and the multicolour
// screen, plus two MSX files made from the Graphics II screen, a BLOAD file
// of video memory and a cassette image with a viewer.
//
// Every encoder maps the picture's palette to the chip's 16 colours (the
// TI-99/4A's built-in table) by nearest colour. Colour 0 is transparent and
// colour 1 black; both are black in the table.
//
// The encoders return true with their bytes, or false with one sentence in
// `error` and every output empty.
#include <cstdint>
#include <string>
#include <vector>

#include "retro/image.h"

namespace qrl::exporter {

// A 256 x 192 picture as Graphics II: a pattern table and a colour table of
// 6,144 bytes each, the byte of character row r, column c, line j at
// (r x 32 + c) x 8 + j (the name table holding 0-255 in each third). Each
// 8 x 1 line shows two colours: the most used is the background, the other
// the foreground (set pattern bits); transparent is written as black.
bool WriteTmsScreen(const Image& image, std::vector<uint8_t>& patterns, std::vector<uint8_t>& colours,
                    std::string& error);

// The Graphics II screen as an MSX BLOAD file of video memory 0x0000-0x37FF
// (14,343 bytes): patterns, the name table 0-255 three times, a sprite
// attribute table that shows no sprite, then the colours.
bool WriteMsxScreen2File(const Image& image, std::vector<uint8_t>& out, std::string& error);

// 16 x 16 sprites cut from a picture whose sides are multiples of 16, in
// reading order: 32 pattern bytes each (the quarters top left, bottom left,
// top right, bottom right) and one colour byte each. Colour number 0 is
// see-through; a sprite's other pixels must share one colour (black, and a
// sprite with nothing solid, is colour 1).
bool WriteTmsSprites(const Image& image, std::vector<uint8_t>& patterns, std::vector<uint8_t>& colours,
                     std::string& error);

// 64 x 48 big pixels as the multicolour mode's pattern table (1,536 bytes)
// and the name table that goes with it (768 bytes): name row b, column l
// holds (b / 4) x 32 + l; each pattern byte is two big pixels, the left in
// the high four bits.
bool WriteTmsMulticolour(const Image& image, std::vector<uint8_t>& patterns, std::vector<uint8_t>& names,
                         std::string& error);

// The Graphics II screen with a 42-byte Z80 viewer as one binary file on an
// MSX cassette image, loading and running at 0x9000 (BLOAD "CAS:",R): the
// viewer sets screen 2 and copies the tables into video memory. `name` is
// the file's name on tape, its first six bytes kept and padded with spaces.
bool WriteMsxTape(const Image& image, const std::string& name, std::vector<uint8_t>& out, std::string& error);

}  // namespace qrl::exporter
