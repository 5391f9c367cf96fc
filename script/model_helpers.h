#pragma once
// The model sprites of game scripts: the pose a qrl.model_image or
// qrl.show_model call asks for, its key in the engine's list of drawn poses,
// and the image drawn for it.
#include <string>

#include "script/script_internal.h"

namespace qrl {

struct PoseImage {
  int number = 0;
  int width = 0, height = 0;
};

// The pose asked of the model table in argument 1 by the options at `opts`:
// the turn snapped and brought into 0..360, the tilt to whole degrees, the
// animation by number or name (an unknown name raises), the time wrapped into
// the animation and taken down to thirtieths of a second.
ScriptEngine::Host::ModelPose ModelPoseFrom(lua_State* L, int opts);
// The key a pose of `owner` is remembered by (at most 511 bytes).
std::string PoseKey(const std::string& owner, const ScriptEngine::Host::ModelPose& pose);
// The image of the model in argument 1 posed by the options at `opts`: a
// pose drawn before and still there, else drawn now by the host and
// remembered. Raises the helpers' errors.
PoseImage ModelPoseImage(lua_State* L, int opts);

}  // namespace qrl
