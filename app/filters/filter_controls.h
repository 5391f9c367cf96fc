#pragma once
// What the kinds' controls in the Filter window and the adjustment section
// decide without drawing: editing the curve's points, Levels' "Auto", the
// replace list, the labels and presets of the custom controls, and the
// picture the histogram box counts. The drawing is panels/filters/filter_controls.cpp.
#include <array>
#include <cstdint>
#include <vector>

#include "filters/filter_engine.h"
#include "filters/filter_settings.h"

namespace qrl {

class FilterModule;
class Document;

// Curve points live in `curve` as x0, y0, x1, y1 ... on 0..255. The box is
// `side` pixels square with its top-left corner at (left, top); screen y grows
// downwards, curve y upwards.
struct CurveBox {
  float left = 0, top = 0, side = 1;
  float scale = 1;  // the interface scale: points are hit within 7 x scale pixels
};

// The point under a screen position: the last one in the list within 7 x
// scale pixels both across and down; -1 when none is.
int32_t CurvePointAt(const std::vector<float>& curve, const CurveBox& box, float x, float y);
// A screen position in curve units, each clamped to 0..255.
std::array<float, 2> CurveUnitsAt(const CurveBox& box, float x, float y);
// Appends a point; its index.
int32_t AddCurvePoint(std::vector<float>& curve, float x, float y);
// Moves point `index` (nothing for an index outside the list).
void MoveCurvePoint(std::vector<float>& curve, int32_t index, float x, float y);
// Puts the points in order of x, equal x by y.
void SortCurvePoints(std::vector<float>& curve);
// Removes point `index` when the curve keeps at least two; whether it did.
bool RemoveCurvePoint(std::vector<float>& curve, int32_t index);
// The two presets: "Straight line" and "Gentle S (more contrast)".
std::vector<float> StraightCurve();
std::vector<float> GentleSCurve();

// Levels' "Auto": the first non-empty bin from 0 and the last from 255
// become inblack and inwhite when the first lies below the last; false, the
// settings untouched, otherwise.
bool AutoLevels(const std::array<uint32_t, 256>& counts, FilterSettings& settings);

// Replace colours keeps at most this many pairs.
constexpr size_t kMaxReplacePairs = 32;
// Appends the pair (from, to) while there are fewer than kMaxReplacePairs;
// whether it did.
bool AddReplacePair(FilterSettings& settings, uint32_t from, uint32_t to);
// Removes pair `index` (its two numbers) only; whether there was one.
bool RemoveReplacePair(FilterSettings& settings, int32_t index);

// The direction of Auto-shade's light for the text after "Light from":
// the angle over 45 rounded (halves away from zero) picks one of eight,
// counting round from "right" anticlockwise. Angles below zero count round
// the other way ("bottom right" for -45).
const char* LightDirection(float degrees);

// The angles of Rotate's preset buttons, in their order.
constexpr std::array<float, 5> kRotatePresets = {-90, -45, 45, 90, 180};

// "New noise" and "New grain": the seed's next value, wrapping at 32 bits.
inline uint32_t NextNoiseSeed(uint32_t seed) { return seed + 1u; }
inline uint32_t NextGrainSeed(uint32_t seed) { return seed * 1103515245u + 12345u; }

// Choosing the Pencil (0) or Ink (1) style of the sketch filter sets the
// style and its own starting width and darkness.
void ChooseSketchStyle(FilterSettings& settings, int32_t style);

// The colour number a swatch shows for `colour` among `count` colours.
int32_t ClampColourNumber(int32_t colour, int32_t count);

// How many swatches the colour range row shows for first..last (either
// order): the colours of the range, at most 32.
int32_t RangeSwatchCount(int32_t first, int32_t last);

// The picture the histogram box counts, holding what it points into. Not to
// be copied or moved once made: the image points into its own members.
struct HistogramPicture {
  HistogramPicture() = default;
  HistogramPicture(const HistogramPicture&) = delete;
  HistogramPicture& operator=(const HistogramPicture&) = delete;

  FilterImage image;
  std::vector<uint8_t> pixels;  // the flattened frame, or the zeros of an absent plane
  std::vector<uint32_t> rgba;   // the flattened frame of a true-colour picture
  FilterSelection area;
};

// Fills `out` with what the histogram box counts for `document`: the current
// layer's colour numbers through the palette the active view shows, the
// canvas's selection when it has one, and the layer's 32-bit colours in a
// true-colour picture; for an adjustment layer, the current frame flattened
// from the shown layers below it, without the selection.
void MakeHistogramPicture(const FilterModule& filters, const Document& document, HistogramPicture& out);

// The histogram box's 256 counts of `channel` over MakeHistogramPicture,
// kept for the last few pictures asked for and worked out again only when
// something they count may have changed: the document, its layers, palettes,
// frames, pixels (the canvas's edit and undo counters), the current layer
// and frame, the active view's palette and shown layers, or the selection.
const std::array<uint32_t, 256>& HistogramCounts(const FilterModule& filters, const Document& document, int32_t channel);

// What Levels' "Auto" counts: the current layer's colour numbers through the
// palette the active view shows, without the selection; in a true-colour
// picture the layer's 32-bit colours, as the histogram box shows them. For an
// adjustment layer, the shown layers below it, as the histogram box counts
// them.
void MakeAutoLevelsPicture(const FilterModule& filters, const Document& document, HistogramPicture& out);

}  // namespace qrl
