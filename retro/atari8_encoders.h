#pragma once
// The Atari 400 / 800 / XL / XE bitmap screens: Graphics 8 (320 x 192, two
// colours), 15 (160 x 192, four), 7 (160 x 96, four) and 9 (80 x 192, sixteen
// shades of one hue) as screen data of 40 bytes a line, the values of their
// colour registers, and a single-density ATR disk that boots straight into
// the picture with no DOS.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "retro/image.h"

namespace qrl::exporter {

// 8, 15, 7 or 9: the mode the screen-mode name asks for ("Graphics n ...")
// when the picture has that mode's size, else the mode of the picture's size;
// -1 for a size none of them has.
int32_t AtariGraphicsMode(const Image& image);

// The screen data, 40 bytes a line: pixels are colour registers (a two- or
// four-colour range check of the colour numbers), or in Graphics 9 the
// luminance of each palette colour's nearest Atari colour. False with a
// sentence and `out` empty for a size no mode has or a colour out of range.
bool WriteAtariScreen(const Image& image, std::vector<uint8_t>& out, std::string& error);

// The Atari colour value (hue in the high four bits, luminance in the low
// four) nearest to palette colour `paletteIndex`; 0 when the palette has no
// such colour or the built-in machine is missing.
int32_t NearestAtariColour(const Image& image, int32_t paletteIndex);

// The nearest Atari colours of palette colours 0-3: the values for registers
// 712 (background), 708, 709 and 710, in that order.
std::array<uint8_t, 4> AtariColourRegisters(const Image& image);

// The ".atr" file: a disk whose boot sectors set up the display list and
// colour registers and show the screen. False with a sentence and `out`
// empty when the screen can't be made or the boot image would take 256
// sectors or more.
bool WriteAtariBootDisk(const Image& image, std::vector<uint8_t>& out, std::string& error);

// The ATR image of boot sectors: the 16-byte header, then the sectors padded
// with zeros to at least 720 sectors of 128 bytes and to a whole sector.
std::vector<uint8_t> AtrBootDisk(const std::vector<uint8_t>& sectors);

}  // namespace qrl::exporter
