#pragma once
// For window tests: an OpenGL framebuffer that a frame's Dear ImGui draw data
// is rendered into, on black, and read back with row 0 at the top.
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/gl.h"

namespace qrl::testing {

class ImGuiShot {
 public:
  // Made and destroyed while the test's OpenGL context is current.
  ImGuiShot(int width, int height) : width_(width), height_(height) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  ~ImGuiShot() {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
  }
  ImGuiShot(const ImGuiShot&) = delete;
  ImGuiShot& operator=(const ImGuiShot&) = delete;

  // The draw data of the frame just ended (after ImGui::Render) drawn on
  // black; its pixels as RGBA bytes, row 0 at the top.
  std::vector<uint8_t> Read() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    const size_t row = size_t(width_) * 4;
    std::vector<uint8_t> bottomUp(row * size_t(height_)), rgba(row * size_t(height_));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int y = 0; y < height_; ++y)
      std::copy_n(bottomUp.begin() + ptrdiff_t(size_t(height_ - 1 - y) * row), row,
                  rgba.begin() + ptrdiff_t(size_t(y) * row));
    return rgba;
  }

 private:
  int width_, height_;
  GLuint texture_ = 0, framebuffer_ = 0;
};

}  // namespace qrl::testing
