// The Tiles panel: the tile set of the active map layer, the current tile
// brush described and edited, the zoom row, and the grid of tiles where the
// brush is picked, tiles go to the random set, and tiles are dragged onto the
// map or onto each other.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/theme.h"
#include "app/maps/tiles_panel.h"
#include "app/widgets.h"
#include "base/hash.h"
#include "mapobjects/property.h"
#include "panels/action_items.h"
#include "panels/maps/map_overlays.h"
#include "panels/maps/map_windows.h"
#include "panels/tile_thumbnail.h"
#include "render/rgba_texture.h"
#include "tileset/tile_animation.h"
#include "app/tilesets/tilesets_module.h"
#include "panels/map_objects/map_object_windows.h"
#include "panels/tilesets/tileset_windows.h"

namespace qrl {

namespace {

ImU32 TileGridColour(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }
// Keeps the low 24 bits of the accent and puts the new alpha in the top byte: 0xFF336699 with
// alpha 96 becomes 0x60336699. Alpha has to lie in 0 to 255, since higher bits are shifted out.
ImU32 TileAccentAt(int alpha) { return (AccentColour() & 0x00FFFFFFu) | (ImU32(alpha) << 24); }

// ---- Stand-ins until the neighbouring windows are merged -------------------

// The map grid settings' "Numbers here", kept with the other grid settings.
void SetTileNumbersHere(App& app, bool on) {
  // Works on a copy and hands the whole set to StoreMapGridSettings, so the other grid settings go
  // along unchanged.
  MapGridSettings changed = app.maps->grid.settings;
  changed.panel = on;
  StoreMapGridSettings(*app.maps, changed);
}

// ---- The brush controls -----------------------------------------------------

void TilesTip(const char* text) { TooltipIfHovered(text); }

// The buttons for clearing, flipping and turning go through commands, while the bank, priority and
// attribute controls write straight into the shared brush in app.strokes. The map supplies only
// what shapes the controls: the layout of its cells, its palettes and the names of its attribute
// bits.
void DrawTileBrushControls(App& app, Session& map, const Session& tiles) {
  TileBrush& brush = app.strokes->edit.tileBrush;
  const TileMap& live = map.map->liveMap;
  const float s = app.shell.dpiScale;
  ui::CommandSmallButton(app, "Clear", "map.brush_clear");
  TilesTip("Make the brush clear, the same size: it erases. (Or hold Shift while right-dragging over cells on the "
      "map:\na clear brush that size.)");
  ImGui::SameLine();
  // The map in front's tile brush, which brush.turn flips and turns there.
  ui::CommandSmallButton(app, "Flip X", "brush.turn how=flip_across");
  ImGui::SameLine();
  ui::CommandSmallButton(app, "Flip Y", "brush.turn how=flip_down");
  // A quarter turn needs tiles as wide as they are high: 16 x 16 tiles on an orthogonal map get
  // Rotate, 16 x 8 tiles get neither button. Hexagonal maps are tested first and turn by 60
  // degrees whatever the tile size. Both buttons send the same command.
  if (live.shape.kind == MapShape::kHexagonal) {
    ImGui::SameLine();
    ui::CommandSmallButton(app, "Turn 60", "brush.turn how=quarter_turn");
    TilesTip("Turn the brush's arrangement 60 degrees on the hex grid (Z). The tiles themselves stay as they are.");
  } else if (live.tileWidth == live.tileHeight && live.shape.kind != MapShape::kStaggered) {
    ImGui::SameLine();
    ui::CommandSmallButton(app, "Rotate", "brush.turn how=quarter_turn");
    TilesTip("Turn the brush 90 degrees clockwise (Z): its layout and every tile (the cell's rotate bit).");
  }

  const CanvasHead& d = map.Head();
  // The bank range comes from the first palette alone; a map without palettes counts as having 0
  // colours.
  const int32_t bankColours = d.palettes.empty() ? 0 : int32_t(d.palettes[0].bank.size());
  const int32_t lastBank = LastPaletteBank(bankColours, live.bankSize);
  // Clips only the value shown. A brush with bank 5 on a map whose last bank is 3 shows 3, but
  // keeps 5 until the slider is moved, because the field is written only on a change.
  int bank = std::min(BrushFieldValue(brush, BrushField::kBank), lastBank);
  ImGui::SetNextItemWidth(-1);
  if (ImGui::SliderInt("##pal", &bank, 0, lastBank, "Palette bank %d")) SetBrushField(brush, BrushField::kBank, bank);
  TilesTip("Added to the tiles' colours as offset x 16, for hardware with 16-colour tiles and\nseveral palettes "
      "(Spectrum Next 4-bit tiles, Mega Drive). 0 for most uses.");

  // Any value other than 0 shows as ticked; a click writes exactly 1 or 0.
  bool priority = BrushFieldValue(brush, BrushField::kPriority) != 0;
  if (ImGui::Checkbox("Priority", &priority)) SetBrushField(brush, BrushField::kPriority, priority ? 1 : 0);
  TilesTip("The cells' priority bit (Mega Drive, SNES): high-priority tiles draw in front of sprites\nand of "
      "low-priority tiles on other layers. Picked-up brushes keep each cell's own.");
  ImGui::SameLine();
  ImGui::Checkbox("Show priority", &app.maps->tilesPanel.showPriority);
  TilesTip("Mark the active layer's high-priority cells on the map.");

  // The attribute bits by the names the map's enum gives them.
  int32_t attributes = BrushFieldValue(brush, BrushField::kAttributes);
  // The named boxes appear only if the map names an enum, the enum is found, it is a flags enum
  // and it has values. Otherwise the numeric field below is the only way to set the bits here.
  if (const PropertyEnum* names = d.attributeEnum.empty() ? nullptr : d.propertyTypes.FindEnum(d.attributeEnum);
      names && names->flags && !names->values.empty()) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // A value's place in the enum is its bit number, so reordering the enum changes which bit a
    // name sets. The loop stops at 8 because the attributes are one byte; later values get no box.
    for (size_t i = 0; i < names->values.size() && i < 8; ++i) {
      // The bit number after ## is part of the ImGui ID but isn't displayed, so two values with
      // the same name still get separate boxes.
      const std::string label = names->values[i] + "##attrbit" + std::to_string(i);
      const float width = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x +
                          ImGui::CalcTextSize(names->values[i].c_str()).x;
      if (i > 0) {
        // SameLine first moves the cursor to where the box would start, so its right edge can be
        // tested; a box that would cross the content edge goes to a new line instead.
        ImGui::SameLine();
        if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
      }
      bool on = (attributes >> i) & 1;
      if (ImGui::Checkbox(label.c_str(), &on)) {
        // Changes bit i alone in each cell, so a brush with mixed attributes keeps its other bits.
        // Ticking bit 2 turns 0x11 into 0x15 and 0x80 into 0x84. SetBrushField isn't used here
        // because it takes one whole value for the field.
        for (TileCell& c : brush.cells)
          c.attributes = uint8_t(on ? c.attributes | (1u << i) : c.attributes & ~(1u << i));
        // Read again so that the remaining boxes and the number below show the new value in this
        // same frame.
        attributes = BrushFieldValue(brush, BrushField::kAttributes);
      }
    }
  }
  int attr = attributes;
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.6f);
  // Unlike the boxes above, this sets the field as a whole number. AlwaysClamp holds typed values
  // to 0 to 255 as well as dragged ones. The display is hexadecimal: 26 reads 1A.
  if (ImGui::DragInt("##attr", &attr, 0.1f, 0, 255, "Attributes %02X", ImGuiSliderFlags_AlwaysClamp))
    SetBrushField(brush, BrushField::kAttributes, attr);
  TilesTip("The cells' attributes: 8 bits a cell for the game's own use (solid, ladder, slope, water...),\nas Ame and "
      "Tame maps keep them. Not drawn; picked-up brushes keep each cell's own.\nCtrl+click to type a value.");
  ImGui::SameLine();
  ImGui::TextUnformatted("game bits");
  ImGui::Checkbox("Show##attr", &app.maps->tilesPanel.showAttributes);
  TilesTip("Show each cell's attributes on the map (in hex).");
  ImGui::SameLine();
  ImGui::Checkbox("Only##attr", &app.maps->tilesPanel.paintAttributesOnly);
  TilesTip("Paint attributes only: the brush, fill and rectangles set the cells' attributes and leave their tiles.");
  ImGui::SameLine();
  ImGui::Checkbox("Keep##attr", &app.maps->tilesPanel.keepCellAttributes);
  TilesTip("Paint tiles only: the cells keep the attributes they have (as Tame's brushes did).");
  (void)tiles;
  (void)s;
  ImGui::TextWrapped(
      "Right-click the map to pick up a tile, or right-drag to pick up a group of cells (here too); "
      "Shift+right-drag: a clear brush that size. Left button paints. J swaps between the map and its tile set.");
  ImGui::Separator();
}

