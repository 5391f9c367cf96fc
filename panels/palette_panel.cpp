// The palette's windows: the Palette window, the palette library, and the
// cycle ranges shown in the Colour cycling panel.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawPaletteWindow() {}
void App::DrawPaletteLibrary() {}

}  // namespace qrl
