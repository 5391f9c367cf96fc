#pragma once
// Printing as one part of the program: the Print window's choices and
// preview, the print dialog's printers, and the print commands ("Print..."
// in the File menu runs print.window). The window itself is drawn by
// panels/print/print_window.cpp; everything it does goes through here. It
// reaches the program through the export module's context, and the maps
// (a map's pictures and overview) through the map module.
#include <cstdint>
#include <string>
#include <vector>

#include "app/exports/print_state.h"
#include "export/print_cups.h"

namespace qrl {

class MapModule;
class ModuleContext;
struct View;

// The labels of the "What" choice, in PrintWhat order.
const std::vector<std::string>& PrintWhatLabels();

class PrintModule {
 public:
  PrintModule(const ModuleContext& context, MapModule& maps) : context_(context), maps_(maps) {}

  PrintState state;
  // The preview picture of the current page (RGBA, at most 700 pixels tall,
  // never enlarged) and a number that changes whenever it is made again.
  std::vector<uint8_t> previewRgba;
  int32_t previewWidth = 0, previewHeight = 0;
  uint64_t previewSerial = 0;
  uint64_t previewStamp = 0;  // hash of everything the preview was built from

  // Our print dialog: the CUPS printers, the one chosen and the copies.
  struct Dialog {
    bool open = false;
    std::vector<PrintDestination> printers;
    std::string problem;  // why there are none
    int32_t chosen = 0;
    int32_t copies = 1;
  } dialog;

  // Registers the print.* commands.
  void Register();

  // Keeps the window's choices to what the canvas can print: a tile map's
  // choice below "The map" becomes "The map", a picture's "The map" or "Map
  // overview" becomes "This picture".
  void KeepChoiceFor(const View& view);
  // Hash of everything the preview is built from.
  uint64_t PreviewHash(const View& view) const;
  // Builds the items, the layout and the preview picture again when the hash
  // changed, unless the mouse button is held (a dragged slider rebuilds
  // once, on release). True when it rebuilt.
  bool Refresh(const View& view, bool mouseHeld);
  // Builds them now, whatever the hash.
  void Rebuild(const View& view);

  // "Print...": lists the printers and opens the print dialog; false (with
  // nothing to print) when it didn't open.
  bool OpenPrintDialog();
  // The dialog's "Print": the preview's pages to the chosen printer.
  bool PrintChosen(const View& view);
  // The dialog's "Cancel".
  void CancelPrintDialog();

 private:
  const ModuleContext& context_;
  MapModule& maps_;
};

}  // namespace qrl
