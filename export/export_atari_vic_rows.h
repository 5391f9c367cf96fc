#pragma once
// The Atari 8-bit and VIC-20 rows of the export table: the Atari screen data
// with its colour registers in source files, the bytes the VIC-20 row writes,
// and the VIC-20 row's warning about cells drawn as near as possible.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/export_source.h"
#include "retro/image.h"

namespace qrl::exporter {

// "Screen data (.mic, .bin, .h, .asm)": the Atari screen, 40 bytes a line, as
// it is for .mic and .bin; a C array or assembler data for a source file,
// followed by the four colour-register values (712, 708, 709, 710) as a
// second array named after the first with "_colours".
bool WriteAtariRow(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                   bool& wroteFiles, std::string& error);

// The VIC-20 screen as one buffer: the 506 screen codes, the 506 colour RAM
// bytes, the values for 36879 and 36878, then the characters.
bool WriteVic20ScreenBytes(const Image& image, std::vector<uint8_t>& out, std::string& error);

// One sentence when the VIC-20 screen has cells it draws only as near as it
// can; none when it draws them all, or refuses the picture.
std::vector<std::string> WarnVic20Cells(const ExportSource& source);

}  // namespace qrl::exporter
