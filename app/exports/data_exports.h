#pragma once
// The two data exports that do not go through the export table: the copper
// list (the program's copper table or an Amiga copper list) and the active
// tile map as 16-bit or 32-bit words. Each asks for a file that holds binary,
// C array or assembler data, writes it through the safe writer and reports
// on the status line (ExportModule::SaveDataExport, ExportModule::ExportCopper,
// ExportModule::CmdExportTileMap).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "palette/copper.h"
#include "app/file_type.h"

namespace qrl {

class ExportModule;
class ModuleContext;
struct TileMap;

namespace exporter {

// What the copper export hands its writer: a copy of the copper list, which
// of the two forms to write, the display line of the picture's top row (for
// the Amiga list) and the context whose status line takes the writer's note.
struct CopperExport {
  CopperList list;
  bool amiga = false;
  int32_t firstLine = 0x2C;
  const ModuleContext* context = nullptr;
};

// The file contents of the copper export for `path`: the bytes alone, or as a
// C array or assembler data by the extension, named after the file, with the
// export's comment. When the Amiga list leaves changes out, the count goes to
// the context's status line. False, `bytes` empty, with a sentence in `error`
// only for a table whose lines do not fit 16 bits.
bool WriteCopper(const CopperExport& copper, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                 std::string& error);

// The file contents of a tile map's 16-bit (`wide` false) or 32-bit words for
// `path`, as WriteCopper makes them, with the tile-map comment.
std::vector<uint8_t> TileMapWordsFile(const TileMap& map, bool wide, const std::filesystem::path& path);

// The tile-map export after its checks: the save dialog under `title` with
// `types`, then the words written and reported as ExportModule::SaveDataExport does.
void WriteTileMapWords(ExportModule& exports, const std::string& title, const std::vector<FileType>& types, const TileMap& map,
                       bool wide);

// The save dialog's types of the data exports: binary, C array, assembler.
std::vector<FileType> DataExportTypes();
// The name their dialog starts from: the picture's file, or the canvas's
// name, as ".bin" (empty without a canvas).
std::string DataExportStartName(const ModuleContext& context);
// Their write and report once the file is chosen: the writer's file contents
// written safely and "Exported <label> (N bytes)." on the status line (with
// the writer's note); false with a sentence in `error`, the status line as
// it was.
bool WriteDataExport(const ModuleContext& context, const std::filesystem::path& target, const std::string& label,
                     const std::function<bool(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                                              std::string& error)>& writer,
                     std::string& error);

// The active map's cells for the tile-map words (a map, or a tile-set
// picture that keeps the map it was made with): false without one, or with
// the sentence in `refusal` when a tile's number is past what the form
// (`wide`: 32-bit) holds.
bool ActiveTileMapWords(const ModuleContext& context, bool wide, TileMap& map, std::string& refusal);
// The tile-map export's dialog title, the caption of its refusal and the
// title of the 16-bit form's hardware check.
const char* TileMapWordsTitle(bool wide);
inline constexpr const char* kTileMapRefusalCaption = "Could not export the tile map";
inline constexpr const char* kTileMapLossesTitle = "The 16-bit tile map format can't hold everything in this map:";

}  // namespace exporter
}  // namespace qrl
