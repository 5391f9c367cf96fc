#pragma once
// For window tests that draw panels with Dear ImGui and press their items by
// id, without a screen: a context whose display is `width` x `height`, which
// writes no layout file, with its font atlas built (as a frame needs).
#include <imgui.h>

namespace qrl::testing {

inline ImGuiIO& StartHeadlessImGui(float width, float height) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(width, height);
  io.IniFilename = nullptr;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  return io;
}

}  // namespace qrl::testing
