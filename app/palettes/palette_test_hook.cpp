// The palette side of the canvas test folder (app/canvas_test_hook.cpp): a
// test that drives the real program opens the palette's windows and sections
// and makes the picture true colour.
#include <istream>

#include "app/app.h"
#include "document/colour_modes.h"
#include "app/palettes/palette_panel.h"
#include "app/palettes/palette_module.h"

namespace qrl {

bool RunPaletteTestCommand(App& app, const std::string& verb, std::istream& words) {
  PalettePanel& panel = app.palettes->palettePanel;
  if (verb == "palette-library") {
    words >> panel.libraryShown;
    panel.readLibrary = true;
  } else if (verb == "palette-sections") {
    words >> panel.openSections;
  } else if (verb == "true-colour") {
    if (Session* session = app.ActiveSession()) ToTrueColour(*session->document);
  } else {
    return false;
  }
  return true;
}

// The Palette window's colour grid as last drawn, for the state file.
std::string PaletteTestState(const App& app) {
  const PalettePanel& p = app.palettes->palettePanel;
  return "paletteslots " + std::to_string(p.slotsX) + " " + std::to_string(p.slotsY) + " " +
         std::to_string(p.slotSide) + " " + std::to_string(p.slotStep) + " " + std::to_string(p.slotColumns) + "\n";
}

}  // namespace qrl
