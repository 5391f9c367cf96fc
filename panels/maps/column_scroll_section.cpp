// The "Column scroll" section of the Map layers panel: the active tile
// layer's table of per-column vertical scrolls, edited by checkbox, combo,
// width, a strip drawn with the pointer, wave and slope tools and a speed,
// each change one layer-list step.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/widgets.h"
#include "commands/command_line.h"
#include "panels/action_items.h"
#include "panels/maps/map_windows.h"

namespace qrl {

namespace {

// The order must match the stored columnsFollow values 0, 1 and 2, because the combo hands its
// index straight to SetColumnsFollow.
const char* const kColumnsFollow[] = {"Columns follow the screen", "Columns follow this layer",
                                      "Columns follow the map"};

// The table as the live drag leaves it: shown at once, undone by one step on
// release.
void DrawColumnStrip(App& app, Session& session, MapLayerInfo& layer) {
  ColumnScrollUi& ui = app.maps->columnScroll;
  std::vector<int16_t>& table = layer.columnScrolls;
  // Counted before the pointer is handled, so it serves the drag below; the bars are drawn from a
  // table fetched again afterwards.
  const size_t n = table.size();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 8.0f);
  const float height = 90.0f * app.shell.dpiScale;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##colstrip", ImVec2(width, height));
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  // Zero lies at mid-height and positive scrolls rise above it. The drag and the bars share this
  // zero line and scale within a frame, so a bar's end meets the pointer.
  const float zeroY = at.y + height * 0.5f;
  const float scale = ColumnStripScale(table, height);
  // The floor of 1 avoids dividing by zero for an empty table. A 320-pixel strip with 20 columns
  // gives slots of 16 pixels.
  const float slot = width / float(std::max<size_t>(n, 1));
  const ImVec2 mouse = ImGui::GetIO().MousePos;

  // Starting comes before the drag test, so the press itself can already set a column in the same
  // frame.
  if (ImGui::IsItemActivated()) app.maps->StartColumnStrip(session);
  // ImGui keeps the button active while the mouse is held, even outside its rectangle, so the
  // pointer passed on here may lie beyond the strip's edges.
  if (active && ui.stripHeld && n > 0)
    app.maps->DragColumnStrip(session, ColumnStripColumn(mouse.x, at.x, width, n),
                              ColumnStripValue(mouse.y, zeroY, scale));
  // Runs once the button is no longer active while the strip is still held, which ends the drag
  // wherever the pointer was let go.
  if (ui.stripHeld && !active) app.maps->EndColumnStrip(session);

  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(at, ImVec2(at.x + width, at.y + height), IM_COL32(30, 32, 36, 255), 4.0f);
  draw->AddRect(at, ImVec2(at.x + width, at.y + height), IM_COL32(90, 94, 100, 255), 4.0f);
  draw->AddLine(ImVec2(at.x, zeroY), ImVec2(at.x + width, zeroY), IM_COL32(120, 124, 130, 255));
  const MapLayerInfo& shown = session.map->layers[size_t(session.map->activeLayer)];
  const int32_t phase = ColumnScrollPhase(shown, ui.clock);
  // Bars get a one-pixel gap only when slots are wider than 4 pixels: a 16-pixel slot draws a
  // 15-pixel bar, while a 3-pixel slot is filled whole so that narrow bars don't thin out.
  const float gap = slot > 4.0f ? 1.0f : 0.0f;
  // Re-read the table: a release above may have put the old one back.
  const std::vector<int16_t>& now = shown.columnScrolls;
  for (size_t i = 0; i < now.size(); ++i) {
    const float x0 = at.x + float(i) * slot, x1 = x0 + slot - gap;
    const float top = zeroY - float(now[i]) * scale;
    const bool current = ui.clock.playing && int32_t(i) == phase;
    // The min and max keep the corners in order for both signs. With zeroY 100 and scale 2, a
    // value of 5 fills 90 to 100 and -5 fills 100 to 110. The width is held to at least one pixel,
    // so bars still show when there are more columns than pixels.
    draw->AddRectFilled(ImVec2(x0, std::min(top, zeroY)), ImVec2(std::max(x1, x0 + 1.0f), std::max(top, zeroY)),
                        current ? AccentColour() : IM_COL32(110, 170, 230, 220));
  }
  if (hovered && !now.empty()) {
    const int32_t column = ColumnStripColumn(mouse.x, at.x, width, now.size());
    const std::string text = ColumnHoverText(shown, column);
    ImGui::SetTooltip("%s", text.c_str());
  }
}

}  // namespace

