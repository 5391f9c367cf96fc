#pragma once
#include <cstdint>

#include "document/frame_thumbnails.h"

namespace qrl {

// The Frames panel's own state, kept for the life of the process: the strip
// of frame thumbnails on the graphics card and what it was built from, and
// the thumbnail drag of this frame. Interface thread only.
struct FramesPanel {
  uint32_t stripTexture = 0;  // OpenGL texture of every thumbnail side by side; 0 none
  int32_t thumbWidth = 0, thumbHeight = 0, stripFrames = 0;
  ThumbnailStrip strip;       // the thumbnails the texture was made from
  bool stripShown = false;    // the strip's region was drawn last frame
  int32_t dropSource = -1, dropTarget = -1;
  float shownRect[4] = {0, 0, 0, 0};  // the panel on screen in its last frame; empty when hidden
};

}  // namespace qrl
