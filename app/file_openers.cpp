/*
 * Keeps one opener for each content kind in a list searched in order. Both look-ups first make
 * sure the built-in openers are registered.
 */
#include "app/file_openers.h"

#include <utility>
#include <vector>

namespace qrl {
namespace {

// Made on first use, so registering works even during static initialization.
std::vector<std::pair<FileContent, FileOpener>>& Openers() {
  static std::vector<std::pair<FileContent, FileOpener>> openers;
  return openers;
}

// The built-in modules add theirs before the first look-up.
void RegisterBuiltInOpeners() {
  static const bool registered = [] {
    RegisterMapFileOpeners();
    RegisterModelFileOpener();
    RegisterSheetFileOpener();
    return true;
  }();
  (void)registered;
}

}  // namespace

void RegisterFileOpener(FileContent content, FileOpener opener) {
  for (auto& [c, o] : Openers())
    if (c == content) {
      o = std::move(opener);
      return;
    }
  Openers().emplace_back(content, std::move(opener));
}

// The pointer leads into the list: registering a new kind may move the entries and leave it
// dangling.
const FileOpener* FindFileOpener(FileContent content) {
  RegisterBuiltInOpeners();
  for (const auto& [c, o] : Openers())
    if (c == content) return &o;
  return nullptr;
}

FileContents OpenedFileContents() {
  RegisterBuiltInOpeners();
  FileContents contents = kDocumentContents;
  for (const auto& entry : Openers()) contents.Add(entry.first);
  return contents;
}

}  // namespace qrl
