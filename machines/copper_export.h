#pragma once
// The copper's two exports for games: the copper table (8 bytes a change)
// and the Amiga copper list (WAIT and MOVE words), each as binary, C or
// assembler text by the file's extension.
#include <cstdint>
#include <filesystem>
#include <string>

#include "palette/copper.h"

namespace qrl {

// What an export holds, as the file's comment and the status line say it:
// "Copper table: N changes of 8 bytes: ..." or "Amiga copper list: ... from
// display line $2C, ...", the latter followed by how many changes were left
// out when some were.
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
