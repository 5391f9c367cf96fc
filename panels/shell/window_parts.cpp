// The window side's parts, made with the App. The panels' structs and the
// renderer's are plain state until the window starts (no SDL, OpenGL or
// Dear ImGui call), so the App without a window holds them too: this source
// is built into the headless library (app/CMakeLists.txt).
#include "panels/shell/window_parts.h"

#include <ostream>

#include "app/app.h"

namespace qrl {

WindowParts* MakeWindowParts() { return new WindowParts; }

void WindowPartsDeleter::operator()(WindowParts* parts) const { delete parts; }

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
}

}  // namespace qrl
