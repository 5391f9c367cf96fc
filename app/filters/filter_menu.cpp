// The built-in filters as the Image menu lists them: one record each,
// added through the registration plugins add theirs by.
#include <cstdint>
#include <string>

#include "app/filters/filter_module.h"
#include "app/module.h"
#include "commands/command_line.h"
#include "filters/filter_settings.h"

namespace qrl {
namespace {

// Turns a fixed table of filters into menu records and hands them to the module context one by
// one. FilterModule's constructor runs the loop, so the records are added while the module is
// being built. The kind number ties a record together: its id, the command it runs and its test
// for being open all come from it. That test keeps a pointer to the module, so the module has to
// outlive the records.
struct BuiltInFilter {
  const char* place;  // the Image menu's submenu
  const char* label;
  // Doesn't follow the menu order: Levels, 15, comes straight after 6. Rows can be moved freely,
  // but a changed number opens a different filter.
  int32_t kind;
  // Set row by row, not by submenu: "Punch for few colours" is false while the other Pixel art
  // rows are true.
  bool needsPalette;
  const char* tooltip;
};

// In the menus' order.
constexpr BuiltInFilter kBuiltInFilters[] = {
    {"Adjust colours", "Brightness and contrast...", 0, false, ""},
    {"Adjust colours", "Hue and saturation...", 1, false, ""},
    {"Adjust colours", "Colour balance...", 2, false, ""},
    {"Adjust colours", "Posterise...", 3, false, ""},
    {"Adjust colours", "Invert...", 4, false, ""},
    {"Adjust colours", "Greyscale...", 5, false, ""},
    {"Adjust colours", "Fit to palette (dither)...", 6, false, ""},
    {"Adjust colours", "Levels...", 15, false, ""},
    {"Adjust colours", "Curves...", 16, false, ""},
    {"Adjust colours", "Replace colours...", 17, true, ""},
    {"Adjust colours", "Gradient map...", 18, true, ""},
    {"Photo", "Exposure...", 21, false, ""},
    {"Photo", "White balance...", 22, false, ""},
    {"Photo", "Vibrance...", 23, false, ""},
    {"Photo", "Shadows and highlights...", 24, false, ""},
    {"Photo", "Split toning...", 25, false, ""},
    {"Photo", "Sepia...", 26, false, ""},
    {"Photo", "Duotone...", 27, false, ""},
    {"Photo", "Selective colour...", 28, false, ""},
    {"Photo", "Film grain...", 30, false, ""},
    {"Photo", "Vignette...", 31, false, ""},
    {"Photo", "Colour look-up (.cube)...", int32_t(FilterKind::ColourLookUp), false,
     "A colour grade from a .cube file (the 3D look-up tables photo and video programs export)."},
    {"Filters", "Blur...", 7, false, ""},
    {"Filters", "Sharpen...", 8, false, ""},
    {"Filters", "Noise...", 9, false, ""},
    {"Filters", "Pixelate...", 10, false, ""},
    {"Artistic", "Smooth, keeping edges...", 32, false, ""},
    {"Artistic", "Oil paint...", 33, false, ""},
    {"Artistic", "Toon (cel shading)...", 34, false, ""},
    {"Artistic", "Pencil or ink sketch...", 35, false, ""},
    {"Artistic", "Halftone...", 36, false, ""},
    {"Artistic", "Posterise smoothly...", 37, false, ""},
    {"Pixel art", "Punch for few colours...", 38, false,
     "Contrast, saturation and fewer muddy in-between shades, so colours survive being reduced to a\nsmall "
     "palette. Also in Convert to another machine, applied before converting."},
    {"Pixel art", "Outline...", 11, true, ""},
    {"Pixel art", "Drop shadow...", 12, true, ""},
    {"Pixel art", "Auto-shade...", 20, true, ""},
    {"Pixel art", "Clean up stray pixels...", 13, true, ""},
    {"Pixel art", "Grow or shrink...", 14, true, ""},
    {"Pixel art", "Rotate (clean)...", 19, true, ""},
};

}  // namespace

void FilterModule::AddMenuFilters() {
  for (const BuiltInFilter& f : kBuiltInFilters) {
    const int32_t kind = f.kind;
    FilterRecord record;
    record.label = f.label;
    record.tooltip = f.tooltip;
    // Built from the kind and not the label, so rewording a row keeps its id; Blur is "filter/7".
    // Two rows of one kind would share an id.
    record.id = "filter/" + std::to_string(kind);
    // The record carries a command as text, with the kind as its argument, instead of a call into
    // this module.
    record.line = cmd::FormatLine("filter.open", {{"kind", std::to_string(kind)}});
    record.place = f.place;
    record.needsPalette = f.needsPalette;
    // Evaluated when called, against the window's state at that moment, so at most the record of
    // the kind now in the window reports open. The kind is captured by value.
    record.open = [this, kind] { return state.filterOpen && state.filterSettings.kind == kind; };
    context_.AddFilter(std::move(record));
  }
}

}  // namespace qrl
