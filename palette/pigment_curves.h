#pragma once
// The constants of pigment mixing, made by pigment_curves.py beside this
// file: 38 wavelengths, 380..750 nm in 10 nm steps.
namespace qrl::spectral {

constexpr int kWaves = 38;

// The x, y and z colour-matching functions times the D65 illuminant, scaled
// so that the y row (which doubles as the luminance weights) sums to 1.
extern const double kColourMatching[3][kWaves];

// Reflectance curves of white, cyan, magenta, yellow, red, green and blue, in
// that order; each turns back into its colour exactly.
extern const double kBaseCurves[7][kWaves];

// XYZ to linear sRGB.
constexpr double kXyzToRgb[3][3] = {
    {3.2409699419045226, -1.537383177570094, -0.4986107602930034},
    {-0.9692436362808796, 1.8759675015077202, 0.04155505740717559},
    {0.05563007969699366, -0.20397695888897652, 1.0569715142428786}};

}  // namespace qrl::spectral
