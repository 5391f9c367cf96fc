/*
 * Places a layer's table of vertical scrolls on the canvas, edits that table and turns it into
 * file data. To look up a value, ColumnScrollPhase and ColumnScrollOrigin give the turn and the
 * start, and ColumnScrollShift takes both for one canvas column. The layer edits make their checks
 * before the first write, so a refusal returns false with the layer untouched. An empty table
 * means that column scroll is off, and the edits that go through HasTable refuse until it is on.
 * Export builds bytes and then the file's content in memory before the writer is called.
 */
#include "document/column_scroll.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "document/layer_placement.h"
#include "machines/data_text.h"
#include "platform/safe_file.h"

namespace qrl {

namespace {

// Bounds a ring of links that does not come back to layer 0. Layer 0's own scroll is added before
// the first link, so a walk adds up to 17 scrolls.
constexpr int32_t kMaxLinks = 16;

// A whole number to the nearest, halves away from zero, held to the 32-bit
// range; NaN gives 0.
int64_t RoundHeld(double value) {
  // NaN would pass through the clamp unchanged, and converting it to an integer is undefined.
  // Infinities need no test, as the clamp turns them into the ends of the range.
  if (std::isnan(value)) return 0;
  const double limit = double(std::numeric_limits<int32_t>::max());
  // The clamp must come before the conversion, which is undefined for a double outside the
  // integer's range.
  return int64_t(std::round(std::clamp(value, -limit - 1.0, limit)));
}

int32_t HoldTo32(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A bare cast would wrap: 40000 would turn into -25536 instead of 32767.
int16_t HoldTo16(int64_t value) { return int16_t(std::clamp<int64_t>(value, -32768, 32767)); }

bool InList(const std::vector<MapLayerInfo>& layers, int32_t index) {
  return index >= 0 && size_t(index) < layers.size();
}

// The scroll of the map: the walk from layer 0, which ends at a link back
// to layer 0; at most 16 links are followed.
int32_t MapScrollX(const std::vector<MapLayerInfo>& layers) {
  int64_t x = 0;
  double factor = 1.0;
  int32_t cur = 0;
  for (int32_t links = 0; InList(layers, cur); ++links) {
    const MapLayerInfo& layer = layers[size_t(cur)];
    // Each term is rounded alone, with the ratios of the layers walked before it and not its own.
    // The terms are held to 32 bits, so the 64-bit sum of 17 cannot overflow.
    x += RoundHeld(double(layer.scrollX) * factor);
    const int32_t next = layer.linkedLayer;
    // These tests come after the sum, so the layer that ends the walk still counts.
    if (next < 0 || next == cur || next == 0 || links == kMaxLinks) break;
    factor *= double(layer.ratioX);
    cur = next;
  }
  return HoldTo32(x);
}

// C++ division cuts toward zero: -1 / 16 gives 0 with a remainder, so the quotient is lowered to
// -1. Without that, column 0 would also take the pixels just left of it. The divisor must not be
// 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The remainder of a negative number is zero or negative, so n is added before the second
// remainder: -1 in a table of 7 becomes 6. n must be above 0.
int64_t Wrap(int64_t a, int64_t n) { return ((a % n) + n) % n; }

bool IsTileLayer(const MapLayerInfo& layer, std::string& error) {
  if (layer.Kind() == MapLayerKind::kTile) return true;
  error = "Only a tile layer can scroll by columns.";
  return false;
}

bool HasTable(const MapLayerInfo& layer, std::string& error) {
  if (!IsTileLayer(layer, error)) return false;
  if (!layer.columnScrolls.empty()) return true;
  error = "Column scroll is off for this layer: turn it on first.";
  return false;
}

// The table length that covers the map, or false with the refusal of a map
// without width or of a table past what a project file keeps.
bool CoveringLength(int32_t mapWidth, int32_t columnWidth, size_t& length, std::string& error) {
  // ColumnsForWidth answers 1 even for a width of 0, so a map without width has to be caught here.
  if (mapWidth < 1) {
    error = "The map is not a pixel wide, so it has no columns to scroll.";
    return false;
  }
  const int64_t n = ColumnsForWidth(mapWidth, columnWidth);
  if (n > kMaxColumnScrolls) {
    error = "A column scroll table holds at most 65535 columns: make the columns wider.";
    return false;
  }
  length = size_t(n);
  return true;
}

bool InSixteenBits(int32_t value) { return value >= -32768 && value <= 32767; }

}  // namespace

int32_t ColumnScrollPhase(const MapLayerInfo& layer, const ColumnScrollClock& clock) {
  const size_t n = layer.columnScrolls.size();
  if (!clock.playing || n == 0 || layer.columnSpeed == 0.0f) return 0;
  const double t = std::floor(double(layer.columnSpeed) * clock.seconds);
  // An infinite product would make fmod return NaN, which has no integer value.
  if (!std::isfinite(t)) return 0;
  // fmod is exact, and keeps the sign of t as the C remainder does.
  const int64_t r = int64_t(std::fmod(t, double(n)));
  // For speed -2 at 1.7 s, floor(-3.4) is -4, and with 10 entries (10 - 4) % 10 = 6. The last
  // remainder brings n back to 0 when r is 0.
  return int32_t((int64_t(n) + r) % int64_t(n));
}

int32_t ColumnScrollOrigin(const std::vector<MapLayerInfo>& layers, int32_t index) {
  if (!InList(layers, index)) return 0;
  switch (layers[size_t(index)].columnsFollow) {
    case 1: {
      int32_t x = 0, y = 0;
      MapLayerOffset(layers, index, x, y);
      return x;
    }
    case 2:
      return MapScrollX(layers);
    default:
      return 0;
  }
}

int32_t ColumnScrollEntry(const MapLayerInfo& layer, int32_t origin, int32_t phase, int32_t x) {
  const int64_t n = int64_t(layer.columnScrolls.size());
  if (n == 0) return -1;
  // The sum is made in 64 bits because x and origin can both lie near the 32-bit end. With x 11,
  // origin 5 and width 16, k is 16 / 16 = 1.
  const int64_t k = FloorDiv(int64_t(x) + origin, std::max(layer.columnWidth, 1));
  // The phase counts columns, not pixels, so it is added after the division.
  return int32_t(Wrap(k + phase, n));
}

int32_t ColumnScrollShift(const MapLayerInfo& layer, int32_t origin, int32_t phase, int32_t x) {
  const int32_t entry = ColumnScrollEntry(layer, origin, phase, x);
  return entry < 0 ? 0 : layer.columnScrolls[size_t(entry)];
}

int64_t ColumnsForWidth(int64_t mapWidth, int32_t columnWidth) {
  const int64_t w = std::max(columnWidth, 1);
  // Adding w - 1 rounds the division up: (100 + 15) / 16 = 7, so a partly covered last column
  // still gets an entry.
  return std::max<int64_t>(1, (mapWidth + w - 1) / w);
}

bool SetColumnScrollOn(MapLayerInfo& layer, bool on, int32_t mapWidth, std::string& error) {
  if (!IsTileLayer(layer, error)) return false;
  if (!on) {
    layer.columnScrolls.clear();
    return true;
  }
  // Turning on twice keeps the entries; without this line the assign below would zero them. The
  // table is not fitted to the map here either.
  if (!layer.columnScrolls.empty()) return true;
  // The default stays in a local until the length is accepted, so a refusal does not change the
  // layer's width.
  const int32_t width = layer.columnWidth <= 0 ? 16 : layer.columnWidth;
  size_t length = 0;
  if (!CoveringLength(mapWidth, width, length, error)) return false;
  layer.columnWidth = width;
  layer.columnScrolls.assign(length, 0);
  return true;
}

bool SetColumnsFollow(MapLayerInfo& layer, int32_t follow, std::string& error) {
  if (!IsTileLayer(layer, error)) return false;
  if (follow < 0 || follow > 2) {
    error = "Columns follow the screen (0), this layer (1) or the map (2).";
    return false;
  }
  layer.columnsFollow = uint8_t(follow);
  return true;
}

bool SetColumnWidth(MapLayerInfo& layer, int32_t width, int32_t mapWidth, std::string& error) {
  if (!HasTable(layer, error)) return false;
  if (width < kMinColumnWidth || width > kMaxColumnWidth) {
    error = "A column is 1 to 256 pixels wide.";
    return false;
  }
  size_t length = 0;
  if (!CoveringLength(mapWidth, width, length, error)) return false;
  layer.columnWidth = width;
  // Entries keep their index, not their place on the canvas: entry 1 starts at x 16 with width 16
  // but at x 8 with width 8. A wider column shortens the table and drops the entries at its end.
  layer.columnScrolls.resize(length, 0);
  return true;
}

bool FitColumnTable(MapLayerInfo& layer, int32_t mapWidth, std::string& error) {
  if (!HasTable(layer, error)) return false;
  size_t length = 0;
  if (!CoveringLength(mapWidth, layer.columnWidth, length, error)) return false;
  layer.columnScrolls.resize(length, 0);
  return true;
}

bool MakeColumnWave(MapLayerInfo& layer, int32_t height, int32_t wavelength, int32_t phaseDegrees, std::string& error) {
  if (!HasTable(layer, error)) return false;
  if (!InSixteenBits(height)) {
    error = "The wave's height must lie between -32768 and 32767 pixels.";
    return false;
  }
  const double length = double(std::max(wavelength, 1));
  std::vector<int16_t>& table = layer.columnScrolls;
  for (size_t i = 0; i < table.size(); ++i) {
    const double turn = double(i) / length + double(phaseDegrees) / 360.0;
    // The 16-bit hold matters even for an accepted height: -32768 at three quarters of a turn
    // gives +32768, which is held to 32767.
    table[i] = HoldTo16(RoundHeld(std::sin(turn * 2.0 * std::numbers::pi) * double(height)));
  }
  return true;
}

bool MakeColumnSlope(MapLayerInfo& layer, int32_t from, int32_t to, std::string& error) {
  if (!HasTable(layer, error)) return false;
  if (!InSixteenBits(from) || !InSixteenBits(to)) {
    error = "The slope's ends must lie between -32768 and 32767 pixels.";
    return false;
  }
  std::vector<int16_t>& table = layer.columnScrolls;
  const size_t n = table.size();
  for (size_t i = 0; i < n; ++i) {
    // A single entry would divide 0 by 0.
    const double along = n == 1 ? 0.0 : double(i) / double(n - 1);
    // Both ends were checked to be 16-bit, so to - from cannot overflow.
    table[i] = HoldTo16(RoundHeld(double(from) + double(to - from) * along));
  }
  return true;
}

bool FlattenColumnScroll(MapLayerInfo& layer, std::string& error) {
  if (!HasTable(layer, error)) return false;
  std::fill(layer.columnScrolls.begin(), layer.columnScrolls.end(), int16_t(0));
  return true;
}

bool SetColumnSpeed(MapLayerInfo& layer, float speed, std::string& error) {
  if (!IsTileLayer(layer, error)) return false;
  // Written as a negated range so that NaN, which fails both comparisons, is refused.
  if (!(speed >= -kMaxColumnSpeed && speed <= kMaxColumnSpeed)) {
    error = "The table turns at -240 to 240 columns a second.";
    return false;
  }
  layer.columnSpeed = speed;
  return true;
}

bool DrawColumnScroll(std::vector<int16_t>& table, ColumnStroke& stroke, int32_t column, int32_t value) {
  const int32_t n = int32_t(std::min<size_t>(table.size(), size_t(std::numeric_limits<int32_t>::max())));
  if (column < 0 || column >= n) return false;
  // The line below aims at the held value, so it meets the entry that is really stored.
  const int16_t held = HoldTo16(value);
  bool changed = false;
  auto put = [&](int32_t i, int16_t v) {
    changed |= table[size_t(i)] != v;
    table[size_t(i)] = v;
  };
  const int32_t last = stroke.lastColumn;
  // The remembered column may lie outside a table that has become shorter; then only the new
  // column is written.
  if (last >= 0 && last < n && last != column) {
    const int32_t step = column > last ? 1 : -1;
    // Going left, rise is divided by a negative run: from (9, 70) to (6, -5), column 8 gets 70 +
    // (-75 x -1) / -3 = 45.
    const double rise = double(held) - double(stroke.lastValue), run = double(column - last);
    for (int32_t i = last + step; i != column; i += step)
      put(i, HoldTo16(RoundHeld(double(stroke.lastValue) + rise * double(i - last) / run)));
  }
  put(column, held);
  stroke.lastColumn = column;
  stroke.lastValue = held;
  return changed;
}

float ColumnStripScale(const std::vector<int16_t>& table, float height) {
  // Starting at 8 keeps a flat table from dividing by 0.
  int32_t largest = 8;
  for (int16_t entry : table) largest = std::max(largest, std::abs(int32_t(entry)));
  return (height * 0.5f - 4.0f) / float(largest);
}

int32_t ColumnStripColumn(float pointerX, float left, float width, size_t n) {
  if (n == 0 || !(width > 0.0f)) return 0;
  const double slot = double(width) / double(n);
  const double column = std::floor((double(pointerX) - double(left)) / slot);
  // Catches a pointer left of the strip and also NaN, before the conversion to an integer.
  if (!(column >= 0.0)) return 0;
  return int32_t(std::min(column, double(std::min<size_t>(n, size_t(std::numeric_limits<int32_t>::max())) - 1)));
}

int32_t ColumnStripValue(float pointerY, float zeroY, float scale) {
  // ColumnStripScale gives 0 or less for a strip up to 8 units high, so that case ends here.
  if (!(scale > 0.0f)) return 0;
  return HoldTo16(RoundHeld((double(zeroY) - double(pointerY)) / double(scale)));
}

std::string ColumnHoverText(const MapLayerInfo& layer, int32_t column) {
  if (column < 0 || size_t(column) >= layer.columnScrolls.size()) return {};
  const int64_t width = layer.columnWidth;
  return "Column " + std::to_string(column) + " (x " + std::to_string(column * width) + " to " +
         std::to_string((column + 1) * width - 1) + "): " + std::to_string(layer.columnScrolls[size_t(column)]);
}

std::vector<uint8_t> ColumnScrollBytes(const std::vector<int16_t>& table, bool bigEndian) {
  std::vector<uint8_t> bytes;
  bytes.reserve(table.size() * 2);
  for (int16_t entry : table) {
    // The unsigned cast gives the two's complement pattern, so -2 becomes 0xFFFE and the shift
    // works on plain bits.
    const uint16_t word = uint16_t(entry);
    const uint8_t high = uint8_t(word >> 8), low = uint8_t(word & 0xFF);
    bytes.push_back(bigEndian ? high : low);
    bytes.push_back(bigEndian ? low : high);
  }
  return bytes;
}

std::string ColumnScrollSymbol(const std::filesystem::path& path) {
  const std::string symbol = DataSymbolFromPath(path, "");
  // A C name cannot begin with a digit, so the prefix makes the symbol usable in the C text.
  if (symbol.empty() || (symbol[0] >= '0' && symbol[0] <= '9')) return "columns_" + symbol;
  return symbol;
}

std::string ColumnScrollComment(const MapLayerInfo& layer, bool bigEndian) {
  return "Column scroll: " + std::to_string(layer.columnScrolls.size()) + " columns of " +
         std::to_string(std::max(layer.columnWidth, 1)) + " pixels, signed 16-bit " + (bigEndian ? "big" : "little") +
         "-endian" + (layer.columnSpeed != 0.0f ? " (the table turns along as it plays)" : "");
}

bool ColumnScrollFile(const MapLayerInfo& layer, const std::filesystem::path& path, bool bigEndian,
                      std::vector<uint8_t>& file, std::string& error) {
  if (!HasTable(layer, error)) return false;
  const std::string text = DataFileText(ColumnScrollBytes(layer.columnScrolls, bigEndian), DataFormFromPath(path),
                                        ColumnScrollSymbol(path), ColumnScrollComment(layer, bigEndian));
  // The output is assigned only after the table check, so a refused call leaves the caller's bytes
  // alone.
  file.assign(text.begin(), text.end());
  return true;
}

bool ExportColumnScroll(const MapLayerInfo& layer, const std::filesystem::path& path, bool bigEndian,
                        std::string& error) {
  std::vector<uint8_t> file;
  if (!ColumnScrollFile(layer, path, bigEndian, file, error)) return false;
  return WriteFileSafely(path, file, error);
}

}  // namespace qrl
