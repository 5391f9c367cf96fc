// The tool preview on the canvas, once a frame.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::UpdateToolPreview() {}

}  // namespace qrl
