// Map grid and tile-number settings: their text, presets and colour rules.
// See app/maps/map_grid.h.
#include "app/maps/map_grid.h"

#include <algorithm>
#include <cstdio>

#include "app/content_kind.h"
#include "app/maps/maps_module.h"
#include "app/session.h"
#include "platform/settings.h"

namespace qrl {

namespace {

std::string GridHexRgb(Rgb c) {
  // Six digits and the closing null take seven of the eight bytes.
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// The number the leading decimal digits of a value make; 0 when there are
// none (a sign is no digit). Held below 2^32.
int64_t GridLeadingNumber(std::string_view value) {
  int64_t n = 0;
  // The cap is applied after each digit, so n * 10 cannot overflow however long the run of digits
  // is.
  for (size_t i = 0; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    n = std::min<int64_t>(n * 10 + (value[i] - '0'), 1ll << 32);
  return n;
}

// Takes exactly six hex digits of either case: "ff8000" gives 255, 128, 0. `out` is written only
// once all six are read, so a bad value leaves the colour as it was.
bool ReadGridHexRgb(std::string_view value, Rgb& out) {
  if (value.size() != 6) return false;
  uint32_t n = 0;
  for (char c : value) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return false;
    n = n * 16 + uint32_t(d);
  }
  out = {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  return true;
}

// Text with no leading digits counts as 0 and so lands on the nearest bound: for opacity (10 to
// 100), "abc" gives 10 and "250" gives 100.
int32_t GridClamped(std::string_view value, int32_t lo, int32_t hi) {
  return int32_t(std::clamp<int64_t>(GridLeadingNumber(value), lo, hi));
}

}  // namespace

// The keys must match those ParseMapGridSettings reads, so a new setting needs a line in both.
// Numbers are written as they stand; ranges are applied on reading.
std::string MapGridSettings::ToText() const {
  auto b = [](bool v) { return v ? "1" : "0"; };
  return "grid=" + std::to_string(grid) + ";gridrgb=" + GridHexRgb(gridRgb) + ";width=" + std::to_string(width) +
         ";opacity=" + std::to_string(opacity) + ";major=" + std::to_string(major) + ";gap=" + std::to_string(gap) +
         ";gaptiles=" + b(gapTiles) + ";numbers=" + b(numbers) + ";panel=" + b(panel) + ";hex=" + b(hex) +
         ";numcol=" + std::to_string(numberColour) + ";numrgb=" + GridHexRgb(numberRgb) + ";back=" +
         std::to_string(backing) + ";size=" + std::to_string(numberSize);
}

// Starts from the default settings, so a missing or unknown key leaves its default, and text saved
// before a key existed still reads. When a key comes twice, the later readable value wins.
MapGridSettings ParseMapGridSettings(std::string_view text) {
  MapGridSettings s;
  while (!text.empty()) {
    const size_t end = text.find(';');
    const std::string_view item = text.substr(0, end);
    // The last item has no ';' after it: it takes the rest of the text, and the empty view then
    // ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
    if (key == "grid") s.grid = GridClamped(value, 0, 5);
    else if (key == "gridrgb") ReadGridHexRgb(value, s.gridRgb);
    else if (key == "width") s.width = GridClamped(value, 1, 4);
    else if (key == "opacity") s.opacity = GridClamped(value, 10, 100);
    else if (key == "major") s.major = GridClamped(value, 0, 256);
    else if (key == "gap") s.gap = GridClamped(value, 0, 16);
    else if (key == "gaptiles") s.gapTiles = GridLeadingNumber(value) != 0;
    else if (key == "numbers") s.numbers = GridLeadingNumber(value) != 0;
    else if (key == "panel") s.panel = GridLeadingNumber(value) != 0;
    else if (key == "hex") s.hex = GridLeadingNumber(value) != 0;
    else if (key == "numcol") s.numberColour = GridClamped(value, 0, 4);
    else if (key == "numrgb") ReadGridHexRgb(value, s.numberRgb);
    else if (key == "back") s.backing = GridClamped(value, 0, 2);
    else if (key == "size") s.numberSize = GridClamped(value, 0, 2);
  }
  return s;
}

// Compares just the three fields ApplyMapGridPreset sets, so changing the major lines or the
// numbers doesn't leave a preset. The first match wins; -1 means the mix is the user's own.
int32_t CurrentMapGridPreset(const MapGridSettings& s) {
  for (size_t i = 0; i < kMapGridPresets.size(); ++i) {
    const MapGridPreset& p = kMapGridPresets[i];
    if (p.grid == s.grid && p.width == s.width && p.opacity == s.opacity) return int32_t(i);
  }
  return -1;
}

// An index out of range, such as the -1 from CurrentMapGridPreset, leaves the settings alone.
void ApplyMapGridPreset(MapGridSettings& s, int32_t preset) {
  if (preset < 0 || preset >= int32_t(kMapGridPresets.size())) return;
  const MapGridPreset& p = kMapGridPresets[size_t(preset)];
  s.grid = p.grid;
  s.width = p.width;
  s.opacity = p.opacity;
}

int32_t NextMapGridPreset(MapGridSettings& s) {
  const int32_t current = CurrentMapGridPreset(s);
  // A mix that matches no preset goes on to the first one, and the last preset wraps round to it.
  const int32_t next = current < 0 ? 0 : (current + 1) % int32_t(kMapGridPresets.size());
  ApplyMapGridPreset(s, next);
  return next;
}

Rgb MapLayerColour(int32_t index) {
  const int32_t n = int32_t(kMapLayerColours.size());
  // In C++ the remainder of a negative number is negative or zero, so n is added before the second
  // remainder: index -1 gives the last colour.
  return kMapLayerColours[size_t(((index % n) + n) % n)];
}

uint32_t MapGridColour(const MapGridSettings& s, int32_t index, bool active, uint32_t accent) {
  // Opacity is a percentage turned into 0 to 255: 80 gives 204. It is clamped here too, since
  // settings need not have come through the parser.
  const int32_t alpha = std::clamp(s.opacity, 10, 100) * 255 / 100;
  switch (s.grid) {
    case 1: return PackRgba(0, 0, 0, uint8_t(alpha));
    case 2:
    case 4: return PackRgba(255, 255, 255, uint8_t(alpha));
    // Alpha sits in the top byte, so the accent's own alpha is masked off first.
    case 3: return (accent & 0x00FFFFFFu) | uint32_t(alpha) << 24;
    case 5: return PackRgba(s.gridRgb, uint8_t(alpha));
    // Just this style tells layers apart: each has its own colour, and one that isn't active is
    // drawn at 55% of the alpha, 204 becoming 112.
    default: return PackRgba(MapLayerColour(index), uint8_t(active ? alpha : alpha * 55 / 100));
  }
}

float MapGridLineWidth(const MapGridSettings& s, float thickness, int64_t index) {
  if (s.major > 0 && index % s.major == 0) return thickness * 2 + 1;
  return thickness;
}

std::string TileNumberText(const MapGridSettings& s, uint32_t tile, uint32_t count) {
  char text[24];
  if (s.hex) {
    int digits = 1;
    // Hex numbers are padded to the width of the last tile's number, so they line up: 256 tiles
    // end at FF and tile 10 reads "0A", while 257 tiles need three digits.
    for (uint32_t last = count > 0 ? count - 1 : 0; last >= 16; last /= 16) ++digits;
    std::snprintf(text, sizeof text, "%0*X", digits, tile);
  } else {
    std::snprintf(text, sizeof text, "%u", tile);
  }
  return text;
}

float TileNumberFontSize(const MapGridSettings& s, float cw, float ch, size_t length, float uiScale,
                         float fontSize) {
  const float l = float(std::max<size_t>(length, 1));
  // The largest size that fits the cell, taking a character as 0.62 of the font size wide. Three
  // characters in a 32 by 32 cell give min(32 / 2.16, 17.6), about 14.8.
  const float d = std::min(cw / (l * 0.62f + 0.3f), ch * 0.55f);
  switch (s.numberSize) {
    case 1: return std::min(11 * uiScale, d);
    // The large size is a minimum, not a limit, so in small cells the number may be larger than
    // the fit.
    case 2: return std::max(16 * uiScale, d);
    default: return std::min(1.4f * fontSize, d);
  }
}

uint32_t TileNumberColour(const MapGridSettings& s, uint32_t accent) {
  switch (s.numberColour) {
    case 1: return PackRgba(0, 0, 0, 255);
    case 2: return PackRgba(255, 230, 40, 255);
    case 3: return accent | 0xFF000000u;
    case 4: return PackRgba(s.numberRgb, 255);
    default: return PackRgba(255, 255, 255, 255);
  }
}

uint32_t TileNumberBacking(uint32_t c) {
  // The weights add up to 10, so `light` runs from 0 to 2550 and 1275 is the middle. The yellow
  // 255, 230, 40 gives 2185 and gets a dark backing.
  const int32_t light = 3 * RedOf(c) + 6 * GreenOf(c) + BlueOf(c);
  return light > 1275 ? PackRgba(0, 0, 0, 190) : PackRgba(255, 255, 255, 190);
}

// Changes to the preset or the numbers go through here, which keeps the live settings and the
// stored text the same. The text is set before SaveSettings so that the save includes it.
void StoreMapGridSettings(MapModule& maps, const MapGridSettings& changed) {
  maps.grid.settings = changed;
  maps.Context().UserSettings().map_overlay = changed.ToText();
  // Kept as every setting is: not by a program that keeps no settings (tests, the MCP bridge).
  maps.Context().SaveSettings();
}

void StepMapGridPreset(MapModule& maps) {
  MapGridSettings s = maps.grid.settings;
  NextMapGridPreset(s);
  StoreMapGridSettings(maps, s);
  const int32_t now = CurrentMapGridPreset(s);
  maps.Context().SetStatus(std::string("Map grid: ") + (now >= 0 ? kMapGridPresets[size_t(now)].name : "Your own") +
                           " (Ctrl+G for the next; View > Map grid and tile numbers).");
}

void ChooseMapGridPreset(MapModule& maps, int32_t preset) {
  MapGridSettings s = maps.grid.settings;
  ApplyMapGridPreset(s, preset);
  StoreMapGridSettings(maps, s);
}

// With `report` false the status line is left as it is.
void ToggleMapTileNumbers(MapModule& maps, bool report) {
  MapGridSettings s = maps.grid.settings;
  s.numbers = !s.numbers;
  StoreMapGridSettings(maps, s);
  if (report) maps.Context().SetStatus(MapTileNumbersNote(s.numbers));
}

std::string MapTileNumbersNote(bool shown) {
  return shown ? "Tile numbers shown on maps (Shift+N hides them)." : "Tile numbers hidden.";
}

// Flips a switch held by the layer itself, not by MapGridSettings, so nothing is stored through
// StoreMapGridSettings. False means there was no active map layer to change.
bool ToggleActiveMapLayerGrid(MapModule& maps) {
  Session* session = maps.Context().ActiveSession();
  if (!maps.Context().ActiveView() || !session || !session->Kind().Has(ContentPart::Map) || session->map->layers.empty())
    return false;
  MapData& map = *session->map;
  // The active index may be out of range, so it is checked before it is used as a subscript.
  if (!map.HasLayer(map.activeLayer)) return false;
  MapLayerInfo& layer = map.layers[size_t(map.activeLayer)];
  layer.showGrid = !layer.showGrid;
  return true;
}

}  // namespace qrl
