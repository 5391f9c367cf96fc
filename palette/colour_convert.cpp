/*
 * Converts colours between sRGB bytes, HSV, linear light, L*a*b* and Oklab, measures how far apart
 * two L*a*b* colours are, and simulates colour-vision deficiencies. The functions keep no changing
 * state, so calls need no order. RgbToLab takes encoded guns and decodes them itself, while
 * RgbToOklab expects linear light. The simulation decodes a colour, mixes the guns in linear light
 * and encodes the result again.
 */
#include "palette/colour_convert.h"

#include <algorithm>
#include <cmath>

namespace qrl {

Hsv RgbToHsv(Rgb colour) {
  float r = colour.r / 255.0f, g = colour.g / 255.0f, b = colour.b / 255.0f;
  float max = std::max({r, g, b});
  float min = std::min({r, g, b});
  float d = max - min;
  Hsv out;
  out.v = max;
  out.s = max > 0 ? d / max : 0.0f;
  // Greys and black leave here with hue 0, which also keeps the divisions by d below away from
  // zero.
  if (d <= 0) return out;
  float h;
  // The exact comparison works because max is a copy of one of the guns; on a tie red wins, then
  // green.
  if (r == max)
    h = std::fmod((g - b) / d, 6.0f);
  else if (g == max)
    h = (b - r) / d + 2.0f;
  else
    h = (r - g) / d + 4.0f;
  out.h = h * 60.0f;
  // fmod keeps the sign of its dividend, so a red with more blue than green comes out negative:
  // {255, 0, 128} gives about -30.1, which becomes 329.9.
  if (out.h < 0) out.h += 360.0f;
  return out;
}

Rgb HsvToRgb(float hue, float saturation, float value) {
  if (!std::isfinite(hue)) hue = 0;
  // The inner fmod leaves a negative hue negative, so a turn is added and the remainder taken
  // again: -30 becomes 330, and 840 becomes 120.
  hue = std::fmod(std::fmod(hue, 360.0f) + 360.0f, 360.0f);
  // NaN must not reach the byte conversion below.
  saturation = std::isnan(saturation) ? 0.0f : std::clamp(saturation, 0.0f, 1.0f);
  value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  float h = hue / 60.0f;
  // c is the spread between the largest and smallest gun, x the middle gun before m is added, and
  // m the floor shared by the three. Hue 0, saturation 0.6, value 1 gives c = 0.6, x = 0 and m =
  // 0.4, so {255, 102, 102}.
  float c = value * saturation;
  float x = c * (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f));
  float m = value - c;
  float r = 0, g = 0, b = 0;
  switch (int(h) % 6) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
  }
  auto gun = [m](float v) {
    // The bounds are long because lround returns long and std::clamp needs one type for its three
    // arguments.
    return uint8_t(std::clamp(std::lround((v + m) * 255.0f), 0L, 255L));
  };
  return {gun(r), gun(g), gun(b)};
}

