#pragma once
// The machine dialogs (panels/machines/machine_dialogs.cpp): Fix clashes,
// Resize, Convert to another machine, Extract outlines and Amiga HAM picture.
// Each draws nothing while it is closed.

namespace qrl {

class App;

void DrawFixClashesDialog(App& app);
void DrawResizeDialog(App& app);
void DrawConvertWindow(App& app);
void DrawOutlineDialog(App& app);
void DrawHamDialog(App& app);

}  // namespace qrl
