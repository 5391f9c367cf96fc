#pragma once
#include <cstdint>
#include <optional>

#include "base/rgb.h"
#include "palette/copper.h"

namespace qrl {

class PaletteModule;
struct Session;

// What the rows of the Copper window's change list did in one frame.
struct CopperRowEdits {
  CopperList edited;       // the list with the rows' values as they stand
  bool changed = false;    // a row's value changed this frame
  bool ended = false;      // a row's edit ended this frame, after a change
  int32_t removeAt = -1;   // the row whose remove button was pressed, or -1
  bool anyActive = false;  // a widget is still held (a drag goes on)
};

// The Copper window's own settings: what its add row, gradient, wave and
// Amiga export start from. They last for the run, are shared by all
// canvases and are not saved. The palettes' module holds one
// (`app.palettes->copperWindow`); the window is drawn by DrawCopperWindow
// (panels/palettes/copper_panel.h).
struct CopperWindow {
  bool shown = false;
  // The add row: kind 0 "Colour", 1 "Layer scroll across", 2 "Layer scroll
  // down", 3 "Hide layer", 4 "Show layer".
  int32_t kind = 0;
  int32_t line = 0;
  int32_t colourIndex = 1;
  Rgb newColour{255, 255, 255};
  int32_t layer = 0;
  int32_t scroll = 8;
  // The colour gradient.
  int32_t gradientFrom = 0, gradientTo = 100, gradientEvery = 1;
  bool snapToMachine = true;
  Rgb gradientFromColour{0, 0, 80}, gradientToColour{120, 180, 255};
  // The scroll wave.
  int32_t waveFrom = 0, waveTo = 63;
  bool waveAcross = true;
  int32_t waveAmplitude = 4, wavePeriod = 32, wavePhase = 0;
  // The display line of the picture's top row in the Amiga copper list.
  int32_t firstDisplayLine = 0x2C;
  // The document's list as it was before a row drag, while the drag lasts.
  std::optional<CopperList> kept;
  // Where the window was drawn last (left, top, right, bottom), for tests.
  float box[4] = {0, 0, 0, 0};

  // The change the add row makes now.
  CopperChange NewChange() const;

  // The window's steps, each one undo step on the session's copper list
  // through PaletteModule::EditCopper (they run without a window).
  void ShowCopper(PaletteModule& palettes, Session& session, bool on);
  void AddChange(PaletteModule& palettes, Session& session);
  // The colour gradient over the gradient's lines, snapped to the machine's
  // colours when asked.
  void MakeGradient(PaletteModule& palettes, Session& session);
  void MakeWave(PaletteModule& palettes, Session& session);
  void SetLimit(PaletteModule& palettes, Session& session, int32_t limit);
  void ClearAll(PaletteModule& palettes, Session& session);
  // A removal or a finished row edit is one step, from the list as it was
  // before a drag; while a drag lasts the canvas follows it and the list from
  // before is kept aside.
  void ApplyRowEdits(PaletteModule& palettes, Session& session, const CopperRowEdits& rows);
};

}  // namespace qrl
