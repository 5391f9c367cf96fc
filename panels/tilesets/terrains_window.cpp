// The "Terrains" window: a tile set's terrain sets made, named and coloured,
// their tiles set up from a layout or one by one, and what the map tools
// paint: tiles, a terrain, or terrain erasing.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/maps/tiles_panel_state.h"
#include "app/content_kind.h"
#include "app/widgets.h"
#include "app/tilesets/terrain_state.h"
#include "app/tilesets/tilesets_module.h"
#include "commands/command_line.h"
#include "panels/action_items.h"
#include "panels/section_heading.h"
#include "panels/tilesets/tileset_windows.h"

namespace qrl {

namespace {

const char* const kTerrainLayoutNames[3] = {"16 corner tiles", "16 edge tiles", "47 blob tiles"};

// A combo of the set's terrains on `value` (with "none" for 0 when
// `withNone`); a number above the count shows as "?". True when it changed.
bool TerrainPicker(const char* id, const WangSet& set, int32_t& value, bool withNone, float width) {
  const int32_t count = int32_t(set.colours.size());
  std::string preview = value == 0 ? "none" : value > count || value < 0 ? "?" : set.colours[size_t(value - 1)].name;
  bool changed = false;
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo(id, preview.c_str())) {
    if (withNone && ImGui::Selectable("none", value == 0)) {
      value = 0;
      changed = true;
    }
    for (int32_t i = 0; i < count; ++i) {
      const std::string item = set.colours[size_t(i)].name + "##" + std::to_string(i);
      if (ImGui::Selectable(item.c_str(), value == i + 1)) {
        value = i + 1;
        changed = true;
      }
    }
    ImGui::EndCombo();
  }
  return changed;
}

// A text field on `text` with room for `bytes` bytes; true when it changed.
bool TerrainText(const char* id, std::string& text, size_t bytes) {
  std::vector<char> buffer(bytes + 1, 0);
  std::copy_n(text.begin(), std::min(text.size(), bytes), buffer.begin());
  if (!ImGui::InputText(id, buffer.data(), buffer.size())) return false;
  text = buffer.data();
  return true;
}

// The set chooser, "+ New set" and "Remove": the index of the set to show
// this frame, or -1 when there is none (none yet, or one was just made or
// removed).
int32_t ChooseTerrainSet(App& app, Session& tileSet, float avail) {
  std::vector<WangSet>& sets = tileSet.document->wangSets;
  TerrainState& terrain = app.tilesets->terrain;
  terrain.chosenTerrainSet = sets.empty() ? 0 : std::clamp(terrain.chosenTerrainSet, 0, int32_t(sets.size()) - 1);
  const int32_t index = terrain.chosenTerrainSet;
  ImGui::SetNextItemWidth(avail * 0.55f);
  if (ImGui::BeginCombo("##set", sets.empty() ? "(no terrain sets)" : sets[size_t(index)].name.c_str())) {
    for (size_t i = 0; i < sets.size(); ++i) {
      const std::string item = sets[i].name + "##" + std::to_string(i);
      if (ImGui::Selectable(item.c_str(), int32_t(i) == index)) terrain.chosenTerrainSet = int32_t(i);
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  if (ui::CommandSmallButton(
          app, "+ New set",
          cmd::FormatLine("terrain.new", {{"name", "Terrain set " + std::to_string(sets.size() + 1)},
                                          {"terrains", "Grass"}})))
    return -1;
  if (sets.empty()) return -1;
  ImGui::SameLine();
  if (ui::CommandSmallButton(app, "Remove", "terrain.remove set=" + std::to_string(index))) return -1;
  return index;
}

// The set's name and kind; true when either changed.
bool TerrainSetNameAndKind(WangSet& copy, float avail) {
  bool changed = false;
  ImGui::SetNextItemWidth(avail * 0.55f);
  changed |= TerrainText("Name##set", copy.name, 127);
  int kind = int(copy.kind);
  if (kind < 0 || kind > 2) kind = 0;
  const char* const kinds[3] = {"Corners", "Edges", "Corners and edges"};
  ImGui::SetNextItemWidth(avail * 0.55f);
  if (ImGui::Combo("Kind##set", &kind, kinds, 3)) {
    copy.kind = WangSetKind(kind);
    changed = true;
  }
  TooltipIfHovered(
      "Corners: transitions between terrains (grass to sand, the 16-tile sets).\n"
      "Edges: paths, roads, pipes and fences (16 tiles).\n"
      "Corners and edges: the 47-tile \"blob\" set (walls, cliffs, platforms).");
  return changed;
}

// One terrain's row: painting with it, its colour, name and weight, and the
// "x" that takes it out of set `set` (`removed`: it ran, and the copy is
// stale). True when the terrain changed.
bool TerrainRow(App& app, int32_t set, WangColour& c, size_t i, float avail, float smallButton, float scale,
                bool& removed) {
  TerrainState& terrain = app.tilesets->terrain;
  bool changed = false;
  ImGui::PushID(int(i));
  if (ImGui::RadioButton("##paint", terrain.terrainPaint == int32_t(i) + 1)) terrain.terrainPaint = int32_t(i) + 1;
  TooltipIfHovered("Paint this terrain with the map tools (freehand, lines, boxes, fill).");
  ImGui::SameLine();
  float rgb[3] = {c.colour.r / 255.0f, c.colour.g / 255.0f, c.colour.b / 255.0f};
  if (ImGui::ColorEdit3("##col", rgb,
                        ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) {
    auto byte = [](float v) { return uint8_t(std::clamp(std::lround(v * 255.0f), 0L, 255L)); };
    c.colour = Rgb{byte(rgb[0]), byte(rgb[1]), byte(rgb[2])};
    changed = true;
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(avail * 0.5f);
  changed |= TerrainText("##name", c.name, 63);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(
      std::max(ImGui::GetContentRegionAvail().x - smallButton - ImGui::GetStyle().ItemSpacing.x, 20.0f * scale));
  changed |= ImGui::DragFloat("##prob", &c.probability, 0.01f, 0.0f, 100.0f, "x%.2f");
  TooltipIfHovered("How often its tiles are chosen against other terrains' when several fit equally.");
  ImGui::SameLine();
  removed = ui::CommandSmallButton(
      app, "x", cmd::FormatLine("terrain.terrain_remove", {{"set", std::to_string(set)}, {"terrain", std::to_string(i + 1)}}));
  ImGui::PopID();
  return changed;
}

// "Paint with": tiles, one of the set's terrains (each a row to edit), or
// erasing; adding a terrain or taking one out (set `set` changed by its
// command: `stale`, the copy no longer the set). True when the copy changed.
bool TerrainsPaintWith(App& app, int32_t set, WangSet& copy, float avail, float scale, bool& stale) {
  TerrainState& terrain = app.tilesets->terrain;
  bool changed = false;
  SectionHeading("Paint with");
  if (ImGui::RadioButton("Tiles (terrain off)", terrain.terrainPaint < 0)) terrain.terrainPaint = -1;
  TooltipIfHovered("The map tools paint the tile brush, as usual.");
  const float smallButton = ImGui::CalcTextSize("x").x + ImGui::GetStyle().FramePadding.x * 2.0f;
  for (size_t i = 0; i < copy.colours.size(); ++i) {
    bool removed = false;
    changed |= TerrainRow(app, set, copy.colours[i], i, avail, smallButton, scale, removed);
    if (removed) {
      stale = true;
      break;
    }
  }
  const bool full = copy.colours.size() >= size_t(WangSet::kMaxColours);
  if (full) ImGui::BeginDisabled();
  stale |= ui::CommandSmallButton(app, "+ Add terrain", "terrain.terrain_add set=" + std::to_string(set));
  if (full) {
    ImGui::EndDisabled();
    TooltipIfHovered("A set holds at most 255 terrains.");
  }
  ImGui::SameLine();
  if (ImGui::RadioButton("Erase terrain", terrain.terrainPaint == 0)) terrain.terrainPaint = 0;
  TooltipIfHovered("The map tools take the terrain away (the cells round about follow).");
  return changed;
}

// "Set up tiles from a layout": a layout, its first tile and its two
// terrains; "Set up" runs terrain.layout on set number `set` (so this part
// never changes the copy itself).
bool TerrainLayoutSetUp(App& app, const WangSet& copy, int32_t set, float scale) {
  TerrainState& terrain = app.tilesets->terrain;
  SectionHeading("Set up tiles from a layout");
  ImGui::SetNextItemWidth(140.0f * scale);
  int layout = std::clamp(terrain.terrainLayout, 0, 2);
  if (ImGui::Combo("##layout", &layout, kTerrainLayoutNames, 3)) terrain.terrainLayout = layout;
  TooltipIfHovered(
      "16 corner tiles: tile n has terrain a at the corners of n's bits (1 top-right, 2 bottom-right, 4 bottom-left, "
      "8 top-left)\nand the other terrain (or none) at the rest.\n"
      "16 edge tiles: the bits of n are the sides (1 top, 2 right, 4 bottom, 8 left).\n"
      "47 blob tiles: the blob masks in order, smallest first (bits 1 top, 2 top-right, 4 right, 8 bottom-right,\n"
      "16 bottom, 32 bottom-left, 64 left, 128 top-left).\nThe tiles follow one another from the first tile.");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90.0f * scale);
  int first = terrain.terrainLayoutFirst;
  ImGui::InputInt("from tile", &first, 1, 100);
  terrain.terrainLayoutFirst = std::clamp(first, 0, 1048574);
  const int32_t count = int32_t(copy.colours.size());
  terrain.terrainLayoutA = std::clamp(terrain.terrainLayoutA, 1, std::max(1, count));
  TerrainPicker("##a", copy, terrain.terrainLayoutA, false, 110.0f * scale);
  ImGui::SameLine();
  ImGui::TextUnformatted("over");
  ImGui::SameLine();
  TerrainPicker("##b", copy, terrain.terrainLayoutB, true, 110.0f * scale);
  ui::CommandButton(app, "Set up", copy.colours.empty() ? std::string() : TerrainLayoutLine(terrain, set));
  return false;
}

// The brush's tile in the middle of its terrain places, from the tile set's
// picture on the graphics card, `box` a place's side.
void DrawBrushTilePicture(const App& app, const Session& front, const Session& tileSet, uint32_t tile, ImVec2 origin,
                          float box, ImDrawList* draw) {
  const TilesPanelState& panel = app.maps->tilesPanel;
  if (!panel.texture || panel.textureSession != tileSet.id || panel.textureWidth <= 0 || panel.textureHeight <= 0)
    return;
  const int32_t tw = front.Kind().Has(ContentPart::Map) ? front.map->liveMap.ArtWidth() : front.gridWidth;
  const int32_t th = front.Kind().Has(ContentPart::Map) ? front.map->liveMap.ArtHeight() : front.gridHeight;
  const int32_t columns = tw > 0 ? std::max(panel.textureWidth / tw, 1) : 1;
  if (tw <= 0 || th <= 0) return;
  const float u0 = float(int64_t(tile % uint32_t(columns)) * tw) / float(panel.textureWidth);
  const float v0 = float(int64_t(tile / uint32_t(columns)) * th) / float(panel.textureHeight);
  const ImVec2 a(origin.x + box, origin.y + box);
  draw->AddImage(reinterpret_cast<ImTextureID>(uintptr_t(panel.texture)), a, ImVec2(a.x + box, a.y + box),
                 ImVec2(u0, v0),
                 ImVec2(u0 + float(tw) / float(panel.textureWidth), v0 + float(th) / float(panel.textureHeight)));
}

// The eight places round the tile (those the set's kind counts), each a
// button: a click the next terrain, a right-click none. True when one was
// clicked.
bool TerrainPlaces(const WangSet& copy, WangId& id, ImVec2 origin, float box, ImDrawList* draw) {
  static constexpr int kColumn[8] = {1, 2, 2, 2, 1, 0, 0, 0}, kRow[8] = {0, 0, 1, 2, 2, 2, 1, 0};
  const int32_t count = int32_t(copy.colours.size());
  bool clicked = false;
  const ImU32 frame = ImGui::GetColorU32(ImGuiCol_Border);
  for (int k = 0; k < 8; ++k) {
    if (!WangPositionCounts(copy.kind, k)) continue;
    const ImVec2 a(origin.x + float(kColumn[k]) * box + 1.0f, origin.y + float(kRow[k]) * box + 1.0f);
    const ImVec2 b(a.x + box - 2.0f, a.y + box - 2.0f);
    ImGui::SetCursorScreenPos(a);
    ImGui::PushID(k);
    if (ImGui::InvisibleButton("##place", ImVec2(box - 2.0f, box - 2.0f),
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight)) {
      const bool right = ImGui::IsMouseReleased(ImGuiMouseButton_Right);
      id[size_t(k)] = right ? 0 : uint8_t((id[size_t(k)] + 1) % (count + 1));
      clicked = true;
    }
    const uint8_t t = id[size_t(k)];
    if (ImGui::IsItemHovered()) {
      const std::string name = t == 0 ? "none" : t <= count ? copy.colours[size_t(t - 1)].name : "?";
      ImGui::SetTooltip("%s: click for the next terrain, right-click for none.", name.c_str());
    }
    ImGui::PopID();
    if (t >= 1 && t <= count) {
      const Rgb c = copy.colours[size_t(t - 1)].colour;
      draw->AddRectFilled(a, b, IM_COL32(c.r, c.g, c.b, 255), 3.0f);
    }
    draw->AddRect(a, b, frame, 3.0f);
  }
  return clicked;
}

// "The tile in the brush": its terrain at each place, set by clicking, and
// taking it out of set `set` (`stale` when its command ran). True when the
// copy changed.
bool BrushTileTerrains(App& app, const Session& front, const Session& tileSet, int32_t set, WangSet& copy,
                       float scale, bool& stale) {
  SectionHeading("The tile in the brush");
  const TileBrush& brush = app.strokes->edit.tileBrush;
  if (brush.width != 1 || brush.height != 1 || brush.cells.size() != 1 || brush.cells[0].IsEmpty()) {
    ImGui::TextWrapped("Pick up one tile to set its terrains (right-click it on the map, or click it in Tiles).");
    return false;
  }
  bool changed = false;
  const uint32_t tile = uint32_t(brush.cells[0].tile);
  auto member = copy.wangIds.find(tile);
  const bool wasMember = member != copy.wangIds.end();
  WangId id = wasMember ? member->second : WangId{};
  const float box = std::floor(26.0f * scale);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  DrawBrushTilePicture(app, front, tileSet, tile, origin, box, draw);
  const bool clicked = TerrainPlaces(copy, id, origin, box, draw);
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(box * 3.0f, box * 3.0f));
  if (clicked) {
    copy.wangIds[tile] = id;
    changed = true;
  }
  const bool inSet = wasMember || clicked;
  ImGui::Text("Tile %u %s.", tile, inSet ? "is in this set" : "isn't in this set");
  if (wasMember) {
    ImGui::SameLine();
    stale |= ui::CommandSmallButton(
        app, "Take it out",
        cmd::FormatLine("terrain.tile", {{"set", std::to_string(set)}, {"tile", std::to_string(tile)}}));
  }
  return changed;
}

}  // namespace

void DrawTerrainsWindow(App& app) {
  if (!app.BeginPanel("Terrains")) {
    app.EndPanel();
    return;
  }
  const float scale = app.shell.dpiScale;
  Session* front = app.ActiveSession();
  Session* tileSet = front ? app.tilesets->TerrainTileSet(*front) : nullptr;
  if (!front) {
    ImGui::TextUnformatted("No map open.");
  } else if (!tileSet || !tileSet->document) {
    ImGui::TextUnformatted("This layer's tile set isn't open.");
  } else {
    DrawTerrainsBody(app, *front, *tileSet, scale);
  }
  // A drag or typing joins into one step only while a control is held.
  if (app.tilesets->terrain.heldSession != 0 && !ImGui::IsAnyItemActive()) {
    for (const auto& owned : app.workspace.sessions)
      if (owned->id == app.tilesets->terrain.heldSession) owned->undo.EndMerging();
    app.tilesets->terrain.heldSession = 0;
  }
  app.EndPanel();
}

void DrawTerrainsBody(App& app, Session& front, Session& tileSet, float scale) {
  const std::vector<WangSet>& sets = tileSet.document->wangSets;
  ImGui::TextWrapped(
      "Auto-tiling: paint a terrain (grass, water, a road...) and the edge and corner tiles are chosen from what's "
      "round each cell. Terrain sets belong to the tile set (%s).",
      tileSet.DisplayName().c_str());
  if (front.Kind().Has(ContentPart::Map) && front.map->liveMap.shape.HasStagger())
    ImGui::TextColored(ImVec4(0.95f, 0.7f, 0.2f, 1.0f),
                       "Terrains paint on square and isometric maps; staggered and hexagonal ones are still to come.");

  const float avail = ImGui::GetContentRegionAvail().x;
  const int32_t index = ChooseTerrainSet(app, tileSet, avail);
  if (index < 0) return;

  // The controls edit a copy of the set; a change replaces the set whole.
  WangSet copy = sets[size_t(index)];
  // A button's command changes the set itself: the copy is stale then.
  bool stale = false;
  bool changed = TerrainSetNameAndKind(copy, avail);
  changed |= TerrainsPaintWith(app, index, copy, avail, scale, stale);
  changed |= TerrainLayoutSetUp(app, copy, index, scale);
  changed |= BrushTileTerrains(app, front, tileSet, index, copy, scale, stale);
  ImGui::Text("%zu tiles in this set.", copy.wangIds.size());

  if (changed && !stale) {
    const bool held = ImGui::IsAnyItemActive();
    app.tilesets->ReplaceTerrainSet(tileSet, index, copy, held);
    if (held) app.tilesets->terrain.heldSession = tileSet.id;
  }
}

}  // namespace qrl