// ---- The grid of tiles -------------------------------------------------------

struct TileGridPlace {
  // Borrowed for one frame's drawing; DrawTilesOfSet reads its document without a null check, so
  // it must be set and have one.
  Session* tiles = nullptr;
  // Size of one tile in the tile-set picture, in picture pixels before zooming.
  int32_t stepW = 8, stepH = 8;
  // setColumns counts the columns in the picture, not in the panel, whose own count follows its
  // width. It is used as a divisor, so it must be at least 1.
  int32_t count = 0, setColumns = 1;
  // Screen pixels for each picture pixel: 16-pixel tiles at zoom 2 are drawn 32 pixels wide.
  int32_t zoom = 1;
  // The palette bank that goes with a tile picked or dragged from the grid.
  uint8_t bank = 0;
};

// The first match wins: an animated tile in the random set shows its frames and not its weight. An
// animation entry with no frames counts as no animation.
void DrawTileTooltip(const Document& t, const RandomTiles& random, bool randomOn, int32_t tile) {
  if (auto it = t.tileAnimations.find(tile); it != t.tileAnimations.end() && !it->second.frames.empty()) {
    ImGui::SetTooltip("Tile %d: animated, %d frames (%s)", tile, int(it->second.frames.size()),
                      FormatTileAnimationFrames(it->second.frames).c_str());
    return;
  }
  if (randomOn || !random.entries.empty())
    for (const RandomTiles::Entry& e : random.entries)
      if (e.tile == tile) {
        ImGui::SetTooltip("Tile %d: a random tile, weight %g (Ctrl+click: take it out)", tile, double(e.weight));
        return;
      }
  ImGui::SetTooltip("Tile %d", tile);
}

