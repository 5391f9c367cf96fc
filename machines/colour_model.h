#pragma once
#include <cstdint>

#include "base/rgb.h"
#include "palette/colour_convert.h"  // Lab, RgbToLab, RgbToOklab, Ciede2000

// Arithmetic on a machine's colour model: guns of fewer bits, hue/saturation/
// brightness levels, snapping to what a machine shows, and the colour-science
// conversions shared with the rest of the program. Everything here is pure and
// thread-safe; ReduceToBits reads one process-wide preference.

namespace qrl {

struct SystemProfile;

// The red, green and blue levels of a colour on guns of given bits (0 to
// 2^bits - 1; for a gun of 8 bits or more the 8-bit value itself).
struct GunLevels {
  int32_t r = 0, g = 0, b = 0;
  bool operator==(const GunLevels&) const = default;
};

// The hue, saturation and brightness levels of a colour on an Hsv machine.
struct HsvLevels {
  int32_t hue = 0, saturation = 0, brightness = 0;
  bool operator==(const HsvLevels&) const = default;
};

// How colours go to fewer bits a gun (the user's "Reducing colour depth").
constexpr int32_t kRoundMask = 0;         // keep the top bits
constexpr int32_t kRoundNearest = 1;      // nearest level, each gun on its own
constexpr int32_t kRoundNearestSeen = 2;  // nearest in L*a*b*, all guns together

// Sets the process-wide rounding preference, clamped to 0..2. Call it from the
// main thread when the settings change; background work sees either value.
void SetColourRounding(int32_t method);
// The rounding preference in force (1, nearest, until set).
int32_t ColourRounding();

// The nearest level of an 8-bit gun value on a gun of `bits` bits: v clamped
// to 0..255, itself for 8 bits or more, else (v (2^bits - 1) + 127) / 255.
// Bits below 1 count as 1.
int32_t RoundToBits(int32_t v, int32_t bits);

// The 8-bit value of a level on a gun of `bits` bits: for 8 bits or more the
// level clamped to 0..255, else (level clamped to 0..max) x 255 + max / 2,
// divided by max, where max = 2^bits - 1. Bits below 1 count as 1.
int32_t ExpandLevel(int32_t level, int32_t bits);

// The levels of a colour on guns of the given bits, by the rounding preference.
GunLevels ReduceToBits(Rgb colour, int32_t redBits, int32_t greenBits, int32_t blueBits);

// The levels of a colour on an Hsv machine.
HsvLevels SystemHsvLevels(const SystemProfile& system, Rgb colour);

// The colour of levels on an Hsv machine; out-of-range levels are clamped
// (saturation, brightness) or wrapped (hue).
Rgb SystemHsvColour(const SystemProfile& system, const HsvLevels& levels);

// The nearest colour the machine can show: its nearest table colour (the
// colour itself when the table is empty), its nearest hue, saturation and
// brightness levels, or each gun reduced to its bits and expanded back.
// Never fails.
Rgb SnapToSystemColour(const SystemProfile& system, Rgb colour);

}  // namespace qrl
