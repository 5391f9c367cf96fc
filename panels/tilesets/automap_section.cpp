// The Tiles panel's "Automapping" section (the rules map, Apply, while
// drawing, the report, the rule-tile brushes) and the rule-tile marks drawn
// over map views.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "panels/action_items.h"
#include "commands/command_line.h"
#include "app/content_kind.h"
#include "app/maps/map_layers.h"
#include "app/widgets.h"
#include "document/layer_placement.h"
#include "tileset/automap.h"
#include "app/tilesets/tilesets_module.h"
#include "panels/tilesets/tileset_windows.h"

namespace qrl {

namespace {

// How a rule tile looks on a map. The table below is indexed by the tile's number less
// kFirstRuleTile, so its order must follow the rule tiles' numbering and a new rule tile needs an
// entry here.
struct RuleTileMark {
  ImU32 fill;
  const char* letter;
};
// Empty, Ignore, NonEmpty, Other, Negate.
const RuleTileMark kRuleTileMarks[] = {
    {IM_COL32(60, 160, 255, 150), "E"}, {IM_COL32(150, 150, 150, 110), "I"}, {IM_COL32(60, 200, 90, 150), "N"},
    {IM_COL32(230, 160, 40, 150), "O"}, {IM_COL32(230, 60, 60, 150), "!"},
};

}  // namespace

// The rules map is looked up afresh each frame from the session id that the combo stores. The
// combo and the checkbox write the module's state directly, while Apply and the rule-tile buttons
// go through command lines.
void DrawAutomapSection(App& app, Session& map) {
  Session* rules = app.tilesets->AutomapRulesFor(map);
  const char* suffix = !rules                          ? ""
                       : app.tilesets->automap.automapWhileDrawing ? ": on, while drawing"
                                                     : ": rules chosen";
  char header[96];
  // ImGui takes the id from "###automap" on, so the header stays open or closed while the text
  // before it changes.
  std::snprintf(header, sizeof header, "Automapping%s###automap", suffix);
  ui::WalkSection(header);
  if (!ImGui::CollapsingHeader(header)) return;

  const std::string preview = rules ? "Rules: " + rules->DisplayName() : "Rules: (choose a rules map)";
  ImGui::SetNextItemWidth(-1);
  if (ImGui::BeginCombo("##automaprules", preview.c_str())) {
    for (const auto& s : app.workspace.sessions) {
      // A map can't be chosen as its own rules, and sessions without a map part aren't offered.
      if (!s->Kind().Has(ContentPart::Map) || s.get() == &map) continue;
      // Two open maps may have the same display name; the session's id keeps their entries apart
      // for ImGui.
      ImGui::PushID(s->id);
      // `rules` was looked up at the top, so the rest of the section still works with the old
      // choice until the next frame.
      if (ImGui::Selectable(s->DisplayName().c_str(), s.get() == rules)) app.tilesets->automap.automapRulesMap = s->id;
      ImGui::PopID();
    }
    if (ImGui::Selectable("(none)", !rules)) app.tilesets->automap.automapRulesMap = 0;
    ImGui::EndCombo();
  }
  TooltipIfHovered(
      "Another open map whose layers are rules, as Tiled's: input_<layer> (what to look for on the layer of that\n"
      "name), inputnot_<layer> (what mustn't be there), output_<layer> (what to put; output1_, output2_...: one\n"
      "chosen at random), each rule a group of touching cells. Its properties (MatchOutsideMap, WrapBorder,\n"
      "OverflowBorder, MatchInOrder, ModX...) and a rule_options object layer set how rules apply.");

  ImGui::BeginDisabled(rules == nullptr);
  ui::CommandButton(app, "Apply the rules",
                    rules ? cmd::FormatLine("map.automap", {{"rules", rules->DisplayName()}, {"as_job", "true"}})
                          : std::string());
  ImGui::SameLine();
  ImGui::Checkbox("While drawing", &app.tilesets->automap.automapWhileDrawing);
  // Without this flag a disabled checkbox wouldn't count as hovered, and the tooltip would be
  // missing just when no rules map is chosen.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("After each stroke on this map, the rules around what it changed (and the rules map's "
                      "AutomappingRadius).");
  ImGui::EndDisabled();

  if (!app.tilesets->automap.automapReport.empty())
    ImGui::TextWrapped("%s", app.tilesets->automap.automapReport.c_str());

