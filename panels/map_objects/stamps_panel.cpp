// The Tiles panel's "Stamps" section: the quick-stamp slots, the name field
// with "Save brush", and one row a saved stamp. Every action runs the stamp
// commands' lines, so a click and a macro do the same thing.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "panels/map_objects/map_object_windows.h"
#include "app/widgets.h"
#include "commands/command_line.h"
#include "panels/action_items.h"
#include "app/tilesets/tilesets_module.h"

namespace qrl {

namespace {

// Runs a stamp command line with one argument; a failure or a message goes
// to the status line.
void RunStampLine(App& app, const char* command, const char* argument, const std::string& value) {
  app.RunCommandLine(cmd::FormatLine(command, {{argument, value}}));
}

}  // namespace

void DrawStampsPanel(App& app) {
  StampLibrary& library = app.mapObjects->stampLibrary;
  if (!library.loaded) app.mapObjects->LoadStamps();
  char header[64];
  std::snprintf(header, sizeof header, "Stamps (%d)###stamps", int(library.list.size()));
  ui::WalkSection(header);
  if (!ImGui::CollapsingHeader(header)) return;

  // The quick stamps, wrapping to a new line when the panel is narrow.
  ImGui::TextUnformatted("Quick:");
  const ImGuiStyle& style = ImGui::GetStyle();
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  for (int slot = 1; slot <= 9; ++slot) {
    char label[16];
    std::snprintf(label, sizeof label, "%d##q", slot);
    const float width = ImGui::CalcTextSize("9").x + style.FramePadding.x * 2;
    if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + width <= right) ImGui::SameLine();
    const bool filled = library.quickFilled[size_t(slot - 1)];
    ImGui::BeginDisabled(!filled);
    ui::CommandSmallButton(app, label,
                           cmd::FormatLine("tiles.quick_stamp", {{"slot", std::to_string(slot)}, {"use", "true"}}));
    ImGui::EndDisabled();
    if (slot == 9)
      TooltipIfHovered("On a map, Ctrl+1 to Ctrl+9 keeps the brush; 1 to 9 brings it back.");
    else if (filled)
      TooltipIfHovered("Quick stamp: the brush kept with Ctrl+number (on a map, press the number to paint with it).");
  }

  const bool cannotSave = !app.mapObjects->StampBrushProblem().empty();
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.55f);
  ImGui::InputTextWithHint("##stampname", "Name", library.typedName, sizeof library.typedName);
  ImGui::SameLine();
  ImGui::BeginDisabled(cannotSave);
  const bool save =
      ui::CommandSmallButton(app, "Save brush", cmd::FormatLine("tiles.stamp_save", {{"name", StampSaveName(library)}}));
  ImGui::EndDisabled();
  TooltipIfHovered(
      "Keeps the brush (picked up from the map with a right-drag, or a block of tiles) as a stamp, for every map.\n"
      "Use + on a stamp to add the brush as another variation: each placement is one of them, at random.");
  if (save) library.typedName[0] = 0;

  // One row a stamp; what a row asks for is done after the rows are drawn.
  int used = -1, added = -1, forgotten = -1;
  const bool randomOn = app.tilesets->RandomTilesActive();
  const float buttons = ImGui::CalcTextSize("+").x + ImGui::CalcTextSize("x").x + style.FramePadding.x * 4 +
                        style.ItemSpacing.x * 2;
  for (int i = 0; i < int(library.list.size()); ++i) {
    const Stamp& stamp = library.list[size_t(i)];
    ImGui::PushID(i);
    const bool selected = StampRowSelected(stamp, app.strokes->edit.tileBrush, randomOn);
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x - buttons);
    if (ImGui::Selectable(StampRowLabel(stamp).c_str(), selected, 0, ImVec2(width, 0))) used = i;
    ImGui::SameLine();
    ImGui::BeginDisabled(cannotSave);
    if (ui::CommandSmallButtonLater("+", cmd::FormatLine("tiles.stamp_add_variation", {{"name", stamp.name}}))) added = i;
    ImGui::EndDisabled();
    TooltipIfHovered("Add the brush as another variation of this stamp.");
    ImGui::SameLine();
    if (ui::CommandSmallButtonLater("x", cmd::FormatLine("tiles.stamp_delete", {{"name", stamp.name}}))) forgotten = i;
    TooltipIfHovered("Forget this stamp.");
    ImGui::PopID();
  }
  // Copies of the names: each command may change the list.
  auto nameOf = [&library](int i) { return library.list[size_t(i)].name; };
  if (used >= 0) RunStampLine(app, "tiles.stamp_use", "name", nameOf(used));
  if (added >= 0 && added < int(library.list.size())) RunStampLine(app, "tiles.stamp_add_variation", "name", nameOf(added));
  if (forgotten >= 0 && forgotten < int(library.list.size()))
    RunStampLine(app, "tiles.stamp_delete", "name", nameOf(forgotten));
  if (library.list.empty()) ImGui::TextUnformatted("No stamps yet: pick up a brush, name it, Save brush.");
}

}  // namespace qrl
