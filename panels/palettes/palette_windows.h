#pragma once
// The Palette window, its sections and the palette library (window side):
// each draws on the active canvas's palette set and edits it through the
// palette module, one undo step an edit.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qrl {

class App;
class Document;
struct CycleRange;
struct Session;
struct SystemProfile;

// The Palette window and the Palette library window (panels/palettes/palette_window.cpp,
// palette_library.cpp).
void DrawPaletteWindow(App& app);
void DrawPaletteLibrary(App& app);
// The Palette window's sections: the file buttons and the colour depth
// (palette_library.cpp), the colour editor and the true-colour picker
// (colour_editor.cpp), the paint mixer (paint_mixer.cpp), the Arrange popup
// and the colour-blindness check (palette_arrange_window.cpp).
void DrawPaletteFileButtons(App& app, Document& document, int32_t paletteIndex);
void DrawColourDepth(App& app, const SystemProfile& system);
void DrawColourEditor(App& app, Document& document, int32_t paletteIndex);
void DrawTrueColourPicker(App& app, Document& document);
void DrawMixer(App& app, Session& session, int32_t paletteIndex);
void DrawArrangePopup(App& app, Document& document, int32_t paletteIndex);
void DrawColourBlindCheck(App& app, Session& session, int32_t paletteIndex);
// Colour cycling (colour_cycling_panel.cpp): the cycle ranges of the palette
// set shown, one range's editor (true when its fields changed the range; a
// button's palette.cycle_edit line goes into `line`, for the caller to run
// once the list is drawn), and the section for games.
void DrawCycling(App& app, Document& document, int32_t paletteIndex);
struct CycleButtonLine {
  std::string line;          // palette.cycle_edit, of the button pressed
  int32_t range = -1;        // the range it edits
  size_t coloursBefore = 0;  // an added colour (the range's list grown) becomes the one chosen
  bool addsColour = false;
};
bool DrawCycleRangeEditor(App& app, CycleRange& range, int32_t rangeIndex, int32_t n, int32_t paletteSet = 0,
                          CycleButtonLine* line = nullptr);
void DrawCycleGameData(App& app, Document& document, int32_t paletteIndex);

}  // namespace qrl
