/*
 * Turns a copper list into a data file, either as a table of changes or as Amiga copper words.
 * Exporting builds the bytes first, then a description for the heading, and hands the finished
 * text to the safe writer. The two forms treat changes they cannot hold differently: the table is
 * refused as a whole, while the Amiga list leaves them out and counts them.
 */
#include "machines/copper_export.h"

#include <cstdio>

#include "machines/data_text.h"
#include "platform/safe_file.h"

namespace qrl {

// `firstLine` appears only in the Amiga text, as two hex digits, so 44 prints as $2C.
std::string CopperExportComment(const CopperList& list, bool amiga, int32_t firstLine) {
  char text[300];
  if (amiga)
    std::snprintf(text, sizeof text,
                  "Amiga copper list: 16-bit big-endian words, WAIT / MOVE COLORxx pairs from display line $%02X, "
                  "ending $FFFF,$FFFE. Point COP1LC at it.",
                  unsigned(firstLine & 0xFF));
  else
    std::snprintf(text, sizeof text,
                  "Copper table: %zu changes of 8 bytes: line (16-bit little-endian), kind (0 colour, 1 scroll "
                  "across, 2 scroll down, 3 hide), colour number or layer, then red, green, blue, 0 or the value "
                  "(32-bit little-endian, signed)",
                  list.changes.size());
  return text;
}

std::string CopperLeftOutNote(int32_t leftOut) {
  if (leftOut <= 0) return {};
  return std::to_string(leftOut) + " changes left out (layer changes, colours past 31, or below the PAL display).";
}

bool CopperExportBytes(const CopperList& list, bool amiga, int32_t firstLine, std::vector<uint8_t>& bytes,
                       int32_t& leftOut, std::string& error) {
  leftOut = 0;
  if (amiga) {
    bytes = AmigaCopperWords(list, firstLine, leftOut);
    return true;
  }
  // A local string is tested, not `error`, so text left there by an earlier call cannot look like
  // a refusal.
  std::string refusal;
  bytes = CopperTableBytes(list, refusal);
  if (refusal.empty()) return true;
  bytes.clear();
  error = refusal;
  return false;
}

std::string CopperExportDescription(const CopperList& list, bool amiga, int32_t firstLine) {
  std::string description = CopperExportComment(list, amiga, firstLine);
  if (!amiga) return description;
  int32_t leftOut = 0;
  // The words are built again just for their count of left-out changes and then dropped.
  AmigaCopperWords(list, firstLine, leftOut);
  if (leftOut > 0) description += " " + CopperLeftOutNote(leftOut);
  return description;
}

bool ExportCopper(const std::filesystem::path& path, const CopperList& list, bool amiga, int32_t firstLine,
                  std::string& error) {
  std::vector<uint8_t> bytes;
  int32_t leftOut = 0;
  // A refusal returns before the writer is called, so the file at `path` is not touched.
  if (!CopperExportBytes(list, amiga, firstLine, bytes, leftOut, error)) return false;
  const std::string text = DataFileText(bytes, DataFormFromPath(path), DataSymbolFromPath(path, "copper"),
                                        CopperExportDescription(list, amiga, firstLine));
  return WriteFileSafely(path, text, error);
}

}  // namespace qrl
