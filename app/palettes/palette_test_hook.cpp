// The palette side of the canvas test folder (app/canvas_test_hook.cpp): a
// test that drives the real program opens the palette's windows and sections
// and makes the picture true colour.
#include <istream>

#include "app/session.h"
#include "document/colour_modes.h"
#include "app/palettes/palette_panel.h"

namespace qrl {

bool RunPaletteTestCommand(PalettePanel& panel, Session* active, const std::string& verb, std::istream& words) {
  if (verb == "palette-library") {
    words >> panel.libraryShown;
    panel.readLibrary = true;
  } else if (verb == "palette-sections") {
    words >> panel.openSections;
  } else if (verb == "true-colour") {
    if (active) ToTrueColour(*active->document);
  } else {
    return false;
  }
  return true;
}

// The Palette window's colour grid as last drawn, for the state file.
std::string PaletteTestState(const PalettePanel& p) {
  return "paletteslots " + std::to_string(p.slotsX) + " " + std::to_string(p.slotsY) + " " +
         std::to_string(p.slotSide) + " " + std::to_string(p.slotStep) + " " + std::to_string(p.slotColumns) + "\n";
}

}  // namespace qrl
