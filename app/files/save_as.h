#pragma once
// Save as in its parts: where the dialog starts, its rows, the export row a
// choice stands for; the save once the file is chosen is
// FileModule::SaveCanvasAs. App::SaveSessionAs
// asks in the dialog itself (a save with no file yet, a close that saves);
// the command file.save_as asks through its invoke step
// (appcmd/macros/invoke_steps.cpp), so a macro records the file chosen.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/file_type.h"

namespace qrl {

struct Session;

// The dialog's title.
inline constexpr const char* kSaveAsTitle = "Save as";
// The name Save as starts from: the canvas's file with the project's
// extension, else its name with it (what follows a dot in a canvas's name is
// kept: "cat.qrx map" starts as "cat.qrx map.qrx").
std::string SaveAsStartName(const Session& session);
// The dialog's rows: the project first, then a copy in each export format.
std::vector<FileType> SaveAsTypes();
// The dialog's default extension, without the dot: the project's.
std::string SaveAsExtension();
// The export table's row that writes `chosen` when the dialog's row `type`
// was chosen: that row's when it is an export copy that writes the file's
// extension (several rows write ".bin"); -1 for the project's row, or a file
// its row doesn't write (the first row for the extension then writes it).
int32_t SaveAsExportRow(size_t type, const std::filesystem::path& chosen);

}  // namespace qrl
