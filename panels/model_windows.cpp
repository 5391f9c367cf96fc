// The 3D model window and the 3D cubes window.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawModelWindow() {}
void App::DrawCubesWindow() {}

}  // namespace qrl
