#pragma once
// Exports as one part of the program: the export run (writing the picture in
// front with a row of the export table, each row's readiness, Save as with an
// export extension and the hardware check's wait for "Export anyway"), the
// two data exports outside the table (copper lists, tile-map words) and
// printing. It owns the state the export keeps between calls and the print
// module; the Export and Print windows are drawn by panels/exports/ and
// panels/print/. It reaches the program through its context, and takes the
// machine module (the machines a row converts to), the map module (a map's
// layers and pictures) and the palette module (the copper list's first
// display line) at construction.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/exports/data_export_writer.h"
#include "app/exports/export_state.h"
#include "app/exports/print_module.h"
#include "app/module.h"
#include "export/export_source.h"

namespace qrl {

class Document;
struct ExportFormat;
struct FileType;
class MachineModule;
class MapModule;
class PaletteModule;
struct Session;

class ExportModule : public Module {
 public:
  // Its commands, menu entries and frame parts (app/module.h).
  void Register(ModuleContext& context) override;
  // Its file kinds (formats/file_kinds.h), added through the context as the
  // App is made, in the registry's order (AddModuleFileKinds).
  void AddFileKinds();

  ExportModule(ModuleContext& context, MachineModule& machines, MapModule& maps, PaletteModule& palettes)
      : printing(context, maps), context_(context), machines_(machines), palettes_(palettes) {}

  ExportState state;   // the export run and the Export window (app/exports/export_state.h)
  PrintModule printing;  // the Print window and the print commands (app/exports/print_module.h)

  // The data exports (app/exports/data_exports.cpp). ExportCopper writes the
  // active canvas's copper table (`amiga` false) or Amiga copper list;
  // nothing without an active view or copper changes. CmdExportTileMap
  // writes the active map's cells as 16-bit or 32-bit (`wide`) words, after
  // refusing tile numbers the form can't hold and, for 16 bits, the hardware
  // check of what it would lose. SaveDataExport is their save-and-report
  // flow: the save dialog (the picture's name as ".bin"), the writer's file
  // contents written safely, "Exported <label> (N bytes)." on the status line
  // or a "Could not export" warning; true when the file was written.
  void ExportCopper(bool amiga);
  bool SaveDataExport(const std::string& title, const std::vector<FileType>& types, const std::string& label,
                      const DataExportWriter& writer);
  void CmdExportTileMap(bool wide);

  // The export run (app/exports/export_run.cpp). A row is a record of
  // ExportFormats() (export/export_formats.h). The picture in front is never
  // changed and no undo step is made.
  // What the rows' writers and checkers are given for the active view.
  ExportSource MakeExportSource();
  // The document to write for `doc` of `canvas`: itself, or for a true-colour
  // picture its palette copy (kept while the picture stays the same).
  Document* ExportDocumentFor(const Document& doc, const Session& canvas);
  // Empty when the picture in front can be written with the row as it is,
  // else a sentence saying why not; `convertsFirst` (may be null) set when
  // "Convert and export" can still make it work. Cached until the picture's
  // stamp (ExportReadinessStamp) changes; CheckExportRow works it out afresh.
  std::string ExportReadiness(const ExportFormat& row, bool* convertsFirst);
  std::string CheckExportRow(const ExportFormat& row, bool* convertsFirst);
  uint64_t ExportReadinessStamp() const;
  // Writes the picture in front with the row to `path`: the row's checker
  // first (unless the warnings were accepted: otherwise they wait in the
  // "Hardware check" popup, and false), a converted copy when asked, then the
  // writer; the status line says what was written. Failures show in a warning
  // box, or go to `failure` when given. True when the file was written.
  // `mergeColours` (GIF: equal colours joined) when given, else the setting.
  bool ExportWithFormat(const ExportFormat& row, const std::filesystem::path& path, bool convertFirst,
                        bool warningsAccepted,
                        std::string* failure = nullptr, std::optional<bool> mergeColours = std::nullopt);
  // Save as with an extension other than the project's: the export table's
  // row `row` (null: the first row for the extension), converting first when
  // only that makes it work.
  void ExportByExtension(const std::filesystem::path& path, const ExportFormat* row = nullptr);
  // Runs `then` at once when there are no warnings; otherwise keeps them (the
  // ones kept before dropped) for the "Hardware check" popup, which runs
  // `then` on "Export anyway".
  void ExportAfterHardwareCheck(std::vector<std::string> lines, std::function<void()> then,
                                const std::string& title);
  // The machine's hardware check of export row `format` on the canvas in
  // front: true when the row has no checker, when the canvas is a map the row
  // doesn't take (the export refuses that itself) or when the check finds
  // nothing; otherwise the warnings wait in the "Hardware check" popup, which
  // runs `accepted` on "Export anyway", and the answer is false.
  bool PassesHardwareCheck(const ExportFormat& format, std::function<void()> accepted);

 private:
  ModuleContext& context_;
  MachineModule& machines_;
  PaletteModule& palettes_;
};

}  // namespace qrl
