// The canvas windows: one tab of the central area for every view, with the
// status line at its foot. The picture itself is drawn here once the canvas
// textures and the composite pass are built.
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"

namespace qrl {

void App::DrawCanvasWindows() {
  // Copies: a window's close may be asked for while the list is walked.
  std::vector<View*> shown;
  for (const auto& view : views) shown.push_back(view.get());
  for (View* view : shown) {
    std::string title = ViewWindowTitle(view);
    if (dock.AreaOf(title) == DockArea::None) dock.Dock(title, DockArea::Centre, false);
    if (view->focus) {
      dock.Focus(title);
      view->focus = false;
    }
    bool open = true;
    if (BeginPanel(title.c_str(), &open, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
      view->windowId = ImGui::GetCurrentWindow()->ID;
      if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && activeView != view) {
        previousView = activeView;
        activeView = view;
      }
      ImVec2 min = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
      view->screenRect = {min.x, min.y, min.x + size.x, min.y + size.y};
      if (ImGui::GetTime() < statusUntil && !statusText.empty()) {
        const float line = ImGui::GetTextLineHeightWithSpacing();
        ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), size.y - line - ImGui::GetStyle().WindowPadding.y));
        ImGui::TextUnformatted(statusText.c_str());
      }
    }
    EndPanel();
    if (!open) pendingCloses.push_back(view);
  }
}

}  // namespace qrl
