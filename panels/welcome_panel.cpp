// The start window, shown in the central area while no canvas is open.
#include "panels/welcome_panel.h"

#include <imgui.h>

#include <algorithm>

#include "app/app.h"
#include "panels/dock_space.h"
#include "panels/shell/window_parts.h"
#include "app/files/files_module.h"
#include "panels/action_items.h"

namespace qrl {

void WelcomePanel::Draw(App& app) {
  // ImGui takes the window's id from the part after "###", so the title shown can change without
  // it becoming another window.
  const char* name = "Start###welcome";
  Window(app).dock.layout.Dock(name, DockArea::Centre, false);
  if (app.BeginPanel(name)) {
    const float w = 220.0f * app.shell.dpiScale;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 start = ImGui::GetCursorPos();
    // The max keeps the group from starting left of the panel's content when the panel is narrower
    // than the buttons; at scale 1 with 500 pixels of room it starts 140 in.
    ImGui::SetCursorPos(ImVec2(start.x + std::max(0.0f, (avail.x - w) * 0.5f), start.y + avail.y * 0.35f));
    ImGui::BeginGroup();
    ImGui::TextDisabled("No image open");
    ImGui::Spacing();
    ui::CommandButton(app, "New image...", "window.show on=true what=new_image", ImVec2(w, 0));
    ui::CommandButton(app, "Open...", "window.show what=open_file", ImVec2(w, 0));
    ImGui::EndGroup();
  }
  app.EndPanel();
}

}  // namespace qrl
