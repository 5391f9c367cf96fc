/*
 * Creates, sets up and deletes 2D textures, reporting failure as a handle of 0. CreateRgbaTexture
 * replaces missing pixels with blank ones and passes them to MakeGlTexture, which drains old
 * errors, uploads and checks for new ones.
 */
#include "render/rgba_texture.h"

#include <algorithm>
#include <vector>

#include "render/gl.h"

namespace qrl {

void ClearGlErrors() {
  // The limit of 16 keeps this from looping forever if glGetError goes on reporting an error, as
  // it may without a usable context.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

void SetTextureSampling(uint32_t target, TextureSampling sampling) {
  const GLint filter = sampling == TextureSampling::Linear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (target != GL_TEXTURE_2D) glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
}

uint32_t MakeGlTexture(int32_t internalFormat, uint32_t format, uint32_t type, int32_t width, int32_t height,
                       const void* pixels, int32_t alignment, TextureSampling sampling) {
  ClearGlErrors();
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (!texture) return 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  SetTextureSampling(GL_TEXTURE_2D, sampling);
  // Unpack settings are shared by the whole context; values left by another upload would make
  // OpenGL read the wrong bytes.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &texture);
    return 0;
  }
  return texture;
}

uint32_t CreateRgbaTexture(const uint8_t* rgba, int32_t width, int32_t height) {
  std::vector<uint8_t> blank;
  // A null picture of 20 x 10 becomes 800 zero bytes. The vector is declared outside this block
  // because it must outlive the upload.
  if (!rgba || width < 1 || height < 1) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    blank.assign(size_t(width) * size_t(height) * 4, 0);
    rgba = blank.data();
  }
  return MakeGlTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, width, height, rgba);
}

void ReleaseRgbaTexture(uint32_t& texture) {
  if (texture) {
    const GLuint t = texture;
    glDeleteTextures(1, &t);
  }
  texture = 0;
}

}  // namespace qrl