double SrgbToLinear(double byte) {
  double c = byte / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

float SrgbToLinearF(float byte) {
  float c = byte / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

uint8_t LinearToSrgb(double linear) {
  // std::clamp hands a NaN back unchanged and lround of a NaN has no useful result, so NaN is
  // turned into black first.
  double x = std::isnan(linear) ? 0.0 : std::clamp(linear, 0.0, 1.0);
  // The curve is straight near black and a power above it: 0.5 encodes to about 0.7354, which
  // times 255 is 187.5 and a little more, so 188.
  double e = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
  return uint8_t(std::clamp(std::lround(e * 255.0), 0L, 255L));
}

uint8_t LinearToSrgbByte(float linear) {
  float x = std::isnan(linear) ? 0.0f : std::clamp(linear, 0.0f, 1.0f);
  float e = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
  // Rounding in the float curve could land just outside 0..1, so e is clamped before the byte
  // conversion.
  e = std::clamp(e, 0.0f, 1.0f);
  return uint8_t(std::lround(e * 255.0f));
}

Lab RgbToLab(double r, double g, double b) {
  double lr = SrgbToLinear(r), lg = SrgbToLinear(g), lb = SrgbToLinear(b);
  // Dividing x and z by the white point brings white to about 1 on the three axes, which gives L
  // 100 with a and b near 0.
  double x = (0.4124564 * lr + 0.3575761 * lg + 0.1804375 * lb) / 0.95047;
  double y = 0.2126729 * lr + 0.7151522 * lg + 0.072175 * lb;
  double z = (0.0193339 * lr + 0.119192 * lg + 0.9503041 * lb) / 1.08883;
  // The straight piece replaces the cube root near zero, where that is too steep. Black gives 16 /
  // 116, so L comes out as 0.
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  double fx = f(x), fy = f(y), fz = f(z);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}
// Stretches the a axis for weakly coloured pairs, then takes differences in lightness, chroma and
// hue, divides each by a weight that depends on the pair's means, and joins them with a rotation
// term.
double Ciede2000(double l1, double a1, double b1, double l2, double a2, double b2) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kDeg = kPi / 180.0;
  const double pow25to7 = 6103515625.0;  // 25^7
  auto hueAngle = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    double h = std::atan2(b, a) * (180.0 / kPi);
    return h < 0 ? h + 360.0 : h;
  };

  double c1 = std::sqrt(a1 * a1 + b1 * b1), c2 = std::sqrt(a2 * a2 + b2 * b2);
  double cMean = (c1 + c2) / 2.0;
  double cMean7 = std::pow(cMean, 7.0);
  // g runs from 0.5 for greys down towards 0 for strong colours, so a is stretched by at most 1.5.
  double g = 0.5 * (1.0 - std::sqrt(cMean7 / (cMean7 + pow25to7)));
  double a1p = (1.0 + g) * a1, a2p = (1.0 + g) * a2;
  double c1p = std::sqrt(a1p * a1p + b1 * b1), c2p = std::sqrt(a2p * a2p + b2 * b2);
  double h1p = hueAngle(b1, a1p), h2p = hueAngle(b2, a2p);

  double dLp = l2 - l1;
  double dCp = c2p - c1p;
  double dhp = 0;
  // With no chroma on one side there is no hue to compare, so dhp stays 0. Otherwise the shorter
  // way round is used: 350 to 10 is -340, which becomes 20.
  if (c1p * c2p != 0) {
    dhp = h2p - h1p;
    if (dhp > 180.0)
      dhp -= 360.0;
    else if (dhp < -180.0)
      dhp += 360.0;
  }
  double dHp = 2.0 * std::sqrt(c1p * c2p) * std::sin(dhp / 2.0 * kDeg);

  double lMean = (l1 + l2) / 2.0;
  double cpMean = (c1p + c2p) / 2.0;
  // The mean must lie on the shorter arc: 350 and 10 give (360 - 360) / 2 = 0, not 180. A colour
  // without chroma has angle 0, so the plain sum is then the other colour's hue.
  double hpMean;
  if (c1p * c2p == 0)
    hpMean = h1p + h2p;
  else if (std::fabs(h1p - h2p) <= 180.0)
    hpMean = (h1p + h2p) / 2.0;
  else if (h1p + h2p < 360.0)
    hpMean = (h1p + h2p + 360.0) / 2.0;
  else
    hpMean = (h1p + h2p - 360.0) / 2.0;

  double t = 1.0 - 0.17 * std::cos((hpMean - 30.0) * kDeg) + 0.24 * std::cos(2.0 * hpMean * kDeg) +
             0.32 * std::cos((3.0 * hpMean + 6.0) * kDeg) -
             0.20 * std::cos((4.0 * hpMean - 63.0) * kDeg);
  // Peaks at 30 degrees for a mean hue of 275 and fades quickly on both sides, so rt matters
  // mainly for strong blues.
  double dTheta = 30.0 * std::exp(-std::pow((hpMean - 275.0) / 25.0, 2.0));
  double cpMean7 = std::pow(cpMean, 7.0);
  double rc = 2.0 * std::sqrt(cpMean7 / (cpMean7 + pow25to7));
  double lOff = (lMean - 50.0) * (lMean - 50.0);
  double sl = 1.0 + 0.015 * lOff / std::sqrt(20.0 + lOff);
  double sc = 1.0 + 0.045 * cpMean;
  double sh = 1.0 + 0.015 * cpMean * t;
  double rt = -std::sin(2.0 * dTheta * kDeg) * rc;

  double tl = dLp / sl, tc = dCp / sc, th = dHp / sh;
  return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

Lab RgbToOklab(double r, double g, double b) {
  double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s};
}

const char* ColourVisionName
(ColourVision vision) {
  switch (vision) {
    case ColourVision::Normal: return "normal vision";
    case ColourVision::Protanopia: return "protanopia (no red cones)";
    case ColourVision::Deuteranopia: return "deuteranopia (no green cones)";
    case ColourVision::Tritanopia: return "tritanopia (no blue cones)";
    case ColourVision::Monochrome: return "monochrome (brightness only)";
  }
  // Reached by a number cast to the enum that no case names.
  return "";
}

Rgb SimulateColourVision(Rgb colour, ColourVision vision) {
  // Full-severity matrices of the physiologically based model, on linear RGB.
  static const double kProtanopia[3][3] = {{0.152286, 1.052583, -0.204868},
                                           {0.114503, 0.786281, 0.099216},
                                           {-0.003882, -0.048116, 1.051998}};
  static const double kDeuteranopia[3][3] = {{0.367322, 0.860646, -0.227968},
                                             {0.280085, 0.672501, 0.047413},
                                             {-0.01182, 0.04294, 0.968881}};
  static const double kTritanopia[3][3] = {{1.255528, -0.076749, -0.178779},
                                           {-0.078411, 0.930809, 0.147602},
                                           {0.004733, 0.691367, 0.3039}};
  // Stays null for Monochrome, which is how the code below tells it from the matrix modes.
  const double(*m)[3] = nullptr;
  switch (vision) {
    case ColourVision::Protanopia: m = kProtanopia; break;
    case ColourVision::Deuteranopia: m = kDeuteranopia; break;
    case ColourVision::Tritanopia: m = kTritanopia; break;
    case ColourVision::Monochrome: break;
    default: return colour;
  }
  double lin[3] = {SrgbToLinear(colour.r), SrgbToLinear(colour.g), SrgbToLinear(colour.b)};
  if (!m) {
    uint8_t y = LinearToSrgb(0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2]);
    return {y, y, y};
  }
  // The rows have negative entries, so a mixed gun can leave 0..1 and relies on the clamp in
  // LinearToSrgb: pure red under protanopia gives blue -0.003882, stored as 0. Each row sums to
  // about 1, which keeps greys grey.
  uint8_t out[3];
  for (int i = 0; i < 3; ++i)
    out[i] = LinearToSrgb(m[i][0] * lin[0] + m[i][1] * lin[1] + m[i][2] * lin[2]);
  return {out[0], out[1], out[2]};
}

}  // namespace qrl
