// The "New tile map" and "Change the tile set" dialogs.
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/maps/map_shape.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/widgets.h"
#include "panels/file_dialog.h"
#include "panels/maps/map_overlays.h"
#include "panels/maps/map_windows.h"
#include "panels/test_boxes.h"
#include "panels/action_items.h"
#include "commands/command_line.h"

namespace qrl {

namespace {

// Draws two modal dialogs whose choices live in app.maps, so they last from frame to frame while
// the functions run afresh. An openRequest flag opens a dialog, the widgets edit the stored
// choices in place, and the confirming button turns them into the text of a map.new or
// map.tile_set command. The dialogs don't alter a map themselves. Sessions are looked up again on
// each frame, and a dialog that has lost the one it needs closes itself. Once BeginPopupModal has
// returned true, every way out must pass EndPopup.
constexpr const char* kNewMapPopup = "New tile map";
constexpr const char* kChangeTileSetPopup = "Change the tile set";

// A drop-down of the open palette pictures that can serve as a tile set;
// true when one was picked (its id in `id`).
bool TileSetCombo(App& app, const char* label, const std::string& preview, int32_t& id, float width) {
  // Tells a click apart from merely being open: id is written at once, and true comes back even
  // when the entry clicked was already the chosen one.
  bool picked = false;
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo(label, preview.c_str())) {
    for (const auto& s : app.workspace.sessions) {
      if (s->Kind().Has(ContentPart::Map) || s->Head().IsTrueColour()) continue;
      // Dear ImGui builds an entry's identity from its label, so two pictures with the same
      // display name would clash without the session id pushed around them.
      ImGui::PushID(s->id);
      if (ImGui::Selectable(s->DisplayName().c_str(), s->id == id)) {
        id = s->id;
        picked = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return picked;
}

}  // namespace

void map_windows::DrawNewTileMapDialog(App& app) {
  NewTileMapChoices& c = app.maps->newTileMap;
  // The flag is cleared as it is served, so one request opens the popup once. OpenPopup has to run
  // before BeginPopupModal and at the same ID level, or the popup isn't found.
  if (c.openRequest) {
    c.openRequest = false;
    ImGui::OpenPopup(kNewMapPopup);
  }
  if (!ImGui::BeginPopupModal(kNewMapPopup, nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
    return;
  const float scale = app.shell.dpiScale;
  Session* tileSet = FindSession(app.workspace.sessions, c.tileSetId);
  // Covers a tile set that can't be found any more as well as an id that belongs to a map. Nothing
  // below this point checks tileSet for null again.
  if (!tileSet || tileSet->Kind().Has(ContentPart::Map)) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }

  ImGui::TextUnformatted("Tile set");
  if (TileSetCombo(app, "##tileset", tileSet->DisplayName(), c.tileSetId, 260.0f * scale)) {
    Session* picked = FindSession(app.workspace.sessions, c.tileSetId);
    // A newly picked picture's own grid becomes the tile size, but only when both sides are over
    // 1: a 300 x 16 grid gives 256 x 16, while a 1 x 8 grid leaves the size as it was.
    if (picked && picked->gridWidth > 1 && picked->gridHeight > 1) {
      c.tileWidth = std::clamp(picked->gridWidth, 1, 256);
      c.tileHeight = std::clamp(picked->gridHeight, 1, 256);
    }
    // The rest of this frame then describes the new picture, in step with c.tileSetId, which the
    // combo has already changed.
    if (picked) tileSet = picked;
  }
  TooltipIfHovered("The picture the map's tiles come from. Any number of maps can share one tile set:\na change to a "
                   "tile shows in every map that uses it.");
  const std::vector<Session*> users = MapsDrawnFrom(*app.maps, *tileSet);
  if (!users.empty()) {
    std::string names;
    // At most four names are listed: six users read as "A, B, C, D, ...".
    for (size_t i = 0; i < users.size() && i < 4; ++i) names += (i ? ", " : "") + users[i]->DisplayName();
    if (users.size() > 4) names += ", ...";
    ImGui::Text("Already used by: %s", names.c_str());
  }

  ImGui::TextUnformatted("Tile size in pixels");
  int tile[2] = {c.tileWidth, c.tileHeight};
  ImGui::SetNextItemWidth(160.0f * scale);
  // The limits apply when the field is edited: 0 becomes 1 and 300 becomes 256.
  if (ImGui::InputInt2("##tilesize", tile)) {
    c.tileWidth = std::clamp(tile[0], 1, 256);
    c.tileHeight = std::clamp(tile[1], 1, 256);
  }
  const Document& tiles = *tileSet->document;
  // Only whole tiles count, as each division drops its remainder: a 130 x 64 picture at 16 x 16
  // gives 8 * 4 = 32, without the last 2 columns of pixels. The test for sizes below 1 prevents a
  // division by zero.
  const int32_t count =
      c.tileWidth < 1 || c.tileHeight < 1 ? 0 : (tiles.width / c.tileWidth) * (tiles.height / c.tileHeight);
  ImGui::Text("%d tiles in \"%s\" at this size.", count, tileSet->DisplayName().c_str());

  ImGui::TextUnformatted("Map size in tiles");
  int size[2] = {c.mapWidth, c.mapHeight};
  ImGui::SetNextItemWidth(160.0f * scale);
  if (ImGui::InputInt2("##mapsize", size)) {
    c.mapWidth = size[0];
    c.mapHeight = size[1];
    ClampMapSize(c.mapWidth, c.mapHeight);
  }
  DrawMapShapeChooser(c.shape, c.tileWidth, c.tileHeight, scale);
  const MapPixel pixels = c.shape.PixelSize(c.tileWidth, c.tileHeight, c.mapWidth, c.mapHeight);
  // Converted to double before multiplying, since the product of two large sides could overflow an
  // int. With the 16,777,216 cells the tooltip states, 256 x 128 is about 0.2%.
  const double share = double(c.mapWidth) * double(c.mapHeight) * 100.0 / double(TileMap::kMaxCells);
  ImGui::Text("%lld x %lld pixels, %.1f%% of map memory.", static_cast<long long>(pixels.x),
              static_cast<long long>(pixels.y), share);
  TooltipIfHovered("A map can be any shape that fits in map memory (16,777,216 cells: 4096 x 4096, 256 x 65535, 10 x "
                   "100...):\na long thin level costs no more than a square one of the same number of cells.");

  TestBoxes boxes;  // where a window test finds the buttons
  const float button = 100.0f * scale;
  // The shape's arguments come first and the sizes are added to the same map. It is built after
  // all the widgets, so the command carries this frame's edits.
  cmd::ArgMap made = MapShapeArgs(c.shape);
  made["tiles"] = tileSet->DisplayName();
  made["tile_w"] = std::to_string(c.tileWidth);
  made["tile_h"] = std::to_string(c.tileHeight);
  made["width"] = std::to_string(c.mapWidth);
  made["height"] = std::to_string(c.mapHeight);
  const std::string line = cmd::FormatLine("map.new", made);
  const bool create = ui::CommandButtonLater("Create", line, ImVec2(button, 0));
  boxes.Item("Create");
  if (create) {
    // The new map's own hint stays on the status line; a refusal takes its place.
    const cmd::Result result = app.commands.registry.RunLine(line);
    if (!result.ok) app.SetStatus(result.message);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // Cancel and Escape only close the popup: edits were written straight into c and aren't undone.
  if (ui::ViewButton("Cancel", ImVec2(button, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
    ImGui::CloseCurrentPopup();
  boxes.Item("Cancel");
  boxes.Write("newmap.txt");
  ImGui::EndPopup();
}

void map_windows::DrawChangeTilesetDialog(App& app) {
  ChangeTileSetChoices& c = app.maps->changeTileSet;
  if (c.openRequest) {
    c.openRequest = false;
    ImGui::OpenPopup(kChangeTileSetPopup);
  }
  if (!ImGui::BeginPopupModal(kChangeTileSetPopup, nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
    return;
  const float scale = app.shell.dpiScale;
  Session* map = app.ActiveSession();
  // This dialog follows the active session instead of a stored id, so it closes as soon as the
  // active one isn't a map.
  if (!map || !map->Kind().Has(ContentPart::Map)) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  // The active layer's tile set is the one compared and shown as "Now", even when the whole map is
  // to be changed.
  const Session* current = app.maps->LayerTileSet(*map, map->map->activeLayer);
  // An id of 0 means nothing is chosen yet: the combo then shows its prompt and Change stays
  // disabled.
  Session* chosen = c.tileSetId != 0 ? FindSession(app.workspace.sessions, c.tileSetId) : nullptr;

  ImGui::Text("Paint \"%s\" with tiles from:", map->DisplayName().c_str());
  if (TileSetCombo(app, "##to", chosen ? chosen->DisplayName() : "(choose an open picture)", c.tileSetId,
                   260.0f * scale))
    chosen = FindSession(app.workspace.sessions, c.tileSetId);
  if (current) ImGui::Text("Now: %s", current->DisplayName().c_str());
  int only = c.onlyActiveLayer ? 1 : 0;
  if (ImGui::RadioButton("The whole map", &only, 0)) c.onlyActiveLayer = false;
  ImGui::SameLine();
  if (ImGui::RadioButton("Only the active layer", &only, 1)) c.onlyActiveLayer = true;
  TooltipIfHovered("A map's layers can each have their own tile set (all at the map's tile size).");
  // While the checkbox is hidden, usePalette keeps its value and still goes into the command.
  if (!c.onlyActiveLayer) {
    ImGui::Checkbox("Use the new tile set's palette", &c.usePalette);
    TooltipIfHovered("The map takes its colours from its tile set: with this, the new one's.");
  }

  if (chosen && chosen->document) {
    const TileMap& live = map->map->liveMap;
    // Starting at -1 keeps the warning off for grids without cells, even when the picture holds no
    // whole tile: -1 >= 0 is false.
    int32_t highest = -1;
    auto scan = [&highest](const TileMap& grid) {
      for (const TileCell& cell : grid.cells) highest = std::max(highest, cell.tile);
    };
    scan(live);
    // The live grid stands for the active layer, so that index is skipped here. Layers with a tile
    // set of their own are left out of the count.
    if (!c.onlyActiveLayer)
      for (int32_t i = 0; i < int32_t(map->map->layers.size()); ++i)
        if (i != map->map->activeLayer && !map->map->layers[size_t(i)].tileSet)
          scan(map->map->layers[size_t(i)].map);
    const Document& picture = *chosen->document;
    const int32_t tw = live.tileWidth, th = live.tileHeight;
    const int32_t count = tw < 1 || th < 1 ? 0 : (picture.height / th) * (picture.width / tw);
    const ImVec4 warning(0.95f, 0.7f, 0.2f, 1.0f);
    // The window resizes itself to its contents, so an unwrapped warning would stretch it to the
    // length of the sentence.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
    ImGui::Text("%d tiles of %d x %d in \"%s\".", count, tw, th, chosen->DisplayName().c_str());
    // Tiles are numbered from 0: with 32 tiles the last is 31, so a highest of 31 passes and 32
    // brings the warning.
    if (highest >= count)
      ImGui::TextColored(warning,
                         "The map uses tiles up to %d: cells past %d will show empty until the tile set has more.",
                         highest, count - 1);
    // The size tests must come first, as a remainder by zero is undefined. A width of 130 at 16
    // leaves 2, which brings the warning.
    if (tw >= 1 && th >= 1 && (picture.width % tw != 0 || picture.height % th != 0))
      ImGui::TextColored(warning, "It isn't a whole number of %d x %d tiles: the part left over isn't used.", tw, th);
    ImGui::PopTextWrapPos();
  }

  ImGui::Separator();
  const float button = 100.0f * scale;
  // Choosing the picture the active layer already uses leaves the button disabled, under "The
  // whole map" as well.
  const bool can = chosen && chosen->document && chosen != current;
  TestBoxes boxes;  // where a window test finds the buttons
  ImGui::BeginDisabled(!can);
  // chosen may be null, so its name is read only when can is true; otherwise the disabled button
  // gets an empty line.
  const std::string line =
      can ? cmd::FormatLine("map.tile_set", {{"tiles", chosen->DisplayName()},
                                             {"layer_only", c.onlyActiveLayer ? "true" : "false"},
                                             {"use_palette", c.usePalette ? "true" : "false"}})
          : std::string();
  // The app goes to the button along with the line, and nothing here runs the command, unlike
  // Create in the other dialog.
  const bool change = ui::CommandButton(app, "Change", line, ImVec2(button, 0));
  boxes.Item("Change");
  if (change) ImGui::CloseCurrentPopup();
  // Ends the disabled stretch before Cancel, which has to work even with nothing chosen.
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ui::ViewButton("Cancel", ImVec2(button, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
    ImGui::CloseCurrentPopup();
  boxes.Item("Cancel");
  boxes.Write("changetileset.txt");
  ImGui::EndPopup();
}

}  // namespace qrl
