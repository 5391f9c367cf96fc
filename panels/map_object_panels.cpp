// The Open level dialog: a placeholder that draws nothing until it is built
// here. (The Block map window is panels/block_map_window.cpp.)
#include "app/app.h"

namespace qrl {

void App::DrawOpenLevelDialog() {}

}  // namespace qrl