// Draws nothing, not even the header, unless the session has a map whose active layer exists and
// is a tile layer. The layer's existence is checked before it is indexed.
void map_windows::DrawColumnScroll(App& app, Session& session) {
  MapData& map = *session.map;
  if (!session.Kind().Has(ContentPart::Map) || map.layers.empty() || !map.HasLayer(map.activeLayer)) return;
  if (map.layers[size_t(map.activeLayer)].Kind() != MapLayerKind::kTile) return;
  // Looks the layer up at each use rather than keeping one reference, since the edits made between
  // the controls may change the layer list.
  auto layer = [&]() -> MapLayerInfo& { return map.layers[size_t(map.activeLayer)]; };
  const int32_t mapWidth = session.Head().width;
  // ImGui takes the ID from "###" on, so the section stays open or closed when "(on)" comes or
  // goes.
  const char* header = layer().columnScrolls.empty() ? "Column scroll###colscroll" : "Column scroll (on)###colscroll";
  ui::WalkSection(header);
  if (!ImGui::CollapsingHeader(header)) return;

  bool on = !layer().columnScrolls.empty();
  if (ImGui::Checkbox("Scroll each column of this layer", &on)) {
    app.maps->EditColumnScroll(session, on ? "Column scroll on" : "Column scroll off",
                     [on, mapWidth](MapLayerInfo& l, std::string& e) { return SetColumnScrollOn(l, on, mapWidth, e); });
  }
  TooltipIfHovered(
      "A vertical scroll for each column, added to the layer's own: wavy water, heat haze, sloped scenery.\n"
      "The Mega Drive does this per 2-cell (16-pixel) screen column, for planes A and B separately.");
  // An empty table means column scroll is off, and the controls below need a table. The test
  // follows the checkbox, so a switch takes effect in this same frame.
  if (layer().columnScrolls.empty()) return;

  // Keeps the index inside the three labels even if the layer holds another value; the layer
  // itself changes only when an entry is picked.
  int follow = std::clamp<int>(layer().columnsFollow, 0, 2);
  ImGui::SetNextItemWidth(-1.0f);
  if (ImGui::Combo("##colspace", &follow, kColumnsFollow, 3))
    app.maps->EditColumnScroll(session, "Columns follow",
                     [follow](MapLayerInfo& l, std::string& e) { return SetColumnsFollow(l, follow, e); });
  TooltipIfHovered(
      "The screen: the columns stay put while layers scroll under them (as the Mega Drive does).\n"
      "This layer: they travel with its horizontal scroll and parallax, like a ripple painted onto it.\n"
      "The map: they travel with layer 1, so they line up with the level whatever this layer's parallax.");

  int width = layer().columnWidth;
  ImGui::SetNextItemWidth(120.0f * app.shell.dpiScale);
  // A width out of range is dropped, not clamped, and the field starts from the layer's own width
  // again next frame. The last test avoids a step that changes nothing.
  if (ImGui::InputInt("Column width", &width, 1, 8) && width >= kMinColumnWidth && width <= kMaxColumnWidth &&
      width != layer().columnWidth)
    app.maps->EditColumnScroll(session, "Column width", [width, mapWidth](MapLayerInfo& l, std::string& e) {
      return SetColumnWidth(l, width, mapWidth, e);
    });
  ImGui::SameLine();
  ImGui::Text("%d columns", int(layer().columnScrolls.size()));
  if (int64_t(layer().columnScrolls.size()) != ColumnsForWidth(mapWidth, layer().columnWidth)) {
    ImGui::SameLine();
    ui::CommandButton(app, "Fit the map", "map.column_fit");
  }

  DrawColumnStrip(app, session, layer());

  // This local shares its name with the ui namespace. Calls such as ui::CommandButton still
  // compile because a name before "::" is looked up only among namespaces and types.
  ColumnScrollUi& ui = app.maps->columnScroll;
  ImGui::SetNextItemWidth(70.0f * app.shell.dpiScale);
  // The wave and slope fields only fill the panel's own state; the table stays as it is until a
  // button runs its command with these numbers.
  ImGui::InputInt("##amp", &ui.waveHeight, 0, 0);
  TooltipIfHovered("Height of the wave, in pixels.");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(70.0f * app.shell.dpiScale);
  // Typing 0 or a negative number gives 1, so the command line below isn't built from such an
  // entry.
  if (ImGui::InputInt("##len", &ui.wavelength, 0, 0)) ui.wavelength = std::max(ui.wavelength, 1);
  TooltipIfHovered("Wavelength, in columns.");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(70.0f * app.shell.dpiScale);
  ImGui::InputInt("##ph", &ui.wavePhase, 0, 0);
  TooltipIfHovered("Phase, in degrees.");
  ImGui::SameLine();
  ui::CommandButton(app, "Sine wave",
                    cmd::FormatLine("map.column_wave", {{"height", std::to_string(ui.waveHeight)},
                                                        {"length", std::to_string(ui.wavelength)},
                                                        {"phase", std::to_string(ui.wavePhase)}}));

  ImGui::SetNextItemWidth(70.0f * app.shell.dpiScale);
  ImGui::InputInt("##sf", &ui.slopeFrom, 0, 0);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(70.0f * app.shell.dpiScale);
  ImGui::InputInt("##st", &ui.slopeTo, 0, 0);
  ImGui::SameLine();
  ui::CommandButton(app, "Slope",
                    cmd::FormatLine("map.column_slope", {{"from", std::to_string(ui.slopeFrom)},
                                                         {"to", std::to_string(ui.slopeTo)}}));
  TooltipIfHovered("From the first value at the left column to the second at the right.");
  ImGui::SameLine();
  ui::CommandButton(app, "Flat", "map.column_flat");

  // The speed changes the layer while dragged; its release makes the step.
  float speed = layer().columnSpeed;
  ImGui::SetNextItemWidth(150.0f * app.shell.dpiScale);
  // AlwaysClamp holds typed values to the range too, not just dragged ones.
  const bool changed = ImGui::DragFloat("##colspeed", &speed, 0.05f, -kMaxColumnSpeed, kMaxColumnSpeed,
                                        "%.2f columns a second", ImGuiSliderFlags_AlwaysClamp);
  // The starting speed must be noted before the line below writes a new one, and this query must
  // directly follow the drag field, because it asks about the last item drawn.
  if (ImGui::IsItemActivated()) {
    ui.speedHeld = true;
    ui.speedAtStart = layer().columnSpeed;
  }
  if (changed) layer().columnSpeed = std::clamp(speed, -kMaxColumnSpeed, kMaxColumnSpeed);
  if (ui.speedHeld && !ImGui::IsItemActive()) {
    ui.speedHeld = false;
    const float final = layer().columnSpeed;
    if (final != ui.speedAtStart) {
      // The old speed goes back first, so the edit sees the whole change. Dragging from 1.00 to
      // 2.50 shows each value live, then restores 1.00 and applies 2.50 as one step. Letting go at
      // the starting speed makes none.
      layer().columnSpeed = ui.speedAtStart;
      app.maps->EditColumnScroll(session, "Column speed",
                       [final](MapLayerInfo& l, std::string& e) { return SetColumnSpeed(l, final, e); });
    }
  }
  TooltipIfHovered(
      "Turn the table along this many columns a second (negative: the other way), as games often do for water.");

  // Play and the byte order belong to the panel's state, not the layer, so ticking them bypasses
  // EditColumnScroll.
  ImGui::Checkbox("Play", &ui.clock.playing);
  TooltipIfHovered("Animate every layer's column scroll on the canvas.");
  ImGui::SameLine();
  ImGui::Checkbox("Big-endian", &ui.bigEndian);
  TooltipIfHovered(
      "Byte order of the exported words: big-endian for 68000 machines (Mega Drive, Amiga), little-endian "
      "otherwise.");
  ui::InvokeButton(app, "Export the table...",
                   cmd::FormatLine("map.column_export", {{"big_endian", ui.bigEndian ? "true" : "false"}}));
}

}  // namespace qrl
