#pragma once
#include <vector>

#include "machines/system_profile.h"

// The machines the program knows without any file, in their fixed order:
// 0 Generic, 1 Sinclair ZX Spectrum, ... 30 Tandy Color Computer 3 (composite
// TV). Lists and settings find them by index or by full name.

namespace qrl {

// The built-in machines. Built once, on the first call from any thread, and
// never changed afterwards, so callers read it without a lock.
const std::vector<SystemProfile>& BuiltInSystems();

// Appends the 31 built-in machines to `out`, in table order.
void BuildBuiltInSystems(std::vector<SystemProfile>& out);

// Mode lists shared by several machines: the six modes of the TMS9918 video
// chip, and the eight of the MC6847 (with the artifact-colour mode after them
// when `artifactMode` is set).
std::vector<ScreenMode> Tms9918Modes();
std::vector<ScreenMode> Mc6847Modes(bool artifactMode);

// Fixed colour tables, colour number 0 first.
std::vector<Rgb> Tms9918Palette();         // 16, colours 0 and 1 both black
std::vector<Rgb> Mc6847Palette();          // 9: black, green, yellow, blue, red, buff, cyan, magenta, orange
std::vector<Rgb> PrimaryPalette8();        // 8: bit 0 red, bit 1 green, bit 2 blue
std::vector<Rgb> AppleIIPalette();         // 16
std::vector<Rgb> AppleIIHiresColours();    // 8: HCOLOR 0 to 7
std::vector<Rgb> Vic20Palette();           // 16
std::vector<Rgb> Atari8BitPalette();       // 256, 16 hues of 16 luminances
std::vector<Rgb> SamCoupePalette();        // 128
std::vector<Rgb> ThomsonPalette();         // 16
std::vector<Rgb> CgaPalette();             // 16
std::vector<Rgb> Coco3CompositePalette();  // 64

}  // namespace qrl
