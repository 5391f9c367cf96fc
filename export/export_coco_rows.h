#pragma once
// The Dragon and CoCo rows' own writers: the screen behind the DragonDOS or
// LOADM header, and the screen with its viewer on a cassette image or on a
// DragonDOS or RS-DOS disk, named after the file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/export_source.h"

namespace qrl {

// "DragonDOS binary (.bin)": the screen loading and run at 0x0C00.
ExportWriter DragonDosBinaryRowWriter();
// "CoCo LOADM binary (.bin)": the screen loading and run at 0x0E00.
ExportWriter CocoLoadmRowWriter();
// "Dragon / CoCo tape that shows it (.cas)": the tape's file is named after
// the path's stem, its ASCII letters in capitals, cut to 8 bytes.
ExportWriter CocoTapeRowWriter();
// "CoCo disk that shows it (.dsk)": the stem goes to the disk as it is; the
// disk keeps its letters and digits.
ExportWriter CocoDiskRowWriter();

namespace exporter {

// The tape's name for a file: the stem's first 8 bytes, ASCII letters in
// capitals (other bytes as they are).
std::string CocoTapeName(const std::filesystem::path& path);

// "Dragon disk that shows it (.vdk, .dsk)": the DragonDOS disk, behind the
// 12-byte VDK header when the path ends in .vdk (any case), bare otherwise.
bool WriteDragonDiskRow(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                        bool& wroteFiles, std::string& error);

}  // namespace exporter
}  // namespace qrl
