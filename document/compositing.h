#pragma once
// Turning the layers of one frame into one picture. The Document members that
// do it (VisibleLayerMask, ColourAt, AdjustmentIndexMap, FlattenFrame,
// FlattenCurrentFrame, FlattenFrameRgba, FlattenCurrentFrameRgba) are declared
// in document.h and defined in compositing.cpp; the free functions they build
// on are here.
//
// Layers take part through a 32-bit mask, bit i for layer i. In a palette
// picture blend modes and partial opacity are worked out through a 256 x 256
// table per palette, see-through colour, mode and opacity that matches every
// blended colour back to the palette; adjustment layers are a 256-entry colour
// map. In a true-colour picture every pixel is blended with exact integer
// maths that rounds halves away from zero.
//
// Both composites run every layer over a stretch of a row before the next
// stretch, so the result stays in cache and each layer is read once, and the
// rows are shared out over the worker pool. A palette composite reads the
// cached blend tables themselves, one for each key however many layers use it,
// leaves out the look-ups that a later plain layer hides, and where the
// processor can pick bytes from registers by index takes the entries for
// colour numbers under 32 from a copy of that corner of the table held in
// registers.
#include <array>
#include <cstdint>
#include <vector>

#include "document/document.h"

namespace qrl {

// 256 colour numbers: entry i is what colour number i becomes.
using ColourMap = std::array<uint8_t, 256>;

// The name shown for a blend mode: "Normal", "Multiply", "Screen", "Overlay",
// "Add", "Subtract", "Darken", "Lighten", "Difference"; "Normal" for any value
// outside the list.
const char* BlendModeName(BlendMode mode);

// Lays 32-bit colour `above` over `below` in the mode at the opacity (clamped
// to 0..255). Returns `below` unchanged when the opacity or the alpha of
// `above` is 0. The result is the exact value of the blend formula rounded to
// nearest, halves away from zero; an unknown mode blends as Normal.
uint32_t BlendRgba(uint32_t below, uint32_t above, BlendMode mode, int32_t opacity);

// The 65,536-entry table whose entry (below x 256 + above) is the colour number
// shown when colour `above` is laid over colour `below` in the mode at the
// opacity: the palette colour nearest to the blend, never the see-through
// colour. An `above` that is see-through or past the palette gives `below`; a
// `below` that is see-through or past the palette gives `above`. Tables are
// kept in a cache of six per thread; the reference stays valid until this
// thread's next call.
const std::vector<uint8_t>& BlendTableFor(const std::vector<Rgb>& palette, uint8_t seeThrough, BlendMode mode,
                                          int32_t opacity);

// How many blend tables this thread has built so far (a cache miss builds one).
uint64_t BlendTablesBuilt();

// The instruction sets the row loops of compositing are built for: vectors of
// four 32-bit lanes (SSE2 on x86-64, whatever the compiler makes of them
// elsewhere), AVX2 and AVX-512. Every level gives the same pixels.
enum class VectorLevel : int32_t { Basic = 0, Avx2 = 1, Avx512 = 2 };

// The widest level this processor runs, found once.
VectorLevel BestVectorLevel();
// The level compositing uses: the best, unless a narrower one was asked for.
VectorLevel CurrentVectorLevel();
// Makes compositing use `level`, or the best when `level` is wider than that
// (tests and benchmarks compare the levels). Process-wide.
void OverrideVectorLevel(VectorLevel level);

// What each colour number becomes when the palette is run through the filter
// and every result is matched back to the nearest palette colour other than the
// see-through one (the first of equals). The see-through number, numbers past
// the palette and numbers without a candidate map to themselves. The filter's
// colour range is not applied.
ColourMap FilterColourMap(const std::vector<Rgb>& palette, const FilterSettings& settings, uint8_t seeThrough);

// Runs an adjustment through the filter engine over `width` x `rows` colours,
// in place; a refused filter leaves them as they were.
void FilterRgbaInPlace(std::vector<uint32_t>& pixels, int32_t width, int32_t rows, const FilterSettings& settings);

// A grid of picture points: `width` x `height` of them, point (i, j) being
// picture pixel (x + i x step, y + j x step). A canvas view composites the
// points it shows: the part of the picture in its window, every `step`th pixel
// when zoomed out.
struct SampleGrid {
  int32_t x = 0, y = 0;
  int32_t width = 0, height = 0;
  int32_t step = 1;  // below 1 counts as 1
};

// FlattenFrame at the grid's points only: `out` becomes width x height colour
// numbers, row by row, each the number FlattenFrame(frame, mask) holds at that
// point, and the see-through number at points outside the picture. Costs what
// the points cost, not what the picture costs. Empty for a grid of no points.
void FlattenFrameGrid(const Document& document, int32_t frame, uint32_t mask, const SampleGrid& grid,
                      std::vector<uint8_t>& out);

// FlattenFrameRgba at the grid's points (0 outside the picture). An adjustment
// layer of a true-colour picture filters the grid's points as a picture of
// their own: the same colours as FlattenFrameRgba for the kinds that change
// colours alone, while a kind that reads neighbouring pixels (Blur) sees only
// the points of the grid.
void FlattenFrameRgbaGrid(const Document& document, int32_t frame, uint32_t mask, const SampleGrid& grid,
                          std::vector<uint32_t>& out);

// The current frame as shown with the copper list applied, as bytes (red,
// green, blue, alpha, 4 a pixel): each layer scrolled and hidden line by line
// as the copper says; in a palette picture every line takes its colours from
// the copper's palette for that line, starting from palette set `paletteSet`
// (clamped into range). With the copper off this is the plain composite.
std::vector<uint8_t> WithCopperApplied(const Document& document, uint32_t mask, int32_t paletteSet);

}  // namespace qrl
