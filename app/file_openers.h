#pragma once
// How the program opens a kind of file that isn't a canvas by itself: one
// function a content kind, added by the module that owns the kind (maps and
// map file sets, models, sprite packers' projects) through the call a plugin
// will make. App::OpenFile finds the file's kind in the registry and hands it
// to its opener; pictures and projects open as canvases.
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

// The built-in openers, each in its module's file.
void RegisterMapFileOpeners();    // other editors' maps and map file sets (app/imported_maps.cpp)
void RegisterModelFileOpener();   // 3D models (app/model_module.cpp)
void RegisterSheetFileOpener();   // sprite packers' projects (app/sheet_sets.cpp)

}  // namespace qrl
