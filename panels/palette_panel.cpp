// The cycle ranges shown in the Colour cycling panel.
// A placeholder that draws nothing until it is built here.
#include "app/app.h"

namespace qrl {

void App::DrawCycling(Document&, int32_t) {}

}  // namespace qrl
