#pragma once
// The Print window's choices and preview, and its two actions, without Dear
// ImGui: the steps the window calls and the tests drive.
#include <cstdint>
#include <string>
#include <vector>

#include "export/print_cups.h"
#include "export/print_layout.h"

namespace qrl {

class MapModule;
class ModuleContext;
struct View;

// What the Print window holds for the run (not saved in the settings).
struct PrintState {
  bool windowOpen = false;
  int32_t what = 0;    // PrintWhat
  int32_t paper = 0;   // row of PaperSizes
  bool landscape = false;
  float marginMm = 10;
  PrintSettings settings;
  bool tileGrid = false;
  int32_t previewPage = 0;
  std::vector<PrintItem> previewItems;
  PrintLayout previewLayout;
  std::string previewMessage;
};

// The paper as laid out: the row's size (swapped in landscape) and the margin.
PrintPaper PrintPaperOf(const PrintState& state);
// The page options a job takes for the canvas `view` shows: fit forced off
// for "Palette", the canvas's title and today's date.
PrintSettings PrintSettingsFor(const PrintState& state, const View& view);
// Builds the items of the view's canvas, lays them out at 300 dots an inch
// and keeps the preview page within the pages.
void RebuildPrintPreview(const ModuleContext& context, MapModule& maps, PrintState& state, const View& view);

// "Save as PDF...": asks for a file and writes the preview's items as a PDF
// in the foreground job; the status line or a "Couldn't save the PDF" box
// says how it went. False when nothing was started.
bool SavePrintPdf(const ModuleContext& context, PrintState& state, const View& view);
// The same to `path`, without asking. False when nothing was started (no
// pages, no canvas, or a job already running).
bool SavePrintPdfTo(const ModuleContext& context, PrintState& state, const View& view, const std::string& path);

// "Print...": the preview's items to a CUPS destination, laid out at its
// resolution; the status line or a "Couldn't print" box says how it went.
bool PrintThroughCups(const ModuleContext& context, PrintState& state, const View& view,
                      const PrintDestination& destination, int32_t copies);

}  // namespace qrl
