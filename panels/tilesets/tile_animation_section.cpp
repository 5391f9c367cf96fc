// The Tiles panel's "Animation" section: play on maps, and the animation of
// the tile the brush holds, frame by frame.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/tilesets/tile_animation_edits.h"
#include "app/maps/maps_module.h"
#include "app/widgets.h"
#include "commands/command_line.h"
#include "panels/action_items.h"
#include "panels/tile_thumbnail.h"
#include "app/tilesets/tilesets_module.h"
#include "panels/tilesets/tileset_windows.h"

namespace qrl {

namespace {

// A tile not yet animated: how many frames and how long, and "Animate tile".
void AnimateTileControls(App& app, TileAnimationUi& ui, int32_t n, int32_t tileCount) {
  const uint32_t tile = uint32_t(n);
  ImGui::Text("Tile %u isn't animated.", tile);
  const float avail = ImGui::GetContentRegionAvail().x;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetNextItemWidth(avail * 0.4f);
  ImGui::DragInt("##animn", &ui.newFrameCount, 0.1f, 2, 256, "%d frames", ImGuiSliderFlags_AlwaysClamp);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(avail * 0.6f - spacing);
  ImGui::DragInt("##animms", &ui.newDurationMs, 1.0f, 1, 60000, "%d ms each", ImGuiSliderFlags_AlwaysClamp);
  const int32_t count = NewAnimationFrameCount(n, tileCount, ui.newFrameCount);
  char label[96];
  std::snprintf(label, sizeof label, "Animate tile %u (tiles %u to %d)", tile, tile, n + count - 1);
  ImGui::BeginDisabled(count < 2);
  // The window says what it did in its own words.
  cmd::Result made = cmd::Result::Fail("");
  if (ui::CommandButton(app, label,
                        count < 2 ? std::string()
                                  : cmd::FormatLine("tiles.animate", {{"tile", std::to_string(tile)},
                                                                      {"count", std::to_string(count)},
                                                                      {"ms", std::to_string(ui.newDurationMs)}}),
                        ImVec2(0, 0), &made))
    app.SetStatus("Tile " + std::to_string(tile) + " is animated: " + std::to_string(count) +
                  " frames. Every cell holding it on a map animates.");
  ImGui::EndDisabled();
  const std::string tip = "Tile " + std::to_string(tile) +
                          " then the tiles after it in the set, each for that long, round and round, wherever tile " +
                          std::to_string(tile) +
                          " is on\na map (Tiled's tile animations). Change the frames afterwards: any tiles, any "
                          "order, each its own time.";
  TooltipIfHovered(tip.c_str());
}

// An animated tile: its frames, one row each (a picture, the tile, the time,
// "^" and "x"), and the buttons under them. The drags write into the tile
// set's table at once so that the maps follow; every other change is made
// on a copy of the table and recorded as one step from `before`.
struct AnimationFrames {
  App& app;
  Session& tileSet;
  TileAnimationTable& table;
  TileAnimationUi& ui;
  TileAnimation& animation;
  const int32_t n;  // the brush's tile
  const int32_t tileCount;
  const TileSheetPlace& sheet;
  const float rowWidth;
  const bool playing;
  const uint32_t shown;  // the frame's tile the maps show now
  const TileAnimationTable before;
  int64_t earlier = -1, takeOut = -1;

  void Draw() {
    Rows();
    Buttons();
  }

  // Only the rows in sight are drawn: an animation read from a file may have
  // thousands of frames.
  void Rows() {
    const ImU32 highlight = (AccentColour() & 0x00FFFFFFu) | (ImU32(0x40) << 24);
    ImGuiListClipper clipper;
    clipper.Begin(int(animation.frames.size()));
    while (clipper.Step()) {
      for (size_t i = size_t(clipper.DisplayStart); i < size_t(clipper.DisplayEnd); ++i) {
        ImGui::PushID(int(i));
        Row(i, highlight);
        ImGui::PopID();
      }
    }
  }

  // A drag of a frame's field: its start noted, its end recorded as one step.
  void RecordDrag(const char* label) {
    if (ImGui::IsItemActivated()) ui.tableAtDragStart = before;
    if (ImGui::IsItemDeactivated()) {
      if (ImGui::IsItemDeactivatedAfterEdit() && ui.tableAtDragStart)
        app.tilesets->SetTileAnimations(tileSet, label, *ui.tableAtDragStart, table);
      ui.tableAtDragStart.reset();
    }
  }

