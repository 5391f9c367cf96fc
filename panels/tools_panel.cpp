// The painting tools' windows: Tools and Paint options, the Text dialog and
// the Transform brush dialog.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawToolsWindow() {}
void App::DrawTextDialog() {}
void App::DrawTransformBrushDialog() {}

}  // namespace qrl
