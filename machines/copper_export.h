#pragma once
// The copper's two exports for games: the copper table (8 bytes a change)
// and the Amiga copper list (WAIT and MOVE words), each as binary, C or
// assembler text by the file's extension.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "palette/copper.h"

namespace qrl {

// The one-line comment a data file of the export starts with: "Copper table:
// N changes of 8 bytes: ..." or "Amiga copper list: ... from display line
// $2C, ending $FFFF,$FFFE. Point COP1LC at it.".
std::string CopperExportComment(const CopperList& list, bool amiga, int32_t firstLine);

// "N changes left out (layer changes, colours past 31, or below the PAL
// display)." for the changes an Amiga copper list could not hold; empty for 0.
std::string CopperLeftOutNote(int32_t leftOut);

// The bytes of the copper table (`amiga` false) or of the Amiga copper list
// for the display line `firstLine`, with the count of changes the Amiga list
// left out in `leftOut` (0 for the table). False, `bytes` empty, with the
// sentence in `error` when a table line does not fit its 16 bits.
bool CopperExportBytes(const CopperList& list, bool amiga, int32_t firstLine, std::vector<uint8_t>& bytes,
                       int32_t& leftOut, std::string& error);

// What an export holds, as the status line says it: the comment above,
// followed by the note of left-out changes when there are some.
std::string CopperExportDescription(const CopperList& list, bool amiga, int32_t firstLine);

// Writes the copper table (`amiga` false) or the Amiga copper list for the
// display line `firstLine` (`amiga` true) to `path` through the safe writer,
// in the form the extension asks for (".h" C, ".asm" assembler, else the
// bytes). A failed export leaves the old file whole. False with a sentence in
// `error`: the writer's, or the refusal of a table whose lines do not fit 16
// bits.
bool ExportCopper(const std::filesystem::path& path, const CopperList& list, bool amiga, int32_t firstLine,
                  std::string& error);

}  // namespace qrl
