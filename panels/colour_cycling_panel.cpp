// The "Colour cycling" panel: which palette set the active canvas cycles, and
// the cycle ranges of that set.
#include "panels/colour_cycling_panel.h"

#include <imgui.h>

#include <algorithm>

#include "app/app.h"

namespace qrl {

void ColourCyclingPanel::Draw(App& app) {
  if (app.BeginPanel("Colour cycling")) {
    Session* session = app.ActiveSession();
    Document* document = session ? session->document.get() : nullptr;
    View* activeView = app.activeView;
    if (!activeView || !document) {
      ImGui::TextUnformatted("No image open.");
    } else if (session->isTileMap) {
      ImGui::TextDisabled("Tile maps use their tile set's palette: cycle colours there.");
    } else if (!document->palettes.empty()) {
      int32_t index = std::clamp(activeView->paletteSet, 0, int32_t(document->palettes.size()) - 1);
      ImGui::TextDisabled("Palette set: %s", document->palettes[size_t(index)].name.c_str());
      app.DrawCycling(*document, index);
    }
  }
  app.EndPanel();
}

void App::DrawColourCyclingWindow() { colourCycling.Draw(*this); }

}  // namespace qrl
