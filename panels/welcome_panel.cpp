// The start window, shown in the central area while no canvas is open.
#include "panels/welcome_panel.h"

#include <imgui.h>

#include <algorithm>

#include "app/app.h"
#include "panels/dock_space.h"
#include "panels/shell/window_parts.h"
#include "app/files/files_module.h"

namespace qrl {

void WelcomePanel::Draw(App& app) {
  const char* name = "Start###welcome";
  Window(app).dock.layout.Dock(name, DockArea::Centre, false);
  if (app.BeginPanel(name)) {
    const float w = 220.0f * app.shell.dpiScale;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 start = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(start.x + std::max(0.0f, (avail.x - w) * 0.5f), start.y + avail.y * 0.35f));
    ImGui::BeginGroup();
    ImGui::TextDisabled("No image open");
    ImGui::Spacing();
    if (ImGui::Button("New image...", ImVec2(w, 0))) app.shell.newImage.open = true;
    if (ImGui::Button("Open...", ImVec2(w, 0))) app.files->OpenWithDialog();
    ImGui::EndGroup();
  }
  app.EndPanel();
}

}  // namespace qrl
