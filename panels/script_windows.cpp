// The scripts' work once a frame: the game controllers polled, the script
// events fired, and the Game controllers window.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::PollPads(double) {}
void App::ScriptEventsFrame() {}
void App::DrawGameControllers() {}

}  // namespace qrl
