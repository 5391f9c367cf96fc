#pragma once
// Pictures drawn pixel for pixel: a texture sampled by the nearest texel, so
// that a zoomed picture keeps its square pixels.
#include <imgui.h>

#include <cstdint>

#include "render/gl.h"

namespace qrl {

// A draw-list callback that makes the texture in the command's user data
// sample by the nearest texel; ImDrawCallback_ResetRenderState puts the
// renderer's own state back after the image.
inline void NearestTexelSampling(const ImDrawList*, const ImDrawCmd* cmd) {
  glBindTexture(GL_TEXTURE_2D, GLuint(reinterpret_cast<intptr_t>(cmd->UserCallbackData)));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

}  // namespace qrl
