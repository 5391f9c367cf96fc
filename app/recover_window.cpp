// The window that offers the autosaved work found at start.
#include <imgui.h>

#include "app/app.h"
#include "base/utf8.h"

namespace qrl {

namespace {
constexpr const char* kPopup = "Recover unsaved work";
}  // namespace

void App::DrawRecoverWindow() {
  Autosave& a = autosave;
  if (a.showRecover) {
    a.showRecover = false;
    ImGui::OpenPopup(kPopup);
  }
  if (!ImGui::BeginPopupModal(kPopup, nullptr,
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
  const float w = 110.0f * dpiScale;
  const bool enter = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeyPadEnter, false);
  const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  const bool recover = ImGui::Button("Recover", ImVec2(w, 0)) || enter;
  ImGui::SameLine();
  const bool discard = ImGui::Button("Discard", ImVec2(w, 0));
  ImGui::SameLine();
  const bool later = ImGui::Button("Decide later", ImVec2(w, 0)) || escape;
  if (recover) {
    RecoverAutosaves();
    // Files that could not be read stay offered, with their messages.
    if (a.recoverFiles.empty()) ImGui::CloseCurrentPopup();
  } else if (discard) {
    DiscardAutosaves();
    ImGui::CloseCurrentPopup();
  } else if (later) {
    a.recoverFiles.clear();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace qrl
