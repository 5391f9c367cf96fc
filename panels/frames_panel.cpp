// The Frames window and the animation helpers: animated move, camera move,
// storyboard and morph brush.
// Placeholders that draw nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::DrawFramesWindow() {}
void App::DrawAnimatedMoveWindow() {}
void App::DrawCameraMoveWindow() {}
void App::DrawStoryboardWindow() {}
void App::DrawMorphBrushWindow() {}

}  // namespace qrl
