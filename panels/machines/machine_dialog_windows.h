#pragma once
// The machine dialogs (panels/machines/machine_dialogs.cpp): Fix clashes,
// Resize, Convert to another machine, Extract outlines and Amiga HAM picture.
// Each draws nothing while it is closed. And the Amiga HAM look over a
// picture (panels/machines/ham_preview.cpp).

struct ImDrawList;

namespace qrl {

class App;
struct View;

void DrawFixClashesDialog(App& app);
void DrawResizeDialog(App& app);
void DrawConvertWindow(App& app);
void DrawOutlineDialog(App& app);
void DrawHamDialog(App& app);
// The HAM look the view's picture would have, drawn over it with canvas pixel
// (0, 0) at (originX, originY), each picture pixel that size on screen.
void DrawHamPreview(App& app, View* view, ImDrawList* draw, float originX, float originY, float pixelWidth,
                    float pixelHeight);

}  // namespace qrl