  void Row(size_t i, ImU32 highlight) {
    TileAnimation::Frame& frame = animation.frames[i];
    const float avail = ImGui::GetContentRegionAvail().x;
    if (playing && frame.tile == shown) {
      const ImVec2 a = ImGui::GetCursorScreenPos();
      const float height =
          std::max(rowWidth * float(sheet.tileHeight) / float(sheet.tileWidth), ImGui::GetFrameHeight());
      ImGui::GetWindowDrawList()->AddRectFilled(a, ImVec2(a.x + avail, a.y + height), highlight);
    }
    DrawTileThumbnail(sheet, frame.tile, rowWidth);
    ImGui::SameLine();
    // The two fields share what is left beside the picture and the two
    // small buttons, a third and a half of it as it were.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttons = ImGui::CalcTextSize("^").x + ImGui::CalcTextSize("x").x + 4 * style.FramePadding.x;
    const float fields = std::max(ImGui::GetContentRegionAvail().x - buttons - 3 * style.ItemSpacing.x, 0.0f) / 0.78f;
    int frameTile = int(frame.tile);
    ImGui::SetNextItemWidth(fields * 0.33f);
    if (ImGui::DragInt("##tile", &frameTile, 0.1f, 0, std::max(tileCount - 1, 0), "tile %d",
                       ImGuiSliderFlags_AlwaysClamp))
      frame.tile = uint32_t(std::max(frameTile, 0));
    RecordDrag("Animation frame");
    ImGui::SameLine();
    int ms = frame.duration;
    ImGui::SetNextItemWidth(fields * 0.45f);
    if (ImGui::DragInt("##ms", &ms, 1.0f, 1, 60000, "%d ms", ImGuiSliderFlags_AlwaysClamp)) frame.duration = ms;
    RecordDrag("Animation frame time");
    ImGui::SameLine();
    ImGui::BeginDisabled(i == 0);
    if (ui::CommandSmallButtonLater("^", EditLine("earlier", i))) earlier = int64_t(i);
    ImGui::EndDisabled();
    TooltipIfHovered("Earlier.");
    ImGui::SameLine();
    ImGui::BeginDisabled(animation.frames.size() < 2);
    if (ui::CommandSmallButtonLater("x", EditLine("remove", i))) takeOut = int64_t(i);
    ImGui::EndDisabled();
    TooltipIfHovered("Take this frame out.");
  }

  // The line of tiles.animation_edit for the tile: `edit`, on frame `frame`
  // when it takes one.
  std::string EditLine(const char* edit, size_t frame = SIZE_MAX) const {
    cmd::ArgMap args{{"tile", std::to_string(n)}, {"edit", edit}};
    if (frame != SIZE_MAX) args["frame"] = std::to_string(frame);
    return cmd::FormatLine("tiles.animation_edit", args);
  }

  // A row's "^" or "x", its line run once the rows are drawn (it changes the
  // frames they show); then "+ Frame", "All the same time" and "Stop
  // animating".
  void Buttons() {
    if (earlier > 0) {
      app.RunCommandLine(EditLine("earlier", size_t(earlier)));
      return;
    }
    if (takeOut >= 0) {
      app.RunCommandLine(EditLine("remove", size_t(takeOut)));
      return;
    }
    ui::CommandSmallButton(app, "+ Frame", EditLine("add"));
    TooltipIfHovered("Another frame at the end: the tile after the last one, for as long.");
    ImGui::SameLine();
    ui::CommandSmallButton(app, "All the same time", EditLine("same_times"));
    TooltipIfHovered("Every frame as long as the first.");
    ImGui::SameLine();
    const uint32_t tile = uint32_t(n);
    ui::CommandSmallButton(app, "Stop animating", "tiles.animation_remove tile=" + std::to_string(tile));
    TooltipIfHovered(("Tile " + std::to_string(tile) + " shows just itself again.").c_str());
  }
};

}  // namespace

void DrawTileAnimationSection(App& app, Session& tileSet, const TileMap& live, int32_t tileCount, int32_t columns,
                              int32_t sheetWidth, int32_t sheetHeight) {
  if (!tileSet.document) return;
  TileAnimationTable& table = tileSet.document->tileAnimations;
  TileAnimationUi& ui = app.tilesets->animationUi;
  const int32_t n = BrushTileOfSet(app.strokes->edit.tileBrush, tileCount);
  const std::string header = TileAnimationHeader(table, n);
  ui::WalkSection(header.c_str());
  if (!ImGui::CollapsingHeader(header.c_str())) return;

  ImGui::Checkbox("Play on maps", &app.maps->render.playOnMaps);
  TooltipIfHovered(
      "Animated tiles cycle through their frames on every map (and the tile brush). Off: each shows its own tile.");
  ImGui::SameLine();
  ui::CommandSmallButton(app, "Restart",
                         cmd::FormatLine("tiles.animation_play", {{"on", app.maps->render.playOnMaps ? "true" : "false"},
                                                                  {"restart", "true"}}));
  TooltipIfHovered("Every animation from its first frame.");
  if (n < 0) {
    ImGui::TextWrapped("Choose one tile (the brush) to animate it or change its animation.");
    return;
  }
  const uint32_t tile = uint32_t(n);
  const TileSheetPlace sheet =
      TileSheetOf(app.maps->tilesPanel.texture, live, tileCount, columns, sheetWidth, sheetHeight);
  const float rowWidth = TileRowThumbnailWidth(sheet, app.shell.dpiScale);

  auto found = table.find(n);
  if (found == table.end()) {
    AnimateTileControls(app, ui, n, tileCount);
    return;
  }

  const bool playing = app.maps->render.playOnMaps;
  const uint32_t shown = playing ? found->second.FrameTileAt(tile, app.maps->render.animationSeconds * 1000.0) : tile;
  DrawTileThumbnail(sheet, shown, rowWidth * 2);
  ImGui::SameLine();
  ImGui::BeginGroup();
  ImGui::Text("Tile %u", tile);
  ImGui::Text("%d frames, %.2f s round", int(found->second.frames.size()),
              double(AnimationRoundMs(found->second)) / 1000.0);
  ImGui::EndGroup();

  AnimationFrames{app, tileSet, table, ui, found->second, n, tileCount, sheet, rowWidth, playing, shown, table}.Draw();
}

}  // namespace qrl
