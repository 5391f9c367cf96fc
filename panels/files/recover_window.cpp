// The window that offers the autosaved work found at start.
#include <imgui.h>

#include "app/app.h"
#include "app/files/files_module.h"
#include "panels/action_items.h"
#include "panels/files/recover_window.h"
#include "base/utf8.h"

namespace qrl {

namespace {
constexpr const char* kRecoverPopup = "Recover unsaved work";
}  // namespace

void DrawRecoverWindow(App& app) {
  Autosave& a = app.files->autosave;
  // A canvas window that takes the focus (a recovered canvas opening) closes
  // popups; the offer stays up until one of its buttons closes it.
  if (a.showRecover || (a.offering && !ImGui::IsPopupOpen(kRecoverPopup))) {
    a.showRecover = false;
    a.offering = true;
    ImGui::OpenPopup(kRecoverPopup);
  }
  if (!ImGui::BeginPopupModal(kRecoverPopup, nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
    return;
  ImGui::TextUnformatted("Quorel closed without saving these images:");
  for (const Autosave::Recoverable& file : a.recoverFiles) {
    ImGui::BulletText("%s", AutosaveDisplayName(file.path).c_str());
    if (!file.message.empty()) {
      // A file that could not be read stays listed, and on disk, with the reason.
      ImGui::SameLine();
      ImGui::TextColored(ImVec4(0.9f, 0.35f, 0.3f, 1.0f), "%s (%s)", file.message.c_str(),
                         PathToUtf8(file.path.filename()).c_str());
    }
  }
  ImGui::TextDisabled("Recovered images open as new, unsaved images.");
  const float w = 110.0f * app.shell.dpiScale;
  const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
  const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  // Its place noted, for a test driving the program.
  auto noted = [&](bool pressed, int index) {
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    float* box = a.buttons[index];
    box[0] = min.x, box[1] = min.y, box[2] = max.x, box[3] = max.y;
    return pressed;
  };
  const bool recover = noted(ui::CommandButtonLater("Recover", "file.recover", ImVec2(w, 0)), 0) || enter;
  ImGui::SameLine();
  const bool discard = noted(ui::CommandButtonLater("Discard", "file.discard_recovery", ImVec2(w, 0)), 1);
  ImGui::SameLine();
  // The offer comes back at the next start.
  const bool later = noted(ui::ViewButton("Decide later", ImVec2(w, 0)), 2) || escape;
  if (recover) {
    app.RunCommandLine("file.recover");
  } else if (discard) {
    app.RunCommandLine("file.discard_recovery");
  } else if (later) {
    a.recoverFiles.clear();
    a.offering = false;
  }
  if (!a.offering) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace qrl
