/*
 * Passes the built-in kinds to the registry group by group and keeps the sentence of each refused
 * one for later reading. A refusal doesn't stop the kinds after it.
 */
#include "formats/file_kinds.h"

#include <mutex>
#include <utility>

#include "formats/entries.h"
#include "formats/registry.h"

namespace qrl {
namespace {

std::mutex refusalsLock;
std::vector<std::string> refusals;

}  // namespace

void AddBuiltInKinds(std::vector<FileFormat> kinds, const std::function<std::string(FileFormat)>& add) {
  for (FileFormat& kind : kinds)
    if (std::string refusal = add(std::move(kind)); !refusal.empty()) {
      // Locked only to store the sentence, so add runs without this mutex held.
      const std::lock_guard<std::mutex> lock(refusalsLock);
      refusals.push_back(std::move(refusal));
    }
}

void RegisterKindsOnce(std::once_flag& once, const std::function<std::vector<FileFormat>()>& make) {
  // Concurrent callers wait until the first has finished; if make throws, the flag stays unset and
  // a later call tries again.
  std::call_once(once, [&make] { AddBuiltInKinds(make(), RegisterFileFormat); });
}

void RegisterBuiltInFileKinds() {
  RegisterCanvasFileKinds();
  RegisterPaletteFileKinds();
  RegisterMachineProfileFileKinds();
  RegisterSheetFileKinds();
  RegisterMapFileKinds();
  RegisterModelFileKinds();
  RegisterExportFileKinds();
}

std::vector<std::string> BuiltInKindRefusals() {
  const std::lock_guard<std::mutex> lock(refusalsLock);
  return refusals;
}

}  // namespace qrl
