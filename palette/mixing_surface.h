#pragma once
// The paint mixer's surface: linear-light colours that soft dabs blend as
// light adds up, as the eye judges (Oklab) or as pigments do (Kubelka-Munk
// over reflectance curves), with samplers that read colours back as sRGB bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/rgb.h"

namespace qrl {

enum class MixModel : int32_t { Light = 0, Eye = 1, Paint = 2 };

// The name shown for a mixing model ("Mix like light"); empty for others.
const char* MixModelName(MixModel model);

struct LinearRgb {
  double r = 1, g = 1, b = 1;
};

// A reflectance curve: 38 values for 380, 390, ..., 750 nm.
using Reflectance = std::array<double, 38>;

// The reflectance curve of a linear colour: the base curves of white, cyan,
// magenta, yellow, red, green and blue weighted by the colour's parts, each
// value at least the double epsilon.
Reflectance ReflectanceFromRgb(const LinearRgb& colour);
// The curve's luminance under D65, at least the double epsilon.
double SpectralLuminance(const Reflectance& curve);
// The linear colour of two paints mixed by Kubelka-Munk theory, each paint's
// concentration its luminance times its weight squared; blue and yellow make
// green.
LinearRgb SpectralMix(const LinearRgb& a, double weightA, const LinearRgb& b, double weightB);

struct FloatRgbCanvas {
  int32_t mode = int32_t(MixModel::Light);
  int32_t width = 128;
  int32_t height = 64;
  std::vector<float> pixels = std::vector<float>(size_t(128) * 64 * 3, 1.0f);  // linear, rows from the top
  uint64_t changeCount = 1;

  // Takes width x height sRGB colours; false, unchanged, for a size that is
  // not above 0 or a list of another length.
  bool Load(int32_t newWidth, int32_t newHeight, const std::vector<Rgb>& colours);
  // One soft dab of `colour` at (x, y) with `radius` (at least 0.5) and
  // strength 0..1, blended by the mode.
  void Dab(double x, double y, double radius, Rgb colour, double strength);
  // The weighted average linear colour around a point; white when no pixel counts.
  LinearRgb AverageAround(double x, double y, double radius) const;
  // The sRGB bytes of one pixel, the place clamped into the surface.
  Rgb PixelSrgb(int32_t x, int32_t y) const;
  // `count` (at least 2) colours at even steps along a line.
  std::vector<Rgb> SampleLine(double x0, double y0, double x1, double y1, int32_t count) const;
  // `count` (at least 2) colours along a line, equally far apart as the eye judges.
  std::vector<Rgb> SampleLineEvenly(double x0, double y0, double x1, double y1, int32_t count) const;
};

}  // namespace qrl