// Draws one slot per tile and handles its mouse input in the same pass. The right-drag range lives
// in the panel state between frames as two tile indexes, with a start below 0 meaning no range; it
// is begun and extended in the loop and closed after it.
void DrawTilesOfSet(App& app, const TileGridPlace& g) {
  TilesPanelState& panel = app.maps->tilesPanel;
  const Document& t = *g.tiles->document;
  const float s = app.shell.dpiScale;
  const float cellW = float(g.zoom * g.stepW), cellH = float(g.zoom * g.stepH);
  const float spacing = 3 * s + float(app.maps->grid.settings.gap);
  // Uses the same spacing as the style pushed below, so the computed columns match the drawn ones.
  // The result divides the positions in the loop, so it must not be 0.
  const int32_t columns = TilesPanelColumns(ImGui::GetContentRegionAvail().x, cellW, spacing);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const TileBrush& brush = app.strokes->edit.tileBrush;
  const bool single = brush.width == 1 && brush.height == 1 && !brush.cells.empty();
  const bool randomShown = app.tilesets->RandomTilesActive();
  const ImU32 accent = AccentColour();
  const ImTextureID texture = reinterpret_cast<ImTextureID>(intptr_t(panel.texture));
  // Taken before the loop, so a range begun in this frame is first extended in the next one.
  const bool picking = panel.pickRangeStart >= 0;

  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing, spacing));
  // Position 0 is the empty slot and tile t stands at position t + 1, hence the <=. With 8 tiles
  // the positions run from 0 to 8.
  for (int32_t position = 0; position <= g.count; ++position) {
    if (position % columns != 0) ImGui::SameLine();
    const int32_t tile = position - 1;
    // Has to be read before the button is submitted, since the button moves the cursor on. The
    // custom drawing below uses these corners.
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImVec2 b(a.x + cellW, a.y + cellH);
    if (tile < 0) {
      // The empty slot is picked as tile -1 with bank 0, whatever bank the brush has.
      if (ImGui::InvisibleButton("empty", ImVec2(cellW, cellH))) app.maps->PickTileAsBrush(-1, 0);
      draw->AddRectFilled(a, b, TileGridColour(200, 200, 200, 255));
      draw->AddLine(a, b, TileGridColour(220, 60, 60, 255), 2);
      if (single && brush.cells[0].IsEmpty())
        draw->AddRect(ImVec2(a.x - 3, a.y - 3), ImVec2(b.x + 3, b.y + 3), accent, 0, 0, 2);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Empty: erases");
      continue;
    }
    // Gives each button named "t" its own ID. The matching PopID is at the end of the loop body,
    // so nothing between them may leave the iteration early.
    ImGui::PushID(tile);
    // Only the left button makes the tile active: a right-drag picks tiles
    // and must never start a drag of the tile.
    // A click is a press and release on the tile, so a drag picks nothing.
    const bool clicked = ImGui::InvisibleButton("t", ImVec2(cellW, cellH));
    // The flag lets a tile count as hovered while another one is held by the left button, so the
    // tile under a drag still gets its outline.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (clicked) {
      if (ImGui::GetIO().KeyCtrl) app.tilesets->RandomTilesStatus(tile);
      else app.maps->PickTileAsBrush(tile, g.bank);
    }
    // Finds the tile in the picture, so it divides by the picture's columns: with 4 of them, tile
    // 5 is at column 1, row 1.
    const int32_t col = tile % g.setColumns, row = tile / g.setColumns;
    // Texture coordinates are fractions of the picture's size. Tile 5 of 16 x 16 tiles in a 64 x
    // 32 picture runs from (0.25, 0.5) to (0.5, 1). The max with 1 avoids a division by zero when
    // the size is 0.
    const ImVec2 uv0(float(col * g.stepW) / float(std::max(panel.textureWidth, 1)),
                     float(row * g.stepH) / float(std::max(panel.textureHeight, 1)));
    const ImVec2 uv1(float((col + 1) * g.stepW) / float(std::max(panel.textureWidth, 1)),
                     float((row + 1) * g.stepH) / float(std::max(panel.textureHeight, 1)));
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
      TileRef ref{};
      ref.tile = tile;
      ref.bank = g.bank;
      // ImGui copies the bytes, so the local ref may go out of scope. Whoever accepts a drop must
      // use the same type name and the same TileRef layout.
      ImGui::SetDragDropPayload("qrltile", &ref, sizeof ref);
      ImGui::Image(texture, ImVec2(cellW, cellH), uv0, uv1);
      ImGui::Text("Tile %d: drop it on the map", tile);
      ImGui::EndDragDropSource();
    }
    if (ImGui::BeginDragDropTarget()) {
      // The size is compared before the copy, so a payload of another length is ignored.
      if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("qrltile"); p && p->DataSize == sizeof(TileRef)) {
        TileRef ref;
        std::memcpy(&ref, p->Data, sizeof ref);
        app.maps->AskTileMove(*g.tiles, ref.tile, tile, g.count, ImGui::GetIO().KeyShift);
      }
      ImGui::EndDragDropTarget();
    }
    // The press sets both ends, so a right-click without movement is a range of one tile. Moving
    // with the button held shifts only the end, which may come before the start.
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) panel.pickRangeStart = panel.pickRangeEnd = tile;
    else if (picking && hovered && ImGui::IsMouseDown(ImGuiMouseButton_Right)) panel.pickRangeEnd = tile;

    // The grey shows through transparent pixels, and stands alone when there is no texture.
    draw->AddRectFilled(a, b, TileGridColour(128, 128, 128, 255));
    if (panel.texture) draw->AddImage(texture, a, b, uv0, uv1);
    bool outlined = false;
    // While the random tiles are active their outlines replace the outline of the single-tile
    // brush, so the brush's tile isn't marked unless it is in the set.
    if (randomShown) {
      const bool inSet = std::any_of(app.strokes->edit.randomTiles.entries.begin(), app.strokes->edit.randomTiles.entries.end(),
                                     [tile](const RandomTiles::Entry& e) { return e.tile == tile; });
      if (inSet) {
        draw->AddRect(ImVec2(a.x - 3, a.y - 3), ImVec2(b.x + 3, b.y + 3), accent, 0, 0, 2);
        draw->AddRect(ImVec2(a.x + 0.5f, a.y + 0.5f), ImVec2(b.x - 0.5f, b.y - 0.5f),
                      TileGridColour(255, 255, 255, 200));
        outlined = true;
      }
    } else if (single && brush.cells[0].tile == tile) {
      draw->AddRect(ImVec2(a.x - 3, a.y - 3), ImVec2(b.x + 3, b.y + 3), accent, 0, 0, 2);
      outlined = true;
    }
    if (!outlined && hovered)
      draw->AddRect(ImVec2(a.x + 0.5f, a.y + 0.5f), ImVec2(b.x - 0.5f, b.y - 0.5f), TileGridColour(128, 128, 128, 200));
    // Reads the live range and not picking, so the pressed tile is tinted in the frame of the
    // press. The ends are tile indexes, but position is a grid slot, one higher than its tile.
    if (panel.pickRangeStart >= 0 && PickCovers(panel.pickRangeStart, panel.pickRangeEnd, columns, position))
      draw->AddRectFilled(a, b, TileAccentAt(96));
    if (app.maps->grid.settings.panel)
      DrawTileNumber(draw, app.maps->grid.settings, a.x, a.y, cellW, cellH, uint32_t(tile), uint32_t(g.count), s);
    if (auto it = t.tileCollisions.find(tile);
        app.tilesets->collision.showCollisionOnMaps && it != t.tileCollisions.end() && !it->second.empty()) {
      // The collision mark sits bottom left and the animation mark top right, so a tile can show
      // both. The minimum keeps them visible on small tiles: at 16 pixels the 0.22 share is 3.5,
      // so the side is 4.
      const float side = std::max(4.0f, cellW * 0.22f);
      draw->AddRectFilled(ImVec2(a.x, b.y - side), ImVec2(a.x + side, b.y), TileGridColour(255, 70, 70, 230));
    }
    if (auto it = t.tileAnimations.find(tile); it != t.tileAnimations.end() && !it->second.frames.empty()) {
      const float leg = std::max(5.0f, cellW * 0.28f);
      draw->AddTriangleFilled(ImVec2(b.x - leg, a.y), ImVec2(b.x, a.y), ImVec2(b.x, a.y + leg), accent);
    }
    // Held back while the left button is down, when a drag shows its own preview.
    if (hovered && !ImGui::IsMouseDown(ImGuiMouseButton_Left))
      DrawTileTooltip(t, app.strokes->edit.randomTiles, app.strokes->edit.randomTilesOn, tile);
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  // Tests the button state after the loop and not a release over a tile, so letting go outside the
  // grid ends the pick too. The columns passed are those just drawn, which the highlighted range
  // was based on.
  if (panel.pickRangeStart >= 0 && !ImGui::IsMouseDown(ImGuiMouseButton_Right))
    app.maps->EndTilePick(columns, g.count, g.bank);
}

}  // namespace

