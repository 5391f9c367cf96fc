#pragma once
// The drawing pieces of the kinds' controls (panels/filters/filter_controls.cpp),
// drawn with Dear ImGui at the cursor.
#include <cstdint>
#include <vector>

#include "base/rgb.h"

namespace qrl {

class App;
class Document;
struct FilterSettings;

// The histogram of the settings' channel over what the box counts
// (MakeHistogramPicture), `width` x `height`, with the settings' curve on top
// when asked. Draws at the cursor and leaves the cursor where it was: the
// caller reserves the space.
void DrawFilterHistogram(const App& app, const FilterSettings& settings, const Document& document, float width,
                         float height, bool withCurve);

// A square of `side` at the cursor, reserved, filled with the palette's colour
// `colour` (clamped to the palette, opaque) and outlined one pixel wide.
void DrawColourSwatch(const std::vector<Rgb>& palette, int32_t colour, float side);

// The row of a range of colour numbers: "<label>: colours <low> to <high>",
// the small button "Left to right colour" (first and last become the left
// and right drawing colours), and a swatch for each colour of the range (at
// most 32).
void DrawColourRange(App& app, const char* label, FilterSettings& settings, const std::vector<Rgb>& palette);

// The kinds' controls of the Filter window and the adjustment layers: the
// levels and curves editor and the other custom controls of kinds 15 to 20
// (false, nothing drawn, for any other kind), and the plain controls of the
// other kinds.
bool DrawLevelsCurves(App& app, FilterSettings& settings, Document& document);
void DrawFilterKindControls(App& app, FilterSettings& settings, Document& document);
// The colour row of Outline and Drop shadow: a swatch of `colour`, the label
// with the number, and "Use left colour".
void DrawFilterColourField(App& app, FilterSettings& settings, Document& document, const char* label);

}  // namespace qrl
