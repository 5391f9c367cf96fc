/*
 * Turns the active canvas's copper changes or tile map into file bytes, and holds the ask, write
 * and report steps both exports share. A command copies its data and wraps it in a writer
 * callback, which runs only after the dialog has given a path, because the path's extension
 * decides the file's form. The status line carries data between the steps: a writer leaves a note
 * there, and WriteDataExport joins it to the report, or puts the old status back on failure. Tile
 * numbers are checked before any dialog opens, and a 16-bit map may also wait for the hardware
 * check.
 */
#include "app/exports/data_exports.h"

#include <algorithm>
#include <cstdio>

#include "app/exports/export_module.h"
#include "app/module.h"
#include "app/session.h"
#include "app/status_line.h"
#include "app/window_hooks.h"
#include "base/utf8.h"
#include "export/export_source.h"
#include "machines/copper_export.h"
#include "app/palettes/copper_window.h"
#include "app/file_type.h"
#include "platform/safe_file.h"
#include "retro/image.h"
#include "tilemap/map_words.h"
#include "tilemap/tile_map.h"
#include "app/palettes/palette_module.h"

namespace qrl {

namespace exporter {

namespace {

// Only the path's name matters here, nothing is written: "Sky Bars.h" gives a C array called
// Sky_Bars, while "sky.bin" gives the bytes alone, without the comment.
std::vector<uint8_t> DataFileFor(const std::vector<uint8_t>& bytes, const std::filesystem::path& path,
                                 const std::string& comment) {
  return WriteDataText(bytes, SourceKindFromExtension(path), SymbolNameFromPath(path), comment);
}

}  // namespace

bool WriteCopper(const CopperExport& copper, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                 std::string& error) {
  std::vector<uint8_t> words;
  int32_t leftOut = 0;
  // Cleared before the encoder can refuse, so a false return doesn't leave bytes from an earlier
  // call.
  bytes.clear();
  if (!CopperExportBytes(copper.list, copper.amiga, copper.firstLine, words, leftOut, error)) return false;
  // The note is set before the file exists; WriteDataExport reads it back once the write has
  // succeeded. With a null context the note is dropped and the bytes stay the same.
  if (leftOut > 0 && copper.context) copper.context->SetStatus(CopperLeftOutNote(leftOut));
  bytes = DataFileFor(words, path, CopperExportComment(copper.list, copper.amiga, copper.firstLine));
  return true;
}

std::vector<uint8_t> TileMapWordsFile(const TileMap& map, bool wide, const std::filesystem::path& path) {
  char comment[260];
  // Each text describes the words its encoder produces, so a change to a bit layout has to be made
  // in both places. The longer text is under 170 characters, which leaves room in the buffer for
  // four numbers of up to 11 characters.
  if (wide)
    std::snprintf(comment, sizeof comment,
                  "Tile map %d x %d tiles of %d x %d: 32-bit little-endian words, tile in bits 0-15 (0xFFFF empty), "
                  "flip X bit 16, flip Y bit 17, rotate bit 18, palette bank bits 24-31",
                  map.width, map.height, map.tileWidth, map.tileHeight);
  else
    std::snprintf(comment, sizeof comment,
                  "Tile map %d x %d tiles of %d x %d: 16-bit little-endian words, tile in bits 0-13 (0x3FFF empty), "
                  "flip X bit 14, flip Y bit 15",
                  map.width, map.height, map.tileWidth, map.tileHeight);
  return DataFileFor(wide ? EncodeTileMap32(map) : EncodeTileMap16(map), path, comment);
}

void WriteTileMapWords(ExportModule& exports, const std::string& title, const std::vector<FileType>& types,
                       const TileMap& map, bool wide) {
  // Holding `map` by reference works because SaveDataExport runs the writer before it returns; a
  // writer kept for later would need its own copy.
  exports.SaveDataExport(title, types, "a tile map",
                     [&map, wide](const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string&) {
                       bytes = TileMapWordsFile(map, wide, path);
                       return true;
                     });
}

std::vector<FileType> DataExportTypes() {
  std::vector<FileType> types;
  for (const auto& [label, pattern] : DataFileTypes()) types.push_back({label, pattern});
  return types;
}

}  // namespace exporter

void ExportModule::ExportCopper(bool amiga) {
  Session* session = context_.ActiveSession();
  if (!context_.ActiveView() || !session || session->Head().copper.changes.empty()) return;
  exporter::CopperExport copper;
  copper.list = session->Head().copper;
  copper.amiga = amiga;
  copper.firstLine = palettes_.copperWindow.firstDisplayLine;
  copper.context = &context_;
  SaveDataExport(amiga ? "Export Amiga copper list" : "Export copper table", exporter::DataExportTypes(),
                 amiga ? "an Amiga copper list" : "a copper table",
                 [copper](const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error) {
                   return exporter::WriteCopper(copper, path, bytes, error);
                 });
}

bool ExportModule::SaveDataExport(const std::string& title, const std::vector<FileType>& types,
                                  const std::string& label, const DataExportWriter& writer) {
  std::string path = exporter::DataExportStartName(context_);
  const WindowHooks& hooks = context_.Hooks();
  // `path` goes in as the proposed name and comes back as the chosen one. A missing hook and a
  // cancelled dialog both end here without a warning.
  if (!hooks.saveFileDialog || !hooks.saveFileDialog(title, types, "bin", path)) return false;
  std::string error;
  if (!exporter::WriteDataExport(context_, PathFromUtf8(path), label, writer, error)) {
    context_.ShowWarning("Could not export", error);
    return false;
  }
  return true;
}

namespace exporter {

std::string DataExportStartName(const ModuleContext& context) {
  const Session* session = context.ActiveSession();
  std::filesystem::path proposed;
  if (session && !session->Head().path.empty())
    proposed = session->Head().path;
  else if (session)
    proposed = PathFromUtf8(session->name);
  // An empty path would become ".bin" here, so it is left empty when there is no canvas.
  if (!proposed.empty()) proposed.replace_extension(".bin");
  return PathToUtf8(proposed);
}

bool WriteDataExport(const ModuleContext& context, const std::filesystem::path& target, const std::string& label,
                     const DataExportWriter& writer, std::string& error) {
  // A writer's note (left-out changes) joins the report; a failure leaves the
  // status line as it was.
  StatusLine& status = context.Status();
  const StatusLine before = status;
  // Emptied so that any text found after the writer has run is the writer's own note; otherwise
  // the previous message would be added to the report.
  status.text.clear();
  std::vector<uint8_t> bytes;
  // A writer that refuses stops the condition before the target is touched.
  if (!writer(target, bytes, error) || !WriteFileSafely(target, bytes, error)) {
    status = before;
    return false;
  }
  // Taken before SetStatus below replaces it.
  const std::string note = status.text;
  char report[200];
  // The size is that of the file contents, so a C array or assembler file reports its text length,
  // not the count of encoded bytes.
  std::snprintf(report, sizeof report, "Exported %s (%zu bytes).", label.c_str(), bytes.size());
  context.SetStatus(note.empty() ? std::string(report) : std::string(report) + " " + note);
  return true;
}

bool ActiveTileMapWords(const ModuleContext& context, bool wide, TileMap& map, std::string& refusal) {
  const Session* session = context.ActiveSession();
  if (!context.ActiveView() || !session) return false;
  // A map, or a tile-set picture that keeps the map it was made with: any
  // canvas whose live map has cells.
  const TileMap* cells = session->TileCells();
  if (!cells) return false;
  const TileMap& live = *cells;
  if (live.width <= 0 || live.height <= 0 || live.cells.empty()) return false;
  // The caller gets a copy detached from the live map, so later edits don't reach an export that
  // is still waiting.
  map = TileMap();
  map.tileWidth = live.tileWidth;
  map.tileHeight = live.tileHeight;
  map.bankSize = live.bankSize;
  map.width = live.width;
  map.height = live.height;
  map.cells = live.cells;
  map.shape = live.shape;

  // A map of empty cells alone stays at -1 and passes either limit.
  int32_t highest = -1;
  for (const TileCell& cell : map.cells)
    if (!cell.IsEmpty()) highest = std::max(highest, cell.tile);
  // Each limit is one below the pattern that marks an empty cell: 16382 under 0x3FFF, 65534 under
  // 0xFFFF. A tile 16383 in 16 bits would read back as empty.
  const int32_t limit = wide ? kTileMap32Highest : kTileMap16Highest;
  if (highest > limit) {
    refusal = "This map uses tile " + std::to_string(highest) + ", but the " + (wide ? "32" : "16") +
              "-bit format numbers tiles only up to " + std::to_string(limit) + "." +
              (wide ? "" : " Try the 32-bit format.");
    return false;
  }
  return true;
}

const char* TileMapWordsTitle(bool wide) { return wide ? "Export tile map (32-bit)" : "Export tile map (16-bit)"; }

}  // namespace exporter

void ExportModule::CmdExportTileMap(bool wide) {
  TileMap map;
  std::string refusal;
  if (!exporter::ActiveTileMapWords(context_, wide, map, refusal)) {
    // An empty refusal means there was no map to export, which passes silently.
    if (!refusal.empty()) context_.ShowWarning(exporter::kTileMapRefusalCaption, refusal);
    return;
  }
  if (wide) {
    exporter::WriteTileMapWords(*this, exporter::TileMapWordsTitle(true), exporter::DataExportTypes(), map, true);
    return;
  }
  std::vector<std::string> losses = Warn16BitTileMap(map);
  ExportAfterHardwareCheck(
      std::move(losses),
      [this, map] {
        exporter::WriteTileMapWords(*this, exporter::TileMapWordsTitle(false), exporter::DataExportTypes(), map,
                                    false);
      },
      exporter::kTileMapLossesTitle);
}

}  // namespace qrl
