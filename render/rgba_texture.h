#pragma once
#include <cstdint>

namespace qrl {

// A texture of RGBA pixels (4 bytes a pixel, rows top to bottom) for a
// panel's small picture: RGBA8, one mip level, sampled nearest so that
// thumbnails stay sharp. Width and height are raised to at least 1 (a missing
// picture then gives one transparent pixel). 0 when OpenGL could not make it.
// Needs the interface's OpenGL context; release with ReleaseRgbaTexture.
uint32_t CreateRgbaTexture(const uint8_t* rgba, int32_t width, int32_t height);
void ReleaseRgbaTexture(uint32_t& texture);

}  // namespace qrl
