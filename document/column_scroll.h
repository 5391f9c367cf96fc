#pragma once
// Column scroll of a tile layer: a table of vertical scrolls, one for every
// column of `columnWidth` pixels, added to the layer's own scroll (wavy water,
// heat haze, sloped scenery). Here are the rules that place the table on the
// canvas, the edits of the table, and its export as binary, C or assembler
// data.
//
// The edits change one layer record and make no undo step: the caller keeps
// the layer list before and after and pushes one step with the label each
// edit names. Every edit refuses bad input with one sentence in `error` and
// leaves the layer as it was; it refuses object and image layers too.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mapobjects/map_layer.h"

namespace qrl {

// The clock that turns every layer's table along while "Play" is on; the
// program's, not saved.
struct ColumnScrollClock {
  bool playing = false;
  double seconds = 0.0;
};

// The most entries a table may have (what a project file keeps).
constexpr int32_t kMaxColumnScrolls = 65535;
// The column widths the edits accept.
constexpr int32_t kMinColumnWidth = 1;
constexpr int32_t kMaxColumnWidth = 256;
// The speeds the edits accept, columns a second.
constexpr float kMaxColumnSpeed = 240.0f;

// How far the table has turned along: 0 unless the clock plays and the layer
// has a table and a speed; otherwise floor(speed x seconds) wrapped into
// 0 .. n - 1 for either sign of the speed (n the table length). A speed or
// clock that makes no finite product gives 0.
int32_t ColumnScrollPhase(const MapLayerInfo& layer, const ColumnScrollClock& clock);

// The canvas x at which layer `index`'s column 0 starts, by its
// `columnsFollow`: 0 the screen (0); 1 the layer (the x of its total offset,
// its scroll and its linked layers' scrolls times the ratios); 2 the map (the
// same walk from layer 0, stopping at a link back to layer 0); any other
// value 0. 0 for an index outside the list. Links are followed at most 16
// times; sums past the 32-bit range are held at its ends.
int32_t ColumnScrollOrigin(const std::vector<MapLayerInfo>& layers, int32_t index);

// The table entry that canvas column x shows: floor((x + origin) / width)
// turned along by `phase`, wrapped into the table; -1 when the table is empty.
// A width below 1 counts as 1.
int32_t ColumnScrollEntry(const MapLayerInfo& layer, int32_t origin, int32_t phase, int32_t x);
// The vertical scroll that column scroll adds at canvas column x (0 when the
// table is empty): the layer's row r + scrollY + this value shows at canvas
// row r, so a positive value moves the column's picture up.
int32_t ColumnScrollShift(const MapLayerInfo& layer, int32_t origin, int32_t phase, int32_t x);

// The table length that covers a map `mapWidth` pixels wide: max(1,
// ceil(mapWidth / columnWidth)), the width taken as at least 1.
int64_t ColumnsForWidth(int64_t mapWidth, int32_t columnWidth);

// "Column scroll on" / "Column scroll off": on gives a table of zeros that
// covers the map (`columnWidth` becomes 16 when it is 0 or less); off empties
// the table. Refuses a map width below 1 and a table longer than
// kMaxColumnScrolls.
bool SetColumnScrollOn(MapLayerInfo& layer, bool on, int32_t mapWidth, std::string& error);
// "Columns follow": 0 the screen, 1 this layer, 2 the map.
bool SetColumnsFollow(MapLayerInfo& layer, int32_t follow, std::string& error);
// "Column width": a width of 1 to 256 pixels, the table resized to cover the
// map, its entries kept and zeros added.
bool SetColumnWidth(MapLayerInfo& layer, int32_t width, int32_t mapWidth, std::string& error);
// "Column table length": the table resized to cover the map at its present
// width, entries kept, zeros added.
bool FitColumnTable(MapLayerInfo& layer, int32_t mapWidth, std::string& error);
// "Column wave": entry i becomes round(sin((i / wavelength + phase / 360) x
// 2 pi) x height); a wavelength below 1 counts as 1. Refuses a height outside
// the 16-bit range.
bool MakeColumnWave(MapLayerInfo& layer, int32_t height, int32_t wavelength, int32_t phaseDegrees,
                    std::string& error);
// "Column slope": entry i of n becomes round(from + (to - from) x i / (n - 1)),
// every entry `from` when n is 1. Refuses ends outside the 16-bit range.
bool MakeColumnSlope(MapLayerInfo& layer, int32_t from, int32_t to, std::string& error);
// "Column scroll flat": every entry 0.
bool FlattenColumnScroll(MapLayerInfo& layer, std::string& error);
// "Column speed": -240 to 240 columns a second; refuses other and non-finite
// speeds.
bool SetColumnSpeed(MapLayerInfo& layer, float speed, std::string& error);

// One step of drawing on the strip: column `column` takes `value` (held to the
// 16-bit range) and, when `lastColumn` is another column of the table, every
// column strictly between the two takes the rounded value on the straight
// line from (lastColumn, lastValue) to it. The stroke's last column and value
// become this column and value. A column outside the table changes nothing.
// Returns whether an entry changed.
struct ColumnStroke {
  int32_t lastColumn = -1;  // -1 before the first step
  int32_t lastValue = 0;
};
bool DrawColumnScroll(std::vector<int16_t>& table, ColumnStroke& stroke, int32_t column, int32_t value);

// The strip that edits the table, as arithmetic (the panel only draws it).
// A strip `height` units high draws value v from its zero line up by v x the
// scale: (height / 2 - 4) / m, m the largest size of an entry but at least 8.
float ColumnStripScale(const std::vector<int16_t>& table, float height);
// The column under a pointer at `pointerX` on a strip starting at `left`,
// `width` wide, showing n columns: held to 0 .. n - 1 (0 for n of 0 or a
// strip without width).
int32_t ColumnStripColumn(float pointerX, float left, float width, size_t n);
// The value under a pointer at `pointerY`: (zeroY - pointerY) / scale
// rounded, held to the 16-bit range (0 for a scale that is not above 0).
int32_t ColumnStripValue(float pointerY, float zeroY, float scale);
// "Column 3 (x 48 to 63): -5": a column, its first and last canvas x and its
// value; empty for a column outside the table.
std::string ColumnHoverText(const MapLayerInfo& layer, int32_t column);

// The table as data: every entry as two bytes, the high byte first when
// `bigEndian`, else the low byte first.
std::vector<uint8_t> ColumnScrollBytes(const std::vector<int16_t>& table, bool bigEndian);
// The label of the exported data: the file name without folder and
// extension, every character that is not an ASCII letter or digit made "_",
// with "columns_" in front when that is empty or starts with a digit.
std::string ColumnScrollSymbol(const std::filesystem::path& path);
// The one-line comment of the exported data: "Column scroll: 7 columns of 16
// pixels, signed 16-bit big-endian", with " (the table turns along as it
// plays)" when the layer has a speed.
std::string ColumnScrollComment(const MapLayerInfo& layer, bool bigEndian);
// The whole file: C text for ".h" and ".c", assembler for ".asm", ".s" and
// ".inc" (any case), the bytes for any other name. Refuses a layer without a
// table.
bool ColumnScrollFile(const MapLayerInfo& layer, const std::filesystem::path& path, bool bigEndian,
                      std::vector<uint8_t>& file, std::string& error);
// Writes that file through the safe writer, replacing any file of that name;
// false with the refusal or the writer's sentence, the old file left whole.
bool ExportColumnScroll(const MapLayerInfo& layer, const std::filesystem::path& path, bool bigEndian,
                        std::string& error);

}  // namespace qrl
