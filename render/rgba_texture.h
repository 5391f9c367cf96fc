#pragma once
#include <cstdint>

namespace qrl {

// How a texture's pixels are read when drawn larger or smaller.
enum class TextureSampling { Nearest, Linear };

// Drains OpenGL's error flag, so that a failure of the next call is told
// apart from an older one.
void ClearGlErrors();

// Sets the bound texture of `target` (2D, 2D array or 3D) to one mip level,
// clamped at every edge, read nearest or linear.
void SetTextureSampling(uint32_t target, TextureSampling sampling);

// A 2D texture of one mip level, clamped at its edges, its storage filled
// from `pixels` (rows top to bottom, each starting on `alignment` bytes) or
// left unset when `pixels` is null. 0 when OpenGL refuses it; an error left
// over from earlier is not taken for this call's. Every texture of the
// program is made here. Needs the interface's OpenGL context.
uint32_t MakeGlTexture(int32_t internalFormat, uint32_t format, uint32_t type, int32_t width, int32_t height,
                       const void* pixels, int32_t alignment = 4,
                       TextureSampling sampling = TextureSampling::Nearest);

// A texture of RGBA pixels (4 bytes a pixel, rows top to bottom) for a
// panel's small picture: RGBA8, one mip level, sampled nearest so that
// thumbnails stay sharp. Width and height are raised to at least 1 (a missing
// picture then gives one transparent pixel). 0 when OpenGL could not make it.
// Needs the interface's OpenGL context; release with ReleaseRgbaTexture.
uint32_t CreateRgbaTexture(const uint8_t* rgba, int32_t width, int32_t height);
void ReleaseRgbaTexture(uint32_t& texture);

}  // namespace qrl
