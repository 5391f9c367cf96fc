// A tile map's canvas sized to its layers, once a frame.
// Placeholders that do nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::FitMapCanvas(Session*) {}

}  // namespace qrl
