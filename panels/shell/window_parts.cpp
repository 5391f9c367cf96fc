// The window side's parts, made the first time the window side reaches them
// and kept in the App's shell until the App goes.
#include "panels/shell/window_parts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <ostream>

#include "app/app.h"

namespace qrl {

WindowParts& Window(App& app) {
  std::shared_ptr<WindowParts>& parts = app.shell.windowParts;
  if (!parts) parts = std::make_shared<WindowParts>();
  return *parts;
}

void WriteWindowTestState(const WindowParts& parts, std::ostream& out) {
  const float* cycling = parts.colourCycling.box;
  out << "box cycling " << cycling[0] << " " << cycling[1] << " " << cycling[2] << " " << cycling[3] << "\n";
  const float* frames = parts.framesPanel.shownRect;
  out << "framespanel " << frames[0] << " " << frames[1] << " " << frames[2] << " " << frames[3] << "\n";
  const LayersWindow& layers = parts.layersWindow;
  out << "opacitybox " << layers.opacityBox[0] << " " << layers.opacityBox[1] << " " << layers.opacityBox[2] << " "
      << layers.opacityBox[3] << "\n";
  for (const auto& row : layers.rowBoxes)
    out << "layerrow " << row[0] << " " << row[1] << " " << row[2] << " " << row[3] << " " << row[4] << "\n";
  // The window that has the keys (its root window's name), if any.
  const ImGuiContext* context = ImGui::GetCurrentContext();
  const ImGuiWindow* focused = context ? context->NavWindow : nullptr;
  if (focused && focused->RootWindow) focused = focused->RootWindow;
  out << "focusedwindow " << (focused ? focused->Name : "") << "\n";
}

}  // namespace qrl
