#pragma once
// How map grids and tile numbers look on the screen: the settings record, its
// one-line text kept in the settings file under "map_overlay", the six grid
// presets that Ctrl+G steps through, and the colour and size rules that the
// drawing code (panels/maps/map_overlays.cpp) follows. Nothing here needs a window.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/rgb.h"

namespace qrl {

class MapModule;

struct MapGridSettings {
  int32_t grid = 0;            // 0 each layer's own colour, 1 dark, 2 light, 3 accent, 4 outlined, 5 your colour
  Rgb gridRgb{255, 0, 255};    // the line colour for "Your colour"
  int32_t width = 1;           // line thickness in screen pixels, 1..4
  int32_t opacity = 80;        // percent, 10..100
  int32_t major = 0;           // a heavier line every this many cells; 0 none
  int32_t gap = 0;             // screen pixels between cells; 0 none
  bool gapTiles = true;        // the gaps also between a tile-set picture's tiles
  bool numbers = false;        // tile numbers on the map
  bool panel = false;          // tile numbers in the Tiles panel
  bool hex = false;            // tile numbers in hexadecimal
  int32_t numberColour = 0;    // 0 white, 1 black, 2 yellow, 3 accent, 4 your colour
  Rgb numberRgb{0, 255, 255};  // the number colour for "Your colour"
  int32_t backing = 1;         // 0 nothing, 1 a shadow, 2 a box
  int32_t numberSize = 0;      // 0 to fit the cell, 1 small, 2 large

  // The record as one line: "grid=0;gridrgb=ff00ff;width=1;..." in field
  // order, booleans as 1 or 0, colours as six lower-case hex digits.
  std::string ToText() const;
  bool operator==(const MapGridSettings&) const = default;
};

// The record a settings text gives. Never fails: every key missing keeps its
// default; an item without "=" and an unknown key are skipped; a number reads
// its leading decimal digits (anything else 0) and is clamped into its key's
// range; a boolean is true for any number but 0; a colour is taken only as
// exactly six hex digits, else it keeps its value.
MapGridSettings ParseMapGridSettings(std::string_view text);

// The line colours and number colours as the window names them.
inline constexpr std::array<const char*, 6> kMapGridColourNames = {
    "Each layer's own colour", "Dark", "Light", "Accent", "Outlined (dark under light)", "Your colour"};
inline constexpr std::array<const char*, 5> kTileNumberColourNames = {"White", "Black", "Yellow", "Accent",
                                                                      "Your colour"};

struct MapGridPreset {
  const char* name;
  int32_t grid, width, opacity;
};
inline constexpr std::array<MapGridPreset, 6> kMapGridPresets = {{{"Layer colours", 0, 1, 80},
                                                                  {"Dark", 1, 1, 70},
                                                                  {"Light", 2, 1, 70},
                                                                  {"Accent, bold", 3, 2, 90},
                                                                  {"Outlined", 4, 1, 100},
                                                                  {"Faint", 2, 1, 30}}};

// The first preset whose colour, thickness and opacity all equal the
// settings'; -1 when none does.
int32_t CurrentMapGridPreset(const MapGridSettings& settings);
// Takes the preset's colour, thickness and opacity.
void ApplyMapGridPreset(MapGridSettings& settings, int32_t preset);
// The preset after the current one (after the last the first; the first when
// none is current), applied; returns its index.
int32_t NextMapGridPreset(MapGridSettings& settings);

// The six colours map layers take by index (index mod 6).
inline constexpr std::array<Rgb, 6> kMapLayerColours = {
    {{255, 160, 40}, {80, 200, 255}, {150, 240, 90}, {255, 110, 200}, {255, 240, 90}, {170, 140, 255}}};
// The layer colour of any index, negative ones included.
Rgb MapLayerColour(int32_t index);

// The packed colour (red in the low byte) of layer `index`'s cell lines:
// the chosen colour at the opacity; with each layer's own colour the other
// layers' lines are fainter. `accent` is the interface's accent colour.
uint32_t MapGridColour(const MapGridSettings& settings, int32_t index, bool active, uint32_t accent);
// The width of grid line `index` at `thickness`: twice it plus 1 on every
// `major`-th line when major is above 0.
float MapGridLineWidth(const MapGridSettings& settings, float thickness, int64_t index);

// A cell's tile number as shown: with `hex` upper-case hexadecimal padded to
// the digits count - 1 needs (at least 1), else decimal.
std::string TileNumberText(const MapGridSettings& settings, uint32_t tile, uint32_t count);
// The font size for a number of `length` characters in a cell of cw x ch
// screen pixels; below 6 it is not drawn.
float TileNumberFontSize(const MapGridSettings& settings, float cw, float ch, size_t length, float uiScale,
                         float fontSize);
// The number colour (opaque) and the backing behind it.
uint32_t TileNumberColour(const MapGridSettings& settings, uint32_t accent);
uint32_t TileNumberBacking(uint32_t numberColour);

// What the App keeps of the map grid: the settings, the window's open flag,
// and whether the map overview is drawn over map canvases in place of the
// map (View > Map overview on the canvas; the overview reads the flag).
struct MapGridState {
  MapGridSettings settings;
  bool windowOpen = false;
  bool windowWasOpen = false;  // the window showed last frame (it takes its size when it opens)
};

// Makes `changed` the map module's settings, stores its text as "map_overlay" and
// saves the settings file (a failure shows in the status line).
void StoreMapGridSettings(MapModule& maps, const MapGridSettings& changed);
// Ctrl+G: the next preset, kept and reported in the status line.
void StepMapGridPreset(MapModule& maps);
// The grid window's preset buttons: that preset (from 0, as in
// kMapGridPresets), kept.
void ChooseMapGridPreset(MapModule& maps, int32_t preset);
// Shift+N and View > Tile numbers on maps: flips `numbers`, kept; `report`
// says so in the status line.
void ToggleMapTileNumbers(MapModule& maps, bool report);
// That report: the tile numbers are now shown, or hidden.
std::string MapTileNumbersNote(bool shown);
// Shift+G on a map with layers: flips the active map layer's own grid flag.
// False when the active view shows no map with layers.
bool ToggleActiveMapLayerGrid(MapModule& maps);

}  // namespace qrl
