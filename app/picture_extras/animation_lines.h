#pragma once
// The command lines of the animation helpers' windows: the Animated move
// window's Apply and the Camera move and Storyboard sheet windows' Make run
// anim.move, anim.camera_move and anim.storyboard with the window's settings
// as arguments (appcmd/picture/animation_helper_commands.cpp).
#include <string>

#include "paint/animation_helpers.h"
#include "paint/motion_paths.h"

namespace qrl {

std::string MoveLine(const AnimatedMove& move);
std::string CameraMoveLine(const CameraMove& move);
std::string StoryboardLine(const StoryboardSheet& sheet);

}  // namespace qrl
