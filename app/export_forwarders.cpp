// The App's one-line forwarders into the export module (app/exports/), whose
// folder reaches the rest of the program only through its context and so
// doesn't include app/app.h.
#include <utility>

#include "app/app.h"
#include "app/exports/export_module.h"

namespace qrl {

// The App's names for the data exports.
void App::ExportCopper(bool amiga) { exporting->ExportCopper(amiga); }
bool App::SaveDataExport(const std::string& title, const std::vector<FileType>& types, const std::string& label,
                         const DataExportWriter& writer) {
  return exporting->SaveDataExport(title, types, label, writer);
}
void App::CmdExportTileMap(bool wide) { exporting->CmdExportTileMap(wide); }

// The App's names for the export run.
ExportSource App::MakeExportSource() { return exporting->MakeExportSource(); }
Document* App::ExportDocumentFor(const Document& doc, const Session& canvas) {
  return exporting->ExportDocumentFor(doc, canvas);
}
std::string App::ExportReadiness(int32_t row, bool* convertsFirst) {
  return exporting->ExportReadiness(row, convertsFirst);
}
std::string App::CheckExportRow(int32_t row, bool* convertsFirst) {
  return exporting->CheckExportRow(row, convertsFirst);
}
bool App::ExportWithFormat(int32_t row, const std::filesystem::path& path, bool convertFirst, bool warningsAccepted,
                           std::string* failure, std::optional<bool> mergeColours) {
  return exporting->ExportWithFormat(row, path, convertFirst, warningsAccepted, failure, mergeColours);
}
void App::ExportByExtension(const std::filesystem::path& path, int32_t row) { exporting->ExportByExtension(path, row); }
void App::ExportAfterHardwareCheck(std::vector<std::string> lines, std::function<void()> then,
                                   const std::string& title) {
  exporting->ExportAfterHardwareCheck(std::move(lines), std::move(then), title);
}

}  // namespace qrl
