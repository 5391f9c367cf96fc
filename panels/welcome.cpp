// The start window, shown in the central area while no canvas is open.
#include <imgui.h>

#include "app/app.h"

namespace qrl {

void App::DrawWelcome() {
  const char* name = "Start###welcome";
  dock.layout.Dock(name, DockArea::Centre, false);
  if (BeginPanel(name)) {
    const float w = 220.0f * dpiScale;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 start = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(start.x + std::max(0.0f, (avail.x - w) * 0.5f), start.y + avail.y * 0.35f));
    ImGui::BeginGroup();
    ImGui::TextDisabled("No image open");
    ImGui::Spacing();
    if (ImGui::Button("New image...", ImVec2(w, 0))) showNewImage = true;
    if (ImGui::Button("Open...", ImVec2(w, 0))) ChooseAndOpenFile();
    ImGui::EndGroup();
  }
  EndPanel();
}

}  // namespace qrl
