#pragma once
#include <cstdint>

#include "base/rgb.h"

namespace qrl {

// Hue in degrees (0 up to 360), saturation and value (0 to 1).
struct Hsv {
  float h = 0, s = 0, v = 0;
  bool operator==(const Hsv&) const = default;
};

// The colour's hue, saturation and value; greys have hue 0. Never fails.
Hsv RgbToHsv(Rgb colour);

// The colour of a hue in degrees (any value, wrapped round 360), a saturation
// and a value (each clamped to 0..1). Guns round to nearest, halves away from
// zero. Never fails.
Rgb HsvToRgb(float hue, float saturation, float value);
inline Rgb HsvToRgb(const Hsv& hsv) { return HsvToRgb(hsv.h, hsv.s, hsv.v); }

// An sRGB byte decoded to linear light, 0 to 1.
double SrgbToLinear(double byte);
float SrgbToLinearF(float byte);

// Linear light (clamped to 0..1) encoded to an sRGB byte, halves rounded away
// from zero. The float form is the one the mixing surface uses.
uint8_t LinearToSrgb(double linear);
uint8_t LinearToSrgbByte(float linear);

// CIE L*a*b* (or Oklab L, a, b).
struct Lab {
  double l = 0, a = 0, b = 0;
};

// CIE L*a*b* (D65 white) of an sRGB colour with guns on 0..255.
Lab RgbToLab(double r, double g, double b);

// Oklab of linear-light red, green and blue on 0..1.
Lab RgbToOklab(double r, double g, double b);

// The CIEDE2000 difference of two L*a*b* colours (kL = kC = kH = 1).
double Ciede2000(double l1, double a1, double b1, double l2, double a2, double b2);
inline double Ciede2000(const Lab& x, const Lab& y) {
  return Ciede2000(x.l, x.a, x.b, y.l, y.a, y.b);
}

// How the canvas may simulate colour-vision deficiencies.
enum class ColourVision : int32_t {
  Normal = 0,
  Protanopia = 1,
  Deuteranopia = 2,
  Tritanopia = 3,
  Monochrome = 4,
};

// The name shown for a vision mode ("protanopia (no red cones)"); empty for a
// number outside 0..4.
const char* ColourVisionName(ColourVision vision);

// The colour as seen with that vision; Normal (and any unknown mode) returns
// the colour unchanged, so every colour can be passed through it.
Rgb SimulateColourVision(Rgb colour, ColourVision vision);

}  // namespace qrl
