#pragma once
// The mouse and keyboard of a window test that draws panels with Dear ImGui
// without a screen (panels/headless_imgui.h): an item found by its id down a
// column, clicked and typed into as a user would.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <utility>

namespace qrl::testing {

// The value editor of property `index`, named `name`, of the property list
// `list` (panels/property_editors.h) in the window `window`.
inline ImGuiID PropertyValueId(const char* window, const char* list, int index, const char* name) {
  ImGuiID id = ImHashStr(list, 0, ImGui::FindWindowByName(window)->ID);
  id = ImHashData(&index, sizeof index, id);
  return ImHashStr("##v", 0, ImHashStr(name, 0, id));
}

class HeadlessPointer {
 public:
  // `frames` draws that many frames of what the test shows; items are looked
  // for from the top down to `height`.
  explicit HeadlessPointer(std::function<void(int)> frames, float height = 500)
      : frames_(std::move(frames)), height_(height) {}

  void MoveTo(float x, float y, bool down) {
    ImGui::GetIO().MousePos = ImVec2(x, y);
    ImGui::GetIO().MouseDown[0] = down;
  }
  // Where the item `id` is under the pointer, down the column at `x`.
  ImVec2 Find(ImGuiID id, float x) {
    for (float y = 0; y < height_; y += 2) {
      MoveTo(x, y, false);
      frames_(1);
      if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(x, y);
    }
    ADD_FAILURE() << "item not found";
    return ImVec2(x, 0);
  }
  void Click(ImVec2 at) {
    MoveTo(at.x, at.y, false);
    frames_(30);  // no double click with an earlier press
    MoveTo(at.x, at.y, true);
    frames_(1);
    MoveTo(at.x, at.y, false);
    frames_(2);
  }
  // Clicks into the field, types and leaves it.
  void Type(ImVec2 field, const std::string& text) {
    Click(field);
    for (char c : text) {
      ImGui::GetIO().AddInputCharacter(c);
      frames_(1);
    }
    ImGui::ClearActiveID();
    frames_(1);
  }

 private:
  std::function<void(int)> frames_;
  float height_;
};

}  // namespace qrl::testing
