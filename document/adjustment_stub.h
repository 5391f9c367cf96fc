#pragma once
// Stand-ins for the routines of the filter engine and of colour reduction that
// compositing and the colour modes need, until those subsystems exist. They do
// the simple part of the job honestly and leave the rest alone:
//  - the colour kinds Brightness and contrast, Colour balance, Posterise,
//    Invert and Greyscale change colours; every other colour kind leaves them
//    as they are;
//  - Blur is a box blur over opaque pixels; every other pixel kind leaves the
//    pixels as they are;
//  - colour fitting is a plain nearest-colour search with the four dither kinds;
//  - colour reduction keeps every colour when they fit and otherwise cuts the
//    colour cube by median cut.
// Everything here lives in qrl::stub so that the real routines can land beside
// it without clashing; the callers then switch over and this file goes.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "filters/filter_settings.h"
#include "base/rgb.h"

namespace qrl {

// How a fit to a palette spreads the error: nearest colour only, 4 x 4 Bayer,
// Floyd-Steinberg or Atkinson. Any other number acts as None.
enum class DitherKind : int32_t { None = 0, Ordered = 1, FloydSteinberg = 2, Atkinson = 3 };

namespace stub {

struct Rgbf {
  float r = 0, g = 0, b = 0;
};

// Runs a colour kind over a list of colours in place, then applies the
// settings' mix. Kinds without maths here leave the colours unchanged.
void FilterColours(const FilterSettings& settings, std::vector<Rgbf>& colours);

// The palette's colours after the filter, one for each input colour: colour
// kinds change every colour but the see-through one (only first..last when the
// range flag is on); other kinds return the colours unchanged.
void FilterLayerPixels(std::vector<Rgb>& out, const std::vector<Rgb>& colours,
                       const FilterSettings& settings, int32_t seeThrough);

// Filters width x height 32-bit colours in place: opaque pixels (alpha 128 or
// more) change and keep their alpha; the others stay as they were. Kinds that
// work on colour numbers, and kinds without maths here, change nothing. Does
// nothing when the buffer is not width x height long.
void FilterRgbaPixels(std::vector<uint32_t>& pixels, int32_t width, int32_t height,
                      const FilterSettings& settings);

// Fits width x height float pixels (three floats a pixel, 0..255) to the
// palette: out gets one colour number a pixel; pixels whose mask byte is 0, and
// every pixel when the palette is empty or rgb is short, get `skip`. `skip` is
// never chosen unless it is the palette's only colour. Ties go to the lower
// colour number.
void FitRgbToPalette(const std::vector<float>& rgb, const std::vector<uint8_t>& mask, int32_t width,
                     int32_t height, const std::vector<Rgb>& palette, uint8_t skip, DitherKind dither,
                     float strength, std::vector<uint8_t>& out);

// The result of a colour reduction: the reduced colours and, for every 24-bit
// colour of the samples (red << 16 | green << 8 | blue), the reduced colour it
// went to.
struct ColourReduction {
  std::vector<Rgb> colours;
  std::unordered_map<uint32_t, int32_t> index;
  // The reduced colour of a 24-bit key, -1 when the key was not among the samples.
  int32_t IndexOf(uint32_t key) const {
    auto it = index.find(key);
    return it == index.end() ? -1 : it->second;
  }
};

// Reduces the colours of the samples (4 bytes each: red, green, blue, alpha)
// to at most maxColours (clamped to 1..256). Colours that already fit are kept
// exactly, in the order they first appear. Returns true (it cannot fail; the
// real routine fails only when asked to stop).
bool MergeAlikeColours(const std::vector<uint8_t>& samples, int32_t maxColours, ColourReduction& out);

}  // namespace stub
}  // namespace qrl
