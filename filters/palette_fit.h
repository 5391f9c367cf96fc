#pragma once
// Turning float colours back into colour numbers of a palette: the dither
// kinds, the nearest-colour grid every fit uses, and fitting a whole picture.
// Colour distance is 3 dr^2 + 4 dg^2 + 2 db^2; ties go to the lower number.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/rgb.h"
#include "filters/filter_maths.h"

namespace qrl {

class ReductionProgress;

// How a fit spreads the error: nearest colour only, 4 x 4 Bayer,
// Floyd-Steinberg or Atkinson. Any other number acts as None.
enum class DitherKind : int32_t { None = 0, Ordered = 1, FloydSteinberg = 2, Atkinson = 3 };

// The Bayer offset of a pixel for an ordered dither of the given amplitude.
float BayerOffset(int32_t x, int32_t y, float amplitude);
// 255 / cube root(max(candidates, 2)) x strength.
float OrderedAmplitude(size_t candidates, float strength);

// The nearest-colour search of one fit: RGB space cut into 16^3 cells, each
// with the candidates that can be nearest to some colour inside it.
class NearestColourGrid {
 public:
  NearestColourGrid(const std::vector<Rgb>& palette, std::vector<int32_t> candidates)
      : palette_(palette), candidates_(std::move(candidates)) {}
  // (Re)builds the cells from the candidates and the palette.
  void Build();
  // The candidate nearest to the colour (clamped to 0..255 and rounded half
  // up); the first candidate before Build, 0 with no candidates.
  int32_t Nearest(float r, float g, float b) const;
  const std::vector<int32_t>& Candidates() const { return candidates_; }

 private:
  const std::vector<Rgb>& palette_;
  std::vector<int32_t> candidates_;
  std::vector<int32_t> offsets_;
  std::vector<uint8_t> cells_;
};

// Adds a pixel's diffusion error (already scaled by the strength) to its
// neighbours of the Floyd-Steinberg (atkinson false) or Atkinson table that
// lie inside the picture. `error` holds three floats a pixel for every row,
// or, with ringRows above 0, for that many rows used in turn (row y at
// y % ringRows; 3 rows are enough for either table). A negative `direction`
// mirrors the table, for a row walked from the right.
void DiffuseError(std::vector<float>& error, int32_t width, int32_t height, int32_t x, int32_t y, bool atkinson,
                  float er, float eg, float eb, int32_t ringRows = 0, int32_t direction = 1);

// Fits width x height float pixels (three floats a pixel, 0..255) under a
// mask to the palette: `out` becomes one colour number a pixel. `skip` is
// the colour number left out of the fit (never chosen unless it is the
// palette's only colour); outside 0..255 nothing is left out, so all 256
// colours of a full palette can be chosen. Unmasked pixels, and every pixel
// when there is no candidate or rgb is short, get `skip` (0 when it is out of
// range).
// Ordered and plain fits run rows on the worker pool; error diffusion runs in
// reading order on the calling thread, so the bytes never depend on the
// number of threads. `progress` may stop the fit (rows not reached stay skip).
// With `withinPalette` an error-diffusing fit holds each pixel's colour plus
// its error inside the range of the palette's own colours (channel by
// channel) and hands on at most 64 a channel, so that a colour the palette
// can't reach doesn't pile up error that smears over the pixels after it;
// its rows are walked to and fro.
void FitRgbToPalette(const std::vector<float>& rgb, const std::vector<uint8_t>& mask, int32_t width, int32_t height,
                     const std::vector<Rgb>& palette, int32_t skip, DitherKind dither, float strength,
                     std::vector<uint8_t>& out, ReductionProgress* progress = nullptr, bool withinPalette = false);

}  // namespace qrl
