// The sprites' windows: Sprites, the Timeline and the Pack window.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawSpritesWindow() {}
void App::DrawTimelineWindow() {}
void App::DrawPackSheetWindow() {}

}  // namespace qrl
