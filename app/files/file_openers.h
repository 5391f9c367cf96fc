#pragma once
// How the program opens the file kinds that aren't a canvas by themselves:
// one opener a content kind, which the module that owns the kind (maps and
// map file sets, models, sprite packers' projects) adds through its context
// as it registers
// (ModuleContext::AddFileOpener), bound to what it reaches. App::OpenFile
// finds the file's kind in the registry and hands it to its opener; pictures
// and projects open as canvases.
#include <filesystem>
#include <functional>

#include "formats/file_format.h"

namespace qrl {

class ModuleContext;
struct Session;

// Opens `path`, a file of `format`, and reports its own failures: the session
// in front afterwards, or null when nothing was opened.
using FileOpener =
    std::function<Session*(ModuleContext& context, const FileFormat& format, const std::filesystem::path& path)>;

}  // namespace qrl
