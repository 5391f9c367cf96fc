// The "Superimpose maps" dialog: another map copied in as layers, or shown
// over this one as overlay layers.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/widgets.h"
#include "commands/command_line.h"
#include "panels/maps/map_windows.h"
#include "panels/test_boxes.h"
#include "panels/action_items.h"

namespace qrl {

namespace {

// Asks how one map should be laid over another and sends the answer as a map.superimpose command.
// The two session ids and the settings are kept in app.maps between frames, and the sessions are
// found again from the ids on each one. Both action buttons use the same settings and differ only
// in the "as" argument, copy or overlay. Swapping the ids turns the question round without closing
// the dialog.
constexpr const char* kSuperimposePopup = "Superimpose maps";

}  // namespace

void map_windows::DrawSuperimposeDialog(App& app) {
  SuperimposeChoices& c = app.maps->superimpose;
  // Cleared before opening, so a request opens the popup once and closing it isn't undone on the
  // next frame.
  if (c.request) {
    c.request = false;
    ImGui::OpenPopup(kSuperimposePopup);
  }
  if (!ImGui::BeginPopupModal(kSuperimposePopup, nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
    return;
  Session* target = FindSession(app.workspace.sessions, c.targetId);
  Session* other = FindSession(app.workspace.sessions, c.otherId);
  // Both maps are needed for everything below, so losing either closes the dialog. EndPopup is
  // still due, because BeginPopupModal returned true.
  if (!target || !other) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const std::string targetName = target->DisplayName(), otherName = other->DisplayName();
  ImGui::Text("Show %s over %s?", otherName.c_str(), targetName.c_str());
  ImGui::Text("Its layers are added on top of %s's in the Map layers panel, each keeping its own size.",
              targetName.c_str());
  // The map parts are read without asking the session's kind, so whoever sets the two ids must
  // give those of map sessions.
  const TileMap& a = other->map->liveMap;
  const TileMap& b = target->map->liveMap;
  if (a.tileWidth != b.tileWidth || a.tileHeight != b.tileHeight)
    ImGui::Text("Their tiles differ in size (%d x %d and %d x %d): each draws at its own.", a.tileWidth, a.tileHeight,
                b.tileWidth, b.tileHeight);

  ImGui::SliderInt("See-through", &c.opacity, 5, 100, "%d%% opaque", ImGuiSliderFlags_AlwaysClamp);
  // The slider's flag limits what is typed into it; this also corrects a stored value that nobody
  // has edited, such as 0, which becomes 5.
  c.opacity = std::clamp(c.opacity, 5, 100);
  int cell[2] = {c.cellX, c.cellY};
  if (ImGui::InputInt2("Its top-left at cell", cell)) {
    // Negative cells are allowed and put the other map's corner left of or above this one's. A
    // typed -70000 is held at -65535.
    c.cellX = std::clamp(cell[0], -65535, 65535);
    c.cellY = std::clamp(cell[1], -65535, 65535);
  }
  TooltipIfHovered("Where the other map's top-left cell goes, in this map's cells (0, 0: lined up at the "
                   "top-left).\nChange it later as each layer's offset in the Map layers panel.");
  // The label, and with it the widget's identity, changes with the other map's name; the tick
  // survives because it is stored in c.
  ImGui::Checkbox(("Close " + otherName + " afterwards").c_str(), &c.closeAfterwards);
  TooltipIfHovered("Copying it in makes its layers this map's own, so its tab isn't needed any more. A map with "
                   "unsaved changes,\nor with parts a copy doesn't take (hidden layers, objects, block maps...), "
                   "stays open. Its tile sets stay open: the layers paint from them.");

  TestBoxes boxes;  // where a window test finds the buttons
  const float button = 210.0f * app.shell.dpiScale;
  // map.superimpose of the two maps as the dialog holds them.
  const auto line = [&](const char* as) {
    return cmd::FormatLine("map.superimpose", {{"target", targetName},
                                               {"other", otherName},
                                               {"as", as},
                                               {"opacity", std::to_string(c.opacity)},
                                               {"cell_x", std::to_string(c.cellX)},
                                               {"cell_y", std::to_string(c.cellY)},
                                               {"close", c.closeAfterwards ? "true" : "false"}});
  };
  const std::string copyLine = line("copy"), overlayLine = line("overlay");
  const bool copy = ui::CommandButtonLater("Copy it in as layers", copyLine, ImVec2(button, 0));
  boxes.Item("Copy");
  // The result isn't looked at here: the dialog closes whether or not the copy was accepted.
  if (copy) {
    app.RunCommandLine(copyLine);
    ImGui::CloseCurrentPopup();
  }
  TooltipIfHovered("Its cells copied in as this map's own layers (with its tile sets): one map now, painted and "
                   "saved as one.");
  ImGui::SameLine();
  const bool overlay = ui::CommandButtonLater("Show it as an overlay", overlayLine, ImVec2(button, 0));
  boxes.Item("Overlay");
  if (overlay) {
    // Only a successful overlay brings the target to the front. The search stops at the first view
    // of it, so the list isn't walked any further after BringToFront; a refusal still closes the
    // dialog.
    if (app.RunCommandLine(overlayLine).ok) {
      for (const auto& v : app.workspace.views)
        if (v->session == target) {
          app.workspace.BringToFront(v.get());
          break;
        }
    }
    ImGui::CloseCurrentPopup();
  }
  TooltipIfHovered("Both stay separate maps: the other one is shown over this one, see-through, as a reference, and "
                   "follows\nit as it's painted (in its own tab); it isn't painted on or saved here. Its tab stays "
                   "open.");
  // Swaps only the ids, after this frame's text and commands were made, so the change shows on the
  // next frame. Opacity and offset stay: with 5, 3 entered, the former target now goes at cell 5,
  // 3 of the other map.
  if (ui::ViewButton("The other way round", ImVec2(button, 0))) std::swap(c.targetId, c.otherId);
  ImGui::SameLine();
  if (ui::ViewButton("Cancel", ImVec2(button, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
    ImGui::CloseCurrentPopup();
  boxes.Write("superimpose.txt");
  ImGui::EndPopup();
}

}  // namespace qrl
