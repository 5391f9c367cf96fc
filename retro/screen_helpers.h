#pragma once
// What the 8-bit screen encoders share: the census of colour numbers a picture
// uses, the mapping of its palette onto a screen mode's colours, the screen
// mode's name, packing colour numbers into bytes, a built-in machine's colour
// table and the one nearest-colour rule they all use.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/rgb.h"
#include "retro/image.h"

namespace qrl::exporter {

// For each colour number of the picture, the colour number the screen gets.
using ColourMap = std::array<int32_t, 256>;

// Bit n set when some pixel has colour number n.
std::bitset<256> UsedColours(const Image& image);
// How many different colour numbers the picture uses.
int32_t CountUsedColours(const Image& image);

// The colour map for a mode of `modeColours` colours. With a table (or, when
// `table` is null, the document's machine's fixed table when it holds exactly
// `modeColours` colours) every palette colour maps to its nearest table entry
// and colour numbers past the palette to 0; this never fails. Without one the
// map is the identity, and a pixel using a colour number the mode doesn't
// have is refused: false with "This mode has N colours (palette colours
// 0-N-1), and the picture uses colour C." naming the lowest such number.
bool MapToModeColours(const Image& image, int32_t modeColours, const std::vector<Rgb>* table, ColourMap& map,
                      std::string& error);

// The name of the picture's document's screen mode; empty without a document.
std::string ScreenModeName(const Image& image);

// Every row as ceil(width x bits / 8) bytes, rows one after another: pixel x
// in byte x / (8 / bits), map[colour] masked to `bits`, the first pixel of a
// byte in its highest bits. `bits` is 1, 2, 4 or 8.
std::vector<uint8_t> PackPixels(const Image& image, const ColourMap& map, int32_t bits);

// The colour table of the built-in machine of exactly this group and name;
// with a mode prefix, the table of its first screen mode whose name starts
// with the prefix and that has a table of its own (the machine's when none
// does). Empty when there is no such machine.
std::vector<Rgb> MachineColours(std::string_view group, std::string_view name, std::string_view modePrefix = {});

// The index of the table colour nearest to `colour` by 3 dr^2 + 4 dg^2 +
// 2 db^2, the earliest on ties; 0 for an empty table.
int32_t NearestColour(const std::vector<Rgb>& table, Rgb colour);

// The two most used colours of an 8 x 1 group of colour numbers (each taken
// below 16): scanning 0 to 15 upward, a colour used more often than the first
// becomes first (the old first second), else one used more often than the
// second becomes second, so equal counts keep the lower number. `second` is
// -1 for a group of one colour.
struct GroupColourCounts {
  int32_t first = -1;
  int32_t second = -1;
  int32_t different = 0;  // how many colours the group has
};
GroupColourCounts TwoMostUsedColours(const int32_t* eight);

// "<what> needs an image of <sizes>; this one is W x H.": the refusal of a
// screen encoder given a picture of a size it can't write.
std::string ScreenSizeMessage(const char* what, const char* sizes, const Image& image);

// The number in a screen-mode name that starts with `word` ("PMODE 3 ...",
// "Mode 1"), read as after the word; -1 when the name doesn't start so or no
// number that isn't negative follows.
int32_t ModeNumberAfter(std::string_view modeName, std::string_view word);

}  // namespace qrl::exporter
