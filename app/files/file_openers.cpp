#include "app/files/file_openers.h"

#include "formats/file_kinds.h"

#include <utility>
#include <vector>

namespace qrl {
namespace {

std::vector<std::pair<FileContent, FileOpener>>& Openers() {
  static std::vector<std::pair<FileContent, FileOpener>> openers;
  return openers;
}

}  // namespace

void RegisterModuleFileKinds() {
  static const bool registered = [] {
    RegisterCanvasFileKinds();  // opened as canvases (app/files/files.cpp)
    RegisterPaletteFileKinds();
    RegisterMachineProfileFileKinds();
    RegisterSheetFiles();
    RegisterMapFiles();
    RegisterModelFiles();
    RegisterExportFileKinds();
    return true;
  }();
  (void)registered;
}

void RegisterFileOpener(FileContent content, FileOpener opener) {
  for (auto& [c, o] : Openers())
    if (c == content) {
      o = std::move(opener);
      return;
    }
  Openers().emplace_back(content, std::move(opener));
}

const FileOpener* FindFileOpener(FileContent content) {
  for (const auto& [c, o] : Openers())
    if (c == content) return &o;
  return nullptr;
}

FileContents OpenedFileContents() {
  FileContents contents = kDocumentContents;
  for (const auto& entry : Openers()) contents.Add(entry.first);
  return contents;
}

}  // namespace qrl
