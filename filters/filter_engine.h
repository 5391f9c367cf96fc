#pragma once
// The filter engine: runs one filter record over a picture's colour numbers
// (and, for true-colour pictures, its 32-bit colours), limited to a
// selection, mixed by `mix` and fitted back to the palette. Every parallel
// loop writes only its own rows, and error diffusion runs as one band in
// reading order, so the result never depends on the number of threads.
#include <cstdint>
#include <functional>
#include <vector>

#include "base/int_rect.h"
#include "base/rgb.h"
#include "filters/filter_maths.h"
#include "filters/filter_settings.h"
#include "filters/palette_fit.h"

namespace qrl {

// The area a filter may change: a rectangle and one byte a pixel over it
// (non-zero = inside). An empty rectangle means the whole picture; a mask
// that is not one byte for each pixel of the rectangle selects nothing.
struct FilterSelection {
  IntRect bounds;
  const std::vector<uint8_t>* mask = nullptr;

  bool Empty() const { return bounds.Empty(); }
  bool Inside(int32_t x, int32_t y) const;
};

// What a filter works on. `pixels` must be set; `rgba` is used only when it
// holds exactly width x height colours (red in the low byte).
struct FilterImage {
  int32_t width = 0;
  int32_t height = 0;
  const std::vector<uint8_t>* pixels = nullptr;  // colour numbers, row by row
  std::vector<uint8_t> palette;                  // red, green, blue triples
  uint8_t transparent = 0;                       // the see-through colour number
  const FilterSelection* selection = nullptr;    // none: the whole picture
  const std::vector<uint32_t>* rgba = nullptr;   // a true-colour picture's colours

  bool HasRgba() const;
  // Whether pixel (x, y) may change.
  bool Inside(int32_t x, int32_t y) const { return !selection || selection->Empty() || selection->Inside(x, y); }
};

// The kinds that change each colour the same wherever it stands (0 to 5, 15,
// 16, 21 to 29 and 38) are FilterIsColourOnly (filter_settings.h). These are
// the kinds that work only on a palette picture's colour numbers.
bool FilterIsColourNumbersOnly(int32_t kind);

// Runs the filter. `out` becomes the new colour numbers (a copy of the input
// where nothing changes). With `outRgba` (which must hold width x height
// values, normally a copy of rgba), colour kinds write their result there and
// leave `out` a copy of the input; Fit to palette writes both; the
// colour-number kinds never write it.
void ApplyFilterImpl(const FilterImage& image, const FilterSettings& settings, std::vector<uint8_t>& out,
                     std::vector<uint32_t>* outRgba = nullptr);

// A colour-only filter on a palette's colours: colour i changes unless it is
// the see-through number (-1: none is) or lies outside first..last with
// `range` on; `snap` (may be empty) moves each changed colour to one a machine
// can show. Other kinds and an empty palette give the palette back.
std::vector<Rgb> FilterPaletteColours(const std::vector<Rgb>& palette, const FilterSettings& settings,
                                      int32_t seeThrough, const std::function<Rgb(Rgb)>& snap = {});

// The 33 x 33 x 33 colour lattice (red fastest) through a colour-only
// filter; the identity lattice for any other kind.
constexpr int32_t kPreviewLatticeSide = 33;
std::vector<uint32_t> FilterPreviewImage(const FilterSettings& settings);

// Runs a filter on an image's 32-bit colours into `output` (a copy of them
// first). False, with `output` untouched, when the image has no 32-bit
// colours, the kind works only on colour numbers, or it is Fit to palette and
// the image has no palette. Colour numbers and a palette may be left out for
// the other kinds.
bool FilterRgba(const FilterImage& image, const FilterSettings& settings, std::vector<uint32_t>& output);

// The row bodies the engine hands to ParallelFor, with what they work on.
struct RgbaWriteContext {
  const FilterImage* image = nullptr;
  const std::vector<uint8_t>* opaque = nullptr;
  const std::vector<Rgbf>* result = nullptr;
  std::vector<uint32_t>* output = nullptr;
};
// Rounds the float result of rows first..last-1 into the 32-bit output
// (opaque pixels inside the selection; the alpha kept from the image).
void RgbfRowsToRgba(const RgbaWriteContext& context, int32_t first, int32_t last);

struct FilterFitContext {
  const FilterImage* image = nullptr;
  const FilterSettings* settings = nullptr;
  const NearestColourGrid* grid = nullptr;
  int32_t low = 0, high = -1;            // the palette range
  float strength = 1, amplitude = 0;
  bool diffuse = false;
  std::vector<float>* error = nullptr;   // three floats a pixel when diffusing
  const std::vector<uint8_t>* opaque = nullptr;
  const std::vector<Rgbf>* result = nullptr;
  const std::vector<Rgbf>* before = nullptr;  // may be empty
  std::vector<uint8_t>* out = nullptr;
};
// Fits the filter's result of rows first..last-1 back to the palette.
void FitFilterRowsToPalette(const FilterFitContext& context, int32_t first, int32_t last);

}  // namespace qrl
