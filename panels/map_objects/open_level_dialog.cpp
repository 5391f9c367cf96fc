// The "Open a game level" dialog: a machine format, a layout width for the
// layouts that don't keep theirs, and the layout file, opened with
// block.open_level.
#include <imgui.h>

#include <algorithm>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "panels/map_objects/map_object_windows.h"
#include "app/map_objects/machine_levels.h"
#include "commands/command_line.h"
#include "panels/action_items.h"
#include "panels/file_dialog.h"

namespace qrl {

// Draws the dialog from the state kept in OpenLevelDialog between frames. Choosing a format or a
// width only changes that state; the button turns it into a command line.
void DrawOpenLevelDialog(App& app) {
  OpenLevelDialog& d = app.mapObjects->openLevel;
  if (!d.open) return;
  // With no format chosen yet, the dialog starts from the sonic2 preset; later openings keep the
  // last choice.
  if (d.format.id.empty()) BlockFormatPreset("sonic2", d.format);
  ImGui::SetNextWindowSize(ImVec2(440.0f * app.shell.dpiScale, 0.0f), ImGuiCond_Appearing);
  if (!ImGui::Begin("Open a game level", &d.open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
    // ImGui needs End after Begin even when Begin returns false.
    ImGui::End();
    return;
  }
  ImGui::TextWrapped(
      "A level kept as the game keeps it: its blocks, chunks and layout files (and its art and palette, if they're "
      "there), named alike: level.blocks.bin, level.chunks.bin, level.layout.bin, level.art.bin, level.palette.bin.");
  ImGui::SetNextItemWidth(-1.0f);
  if (ImGui::BeginCombo("##levelformat", BlockFormatTitle(d.format).c_str())) {
    for (const BlockFormatPresetInfo& p : BlockFormatPresets()) {
      if (p.id.empty() || p.id == "custom") continue;
      if (ImGui::Selectable(p.title.c_str(), p.id == d.format.id)) BlockFormatPreset(p.id, d.format);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", p.description.c_str());
    }
    for (const std::string& text : app.settings.block_format) {
      BlockFormat saved;
      std::string name;
      // A saved text that can't be read as a format is left out of the list.
      if (!BlockFormat::FromText(text, saved, name)) continue;
      // Two saved formats may have the same name, so the whole text serves as the id.
      ImGui::PushID(text.c_str());
      if (ImGui::Selectable(name.c_str(), saved.id == d.format.id)) d.format = saved;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (d.format.layoutKind == 2 || d.format.layoutKind == 3) {
    ImGui::SetNextItemWidth(120.0f * app.shell.dpiScale);
    if (ImGui::InputInt("Layout width", &d.layoutWidth, 1, 100, 0)) d.layoutWidth = std::clamp(d.layoutWidth, 0, 65535);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Placements across: this layout doesn't keep its width (0: one long row).");
  }
  // The line is made once the layout file is chosen; the dialog closes then.
  ui::CommandButton(app, "Choose the level's layout file...", [&app, &d]() -> std::string {
    std::string path;
    const std::vector<FileType> types = {{"Layout (*.layout.bin, *.bin)", "*.bin"}, {"Any file", "*.*"}};
    // An empty line means there is nothing to run. Without a file dialog or a chosen file, this
    // leaves the dialog open.
    if (!app.shell.hooks.openFileDialog || !app.shell.hooks.openFileDialog("Open a game level: its layout file", types, path))
      return {};
    // A level's files share one base path, which is what the command takes. The longer endings
    // stand before the plain .bin, which each of them also ends in.
    cmd::ArgMap args{{"path", LevelBaseFromPath(path, {".layout.bin", ".blocks.bin", ".chunks.bin", ".art.bin", ".bin"})}};
    // rfind at position 0 tests for a prefix. A saved format goes as preset=saved with its title
    // as name, a built-in one by its id, such as preset=sonic2.
    if (d.format.id.rfind("user:", 0) == 0) {
      args["preset"] = "saved";
      args["name"] = BlockFormatTitle(d.format);
    } else {
      args["preset"] = d.format.id;
    }
    if (d.layoutWidth > 0) args["across"] = std::to_string(d.layoutWidth);
    d.open = false;
    return cmd::FormatLine("block.open_level", args);
  });
  ImGui::End();
}

}  // namespace qrl
