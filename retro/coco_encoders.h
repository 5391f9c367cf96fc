#pragma once
// The Dragon 32 / 64 and the Tandy Color Computer 1 / 2 screens (one 6847
// video chip with its address generator): the Semigraphics 4 text screen of
// 2 x 2 blocks, the PMODE 0-4 graphics screens, the NTSC artifact colours of
// the 256-wide mode, and the small 6809 program the tape and disk images run
// to show such a screen.
//
// Writers return true with the bytes in `out`, or false with one sentence in
// `error` and `out` empty.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "retro/image.h"

namespace qrl::exporter {

// The screen's bytes, chosen by the picture's size: 256 x 192 is PMODE 4 (1
// bit a pixel; in an artifact mode the low bit of the nearest artifact
// colour), 128 x 192 PMODE 2 or 3 and 128 x 96 PMODE 0 or 1 (1 or 2 bits by
// the mode's PMODE number, else by the colours used; 2 bits of the nearest
// artifact colour in an artifact mode, which has no 128 x 96), 64 x 32 the
// 512 characters of Semigraphics 4 (one colour and black a 2 x 2 character).
// The mode is an artifact mode when its name says "artifact".
bool WriteCocoScreen(const Image& image, std::vector<uint8_t>& out, std::string& error);

// The PMODE the viewer sets for the screen WriteCocoScreen writes: 0 to 4, -1
// for Semigraphics 4, -2 for a size that is no Dragon or CoCo screen. The
// colour set is 1 for a mode named with "buff", "cyan" or "artifact" (0 for
// Semigraphics 4).
int32_t PmodeForLoader(const Image& image, int32_t& colourSet);

// The size of the viewer CocoViewerCode returns.
inline constexpr size_t kCocoViewerSize = 44;

// 44 bytes of 6809 code that, run, turn the interrupts off, set the video
// chip to the PMODE (-1: Semigraphics 4) and colour set, point the address
// generator at `screenStart` (a multiple of 512) and loop for ever.
std::array<uint8_t, kCocoViewerSize> CocoViewerCode(int32_t pmode, int32_t colourSet, uint16_t screenStart);

}  // namespace qrl::exporter
