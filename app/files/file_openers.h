#pragma once
// The file kinds of the App's modules and how the program opens those that
// aren't a canvas by themselves: one function a content kind, added by the
// module that owns the kind (maps and map file sets, models, sprite packers'
// projects) with its kinds, through the calls a plugin will make. App::OpenFile
// finds the file's kind in the registry and hands it to its opener; pictures
// and projects open as canvases.
#include <filesystem>
#include <functional>

#include "formats/file_format.h"

namespace qrl {

class App;
struct Session;

// Opens `path`, a file of `format`, and reports its own failures: the session
// in front afterwards, or null when nothing was opened.
using FileOpener = std::function<Session*(App& app, const FileFormat& format, const std::filesystem::path& path)>;

// Sets the opener of `content` (in place of one there).
void RegisterFileOpener(FileContent content, FileOpener opener);
// The opener of `content`; null for none (the canvases' kinds have none).
const FileOpener* FindFileOpener(FileContent content);
// The contents the program opens: the canvases' and every one with an opener.
FileContents OpenedFileContents();

// Every module's file kinds and openers, registered as the App starts, in
// the order of formats/file_kinds.h (so a look-up finds what it found
// without the App, in the fuzz targets and the core's tests). Once a run.
void RegisterModuleFileKinds();

// The modules that open their own kinds register them with their openers,
// each in its module's file.
void RegisterMapFiles();    // other editors' maps and map file sets (app/map_file_forwarders.cpp)
void RegisterModelFiles();  // 3D models (app/model_forwarders.cpp)
void RegisterSheetFiles();  // sprite-sheet data and sprite packers' projects (app/sprites/sheet_sets.cpp)

}  // namespace qrl
