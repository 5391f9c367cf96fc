#pragma once
// The Mega Drive and SNES rows of the export table: the tile set as tile
// patterns, the active map layer as a plane or background map, the palette
// as colour RAM, and the hardware warnings of the map rows. Each file is the
// bytes, a C array or assembler data by the path's extension.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/export_source.h"

namespace qrl {

// The checker of the two SNES map rows: the active layer's size, cells,
// tiles and colours; nothing without an active layer.
ExportChecker SnesMapChecker();

namespace exporter {

// Writers of the rows. The tile rows refuse a source without its tile set,
// the map rows one without an active map layer. The palette rows take the
// tile set's first palette, or the document's chosen palette when no tile
// set is open, and never fail.
bool WriteMegaDriveTilesRow(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                            bool& wroteFiles, std::string& error);
bool WriteMegaDrivePlaneRow(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                            bool& wroteFiles, std::string& error);
bool WriteMegaDriveCramRow(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                           bool& wroteFiles, std::string& error);
bool WriteSnesTilesRow(int32_t bits, const ExportSource& source, const std::filesystem::path& path,
                       std::vector<uint8_t>& bytes, bool& wroteFiles, std::string& error);
bool WriteSnesMapRow(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                     bool& wroteFiles, std::string& error);
bool WriteSnesCgramRow(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                       bool& wroteFiles, std::string& error);

// The Mega Drive plane rows' warnings: the active layer's plane check (when
// there is an active layer), then the column scroll of every layer.
std::vector<std::string> WarnMegaDrivePlane(const ExportSource& source);

}  // namespace exporter
}  // namespace qrl
