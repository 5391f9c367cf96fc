/*
 * Turns the counts of a finished tile set into byte sizes, ratios and ready-made lines of text.
 * MakeTileSetReport works out the figures first, because the summary and the rows quote them, and
 * then adds the rows in the order they are shown. The small formatters above it give numbers,
 * shares and sizes the same look everywhere, and AsText joins the finished report into plain text.
 * Nothing is kept between calls: the report depends on its input alone.
 */
#include "app/tilesets/tile_set_report.h"

#include <algorithm>
#include <cstdio>

#include "document/tile_set_making.h"

namespace qrl {

namespace {

// The format must take exactly one double. Text beyond 63 characters is cut off.
std::string TsrPrintf(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string GroupThousands(int64_t value) {
  const bool negative = value < 0;
  // Negated as unsigned, because the lowest int64_t has no positive counterpart and negating it as
  // signed would overflow.
  uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  std::string digits = std::to_string(magnitude), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one at i = 1
    // (six left) and i = 4 (three left). The test for i > 0 keeps 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

std::string FormatPercent(double percent) {
  // One decimal would turn 99.97 into "100.0%" and 0.04 into "0.0%", so both ends drop it and read
  // "100%" and "0%".
  return TsrPrintf(percent >= 99.95 || percent < 0.05 ? "%.0f%%" : "%.1f%%", percent);
}

std::string FormatByteSize(int64_t bytes) {
  // The units change at ten of the next one, so 10,239 stays in bytes and 10,240 reads "10.0 KB".
  if (bytes < 10240) return GroupThousands(bytes) + " bytes";
  if (bytes < 10485760) return TsrPrintf("%.1f KB", double(bytes) / 1024.0);
  return TsrPrintf("%.1f MB", double(bytes) / 1048576.0);
}

std::string TileSetReport::AsText() const {
  std::string text = summary + "\n";
  for (const auto& [label, value] : rows) text += "  " + label + ": " + value + "\n";
  return text;
}

TileSetReport MakeTileSetReport(const TileSetReportInput& in) {
  TileSetReport report;
  if (!in.result) return report;
  const TileSetResult& r = *in.result;
  const int64_t n = int64_t(r.tiles.size());
  const int64_t cells = std::max<int64_t>(r.cellCount, 0);
  const auto ofCells = [&](int64_t count) { return cells > 0 ? double(count) * 100.0 / double(cells) : 0.0; };
  // 250 tiles for 1,000 cells give 75%. The min keeps the share from going below zero should there
  // be more tiles than cells, and no cells give 0.
  report.reusedPercent = cells > 0 ? double(cells - std::min(n, cells)) * 100.0 / double(cells) : 0.0;

  // Requiring at least one bank also keeps the division below from dividing by zero.
  const bool banks = r.bankCount >= 1 && !r.palette.empty();
  int64_t range = 0;
  if (banks) {
    // Tile pixels are counted as colours within one bank: 64 colours in 4 banks give a range of
    // 16, hence 4 bits.
    range = int64_t(r.palette.size()) / r.bankCount;
  } else {
    // Without banks the highest colour number used sets the range. Starting at -1, a set without
    // pixels gives 0, which is raised to 2 so that a pixel takes at least one bit.
    int32_t highest = -1;
    for (const std::vector<uint8_t>& tile : r.tiles)
      for (uint8_t v : tile) highest = std::max<int32_t>(highest, v);
    range = std::max<int64_t>(highest + 1, 2);
  }
  // Finds the fewest bits that can number the range: 16 colours need 4, 17 need 5.
  int32_t bits = 1;
  while ((int64_t(1) << bits) < range) ++bits;
  report.bitsPerPixel = bits;
  const int64_t w = in.sourceWidth, h = in.sourceHeight;
  report.trueColourBytes = w * h * 3;
  // The 768 bytes are a full palette, 256 colours at 3 bytes each.
  report.eightBitBytes = w * h + 768;
  // Pixels are packed without gaps and the sum is rounded up to whole bytes: one 3 x 3 tile at 1
  // bit is 9 bits, so 2 bytes. Starting from the 64-bit n keeps the whole product in 64 bits.
  report.tileBytes = (n * r.tileWidth * r.tileHeight * bits + 7) / 8;
  const int64_t mapCells = int64_t(r.map.cells.size());
  // Cells take 2 bytes up to 16,382 tiles and 4 from 16,383 on. The second "Map" row repeats this
  // border in its wording, so change both together.
  report.mapBytes = mapCells * (n < 16383 ? 2 : 4);
  report.paletteBytes = 2 * (r.bankCount >= 1 ? int64_t(r.palette.size()) : std::min<int64_t>(range, 256));
  const int64_t total = report.tileBytes + report.mapBytes + report.paletteBytes;
  const double smallerTrue = total > 0 ? double(report.trueColourBytes) / double(total) : 0.0;
  const double smallerEight = total > 0 ? double(report.eightBitBytes) / double(total) : 0.0;

  char text[512];
  // The one buffer serves many texts, which works because each is copied into a string before the
  // next is written.
  std::snprintf(text, sizeof text, "%s %s became %s %s: %s reused, %.1f times smaller than the true-colour picture.",
                GroupThousands(cells).c_str(), cells == 1 ? "cell" : "cells", GroupThousands(n).c_str(),
                n == 1 ? "tile" : "tiles", FormatPercent(report.reusedPercent).c_str(), smallerTrue);
  report.summary = text;

  const auto countRow = [&](int64_t count) {
    return GroupThousands(count) + " (" + FormatPercent(ofCells(count)) + ")";
  };
  std::snprintf(text, sizeof text, "%d x %d", in.sourceWidth, in.sourceHeight);
  report.AddRow("Picture", std::string(text) + (in.colourCount >= 1
                                                    ? ", " + GroupThousands(in.colourCount) + " colours"
                                                    : std::string()));
  std::snprintf(text, sizeof text, "%d x %d pixels", r.tileWidth, r.tileHeight);
  report.AddRow("Tile size", text);
  std::snprintf(text, sizeof text, "%d x %d cells", r.map.width, r.map.height);
  // A second row further down is also labelled "Map" and gives the bytes, so labels can't serve as
  // unique keys.
  report.AddRow("Map", std::string(text) + " (" + GroupThousands(cells) + " cells)");
  report.AddRow("Different tiles", GroupThousands(n) + " (" + FormatPercent(ofCells(n)) + " of the cells)");
  // Shown even at zero, unlike the kinds of sharing below, which get a row only when they
  // occurred.
  report.AddRow("Repeated exactly", countRow(r.exact));
  if (r.mirrored != 0) report.AddRow("Mirrored", countRow(r.mirrored));
  if (r.turned != 0) report.AddRow("Turned", countRow(r.turned));
  if (r.otherBank > 0)
    report.AddRow("Same shape, other colours", GroupThousands(r.otherBank) + " (shared across palettes)");
  if (r.colourMatched != 0) report.AddRow("Same colours, other colour numbers", countRow(r.colourMatched));
  if (r.reduction.tilesMerged > 0) {
    std::snprintf(text, sizeof text,
                  " tiles merged into ones that look alike (average change %.1f, the most for one tile %.1f; under "
                  "2.3 can't be seen)",
                  r.reduction.averageDifference, r.reduction.largestDifference);
    report.AddRow("Merged to fit", GroupThousands(r.reduction.tilesMerged) + text);
  }
  if (r.nearMerged > 0)
    report.AddRow("Near matches merged", GroupThousands(r.nearMerged) + " tiles (" + GroupThousands(r.pixelsChanged) +
                                             " pixels of the picture changed)");
  report.AddRow("Reused in all", FormatPercent(report.reusedPercent) + " of the cells needed no new tile");
  // Palettes made per tile take precedence: the bank count is then left out even when there is
  // one.
  if (in.perTilePalettes) {
    std::snprintf(text, sizeof text, "%d of up to %d, %d colours each", in.palettesMade, in.mostPalettes,
                  in.coloursPerPalette);
    report.AddRow("Palettes", text);
  } else if (r.bankCount > 0) {
    report.AddRow("Palette banks", std::to_string(r.bankCount));
  }
  // Zero is a real result and gets its row; only a negative value means there was nothing to
  // measure.
  if (in.averageDifference >= 0) {
    const double d = in.averageDifference;
    // Each bound belongs to the next word up: exactly 2 is "hard to see", 5 is "slight" and 12 is
    // "visible".
    const char* word = d < 2 ? "too small to see" : d < 5 ? "hard to see" : d < 12 ? "slight" : "visible";
    std::snprintf(text, sizeof text, "%.1f out of 441 (%s)", d, word);
    report.AddRow("Average colour difference", text);
  }
  report.AddRow("Picture, true colour", FormatByteSize(report.trueColourBytes));
  report.AddRow("Picture, 8-bit with palette", FormatByteSize(report.eightBitBytes));
  std::snprintf(text, sizeof text, " (%d bits a pixel)", bits);
  report.AddRow("Tiles", FormatByteSize(report.tileBytes) + text);
  report.AddRow("Map", FormatByteSize(report.mapBytes) + (n > 16382 ? " (32-bit cells)" : " (16-bit cells)"));
  report.AddRow("Palette", FormatByteSize(report.paletteBytes) + " (2 bytes a colour)");
  std::snprintf(text, sizeof text, "%s: %.1f times smaller than true colour, %.1f times smaller than 8-bit",
                FormatByteSize(total).c_str(), smallerTrue, smallerEight);
  report.AddRow("Tiles + map + palette", text);
  if (in.tileSetWidth > 0) {
    std::snprintf(text, sizeof text, "%d x %d", in.tileSetWidth, in.tileSetHeight);
    report.AddRow("Tile set image", text);
  }
  if (in.seconds > 0) {
    // 0.05 reads "under 0.1 seconds", 9.5 keeps its decimal and 12.3 becomes "12 seconds".
    report.AddRow("Time", in.seconds < 0.1  ? std::string("under 0.1 seconds")
                          : in.seconds < 10 ? TsrPrintf("%.1f seconds", in.seconds)
                                            : TsrPrintf("%.0f seconds", in.seconds));
  }
  return report;
}

}  // namespace qrl
