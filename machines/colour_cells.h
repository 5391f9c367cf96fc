#pragma once
// Colour cells: finding the cells of a picture that break its screen mode's
// colour-cell rule, fixing them with the legal colours that change the picture
// least, and rewriting painted spans so that painting keeps to the rule. Works
// on a picture's colour numbers (one byte a pixel, row by row); nothing here
// changes a picture, every result is a list of colour spans of exactly the
// pixels that change. A mode without cells (a cell side below 1) does nothing.
#include <cstdint>
#include <vector>

#include "base/colour_span.h"
#include "base/rgb.h"
#include "machines/system_profile.h"

namespace qrl {

class ReductionProgress;

// The cells of a picture that break the rule: one flag byte a cell, row of
// cells by row of cells (1 = clashes), and how many are flagged.
struct ClashMap {
  int32_t across = 0;
  int32_t down = 0;
  std::vector<uint8_t> flags;
  int32_t count = 0;
  bool Clashes(int32_t cellX, int32_t cellY) const {
    return cellX >= 0 && cellY >= 0 && cellX < across && cellY < down && flags[size_t(cellY) * across + cellX] != 0;
  }
};

// How clash fixing refits a cell: kind 0 nearest colour, 1 ordered (4 x 4
// Bayer), any other error diffusion kept inside the cell; strength is clamped
// to 0..1 and 0 acts as kind 0.
struct ClashDither {
  int32_t kind = 0;
  float strength = 1.0f;
};

// How painting treats the colour cells: 0 paints freely, 1 clashes like the
// hardware (a new colour takes over a colour of the cell and moves the cell to
// its colour group), 2 keeps the colours the cell already has.
enum class CellPaintMode : int32_t { Free = 0, Hardware = 1, KeepColours = 2 };

// Tests every cell (clipped at the right and bottom edges). Empty (0 x 0
// cells) when the mode has no cells or the picture no pixels; `pixels` must
// hold width x height bytes.
ClashMap FindClashes(const uint8_t* pixels, int32_t width, int32_t height, const ScreenMode& mode);

// The colour itself when it is in the list or the list is empty; otherwise the
// member whose palette colour is nearest (ColourDistance), the first on ties.
// Numbers past the palette read its last colour, negative ones colour 0.
int32_t NearestListedColour(int32_t colour, const std::vector<int32_t>& list, const std::vector<Rgb>& palette);

// Appends a span for every run of consecutive pixels of a cell whose new value
// differs from the old one and is the same along the run. `before` and `after`
// hold `rows` rows of `stride` values (-1 outside the picture); the cell's
// top-left pixel is (x0, y0).
void SpansFromChanges(const std::vector<int32_t>& before, const std::vector<int32_t>& after, int32_t x0, int32_t y0,
                      int32_t stride, int32_t rows, std::vector<ColourSpan>& out);

// Fixes every clashing cell: the legal colour set (from the cell's eight most
// used colours, tried in every colour group) that costs least over the cell's
// colour counts, then the cell refitted to it with the dither (null: nearest).
// Appends the spans of the pixels that change; nothing for a mode without
// cells or an empty palette. Costs are summed in 64 bits, so any cell size is
// safe. Rows of cells run on the worker pool; the spans come in reading order
// whatever the number of threads. `progress` hears the share of cell rows
// done and may stop the fix: `out` then gains none of them.
void FixClashesInPixels(const uint8_t* pixels, int32_t width, int32_t height, const ScreenMode& mode,
                        const std::vector<Rgb>& palette, const ClashDither* dither, std::vector<ColourSpan>& out,
                        ReductionProgress* progress = nullptr);

// Refits every cell of a picture whose cells keep the rule from the colours
// its pixels should show (`rgb`, three floats 0..255 a pixel) by error
// diffusion that stays inside the cell and picks only among the colours the
// cell already uses: the rule keeps holding, and a colour a cell can't show
// never pushes its error into the cells beside it. Pixels whose mask byte is
// 0 keep their number and take no part. With `choices` (the picture dithered
// freely over the whole palette, one number a pixel) each cell of opaque
// pixels chooses its colours again: every legal set of the colours the free
// dither used there and of those nearest the cell's average colour is tried,
// and the set whose dither is closest to `rgb`, pixel by pixel and in its
// average, is kept. Nothing for a mode without cells, an empty palette or a
// strength of 0.
void DiffuseWithinCells(uint8_t* pixels, const float* rgb, const uint8_t* mask, int32_t width, int32_t height,
                        const ScreenMode& mode, const std::vector<Rgb>& palette, float strength,
                        const uint8_t* choices = nullptr);

// Rewrites painted spans (row, two end columns in either order, colour
// number) for painting mode 1 or 2 over the picture's colour numbers: appends
// the spans of exactly the pixels that must change, cell by cell, each with
// blend -1 and full strength. Rows and pixels outside the picture are dropped
// and colours clamped into the palette. With no cells, mode 0 or an empty
// palette the input is appended unchanged.
void CellRulesForSpans(const uint8_t* pixels, int32_t width, int32_t height, const ScreenMode& mode,
                       const std::vector<Rgb>& palette, CellPaintMode paintMode, const std::vector<ColourSpan>& in,
                       std::vector<ColourSpan>& out);

}  // namespace qrl
