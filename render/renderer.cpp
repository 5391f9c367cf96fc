/*
 * Keeps an OpenGL context on an SDL window and carries each frame from the back buffer to the
 * screen. The context attributes have to be requested before the window is made; Create then makes
 * the context and Resize takes the size. Present saves a wanted capture, copies the frame into a
 * texture unless the driver is a software one, swaps, and records the size shown.
 * RestoreShownFrame reuses the last frame only while that record matches the present size, and
 * ForgetShownFrame zeroes the record to rule this out.
 */
#include "render/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "render/gl.h"
#include "render/png_capture.h"

namespace qrl {

namespace {
// Set by Present after a swap; Release clears it only when it names the renderer being released,
// so it keeps no pointer to that one.
Renderer* g_presenting = nullptr;
}  // namespace

Renderer* PresentingRenderer() { return g_presenting; }

void RequestGlAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

bool ParseGlVersion(const char* text, int& major, int& minor) {
  if (!text) return false;
  int a = 0, b = 0;
  // Both numbers must be read before the outputs change: "4.5 (Core Profile)" gives 4 and 5, while
  // a text starting with a letter leaves major and minor as they were.
  if (std::sscanf(text, "%d.%d", &a, &b) != 2) return false;
  major = a;
  minor = b;
  return true;
}

bool Renderer::Create(SDL_Window* w, std::string& error) {
  window = w;
  context = SDL_GL_CreateContext(window);
  if (!context) {
    error = SDL_GetError();
    return false;
  }
  if (SDL_GL_MakeCurrent(window, context) != 0) {
    error = SDL_GetError();
    return false;
  }
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // The two numbers are compared as one: 3.2 gives 32 and is refused, 3.3 gives 33 and 4.0 gives
  // 40, which pass.
  if (!ParseGlVersion(version, glMajor, glMinor) || glMajor * 10 + glMinor < 33) {
    error = std::string("the driver offers OpenGL ") + (version ? version : "of no known version");
    return false;
  }
  if (const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) glRenderer = name;
  software = glRenderer.find("llvmpipe") != std::string::npos || glRenderer.find("softpipe") != std::string::npos ||
             glRenderer.find("swrast") != std::string::npos;
  // A refused swap interval is only recorded; Create still succeeds.
  vsync = SDL_GL_SetSwapInterval(1) == 0;
  Resize();
  return true;
}

void Renderer::Resize() {
  if (!window) return;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  if (w <= 0 || h <= 0) return;
  width = uint32_t(w);
  height = uint32_t(h);
}

bool Renderer::MakeCurrent() {
  return context && SDL_GL_MakeCurrent(window, context) == 0;
}

void Renderer::BeginBackBuffer(const float clear[4]) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, GLsizei(width), GLsizei(height));
  glDisable(GL_SCISSOR_TEST);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glClear(GL_COLOR_BUFFER_BIT);
}

void Renderer::ClearRect(int x0, int y0, int x1, int y1, const float clear[4]) {
  if (x1 <= x0 || y1 <= y0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glEnable(GL_SCISSOR_TEST);
  // OpenGL counts rows from the bottom, so the rectangle's lower edge becomes its start: with a
  // height of 600, y from 10 to 30 starts at 570 and is 20 high.
  glScissor(x0, GLint(height) - y1, x1 - x0, y1 - y0);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  // The scissor test also limits later clears, draws and blits, so leaving it on would crop them
  // to this rectangle.
  glDisable(GL_SCISSOR_TEST);
}

bool Renderer::ReadBackBuffer(std::vector<uint8_t>& rgba, uint32_t& w, uint32_t& h) const {
  if (!context || width == 0 || height == 0) return false;
  w = width;
  h = height;
  std::vector<uint8_t> bottomUp(size_t(w) * h * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  rgba.resize(bottomUp.size());
  const size_t row = size_t(w) * 4;
  // OpenGL delivers the bottom row first, so the rows are turned over: with h = 3, output row 0
  // comes from row 2.
  for (uint32_t y = 0; y < h; ++y)
    std::copy_n(bottomUp.data() + (h - 1 - y) * row, row, rgba.data() + y * row);
  // The back buffer's alpha is whatever blending left there; a picture of the
  // window is opaque.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return true;
}

void Renderer::Present() {
  if (!window) return;
  // The capture has to be read before the swap, after which the back buffer may be undefined.
  if (!capturePath.empty()) {
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    std::string error;
    if (!ReadBackBuffer(rgba, w, h) || !WritePngCapture(capturePath, rgba, w, h, error))
      std::fprintf(stderr, "Quorel: the picture of the window was not saved. %s\n", error.c_str());
    // Cleared after a failure too, so each request gets one attempt and not one every frame.
    capturePath.clear();
  }
  // A software driver's back buffer keeps the picture across the swap; other
  // drivers' is undefined after it, so the picture is copied first.
  if (!software) KeepShownFrame();
  SDL_GL_SwapWindow(window);
  presentedWidth = width;
  presentedHeight = height;
  g_presenting = this;
}

uint32_t Renderer::FreezeShownPicture() {
  // With a software driver Present made no copy, so it is made here, while the back buffer still
  // holds a frame of the present size. Otherwise the texture is returned as it stands, possibly
  // from an earlier frame or 0.
  if (software && presentedWidth == width && presentedHeight == height && width != 0) KeepShownFrame();
  return shownTexture;
}

void Renderer::ForgetShownFrame() { presentedWidth = presentedHeight = 0; }

void Renderer::KeepShownFrame() {
  if (width == 0 || height == 0) return;
  // Storage is set up again only on the first copy or a change of size; the texture and
  // framebuffer names are kept.
  if (!shownTexture || shownWidth != width || shownHeight != height) {
    if (!shownTexture) glGenTextures(1, &shownTexture);
    if (!shownFramebuffer) glGenFramebuffers(1, &shownFramebuffer);
    glBindTexture(GL_TEXTURE_2D, shownTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // This affects sampling only; a blit still copies the stored alpha.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shownFramebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, shownTexture, 0);
    shownWidth = width;
    shownHeight = height;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shownFramebuffer);
  glBlitFramebuffer(0, 0, GLint(width), GLint(height), 0, 0, GLint(width), GLint(height), GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  // Binds the window again for reading and drawing, or later drawing would land in the copy.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool Renderer::RestoreShownFrame() {
  if (width == 0 || presentedWidth != width || presentedHeight != height) return false;
  if (software) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glViewport(0, 0, GLsizei(width), GLsizei(height));
    return true;
  }
  if (!shownTexture || !shownFramebuffer || shownWidth != width || shownHeight != height) return false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, shownFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDrawBuffer(GL_BACK);
  glBlitFramebuffer(0, 0, GLint(width), GLint(height), 0, 0, GLint(width), GLint(height), GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, GLsizei(width), GLsizei(height));
  return true;
}

// The texture and framebuffer are deleted while their context is current, hence before the context
// itself. All handles and sizes are then zeroed, which makes a second call do nothing.
void Renderer::Release() {
  if (g_presenting == this) g_presenting = nullptr;
  if (context && SDL_GL_MakeCurrent(window, context) == 0) {
    if (shownTexture) glDeleteTextures(1, &shownTexture);
    if (shownFramebuffer) glDeleteFramebuffers(1, &shownFramebuffer);
  }
  shownTexture = shownFramebuffer = shownWidth = shownHeight = 0;
  presentedWidth = presentedHeight = 0;
  if (context) SDL_GL_DeleteContext(context);
  context = nullptr;
  window = nullptr;
  width = height = 0;
}

}  // namespace qrl
