// The Layers window, and the choice an object layer offers when painted on.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawLayersWindow() {}
void App::DrawObjectPaintChoice() {}

}  // namespace qrl
