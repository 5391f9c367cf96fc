#pragma once
// What a made tile set achieved, as the "Tile set made" window shows it: how
// many cells became how many tiles, how they were shared, how far the picture
// changed, and how much smaller tiles, map and palette are than the picture.
// Pure: no window, no App.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qrl {

struct TileSetResult;

// The figures the tile-set job hands over.
struct TileSetReportInput {
  int32_t sourceWidth = 0, sourceHeight = 0;  // pixels
  int32_t colourCount = 0;                    // 0 when not known
  const TileSetResult* result = nullptr;      // null: the report stays empty
  bool perTilePalettes = false;
  int32_t palettesMade = 0;
  int32_t mostPalettes = 0;
  int32_t coloursPerPalette = 0;
  double averageDifference = -1.0;            // of the per-tile palettes; -1 when none were made
  int32_t tileSetWidth = 0, tileSetHeight = 0;  // the tile-set picture; 0 when none
  double seconds = 0.0;                       // how long the job took
};

struct TileSetReport {
  std::string summary;
  std::vector<std::pair<std::string, std::string>> rows;  // label, value; in the order added
  int32_t bitsPerPixel = 0;
  int64_t trueColourBytes = 0, eightBitBytes = 0, tileBytes = 0, mapBytes = 0, paletteBytes = 0;
  double reusedPercent = 0.0;  // share of the cells that needed no new tile

  void AddRow(std::string label, std::string value) { rows.emplace_back(std::move(label), std::move(value)); }
  // The summary and a line break, then "  label: value" and a line break a row.
  std::string AsText() const;
};

TileSetReport MakeTileSetReport(const TileSetReportInput& input);

// 1234567 as "1,234,567".
std::string GroupThousands(int64_t value);
// "%.0f%%" at 99.95 and above or below 0.05, else "%.1f%%".
std::string FormatPercent(double percent);
// Below 10,240 the grouped number and " bytes"; below 10,485,760 "%.1f KB";
// else "%.1f MB".
std::string FormatByteSize(int64_t bytes);

}  // namespace qrl
