#pragma once
// The Copper window (panels/palettes/copper_window.cpp): the active canvas's
// copper list edited through the settings the palettes' module keeps
// (app/palettes/copper_window.h).

namespace qrl {

class App;

// Draws the window while it is shown (`app.palettes->copperWindow.shown`).
void DrawCopperWindow(App& app);

}  // namespace qrl
