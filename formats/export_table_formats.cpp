// The export table's rows in the registry: each row is a kind of file that
// only the export writes, with the row's checks, so Save as and the Export
// window list the same entries as Open does.
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "export/export_formats.h"
#include "formats/entries.h"
#include "formats/file_kinds.h"

namespace qrl {

void AddExportTableFormats(std::vector<FileFormat>& formats) {
  const std::vector<ExportFormat>& rows = ExportFormats();
  for (size_t i = 0; i < rows.size(); ++i) {
    const ExportFormat& row = rows[i];
    FileFormat f;
    f.name = std::string(row.group) + ": " + row.name;
    f.content = FileContent::ExportCopy;
    for (const std::filesystem::path& e : row.extensions) f.extensions.push_back(LowerCaseAscii(PathToUtf8(e)));
    f.kind = row.kind;
    f.inExportList = true;
    // Animations are chosen in the Export window only: Save as keeps one
    // picture row for each extension.
    f.inSaveAsList = std::string_view(row.group) != "Animation";
    f.exportRow = &row;
    formats.push_back(std::move(f));
  }
}

std::vector<FileFormat> ExportFileKinds() {
  std::vector<FileFormat> kinds;
  AddExportTableFormats(kinds);
  return kinds;
}

void RegisterExportFileKinds() {
  static std::once_flag once;
  RegisterKindsOnce(once, ExportFileKinds);
}

}  // namespace qrl
