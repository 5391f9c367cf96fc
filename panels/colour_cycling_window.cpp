// The "Colour cycling" panel: which palette set the active canvas cycles, and
// the cycle ranges of that set.
#include <imgui.h>

#include <algorithm>

#include "app/app.h"

namespace qrl {

void App::DrawColourCyclingWindow() {
  if (BeginPanel("Colour cycling")) {
    Session* session = ActiveSession();
    Document* document = session ? session->document.get() : nullptr;
    if (!activeView || !document) {
      ImGui::TextUnformatted("No image open.");
    } else if (session->isTileMap) {
      ImGui::TextDisabled("Tile maps use their tile set's palette: cycle colours there.");
    } else if (!document->palettes.empty()) {
      int32_t index = std::clamp(activeView->paletteSet, 0, int32_t(document->palettes.size()) - 1);
      ImGui::TextDisabled("Palette set: %s", document->palettes[size_t(index)].name.c_str());
      DrawCycling(*document, index);
    }
  }
  EndPanel();
}

}  // namespace qrl
