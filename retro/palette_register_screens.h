#pragma once
// Bitmap screens followed by the values of the machine's palette registers:
// the IBM PC's CGA and EGA, the Sam Coupe's mode 4, the Color Computer 3's
// GIME screens and the Enterprise's Nick chip modes. Each picks its bits a
// pixel from the picture's size, maps the colours (MapToModeColours), lays
// out the pixels and appends registers made from the palette; palette colours
// a register list asks for past the palette's end count as black.
#include <cstdint>
#include <string>
#include <vector>

#include "retro/image.h"

namespace qrl::exporter {

// 320 x 200 (4 colours, 2 bits a pixel) or 640 x 200 (2 colours): 16,384
// bytes, line y at (y / 2) x 80 + (y mod 2) x 8,192. With `withHeader` the
// seven bytes of a BASIC BSAVE of segment 0xB800 come first (0xFD, segment,
// offset 0 and length 0x4000, little-endian).
bool WriteCgaScreen(const Image& image, bool withHeader, std::vector<uint8_t>& out, std::string& error);

// 640 x 350, 640 x 200 or 320 x 200: four bit planes (blue, green, red,
// intensity), each height x width / 8 bytes, then 16 palette registers. The
// 200-line modes take the nearest of the 16 CGA colours and fixed registers
// (0-7, 16-23); the 350-line mode takes colour numbers 0-15 and registers
// made from the palette (2 bits a gun, rgbRGB).
bool WriteEgaScreen(const Image& image, std::vector<uint8_t>& out, std::string& error);

// Mode 4, exactly 256 x 192 in 16 colours: 24,576 bytes (4 bits a pixel, the
// left pixel high), then 16 registers, the nearest Sam colour to each of
// palette colours 0-15 (0 past the palette).
bool WriteSamMode4(const Image& image, std::vector<uint8_t>& out, std::string& error);

// A GIME screen: 160, 256 or 320 wide by 192, 200 or 225 at 4 bits a pixel;
// 640 x 200 at 2 bits when the picture uses or its palette holds more than two
// colours, else 1; 640 x 225 at 1. Then 16 palette registers: RGB monitor
// values (2 bits a gun), or the nearest of the 64 composite colours when the
// picture's machine is named as a composite one.
bool WriteCoco3Screen(const Image& image, std::vector<uint8_t>& out, std::string& error);

// Nick chip pixel data, 80 bytes a line for 256 lines: 640 wide in 2 colours,
// 320 in 4, 160 in 16, 80 in 256 (each byte a Nick colour). Below 256 colours
// the Nick colours of palette colours 0-7 follow, and at 16 colours FIXBIAS,
// taken from colour 8. `mismatches` counts colours 8-15 the picture uses that
// FIXBIAS's block can't show as they are (0 outside the 16-colour mode).
bool WriteEnterpriseScreen(const Image& image, std::vector<uint8_t>& out, int32_t& mismatches, std::string& error);

}  // namespace qrl::exporter
