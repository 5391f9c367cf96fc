#pragma once
// What the Filter window's code shares without Dear ImGui (app/filters/filter_window.cpp,
// app/filters/filter_preview.cpp, app/filters/filter_apply.cpp and panels/filters/filter_windows.cpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "filters/filter_settings.h"

namespace qrl {

class FilterModule;
struct Session;

// Pictures above this many pixels are previewed in the background (palette
// pictures; true-colour ones are always worked out at once).
constexpr size_t kSyncFilterPreviewPixels = 2'000'000;
// The most pixels a filter works on at a time (4,096 x 4,096).
constexpr int64_t kMaxFilterArea = 16'777'216;

// The palette number that the active view shows when it shows `session`
// (clamped to the document's palettes), else 0.
int32_t FilterPaletteNumber(const FilterModule& filters, const Session& session);
// Whether `session` is still one of the App's open canvases.
bool FilterSessionIsOpen(const FilterModule& filters, const Session* session);

// Reset: the kind's defaults, keeping the fit (dither, strength, the colour
// range's ends) and the colour.
void ResetFilterSettings(FilterSettings& settings);
// "Left to right colour": first..last become the drawing colours' range, on.
void UseDrawingColourRange(FilterSettings& settings, int32_t left, int32_t right);
// Whether the window shows the amount (Mix) and fit sections for the kind.
bool FilterShowsAmount(int32_t kind);
// Whether the result is fitted back to the palette: a palette picture whose
// filter goes to the pixels, and always Fit to palette.
bool FilterNeedsFit(const FilterModule& filters);
// How many colours of the shown palette the preview palette changes.
int32_t FilterPaletteChangeCount(const FilterModule& filters);
// The colours the filter's palette path starts from (FilterPaletteNumber's).
std::vector<Rgb> FilterSourcePalette(const FilterModule& filters, const Session& session);
// The preview's state as the window's line beside "Show original" says it;
// `progress` true when the line is the indeterminate bar ("Working out the
// filter..."), `greyed` when it is greyed text.
std::string FilterPreviewStateText(const FilterModule& filters, bool& progress);

}  // namespace qrl
