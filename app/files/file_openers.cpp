/*
 * Adds the modules' file kinds to the registry in one fixed order.
 */
#include "app/files/file_openers.h"

#include "formats/file_kinds.h"

namespace qrl {

void RegisterModuleFileKinds() {
  // The static's initialiser runs on the first call only, so later calls add nothing.
  static const bool registered = [] {
    RegisterCanvasFileKinds();  // opened as canvases (app/files/files.cpp)
    RegisterPaletteFileKinds();
    RegisterMachineProfileFileKinds();
    RegisterSheetFileKinds();
    RegisterMapFileKinds();
    RegisterModelFileKinds();
    RegisterExportFileKinds();
    return true;
  }();
  (void)registered;
}

}  // namespace qrl
