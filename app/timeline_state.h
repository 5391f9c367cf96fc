#pragma once
// The Timeline window's own state, kept for the life of the program and saved
// nowhere. Whether the animation plays and its clock are in SpriteEditState
// (app/sprite_edits.h), since the sprite windows and the checks set them too.
// The App holds one (App::timeline).
#include <cstdint>
#include <vector>

namespace qrl {

struct TimelineState {
  bool open = false;          // the window is shown
  int32_t zoom = 4;           // the preview's magnification, 1 to 16
  bool onionSkin = false;     // draw the step before faintly
  bool showPieces = true;     // outline the pieces of a pose
  bool dragThisStepOnly = false;  // piece drags write the step's moves, not the pose
};

}  // namespace qrl
