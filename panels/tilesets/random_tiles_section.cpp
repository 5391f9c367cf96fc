// The Tiles panel's "Random tiles" section: the weighted tiles that map
// painting chooses from cell by cell while it is on.
#include <imgui.h>

#include <string>

#include "app/app.h"
#include "panels/action_items.h"
#include "app/tilesets/random_tile_edits.h"
#include "app/maps/maps_module.h"
#include "app/widgets.h"
#include "panels/tile_thumbnail.h"
#include "app/tilesets/tilesets_module.h"
#include "panels/tilesets/tileset_windows.h"

namespace qrl {

// Draws a collapsible section that edits the random tile settings held in app.strokes->edit. The
// checkboxes and weight sliders write straight into that state, while filling, clearing and
// removing entries go through command lines. A closed header ends the call early, and an empty
// list ends it after the buttons, so the rows below can count on at least one entry.
void DrawRandomTilesSection(App& app, Session& tileSet, const TileMap& live, int32_t tileCount, int32_t columns,
                                 int32_t sheetWidth, int32_t sheetHeight) {
  (void)tileSet;
  RandomTiles& random = app.strokes->edit.randomTiles;
  // Dear ImGui takes the ID from the part starting at ###, so the section stays open or closed
  // while the visible text changes, say from "Random tiles" to "Random tiles: on, 3".
  const std::string header = app.tilesets->RandomTilesActive()
                                 ? "Random tiles: on, " + std::to_string(random.entries.size()) + "###randomtiles"
                                 : std::string("Random tiles###randomtiles");
  ui::WalkSection(header.c_str());
  if (!ImGui::CollapsingHeader(header.c_str())) return;

  ImGui::Checkbox("Paint random tiles", &app.strokes->edit.randomTilesOn);
  TooltipIfHovered(
      "Every cell painted (brush, line, box, fill, Fill selection) is one of these tiles, chosen by weight:\ngrass, "
      "floor or rock variants without a pattern. Picking another brush turns it off.");
  ImGui::Checkbox("Mirror across", &random.flipX);
  ImGui::SameLine();
  ImGui::Checkbox("Mirror down", &random.flipY);
  // A quarter turn only where a turned tile still fits its cell.
  if (live.tileWidth == live.tileHeight && live.shape.kind != MapShape::kStaggered &&
      live.shape.kind != MapShape::kHexagonal) {
    ImGui::SameLine();
    ImGui::Checkbox("Turn", &random.rotate);
    TooltipIfHovered("A quarter turn at random as well.");
  } else {
    // Clears the setting itself, not just the checkbox, so a turn chosen on a square map doesn't
    // come back later. This happens only while the section is open.
    random.rotate = false;
  }

  ImGui::BeginDisabled(app.strokes->edit.tileBrush.cells.empty());
  ui::CommandSmallButton(app, "From the brush", RandomTilesFromBrushLine(tileCount));
  ImGui::EndDisabled();
  TooltipIfHovered(
      "The brush's tiles become the random tiles, weighted by how many of each it has: pick up a patch of\nthe map "
      "(right-drag) or a block of tiles here, then this.");
  ImGui::SameLine();
  ui::CommandSmallButton(app, "Clear##random", RandomTilesClearLine());
  if (random.entries.empty()) {
    ImGui::TextWrapped("Ctrl+click tiles below to add them (again to take them out).");
    return;
  }

  const TileSheetPlace sheet = TileSheetOf(app.maps->tilesPanel.texture, live, tileCount, columns, sheetWidth, sheetHeight);
  const float rowWidth = TileRowThumbnailWidth(sheet, app.shell.dpiScale);
  // Summed once before the rows, so a weight dragged in this frame is set against the earlier
  // total until the next frame.
  const double sum = RandomTilesWeightSum(random);
  // -1 means no row was clicked, since 0 is a valid index.
  int64_t takeOut = -1;
  for (size_t i = 0; i < random.entries.size(); ++i) {
    RandomTiles::Entry& entry = random.entries[i];
    // Each row reuses the labels "##w" and "x"; the index keeps their IDs apart.
    ImGui::PushID(int(i));
    DrawTileThumbnail(sheet, entry.tile, rowWidth);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::Text("%u", unsigned(entry.tile));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.5f);
    // AlwaysClamp holds typed values to 0 to 100 too, not just dragged ones.
    ImGui::DragFloat("##w", &entry.weight, 0.02f, 0.0f, 100.0f, "weight %.2f", ImGuiSliderFlags_AlwaysClamp);
    TooltipIfHovered("How often, compared with the others (0: never).");
    ImGui::SameLine();
    ImGui::Text("%d%%", RandomTileShare(entry.weight, sum));
    ImGui::SameLine();
    // Run once the rows are drawn: it takes one of them out.
    if (ui::CommandSmallButtonLater("x", RandomTilesRemoveLine(i))) takeOut = int64_t(i);
    ImGui::PopID();
  }
  // Removing inside the loop could shift the entries and invalidate the `entry` reference.
  if (takeOut >= 0) app.RunCommandLine(RandomTilesRemoveLine(size_t(takeOut)));
}

}  // namespace qrl
