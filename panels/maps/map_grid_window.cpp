// The "Map grid and tile numbers" window: the look of map cell lines and tile
// numbers. It edits a copy of the settings and keeps any change at once.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/maps/map_grid.h"
#include "app/theme.h"
#include "commands/command_line.h"
#include "panels/action_items.h"
#include "panels/maps/map_windows.h"

namespace qrl {

namespace {

// A colour button for one of the settings' own colours; true when changed.
bool GridRgbButton(const char* id, Rgb& rgb) {
  // The widget works on floats from 0 to 1, so the bytes are divided by 255 here and scaled back
  // below; rgb is written only when the widget reports a change.
  float c[3] = {rgb.r / 255.0f, rgb.g / 255.0f, rgb.b / 255.0f};
  if (!ImGui::ColorEdit3(id, c, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) return false;
  // Clamping first keeps the cast within a byte, and adding 0.5 rounds to the nearest step instead
  // of down: 0.5 gives 127.5 + 0.5, so 128.
  auto byte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  rgb = {byte(c[0]), byte(c[1]), byte(c[2])};
  return true;
}

// A heading: the text in the accent colour over a line.
void GridWindowHeading(const char* text) {
  // The OR sets the top byte, which is alpha, so the heading is opaque whatever alpha the accent
  // colour carries.
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(g_accentColour | 0xFF000000u));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
  ImGui::Separator();
}

// Speaks for the last item submitted, so it has to come straight after its widget. Passing the
// text through "%s" keeps a percent sign in it from being read as a format.
void GridWindowTip(const char* text) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

}  // namespace

void map_windows::DrawMapGridWindow(App& app) {
  MapGridState& state = app.maps->grid;
  if (!state.windowOpen) {
    // Forgetting the open state here makes the next opening count as a new one, which sets the
    // width again.
    state.windowWasOpen = false;
    return;
  }
  const float scale = app.shell.dpiScale;
  // Applied on the first frame of each opening, so the user can still resize the window while it
  // stays open. A height of 0 leaves ImGui to fit the content.
  if (!state.windowWasOpen) ImGui::SetNextWindowSize(ImVec2(380 * scale, 0), ImGuiCond_Always);
  state.windowWasOpen = true;
  if (!ImGui::Begin("Map grid and tile numbers", &state.windowOpen, ImGuiWindowFlags_NoCollapse)) {
    // ImGui wants End for each Begin, even when Begin returns false.
    ImGui::End();
    return;
  }
  MapGridSettings s = state.settings;

  GridWindowHeading("Cell lines");
  // Worked out once before the loop: a click replaces s halfway through, and the highlighted
  // button must stay the same for the whole row.
  const int32_t current = CurrentMapGridPreset(s);
  // The group makes all the buttons one item, so the tip below answers for the whole block.
  ImGui::BeginGroup();
  // Three buttons of 118 fit the window's 380 with narrower spacing.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4 * scale, ImGui::GetStyle().ItemSpacing.y));
  for (int32_t i = 0; i < int32_t(kMapGridPresets.size()); ++i) {
    if (i % 3 != 0) ImGui::SameLine();
    const bool on = i == current;
    if (on) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    ImGui::PushID(i);
    // The line keeps the preset; the window's copy follows it.
    if (ui::CommandButton(app, kMapGridPresets[size_t(i)].name,
                          cmd::FormatLine("map.grid_preset", {{"preset", std::to_string(i)}}), ImVec2(118 * scale, 0)))
      s = state.settings;
    ImGui::PopID();
    if (on) ImGui::PopStyleColor();
  }
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  GridWindowTip("Ctrl+G steps through these.");

  ImGui::Combo("Colour##grid", &s.grid, kMapGridColourNames.data(), int(kMapGridColourNames.size()));
  // Choice 5 in the colour list is the one that uses gridRgb, so its colour button shows only
  // then.
  if (s.grid == 5) {
    ImGui::SameLine();
    GridRgbButton("##gridrgb", s.gridRgb);
  }
  ImGui::SetNextItemWidth(190 * scale);
  ImGui::SliderInt("Thickness", &s.width, 1, 4, "%d px");
  ImGui::SetNextItemWidth(190 * scale);
  ImGui::SliderInt("Opacity", &s.opacity, 10, 100, "%d%%");
  ImGui::SetNextItemWidth(190 * scale);
  // At 0 the format has no number in it, so the slider reads "(off)" rather than "0 cells".
  ImGui::SliderInt("Heavier every", &s.major, 0, 64, s.major == 0 ? "(off)" : "%d cells");
  GridWindowTip("A bolder line every few cells: a screen's width, a room, a group of 4 x 4 cells...");
  ImGui::SetNextItemWidth(190 * scale);
  ImGui::SliderInt("Gap between cells", &s.gap, 0, 16, s.gap == 0 ? "(none)" : "%d px");
  GridWindowTip(
      "The map's cells drawn apart on screen (zoomed in), to see where each cell ends - view only: the map\nis "
      "unchanged and painting goes through the gaps. The Tiles panel's tiles are spaced the same.");
  ImGui::BeginDisabled(s.gap == 0);
  ImGui::Checkbox("Also between a tile set picture's tiles", &s.gapTiles);
  ImGui::EndDisabled();
  // A disabled item doesn't count as hovered by default, so GridWindowTip would stay silent here
  // while the gap is 0.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s",
                      "The picture a map's tiles come from, spaced apart at its grid (Tiles > Grid size) the same way, "
                      "to see each\ntile's edges while painting it. Selections and the brush outline are drawn "
                      "without the gaps.");
  ImGui::TextWrapped("Each map layer's grid is turned on or off in the Map layers panel (Shift+G: the active one).");

  ImGui::Spacing();
  GridWindowHeading("Tile numbers");
  ImGui::Checkbox("On the map", &s.numbers);
  GridWindowTip(
      "Each cell's tile number (Shift+N), on the active map layer. They show once the cells are big enough: zoom in.");
  ImGui::SameLine();
  ImGui::Checkbox("In the Tiles panel", &s.panel);
  ImGui::SameLine();
  ImGui::Checkbox("Hex", &s.hex);
  ImGui::Combo("Colour##num", &s.numberColour, kTileNumberColourNames.data(), int(kTileNumberColourNames.size()));
  if (s.numberColour == 4) {
    ImGui::SameLine();
    GridRgbButton("##numrgb", s.numberRgb);
  }
  // The position in each of these lists is the value stored in the settings, so reordering the
  // names would change what a kept setting means.
  const char* backings[] = {"Nothing", "A shadow", "A box"};
  ImGui::Combo("Behind them", &s.backing, backings, 3);
  const char* sizes[] = {"To fit the cell", "Small", "Large"};
  ImGui::Combo("Size", &s.numberSize, sizes, 3);

  // One comparison catches an edit from any widget above. After a preset click s is a fresh copy
  // of the stored settings, so it isn't stored a second time.
  if (!(s == state.settings)) StoreMapGridSettings(*app.maps, s);
  ImGui::End();
}

}  // namespace qrl
