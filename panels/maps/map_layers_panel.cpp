// The Map layers panel: the Layers window's body while a tile map is in
// front. It lists the map's layers top first, adds, duplicates, deletes and
// reorders them (by button or drag), shows their visibility, grid and lock,
// and edits the active layer's settings. It only draws: every edit is an
// operation of app/maps/map_layer_panel.h.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "panels/action_items.h"
#include "commands/command_line.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/maps/map_layer_panel.h"
#include "app/maps/map_layers.h"
#include "app/ui_fonts.h"
#include "app/widgets.h"
#include "document/layer_placement.h"
#include "panels/maps/map_overlays.h"
#include "panels/maps/map_windows.h"
#include "panels/map_objects/map_object_windows.h"
#include "panels/online/online_windows.h"

namespace qrl {
namespace {

// Each icon string is passed along with a plain text label, such as "+" or "x", to show in its
// place when the font has no such glyph.
const char kMapGlyphNew[] = "\xEE\x84\xBD";
const char kMapGlyphDuplicate[] = "\xEE\x82\x9E";
const char kMapGlyphDelete[] = "\xEE\x86\x8E";
const char kMapGlyphUp[] = "\xEE\x81\xB0";
const char kMapGlyphDown[] = "\xEE\x81\xAD";
const char kMapGlyphEye[] = "\xEE\x82\xBA";
const char kMapGlyphLock[] = "\xEE\x84\x8B";

// Text height plus the frame padding above and below: a 13 pixel font with padding of 3 gives 19.
// The row buttons and the name share it, so they line up.
float MapRowHeight() { return ImGui::GetFontSize() + ImGui::GetStyle().FramePadding.y * 2; }

// A layer row's flat button (visibility, grid, lock) with its text colour.
bool MapRowButton(App& app, const char* id, const char* glyph, const char* label, ImVec4 colour, const char* tooltip,
                  const std::string& line) {
  ImGui::PushID(id);
  // Clears the background at rest only; the hovered and pressed colours still come from the theme.
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  const float h = MapRowHeight();
  // A null glyph is allowed and means the text label is used, as for the grid button's "#".
  const bool icon = glyph && GlyphShown(glyph);
  // The id scope above tells the rows' buttons apart ("#" could not carry a "###" id).
  const bool clicked = ui::CommandButton(app, icon ? glyph : label, line, ImVec2(h, h));
  // Both colours come off before the tooltip, or its text would be drawn in the button's colour,
  // dimmed for a hidden layer.
  ImGui::PopStyleColor(2);
  TooltipIfHovered(tooltip);
  ImGui::PopID();
  return clicked;
}

// The colour of a layer's grid lines (the six layer colours, by index).
ImVec4 LayerGridSwatch(int32_t index) {
  const Rgb c = MapLayerColour(index);
  return ImVec4(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, 1.0f);
}

// A session's name for the combos, or the fallback when it is not open.
std::string OpenName(const App& app, int32_t id, const char* missing) {
  // Looked up by id on each call, so a session closed since the id was stored gives the fallback
  // text.
  const Session* s = FindSession(app.workspace.sessions, id);
  return s ? s->DisplayName() : missing;
}

// The open pictures as rows of a list or combo (maps and `skipId` left out),
// each shown selected when it is `selected`; a click writes its id to
// `clicked` (which may be `selected` itself).
void PictureSessionRows(const App& app, int32_t skipId, const int32_t& selected, int32_t& clicked) {
  for (const auto& s : app.workspace.sessions) {
    // A skipId of 0 leaves no picture out; callers pass it when there is no tile set session to
    // hide.
    if (s->Kind().Has(ContentPart::Map) || (skipId != 0 && s->id == skipId)) continue;
    // Two open pictures can have the same display name, so the session id is what tells their rows
    // apart for ImGui.
    ImGui::PushID(s->id);
    if (ImGui::Selectable(s->DisplayName().c_str(), s->id == selected)) clicked = s->id;
    ImGui::PopID();
  }
}

// A negative width reaches to the right edge less that amount, and the smallest float makes the
// amount nothing. The fields using it have "##" labels, which need no room beside them.
constexpr float kFullWidth = -FLT_MIN;

// The buttons over the list: new, duplicate, object and image layers,
// delete, up and down; then the map-wide choices.
void DrawLayerListButtons(App& app, Session& session, MapLayersPanel& p, bool full) {
  MapData& map = *session.map;
  // Index 0 is the bottom layer and n - 1 the top one, so moving up means a higher index.
  const int32_t n = int32_t(map.layers.size());
  const int32_t a = map.activeLayer;
  ImGui::TextWrapped("Map layers, top first. All draw from the same tile set.");
  DrawAiButton(app, "map", "");
  // The button call stands before the test of full so that it is still drawn when the map has its
  // limit of layers; the other way round it would vanish.
  if (IconButton("addml", kMapGlyphNew, "+", "New layer (same size and tiles as this one, empty)") && !full)
    AddEmptyMapLayer(*app.maps, session);
  SameLineIfFits(IconButtonWidth(kMapGlyphDuplicate, "D"));
  if (IconButton("dupml", kMapGlyphDuplicate, "D", "Duplicate this layer") && !full)
    DuplicateMapLayer(*app.maps, session);
  SameLineIfFits(ButtonWidth("+ Objects"));
  ui::CommandSmallButton(app, "+ Objects", full ? std::string() : std::string("map.object_layer"));
  TooltipIfHovered(
      "New object layer: game objects over the map (spawn points, triggers, paths, enemies placed as tiles, text), "
      "each\nwith a name, class and properties, as Tiled's object layers (and saved in its maps as them).");
  SameLineIfFits(ButtonWidth("+ Image"));
  if (ui::ViewSmallButton("+ Image") && !full) {
    // Starting from no picture leaves the popup's Make button disabled until one is picked. The
    // repeat choices are kept from the last use.
    p.imagePicture = 0;
    ImGui::OpenPopup("New image layer");
  }
  TooltipIfHovered(
      "New image layer: one picture (any open picture) as a background or foreground, scrolling, linking and\n"
      "repeating (across, down or both) as any layer does; Tiled's image layers.");
  SameLineIfFits(IconButtonWidth(kMapGlyphDelete, "x"));
  // The condition needs two layers or more, so the map's last one can't be deleted from here.
  if (IconButton("delml", kMapGlyphDelete, "x", "Delete this layer (undo brings it back)", n >= 2))
    app.RunCommandLine("map.layer_delete");
  SameLineIfFits(IconButtonWidth(kMapGlyphUp, "^"));
  // With three layers, up is offered for layers 0 and 1, and down below for 1 and 2.
  if (IconButton("upml", kMapGlyphUp, "^", "Move up (drawn later, in front)", a < n - 1))
    app.RunCommandLine("map.layer_move to=up");
  SameLineIfFits(IconButtonWidth(kMapGlyphDown, "v"));
  if (IconButton("dnml", kMapGlyphDown, "v", "Move down (drawn earlier, behind)", a >= 1))
    app.RunCommandLine("map.layer_move to=down");

  // The checkbox works on a copy, so the change reaches the map through SetKeepTileSetsInside and
  // not by a direct write.
  bool embed = map.embedTileSets;
  if (CheckboxWrapped("Keep the tile sets inside this map's file", &embed))
    SetKeepTileSetsInside(*app.maps, session, embed);
  TooltipIfHovered(
      "Saving the map also saves its tile sets inside the same .qrx, so the map is one file to keep or send.\n"
      "Opening it brings the tile sets back; saving one of them saves the map.");
  if (ui::ViewSmallButton("New layer with another tile set...")) {
    // Seeds the popup's fields: the map's own tile set (0), the tile size of the layer in front,
    // and no typed cell counts, so that values left from an earlier use don't carry over.
    p.newTileSet = 0;
    p.newTileWidth = map.liveMap.tileWidth;
    p.newTileHeight = map.liveMap.tileHeight;
    p.newCellsWide = p.newCellsHigh = 0;
    // Only a request: DrawNewMapLayerPopup runs later in the same pass, opens the popup and clears
    // the flag.
    p.newLayerRequest = true;
  }
  TooltipIfHovered(
      "A layer drawing from another tile set (any open image), at its own tile size. Every layer shares the map's "
      "palette.");
  CheckboxWrapped("Focus on the active layer", &p.focusActiveLayer);
  TooltipIfHovered("Dims the other layers so the one being painted stands out (Ctrl+H on a map).");
}

// "New image layer": which picture, and whether it repeats.
void DrawNewImageLayerPopup(App& app, Session& /*session: the map in front, the command's own*/, MapLayersPanel& p) {
  ui::WalkPopup("New image layer");
  if (!ImGui::BeginPopup("New image layer")) return;
  ImGui::TextUnformatted("Which picture:");
  // The same field is both the row shown selected and the place a click writes to.
  PictureSessionRows(app, 0, p.imagePicture, p.imagePicture);
  ImGui::Checkbox("Repeat across", &p.imageRepeatAcross);
  ImGui::SameLine();
  ImGui::Checkbox("Repeat down", &p.imageRepeatDown);
  ImGui::BeginDisabled(p.imagePicture == 0);
  // The picture is held as an id and found again on each frame, so closing it while the popup is
  // open gives null here and an empty command line, not a pointer to a session that's gone.
  const Session* picture = FindSession(app.workspace.sessions, p.imagePicture);
  const std::string line =
      picture ? cmd::FormatLine("map.image_layer", {{"picture", picture->DisplayName()},
                                                    {"repeat_x", p.imageRepeatAcross ? "true" : "false"},
                                                    {"repeat_y", p.imageRepeatDown ? "true" : "false"}})
              : std::string();
  if (ui::CommandButton(app, "Make", line)) ImGui::CloseCurrentPopup();
  ImGui::EndDisabled();
  ImGui::EndPopup();
}

// "New map layer": a layer drawing from another tile set, at its own tile
// size and number of cells.
void DrawNewMapLayerPopup(App& app, Session& session, MapLayersPanel& p, bool full, int32_t docW, int32_t docH) {
  const MapData& map = *session.map;
  const float scale = app.shell.dpiScale;
  if (p.newLayerRequest) {
    // Cleared before opening, otherwise the popup would be opened again on each frame.
    p.newLayerRequest = false;
    ImGui::OpenPopup("New map layer");
  }
  if (!ImGui::BeginPopupModal("New map layer", nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
    return;
  // Can be null when the map's tile set isn't open; the label below then goes without a picture
  // name.
  const Session* mapTiles = FindTileSetSession(app.workspace.sessions, map.tileSet);
  const std::string ownLabel = mapTiles && mapTiles->Kind().Has(ContentPart::Pixels)
                                   ? "The map's tile set (" + mapTiles->DisplayName() + ")"
                                   : std::string("The map's tile set");
  const std::string preview = p.newTileSet == 0 ? ownLabel : OpenName(app, p.newTileSet, "?");
  ImGui::SetNextItemWidth(320 * scale);
  if (ImGui::BeginCombo("Tile set", preview.c_str())) {
    if (ImGui::Selectable(ownLabel.c_str(), p.newTileSet == 0)) p.newTileSet = 0;
    // The map's own tile set is already the first entry, as 0, so its session is left out of the
    // rows below it.
    PictureSessionRows(app, mapTiles ? mapTiles->id : 0, p.newTileSet, p.newTileSet);
    ImGui::EndCombo();
  }
  int tile[2] = {p.newTileWidth, p.newTileHeight};
  ImGui::SetNextItemWidth(160 * scale);
  if (ImGui::InputInt2("Tile size", tile)) {
    // Typed sizes are held to 1 to 256: 0 becomes 1 and 300 becomes 256. The cell counts and the
    // pixel size below are worked out from these values.
    p.newTileWidth = std::clamp(tile[0], 1, 256);
    p.newTileHeight = std::clamp(tile[1], 1, 256);
  }
  // The boxes show worked-out counts, while the stored ones change only when the user edits the
  // boxes. Until then the counts are worked out again from the map's size whenever the tile size
  // changes.
  int cells[2] = {NewLayerCellsShown(p.newCellsWide, docW, p.newTileWidth),
                  NewLayerCellsShown(p.newCellsHigh, docH, p.newTileHeight)};
  ImGui::SetNextItemWidth(160 * scale);
  if (ImGui::InputInt2("Cells", cells)) {
    int32_t w = cells[0], h = cells[1];
    ClampMapSize(w, h);
    p.newCellsWide = w;
    p.newCellsHigh = h;
  }
  // Read again after the boxes, so the size text and the command use counts typed in this same
  // frame.
  const int32_t shownW = NewLayerCellsShown(p.newCellsWide, docW, p.newTileWidth);
  const int32_t shownH = NewLayerCellsShown(p.newCellsHigh, docH, p.newTileHeight);
  // Cells times tile size: 32 cells of 8 pixels make 256.
  ImGui::Text("%d x %d pixels (the map is %d x %d).", shownW * p.newTileWidth, shownH * p.newTileHeight, docW, docH);
  cmd::ArgMap make{{"tile_w", std::to_string(p.newTileWidth)},
                   {"tile_h", std::to_string(p.newTileHeight)},
                   {"w", std::to_string(shownW)},
                   {"h", std::to_string(shownH)}};
  // The argument is added only for another tile set; left out, the line names none and the choice
  // stays with the map's own.
  if (p.newTileSet != 0) make["tiles"] = OpenName(app, p.newTileSet, "?");
  if (ui::CommandButton(app, "Make", full ? std::string() : cmd::FormatLine("map.layer_add_tiles", make),
                        ImVec2(100 * scale, 0)))
    ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  // The modal is opened without a close cross, so this button and the Escape key are the ways out
  // without making a layer.
  if (ui::ViewButton("Cancel", ImVec2(100 * scale, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// The rows, top layer first: visibility, grid, lock and the name, each row a
// drag source and a drop target. A drop is applied once all rows are drawn.
void DrawLayerRows(App& app, Session& session, MapLayersPanel& p) {
  MapData& map = *session.map;
  const int32_t rows = int32_t(map.layers.size());
  const int32_t rowActive = map.activeLayer;
  // The drop is only noted inside the loop. Moving a layer there would reorder the list under the
  // loop's index and its layer reference, and rows could be drawn twice or skipped.
  int32_t dropFrom = -1, dropTo = -1;
  // Filled again on each draw, so the boxes match the rows now on screen.
  p.rowBoxes.clear();
  const ImVec4 textColour = ImGui::GetStyleColorVec4(ImGuiCol_Text);
  const ImVec4 dimColour = ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
  // Counts down because the highest index is in front: three layers are listed as 2, 1, 0.
  for (int32_t i = rows - 1; i >= 0; --i) {
    MapLayerInfo& layer = map.layers[size_t(i)];
    // The rows all use the same ids inside ("vis", "grid", "lock", "###row"); the index scope is
    // what makes them differ from row to row.
    ImGui::PushID(i);
    const std::string index = std::to_string(i);
    const auto flag = [](bool on) { return on ? "true" : "false"; };
    // The command states the wanted result, the opposite of the present state, instead of a
    // toggle: a visible layer sends shown=false. The grid and lock buttons do the same.
    MapRowButton(app, "vis", kMapGlyphEye, layer.visible ? "o" : "-", layer.visible ? textColour : dimColour,
                 "Show or hide this layer",
                 cmd::FormatLine("map.layer_show", {{"layer", index}, {"shown", flag(!layer.visible)}}));
    ImGui::SameLine();
    // The colour goes by the layer's place in the list, so a layer moved to another place takes
    // that place's colour.
    MapRowButton(app, "grid", nullptr, "#", layer.showGrid ? LayerGridSwatch(i) : dimColour,
                 "This layer's grid on or off",
                 cmd::FormatLine("map.layer_grid", {{"layer", index}, {"on", flag(!layer.showGrid)}}));
    ImGui::SameLine();
    MapRowButton(app, "lock", kMapGlyphLock, layer.locked ? "L" : "u", layer.locked ? textColour : dimColour,
                 "Lock this layer (painting, filling and automapping leave it alone)",
                 cmd::FormatLine("map.layer_lock", {{"layer", index}, {"locked", flag(!layer.locked)}}));
    ImGui::SameLine();
    // ImGui takes the id from "###" onwards, so the row keeps its identity when the label before
    // it changes, for example on a rename.
    const std::string label = MapLayerRowLabel(layer) + "###row";
    if (ImGui::Selectable(label.c_str(), i == rowActive, 0, ImVec2(0, MapRowHeight())))
      app.maps->SelectMapLayer(session, i);
    // The rectangle is that of the last item, so it has to be read straight after the Selectable,
    // before anything else is drawn in the row.
    p.rowBoxes.push_back({float(i), ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                          ImGui::GetItemRectMax().y});
    // No drag can start from a row while a stroke is being painted.
    if (!app.strokes->tools.strokeActive && ImGui::BeginDragDropSource()) {
      // The payload is the layer's index, which ImGui copies, so pointing at the loop variable is
      // fine. The drop target below checks the same type name and size.
      ImGui::SetDragDropPayload("qrlmaplayer", &i, sizeof i);
      ImGui::TextUnformatted(layer.name.c_str());
      ImGui::TextUnformatted("Drop on another layer to move it there.");
      ImGui::EndDragDropSource();
    }
    if (ImGui::BeginDragDropTarget()) {
      if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("qrlmaplayer");
          payload && payload->DataSize == sizeof(int32_t)) {
        // Size checked first, so exactly one index is copied out.
        std::memcpy(&dropFrom, payload->Data, sizeof dropFrom);
        dropTo = i;
      }
      ImGui::EndDragDropTarget();
    }
    ImGui::PopID();
  }
  // Both indices must lie within the rows just drawn, which also rules out the -1 of no drop. A
  // layer dropped on itself changes nothing; layer 0 dropped on layer 2 is moved to 2.
  if (dropFrom >= 0 && dropFrom < rows && dropTo >= 0 && dropTo < rows && dropFrom != dropTo)
    MoveMapLayerTo(*app.maps, session, dropFrom, dropTo);
}

// "The map": its shape, and the size all its layers make.
void DrawMapSection(App& app, Session& session, int32_t docW, int32_t docH) {
  const TileMap& live = session.map->liveMap;
  SeparatorWithText("The map");
  {
    // The shape controls work on a copy; a choice is one "Map shape" step.
    MapShape shape = live.shape;
    if (DrawMapShapeChooser(shape, live.tileWidth, live.tileHeight, app.shell.dpiScale)) app.maps->SetMapShape(session, shape);
  }
  ImGui::Text("All its layers: %d x %d px", docW, docH);
  TooltipIfHovered(
      "A map is its layers, each its own size (This layer, below) where its offset puts it: what's shown and\n"
      "exported is just big enough for all of them. A 10 x 100 layer over a 100 x 10 one stays 10 x 100; where\n"
      "neither has a cell is empty (see-through).");
}

// "This layer": the active layer's settings, part by part, top to bottom.
struct ThisLayerSection {
  // The section lives for one draw: it keeps references into the session, so it is built anew on
  // each frame and must not be stored.
  App& app;
  Session& session;
  MapData& map;
  const int32_t count;   // layers when the section began
  const int32_t active;  // the layer shown
  // Refers to an element of map.layers, so adding or removing layers while the section is drawn
  // could leave it dangling.
  MapLayerInfo& layer;
  // The active layer's own cells: the size and tile fields below read their values here.
  const TileMap& live;
  const bool tileLayer;

  // Members are set in the order they are declared, so layer has to stay above tileLayer, which
  // reads it. The map must have a layer and a valid activeLayer, since the index isn't checked
  // here.
  ThisLayerSection(App& a, Session& s)
      : app(a),
        session(s),
        map(*s.map),
        count(int32_t(s.map->layers.size())),
        active(s.map->activeLayer),
        layer(s.map->layers[size_t(s.map->activeLayer)]),
        live(s.map->liveMap),
        tileLayer(!layer.IsObjectLayer() && !layer.IsImageLayer()) {}

  // An object layer skips both the picture and the place and size parts, an image layer only the
  // latter. The other parts are drawn for every kind.
  void Draw() {
    NameAndScroll();
    if (layer.IsImageLayer()) ImagePicture();
    if (tileLayer) TileLayerPlaceAndSize();
    ScrollWrapAndOpacity();
    ColoursAndShownMap();
    Link();
    TileSet();
  }

  void NameAndScroll() {
    // Room for 63 bytes and the closing zero: snprintf cuts a longer name to fit, and the buffer
    // is written back only when the field is edited.
    char name[64] = {};
    std::snprintf(name, sizeof name, "%s", layer.name.c_str());
    ImGui::SetNextItemWidth(kFullWidth);
    if (ImGui::InputText("##mlname", name, sizeof name)) SetMapLayerName(session, active, name);

    int scroll[2] = {layer.scrollX, layer.scrollY};
    ImGui::SetNextItemWidth(kFullWidth);
    if (ImGui::DragInt2("##mlscroll", scroll, 1.0f, -67108864, 67108864, "Scroll %d"))
      SetMapLayerScroll(session, active, scroll[0], scroll[1]);
    TooltipIfHovered(
        "The layer pixel shown at the map's top-left: drag the numbers, or turn on \"Scroll by dragging\".");
  }

  // An image layer's picture and whether it repeats.
  void ImagePicture() {
    // Null when the picture isn't open. The size still shows, because it is read from the live
    // map, where the whole picture counts as one tile.
    const Session* picture = app.maps->LayerTileSet(session, active);
    ImGui::TextWrapped("The picture: %s (%d x %d)", picture ? picture->DisplayName().c_str() : "not open",
                       live.tileWidth, live.tileHeight);
    // Bit 1 of wrapAxes is across and bit 2 is down, and neither counts unless wrap is on: with
    // wrap on, 2 ticks only down and 3 ticks both.
    bool across = layer.wrap && (layer.wrapAxes & 1), down = layer.wrap && (layer.wrapAxes & 2);
    // Both results are kept first and tested later. Putting the two calls in one || would skip
    // drawing the second box on the frame the first is clicked.
    const bool acrossClicked = ImGui::Checkbox("Repeat across", &across);
    SameLineIfFits(CheckboxWidth("Repeat down"));
    const bool downClicked = ImGui::Checkbox("Repeat down", &down);
    TooltipIfHovered("The picture over and over across, down, or both (a sky, a parallax backdrop).");
    if (acrossClicked || downClicked) SetImageLayerRepeat(*app.maps, session, across, down);
  }

  // A tile layer's offset in cells, its size in cells and its tiles' size.
  void TileLayerPlaceAndSize() {
    // At least 1, so the conversion from pixels to cells isn't handed a cell size of zero.
    const int32_t cw = std::max(live.tileWidth, 1), ch = std::max(live.tileHeight, 1);
    int offset[2] = {MapLayerOffsetCells(layer.scrollX, cw), MapLayerOffsetCells(layer.scrollY, ch)};
    ImGui::SetNextItemWidth(kFullWidth);
    // The speed of 0.1 makes ten pixels of dragging one cell, against one scroll pixel per pixel
    // dragged above.
    if (ImGui::DragInt2("##mloff", offset, 0.1f, -65535, 65535, "Offset %d cells"))
      SetMapLayerOffsetCells(session, active, offset[0], offset[1]);
    TooltipIfHovered(
        "Where this layer's top-left cell sits in the map, in its own cells: move one layer against another\n"
        "(the scroll above, the other way round, in whole cells).");

    int size[2] = {live.width, live.height};
    ImGui::SetNextItemWidth(kFullWidth);
    // Waits for Enter. Acting on each key would resize to 1 and then 12 on the way to 128,
    // dropping cells as it went.
    if (ImGui::InputInt2("##mlsize", size, ImGuiInputTextFlags_EnterReturnsTrue))
      ResizeActiveMapLayer(*app.maps, session, size[0], size[1]);
    TooltipIfHovered(
        "This layer's size in cells (type and press Enter): each layer has its own, any shape that fits in map\n"
        "memory; what's there stays at the top-left, new cells are empty, and cells past a smaller size are\n"
        "dropped (Undo brings them back).");
    // The share is worked out in doubles, so the product can't overflow an int: 256 x 256 cells
    // are 65536 of 16777216, shown as 0.4%.
    ImGui::TextWrapped("%d x %d cells, %.1f%% of map memory", live.width, live.height,
                       double(live.width) * double(live.height) * 100.0 / 16777216.0);

    int art[2] = {live.ArtWidth(), live.ArtHeight()};
    ImGui::SetNextItemWidth(kFullWidth);
    if (ImGui::InputInt2("##mlart", art, ImGuiInputTextFlags_EnterReturnsTrue)) {
      // Run as a command line, so the answer has to be shown here: a failure or any message goes
      // to the status line, and a silent success leaves that line as it was.
      const cmd::Result result = app.commands.registry.RunLine(TileArtCommandLine(art[0], art[1]));
      if (!result.ok || !result.message.empty()) app.SetStatus(result.message);
    }
    TooltipIfHovered(
        "The size of this layer's tiles in its tile set (type and press Enter). Bigger than the cell makes tall "
        "tiles\n(walls, trees, buildings on an isometric map): each drawn whole from its cell's bottom-left, "
        "overhanging up\n(and right), the ones lower down in front, as Tiled draws them. The same as the cell: "
        "ordinary tiles.");
    ImGui::TextWrapped("%s", TileArtText(map.liveMap).c_str());
  }

  void ScrollWrapAndOpacity() {
    CheckboxWrapped("Scroll by dragging the map", &app.maps->layersPanel.scrollByDragging);
    TooltipIfHovered(
        "While on, dragging on the map moves the topmost layer under the pointer (and the layers linked to it)\n"
        "instead of painting; it becomes the active layer. (A wrapping layer counts as everywhere.)");
    SameLineIfFits(ButtonWidth("Reset"));
    // Sets both scrolls to 0 and names no other setting, so a link and its ratios aren't part of
    // the command.
    ui::CommandSmallButton(app, "Reset",
                           cmd::FormatLine("map.layer", {{"layer", std::to_string(active)}, {"scroll_x", "0"},
                                                         {"scroll_y", "0"}}));

    // Image layers have their own across and down boxes above, so this single switch is for tile
    // layers.
    if (tileLayer) {
      bool wrap = layer.wrap;
      if (CheckboxWrapped("Wrap (repeat in every direction)", &wrap)) SetMapLayerWrap(session, active, wrap);
    }

    // Brings a stored value into the slider's range for showing: 0 appears as 5, but the layer
    // keeps its 0 until the slider is moved. AlwaysClamp holds typed values to the same range.
    int opacity = std::clamp(layer.opacity, 5, 100);
    ImGui::BeginDisabled(active == 0);
    ImGui::SetNextItemWidth(kFullWidth);
    if (ImGui::SliderInt("##mlop", &opacity, 5, 100, "Opacity %d%%", ImGuiSliderFlags_AlwaysClamp))
      SetMapLayerOpacity(session, active, opacity);
    ImGui::EndDisabled();
    TooltipIfHovered(active == 0
                         ? "The bottom layer is always solid: move another layer down to see through it."
                         : "How much of this layer shows over the layers below (display only: the cells are "
                           "unchanged).");
  }

  // Its tile set's own colours, and the map it shows (when it follows one).
  void ColoursAndShownMap() {
    // Offered only to a layer with a tile set of its own; one that draws from the map's tile set
    // has no separate colours to choose.
    if (layer.tileSet) {
      bool own = layer.ownColours;
      if (CheckboxWrapped("Its tile set's own colours", &own)) SetMapLayerOwnColours(session, active, own);
      TooltipIfHovered(
          "Draw this layer in its tile set's colours (and see-through colour), not this map's palette:\na map "
          "brought over another keeps the colours it has. Off: this map's colours, as the hardware's layers share "
          "one palette.");
    }

    // An id of 0 means the layer follows no map. If the followed map has been closed, the text
    // says so in place of its name.
    if (layer.shownMapId != 0) {
      ImGui::TextWrapped("Shows %s (kept in step; not painted on).",
                         OpenName(app, layer.shownMapId, "a map that's been closed").c_str());
      SameLineIfFits(ButtonWidth("Make it this map's own"));
      ui::CommandSmallButton(app, "Make it this map's own",
                             cmd::FormatLine("map.layer_own", {{"layer", std::to_string(active)}}));
      TooltipIfHovered("Stop following the other map: the layer keeps the cells it shows now and can be painted.");
    }
  }

  // The layer it follows, and at what ratios.
  void Link() {
    ImGui::SetNextItemWidth(kFullWidth);
    if (ImGui::BeginCombo("##mllink", MapLayerLinkPreview(map.layers, active).c_str())) {
      // A link of -1 stands for none; 0 and up is the index of the layer followed.
      if (ImGui::Selectable("Not linked", layer.linkedLayer < 0)) SetMapLayerLink(session, active, -1);
      for (int32_t i = 0; i < count; ++i) {
        // A layer can't follow itself, so it isn't offered.
        if (i == active) continue;
        // Layers may share a name, so the index keeps the entries apart.
        ImGui::PushID(i);
        const std::string item = "Follows " + map.layers[size_t(i)].name;
        if (ImGui::Selectable(item.c_str(), layer.linkedLayer == i)) SetMapLayerLink(session, active, i);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    TooltipIfHovered(
        "A linked layer scrolls with another at a ratio (0.5 = half as far: a distant background), plus its own "
        "scroll.");
    // The ratios mean something only with a layer to follow, so they are hidden otherwise.
    // Dragging moves them by 0.01 a pixel, between -4 and 4.
    if (layer.linkedLayer >= 0) {
      float ratio[2] = {layer.ratioX, layer.ratioY};
      ImGui::SetNextItemWidth(kFullWidth);
      if (ImGui::DragFloat2("##mlratio", ratio, 0.01f, -4.0f, 4.0f, "Ratio %.2f"))
        SetMapLayerRatios(session, active, ratio[0], ratio[1]);
      TooltipIfHovered("Horizontal and vertical ratios: 1 moves with it, 0.5 at half the distance, 0 stays put.");
    }
  }

  // Which open picture its tiles come from.
  void TileSet() {
    const Session* own = FindTileSetSession(app.workspace.sessions, layer.tileSet);
    const Session* mapTiles = FindTileSetSession(app.workspace.sessions, map.tileSet);
    // Three cases: no tile set of its own reads as the map's, an open one shows its name, and one
    // whose session isn't found shows "(not open)".
    const std::string tilesPreview =
        "Tiles: " + (layer.tileSet ? (own ? own->DisplayName() : std::string("(not open)")) : "The map's tile set");
    ImGui::SetNextItemWidth(kFullWidth);
    // -1 means nothing was picked, 0 the map's tile set, and anything else is a session id. The
    // choice is applied after the combo and its tooltip are finished, not while the rows are being
    // listed.
    int32_t chosenTiles = -1;
    if (ImGui::BeginCombo("##mltiles", tilesPreview.c_str())) {
      if (ImGui::Selectable("The map's tile set", !layer.tileSet)) chosenTiles = 0;
      PictureSessionRows(app, mapTiles ? mapTiles->id : 0, own ? own->id : 0, chosenTiles);
      ImGui::EndCombo();
    }
    TooltipIfHovered("Which image this layer's tiles come from. Its colours still come from the map's palette.");
    if (chosenTiles >= 0) SetActiveLayerTileSet(*app.maps, session, chosenTiles);
  }
};

// The section of the active layer's kind: an object layer's objects, or a
// tile layer's column scroll and place.
void DrawLayerKindSection(App& app, Session& session) {
  const MapData& map = *session.map;
  const int32_t shown = map.activeLayer;
  // Taken from the map again instead of from the section above, whose edits may have changed the
  // list.
  const MapLayerInfo& now = map.layers[size_t(shown)];
  if (now.IsObjectLayer()) {
    DrawObjectLayerSection(app, session);
  } else if (!now.IsImageLayer()) {
    map_windows::DrawColumnScroll(app, session);
    // The place comes from MapLayerOffset, as for the marks on the canvas, while the cell and tile
    // counts are the live map's. An image layer gets no section here.
    int32_t x = 0, y = 0;
    MapLayerOffset(map.layers, shown, x, y);
    ImGui::TextWrapped("Shown at %d, %d. %d x %d cells of %d x %d.", x, y, map.liveMap.width,
                       map.liveMap.height, map.liveMap.tileWidth, map.liveMap.tileHeight);
  }
}

}  // namespace

void map_windows::DrawMapLayersPanel(App& app, Session& session) {
  // The parts below index the list by the active layer without checking, so this has to come
  // before them.
  EnsureMapLayer(session);
  MapLayersPanel& p = app.maps->layersPanel;
  // Worked out once and handed to the parts that add layers, so they all stop at the same limit.
  const bool full = int32_t(session.map->layers.size()) >= MapLayerInfo::kMaxLayers;
  // One reading of the picture size serves the whole pass: the new layer popup's cell counts and
  // the size shown under "The map".
  const int32_t docW = session.Head().width, docH = session.Head().height;

  // The buttons come before the popups because they set the fields and the request flag the popups
  // read in the same pass.
  DrawLayerListButtons(app, session, p, full);
  DrawNewImageLayerPopup(app, session, p);
  DrawNewMapLayerPopup(app, session, p, full, docW, docH);
  DrawLayerRows(app, session, p);

  // The edits above may have changed the list: read it again.
  EnsureMapLayer(session);
  DrawMapSection(app, session, docW, docH);
  SeparatorWithText("This layer");
  // Built only now, after the list has been read again, so its references are to the layer that is
  // active at this point.
  ThisLayerSection(app, session).Draw();
  // The list may have changed above.
  DrawLayerKindSection(app, session);
}

}  // namespace qrl