  ImGui::TextUnformatted("Rule tiles (for rules maps):");
  const ImGuiStyle& style = ImGui::GetStyle();
  // The content region's edge is relative to the window, while the item rectangles compared with
  // it below are in screen coordinates.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  for (int i = 0; i < 5; ++i) {
    const char* name = RuleTileName(kFirstRuleTile + i);
    if (i > 0) {
      // Where this button would end if it followed the last one: the spacing, its text and the
      // padding on both sides. Past the right edge it starts a new line instead.
      const float next = ImGui::GetItemRectMax().x + style.ItemSpacing.x + ImGui::CalcTextSize(name).x +
                         2 * style.FramePadding.x;
      if (next <= right) ImGui::SameLine();
    }
    ui::CommandSmallButton(app, name, cmd::FormatLine("map.rule_tile", {{"name", name}}));
    if (i == 4)
      TooltipIfHovered(
          "Paint with a rule tile: Empty (an empty cell; as output, erases), Ignore (no condition: joins a rule's\n"
          "parts), NonEmpty (any tile), Other (a tile not used in the rule on that layer), Negate (the cell's\n"
          "condition turned around). Shown on maps as marks.");
  }
}

void DrawAutomapOverlay(App&, View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY) {
  Session* session = view ? view->session : nullptr;
  if (!session || !session->Kind().Has(ContentPart::Map) || !draw) return;
  MapData& map = *session->map;
  if (map.liveMap.shape.kind != MapShape::kSquare) return;
  const ImVec2 clipMin = draw->GetClipRectMin(), clipMax = draw->GetClipRectMax();
  ImFont* font = ImGui::GetFont();
  const float fontSize = ImGui::GetFontSize();
  for (int32_t i = 0; i < map.LayerCount(); ++i) {
    // Without layer records there is no visibility or kind to test, so the grid is asked for
    // directly.
    if (!map.layers.empty()) {
      const MapLayerInfo& record = map.layers[size_t(i)];
      if (!record.visible || record.IsObjectLayer() || record.IsImageLayer()) continue;
    }
    const TileMap* grid = map.LayerGrid(i);
    if (!grid || grid->width <= 0 || grid->height <= 0) continue;
    int32_t ox = 0, oy = 0;
    MapLayerOffset(map.layers, i, ox, oy);
    // The offset is taken away: a layer offset of 8 at zoom 2 starts 16 screen pixels further
    // left.
    const float sx = originX - float(ox) * zoomX, sy = originY - float(oy) * zoomY;
    const float cw = float(grid->tileWidth) * zoomX, ch = float(grid->tileHeight) * zoomY;
    // Marks need cells of at least 6 screen pixels each way: 16-pixel cells show them at zoom
    // 0.375 but not at 0.3125. Written as a negation, the test also turns away NaN before the
    // divisions below.
    if (!(cw >= 6) || !(ch >= 6)) continue;
    // The cells in sight, clamped as doubles before they become integers. With 8 columns 32 pixels
    // wide, sx = 20 and a clip from 0 to 320, the columns are -1 held to 0 and 9 held to 7. The
    // differing limits (width for the first, -1 for the last) leave the loop empty when the layer
    // lies wholly outside the clip.
    const int32_t x0 = int32_t(std::clamp<double>(std::floor((clipMin.x - sx) / cw), 0, grid->width));
    const int32_t y0 = int32_t(std::clamp<double>(std::floor((clipMin.y - sy) / ch), 0, grid->height));
    const int32_t x1 = int32_t(std::clamp<double>(std::trunc((clipMax.x - sx) / cw), -1, grid->width - 1));
    const int32_t y1 = int32_t(std::clamp<double>(std::trunc((clipMax.y - sy) / ch), -1, grid->height - 1));
    float size = fontSize;
    // The letter is 0.55 of the cell's shorter side but at least 7, and no larger than the
    // interface font: a 16-pixel cell gives 8.8, a 10-pixel one 5.5 raised to 7.
    const float small = std::max(7.0f, 0.55f * std::min(cw, ch));
    if (small < size) size = small;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const int32_t tile = grid->At(x, y).tile;
        // This test also guards the table index on the next line.
        if (!IsRuleTile(tile)) continue;
        const RuleTileMark& mark = kRuleTileMarks[tile - kFirstRuleTile];
        const float px = sx + float(x) * cw, py = sy + float(y) * ch;
        draw->AddRectFilled(ImVec2(px + 1, py + 1), ImVec2(px + cw - 1, py + ch - 1), mark.fill);
        const ImVec2 text = font->CalcTextSizeA(size, 1e9f, 0, mark.letter);
        draw->AddText(font, size, ImVec2(px + (cw - text.x) * 0.5f, py + (ch - text.y) * 0.5f),
                      IM_COL32(255, 255, 255, 240), mark.letter);
      }
  }
}

}  // namespace qrl
