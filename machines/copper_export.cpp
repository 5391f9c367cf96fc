#include "machines/copper_export.h"

#include <cstdio>

#include "machines/cycle_data.h"
#include "platform/safe_file.h"

namespace qrl {

std::string CopperExportDescription(const CopperList& list, bool amiga, int32_t firstLine) {
  char text[512];
  if (!amiga) {
    std::snprintf(text, sizeof text,
                  "Copper table: %zu changes of 8 bytes: line (16-bit little-endian), kind (0 colour, 1 scroll "
                  "across, 2 scroll down, 3 hide), colour number or layer, then red, green, blue, 0 or the value "
                  "(32-bit little-endian, signed)",
                  list.changes.size());
    return text;
  }
  std::snprintf(text, sizeof text,
                "Amiga copper list: 16-bit big-endian words, WAIT / MOVE COLORxx pairs from display line $%02X, "
                "ending $FFFF,$FFFE. Point COP1LC at it.",
                unsigned(firstLine & 0xFF));
  std::string description = text;
  int32_t leftOut = 0;
  AmigaCopperWords(list, firstLine, leftOut);
  if (leftOut > 0)
    description += " " + std::to_string(leftOut) +
                   " changes left out (layer changes, colours past 31, or below the PAL display).";
  return description;
}

bool ExportCopper(const std::filesystem::path& path, const CopperList& list, bool amiga, int32_t firstLine,
                  std::string& error) {
  std::vector<uint8_t> bytes;
  if (amiga) {
    int32_t leftOut = 0;
    bytes = AmigaCopperWords(list, firstLine, leftOut);
  } else {
    bytes = CopperTableBytes(list, error);
    if (!error.empty()) return false;
  }
  const std::string text = DataFileText(bytes, DataFormFromPath(path), DataSymbolFromPath(path, "copper"),
                                        CopperExportDescription(list, amiga, firstLine));
  return WriteFileSafely(path, text, error);
}

}  // namespace qrl
