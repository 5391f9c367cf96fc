#pragma once
// The Timeline window's own state, kept for the life of the program and saved
// nowhere. Whether the animation plays and its clock are in SpriteEditState
// (app/sprites/sprite_edits.h), since the sprite windows and the checks set them too.
// The App holds one (App::timeline).
#include <cstdint>
#include <vector>

#include "sprites/sprite_set.h"

namespace qrl {

struct TimelineState {
  bool open = false;          // the window is shown
  int32_t zoom = 4;           // the preview's magnification, 1 to 16
  bool onionSkin = false;     // draw the step before faintly
  bool showPieces = true;     // outline the pieces of a pose
  bool dragThisStepOnly = false;  // piece drags write the step's moves, not the pose

  // A piece drag in the preview: the piece (-1: none), the step it is in,
  // the mouse where it began and the piece's place (or its move) then.
  int32_t draggedPiece = -1;
  int32_t dragStep = -1;
  float dragMouseX = 0, dragMouseY = 0;
  int32_t dragStartX = 0, dragStartY = 0;
  // A step's right edge being dragged.
  bool edgeDragging = false;
  // The sprite set as a drag found it, and the canvas it belongs to; the
  // release compares the set with it.
  SpriteSet dragSnapshot;
  int32_t dragCanvas = 0;

  // The rows of the shown step over the machine's per-line limits, and what
  // they were worked out for.
  uint64_t lineCheckKey = 0;
  std::vector<int32_t> lineCheckRows;
};

}  // namespace qrl