// Each step needs the one before: a map in the active view, the tile set of its active layer, a
// view showing that set, then its tile count and texture. A missing step leaves a message or a
// button and returns. Each return calls EndPanel, even when BeginPanel gave false.
void map_windows::DrawTilesPanel(App& app) {
  if (!app.BeginPanel("Tiles")) {
    app.EndPanel();
    return;
  }
  View* view = app.workspace.activeView;
  Session* map = view ? view->session : nullptr;
  if (!map || !map->Kind().Has(ContentPart::Map)) {
    ImGui::TextWrapped(
        "Select a tile map to paint with tiles. Make one with Tiles > Make tile set from this image, or Tiles > New "
        "tile map from this tile set.");
    app.EndPanel();
    return;
  }
  Session* tiles = app.maps->LayerTileSet(*map, map->map->activeLayer);
  if (!tiles || !tiles->document) {
    ImGui::TextUnformatted("This layer's tile set isn't open.");
    app.EndPanel();
    return;
  }
  const bool shown =
      std::any_of(app.workspace.views.begin(), app.workspace.views.end(), [tiles](const auto& v) { return v->session == tiles; });
  if (!shown) {
    ui::CommandButton(app, "Show the tile set", "window.show_canvas session=" + std::to_string(tiles->id));
    app.EndPanel();
    return;
  }

  ui::CommandSmallButton(app, "New map from these tiles...", "window.show what=new_map");
  TooltipIfHovered("Another map painted from the same tile set (same tile size): several maps can share one tile set.");
  ImGui::TextUnformatted(DescribeTileBrush(app.strokes->edit.tileBrush, app.strokes->edit.randomTiles, app.strokes->edit.randomTilesOn).c_str());
  DrawTileBrushControls(app, *map, *tiles);

  const TileMap& live = map->map->liveMap;
  TileGridPlace g;
  g.tiles = tiles;
  g.stepW = live.ArtWidth();
  g.stepH = live.ArtHeight();
  const Document& t = *tiles->document;
  g.count = TileSetTileCount(t.width, t.height, g.stepW, g.stepH);
  g.setColumns = TileSetColumns(t.width, g.stepW);
  // Read after the brush controls, so a bank changed on the slider this frame already applies to
  // the grid.
  g.bank = uint8_t(BrushFieldValue(app.strokes->edit.tileBrush, BrushField::kBank));
  // A set with no tiles skips the texture refresh. Past this point the texture sizes passed to the
  // sections and the grid are up to date.
  if (g.count < 1 || !RefreshTileSetPicture(app.maps->tilesPanel, *tiles)) {
    ImGui::TextUnformatted("No tiles yet.");
    app.EndPanel();
    app.maps->RunPendingTileMove(g.stepW, g.stepH);
    return;
  }

  // The zoom row.
  int32_t& stored = app.maps->tilesPanel.tilesPanelZoom[tiles->id];
  // The buttons step from the zoom in force, so the first press on an automatic size starts from
  // what is on screen.
  const int32_t z = TilesPanelZoomInForce(stored, app.shell.dpiScale, g.stepW, g.stepH);
  // The tiles' size here: this window's own.
  if (ui::ViewSmallButton("-##tz")) stored = TilesPanelZoomSmaller(z);
  TooltipIfHovered("Smaller tiles (or Ctrl+wheel over them).");
  ImGui::SameLine();
  if (ui::ViewSmallButton("+##tz")) stored = TilesPanelZoomBigger(z);
  TooltipIfHovered("Bigger tiles (or Ctrl+wheel over them).");
  ImGui::SameLine();
  if (ui::ViewSmallButton(stored > 0 ? "Auto##tz" : "Fit##tz"))
    stored = stored > 0 ? 0 : TilesPanelFitZoom(ImGui::GetContentRegionAvail().x, app.shell.dpiScale, g.stepW);
  TooltipIfHovered(stored > 0 ? "Back to the automatic size." : "As big as four tiles across the panel allow.");
  if (ImGui::GetIO().KeyCtrl && ImGui::GetIO().MouseWheel != 0 &&
      ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) {
    const int32_t notches = int32_t(std::lround(ImGui::GetIO().MouseWheel));
    // One notch up from an automatic x1 stores 2. The lower limit of 1 matters: 0 would switch
    // back to the automatic size.
    stored = std::clamp(TilesPanelZoomInForce(stored, app.shell.dpiScale, g.stepW, g.stepH) + notches, 1, 16);
    // The wheel zooms here instead of scrolling.
    ImGui::SetScrollY(ImGui::GetScrollY());
    ImGui::GetIO().MouseWheel = 0;
  }
  // Worked out again because the buttons or the wheel may have changed the stored value since z
  // was read.
  g.zoom = TilesPanelZoomInForce(stored, app.shell.dpiScale, g.stepW, g.stepH);
  ImGui::SameLine();
  ImGui::Text("x%d", g.zoom);
  ImGui::SameLine();
  ui::CommandSmallButton(app, "Grid and numbers...", "window.show on=true what=map_grid");
  TooltipIfHovered("The map's cell lines and tile numbers: colour, thickness... (View > Map grid and tile numbers).");
  ImGui::SameLine();
  if (bool here = app.maps->grid.settings.panel; ImGui::Checkbox("Numbers here", &here)) SetTileNumbersHere(app, here);
  TooltipIfHovered("Tile numbers on the tiles here.");

  // The tile-set tools' sections (automapping, stamps, random tiles, tile
  // animation, collision) join here as those windows are built.
  DrawAutomapSection(app, *map);
  DrawStampsPanel(app);
  DrawRandomTilesSection(app, *tiles, live, g.count, g.setColumns, app.maps->tilesPanel.textureWidth,
                             app.maps->tilesPanel.textureHeight);
  DrawTileAnimationSection(app, *tiles, live, g.count, g.setColumns, app.maps->tilesPanel.textureWidth,
                               app.maps->tilesPanel.textureHeight);
  DrawTileCollisionSection(app, *tiles, live, g.count, g.setColumns, float(app.maps->tilesPanel.textureWidth),
                           float(app.maps->tilesPanel.textureHeight));
  DrawTilesOfSet(app, g);
  app.EndPanel();
  // Comes after EndPanel, when the grid loop has finished with the tile set's document. The early
  // return for a set without tiles makes the same call.
  app.maps->RunPendingTileMove(g.stepW, g.stepH);
}

}  // namespace qrl
