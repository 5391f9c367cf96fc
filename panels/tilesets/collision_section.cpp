// Tile collision on screen: one shape drawn, the active layer's shapes over a
// square map view, and the Tiles panel's "Collision" section, where the
// brush's tile is shown magnified with its shapes and they are edited (a box
// dragged, ready-made shapes, copy and paste, numbers, removal). Every change
// goes through TileSetModule::SetTileCollisions, so it is undone in the tile set.
#include "panels/tilesets/collision_section.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/widgets.h"
#include "commands/command_line.h"
#include "panels/action_items.h"
#include "document/tile_set_assets.h"
#include "panels/pixel_images.h"
#include "tileset/tile_collision.h"
#include "app/tilesets/tilesets_module.h"
#include "panels/tilesets/tileset_windows.h"

namespace qrl {

namespace {

constexpr ImU32 kCollisionDrag = IM_COL32(255, 255, 255, 230);
// Shows through the tile's transparent pixels, and alone when the sheet's texture isn't at hand.
constexpr ImU32 kCollisionBackdrop = IM_COL32(128, 128, 128, 255);
constexpr ImU32 kCollisionBorder = IM_COL32(0, 0, 0, 160);

// The labels of the ready-made shapes 0 to 7 on the section's buttons.
constexpr const char* kCollisionPresetLabels[] = {"Full",       "Top half", "Bottom half", "Left half",
                                                  "Right half", "Slope /",  "Slope \\",    "Platform"};

// A column or row index from a screen distance, held to -1 .. limit before
// it becomes an integer.
int32_t CollisionCellIndex(double value, int32_t limit) {
  // NaN differs from itself. It would pass through the clamp unchanged, and turning it into an
  // integer is undefined.
  if (!(value == value)) return -1;
  return int32_t(std::clamp(value, -1.0, double(limit)));
}

// The tile the section works on: the brush's one tile of the set, or -1
// (a bigger brush, or random painting on).
int32_t CollisionBrushTile(const App& app, int32_t tileCount) {
  const TileBrush& brush = app.strokes->edit.tileBrush;
  const std::vector<RandomTiles::Entry>& random = app.strokes->edit.randomTiles.entries;
  // Random painting counts as on only if some entry has a weight above 0; a list of zero weights
  // leaves the brush's tile in charge.
  const bool randomOn = app.strokes->edit.randomTilesOn && std::any_of(random.begin(), random.end(),
                                                              [](const RandomTiles::Entry& e) { return e.weight > 0; });
  // The range test turns away an empty cell (negative) and a tile number beyond the set.
  if (brush.width == 1 && brush.height == 1 && brush.cells.size() == 1 && brush.cells[0].tile >= 0 &&
      brush.cells[0].tile < tileCount && !randomOn)
    return brush.cells[0].tile;
  return -1;
}

// The section's header, naming the tile and its shapes; true when open.
bool CollisionHeader(const Document& doc, int32_t tile, const std::vector<MapObject>* own, bool hasShapes) {
  char header[160];
  // `own` may be null, and is read only when hasShapes has shown that it isn't. Both titles end in
  // the same "###" id, so choosing another tile or adding a shape doesn't fold the section.
  if (hasShapes)
    std::snprintf(header, sizeof header, "Collision: tile %u, %d shape%s###tilecollision", unsigned(tile),
                  int(own->size()), own->size() == 1 ? "" : "s");
  else
    std::snprintf(header, sizeof header, "Collision (%d tiles with shapes)###tilecollision",
                  int(doc.tileCollisions.size()));
  ui::WalkSection(header);
  return ImGui::CollapsingHeader(header);
}

// The tile magnified, an invisible button to drag a box on, and what the
// pointer did to it this frame.
struct MagnifiedTile {
  bool wide = false;  // room for the buttons beside it
  float zoom = 1;     // screen pixels a tile pixel
  int32_t tw = 1, th = 1;
  ImVec2 at, end;
  // Copied from ImGui right after the button: activated and letGo are true for the one frame of
  // the press and of the release, held for the frames between. Later widgets become ImGui's "last
  // item", so these can't be asked for afterwards.
  bool activated = false, held = false, letGo = false, hovered = false;
  ImDrawList* draw = nullptr;
};

// Lays out the magnified tile and paints it from back to front: grey, the tile's picture, its
// shapes, the border. It changes no shapes; DragCollisionBox acts on the pointer state it returns.
MagnifiedTile DrawMagnifiedTile(App& app, const Session& tileSet, const TileMap& map, int32_t tile,
                                const std::vector<MapObject>* own, int32_t tilesPerRow, float textureWidth,
                                float textureHeight) {
  MagnifiedTile t;
  const float s = app.shell.dpiScale;
  t.tw = std::max(map.ArtWidth(), 1);
  t.th = std::max(map.ArtHeight(), 1);
  const int32_t tw = t.tw, th = t.th;
  float room = ImGui::GetContentRegionAvail().x;
  // The buttons need 190 units beside a tile of at least 96. At scale 1, a room of 300 is wide and
  // leaves 110, so a 16 x 16 tile gets zoom 6 (110 / 16 = 6.875, rounded down); a room of 280
  // isn't, and the limit of 160 gives zoom 10.
  t.wide = room >= (96 + 190) * s;
  if (t.wide) room -= 190 * s;
  const float limit = std::min(room, 160 * s);
  // A whole zoom gives each tile pixel the same number of screen pixels. The floor of 1 keeps the
  // button's size above 0, which ImGui requires, and lets a tile larger than the limit run past
  // it.
  t.zoom = std::max(std::floor(std::min(limit / float(th), limit / float(tw))), 1.0f);
  const ImVec2 size(t.zoom * float(tw), t.zoom * float(th));
  ImGui::InvisibleButton("##colltile", size);
  t.activated = ImGui::IsItemActivated();
  t.held = ImGui::IsItemActive();
  t.letGo = ImGui::IsItemDeactivated();
  t.hovered = ImGui::IsItemHovered();
  const ImVec2 at = ImGui::GetItemRectMin(), end = ImGui::GetItemRectMax();
  t.at = at;
  t.end = end;
  ImDrawList* draw = t.draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(at, end, kCollisionBackdrop);
  // The panel's texture may still belong to another tile set; then the grey stays bare rather than
  // showing a wrong tile.
  if (app.maps->tilesPanel.texture && app.maps->tilesPanel.textureSession == tileSet.id && textureWidth > 0 &&
      textureHeight > 0) {
    const int32_t row = std::max(tilesPerRow, 1);
    const float column = float(tile % row), line = float(tile / row);
    void* texture = reinterpret_cast<void*>(intptr_t(app.maps->tilesPanel.texture));
    // Nearest sampling applies to the image queued next. The reset after it is needed, or whatever
    // the window draws later would be sampled the same way.
    draw->AddCallback(NearestTexelSampling, texture);
    draw->AddImage(reinterpret_cast<ImTextureID>(texture), at, end,
                   ImVec2(column * float(tw) / textureWidth, line * float(th) / textureHeight),
                   ImVec2((column + 1) * float(tw) / textureWidth, (line + 1) * float(th) / textureHeight));
    draw->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  }
  if (own)
    for (const MapObject& shape : *own)
      DrawCollisionShape(draw, shape, tw, th, false, false, false, 0, at, ImVec2(t.zoom, t.zoom), 2.0f);
  // Drawn last, so the border lies over the picture and the shapes.
  draw->AddRect(ImVec2(at.x + 0.5f, at.y + 0.5f), ImVec2(end.x - 0.5f, end.y - 0.5f), kCollisionBorder, 0, 0, 1.0f);
  return t;
}

// A box dragged on the tile, in its pixels: drawn while held, added to the
// tile's shapes when let go. True when it was added.
bool DragCollisionBox(App& app, TileCollisionState& state, const MagnifiedTile& t, const std::vector<MapObject>* own,
                      const TileShapesContext& context) {
  const float zoom = t.zoom;
  const ImVec2 at = t.at;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // The pointer in tile pixels, rounded to the nearest pixel edge and held to the tile. At zoom 10
  // on a 16-pixel tile, 47 screen pixels from the left is 5, and 200 is held to 16, so a drag that
  // leaves the tile ends at its edge.
  const float mx = std::clamp(std::round((mouse.x - at.x) / zoom), 0.0f, float(t.tw));
  const float my = std::clamp(std::round((mouse.y - at.y) / zoom), 0.0f, float(t.th));
  // The start lives in the module's state because a drag lasts many frames, while MagnifiedTile is
  // made anew in each.
  TileCollisionState::BoxDrag& drag = state.collisionBoxDrag;
  if (t.activated) drag = {true, mx, my};
  if (t.held && drag.active)
    t.draw->AddRect(ImVec2(at.x + std::min(drag.startX, mx) * zoom, at.y + std::min(drag.startY, my) * zoom),
                    ImVec2(at.x + std::max(drag.startX, mx) * zoom, at.y + std::max(drag.startY, my) * zoom),
                    kCollisionDrag, 0, 0, 2.0f);
  // On the release frame the button is no longer held, so the outline above isn't drawn; the box
  // comes from the start and the pointer's place now.
  if (t.letGo && drag.active) {
    drag.active = false;
    const float x0 = std::min(drag.startX, mx), y0 = std::min(drag.startY, my);
    const float w = std::abs(mx - drag.startX), h = std::abs(my - drag.startY);
    // A plain click, or a drag straight along one axis, encloses nothing and adds no shape.
    if (w > 0 && h > 0) {
      // The new list is a copy with the box at its end, so the tile's own list stays as it was
      // until SetTileShapes is given the whole replacement.
      std::vector<MapObject> shapes = own ? *own : std::vector<MapObject>();
      MapObject box;
      box.kind = MapObject::kRectangle;
      box.x = x0;
      box.y = y0;
      box.w = w;
      box.h = h;
      shapes.push_back(std::move(box));
      app.tilesets->SetTileShapes(context, "Add collision box", std::move(shapes));
      return true;
    }
  }
  // Kept back while a box is being dragged, so the tooltip doesn't cover the tile.
  if (t.hovered && !drag.active) TooltipIfHovered("Drag on the tile to add a box (in its pixels).");
  return false;
}

// The buttons: ready-made shapes, then copy, paste and none. True when one
// of them gave the tile new shapes.
bool CollisionShapeButtons(App& app, TileCollisionState& state, const MagnifiedTile& t,
                           bool hasShapes, const TileShapesContext& context) {
  // When wide, the group stands beside the tile and its lines start at the group's left edge
  // instead of the window's.
  if (t.wide) ImGui::SameLine();
  ImGui::BeginGroup();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  bool made = false;
  bool presetHovered = false;
  for (int kind = 0; kind < 8; ++kind) {
    const char* label = kCollisionPresetLabels[kind];
    if (kind > 0) {
      if (t.wide) {
        // Odd buttons join the one before, giving four rows of two. In a narrow panel a button
        // joins the line only if it would still end inside the right edge.
        if (kind % 2 == 1) ImGui::SameLine();
      } else if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + 2 * style.FramePadding.x +
                     ImGui::CalcTextSize(label).x <=
                 right) {
        ImGui::SameLine();
      }
    }
    // Shift is read while the command line is built, so it decides whether the preset replaces the
    // shapes or joins them. On a tile without shapes it makes no difference.
    const bool add = ImGui::GetIO().KeyShift && hasShapes;
    // `|=` evaluates its right side even when `made` is already true, so the remaining buttons are
    // still drawn; `||` would skip them.
    made |= ui::CommandSmallButton(app, label,
                                   cmd::FormatLine("tiles.collision", {{"tile", std::to_string(context.tile)},
                                                                       {"preset", CollisionPresetName(kind)},
                                                                       {"add", add ? "true" : "false"}}));
    // Collected over the loop so that the presets share one tooltip, shown after the last of them.
    presetHovered = presetHovered || ImGui::IsItemHovered();
  }
  if (presetHovered)
    ImGui::SetTooltip("%s", "The tile's collision as this ready-made shape (Shift: added to what it has).");
  ImGui::BeginDisabled(!hasShapes);
  const std::string tile = std::to_string(context.tile);
  // Copying leaves the tile's shapes alone, so its result doesn't count towards `made` and the
  // section goes on drawing.
  ui::CommandSmallButton(app, "Copy##coll", "tiles.collision_copy tile=" + tile);
  ImGui::EndDisabled();
  ImGui::SameLine();
  // Pasting depends on the clipboard alone: a tile without shapes can take them too.
  ImGui::BeginDisabled(state.collisionClipboard.empty());
  made |= ui::CommandSmallButton(app, "Paste##coll", "tiles.collision_paste tile=" + tile);
  ImGui::EndDisabled();
  TooltipIfHovered("This tile gets the shapes copied (from another tile: walls and floors alike in a moment).");
  ImGui::BeginDisabled(!hasShapes);
  made |= ui::CommandSmallButton(app, "None##coll", "tiles.collision_clear tile=" + std::to_string(context.tile));
  ImGui::EndDisabled();
  ImGui::EndGroup();
  return made;
}

// Room for an editor beside the kind's name, leaving the "x" its place.
float NarrowFieldWidth() { return ImGui::GetContentRegionAvail().x - 1.5f * ImGui::GetFrameHeight(); }

// The shapes, one row each, edited live in the tile set's own table; one
// drag of an editor is one undo step.
struct CollisionShapeRows {
  // Made anew each frame around references to lasting state. The editors write straight into the
  // document's table, so a drag shows at once; the undo step is recorded when the editor is let
  // go, from the table kept at the drag's start.
  App& app;
  Session& tileSet;
  Document& doc;
  const TileShapesContext& context;
  // Kept in the module's state, since a drag starts in one frame and ends in a later one.
  TileCollisionState::EditBefore& editBefore;
  const float most;  // the largest number a field takes: the tile's longer side
  // Set once an edit has been recorded this frame. The loops then stop, because the table they
  // walk has just been handed to SetTileCollisions.
  bool committed = false;
  // The row whose "x" was pressed, or -1. Only noted during the loop, since taking a shape out
  // there would change the list being walked.
  int32_t removal = -1;

  void Draw(std::vector<MapObject>& own) {
    for (size_t i = 0; i < own.size() && !committed; ++i) {
      ImGui::PushID(int(i));
      Row(int32_t(i), own[i]);
      ImGui::PopID();
    }
    // A commit in the same frame takes precedence and the removal is dropped, as its row number
    // was noted before the commit.
    if (committed || removal < 0) return;
    app.RunCommandLine(RemovalLine(removal));
  }

  std::string RemovalLine(int32_t i) const {
    return cmd::FormatLine("tiles.collision_remove", {{"tile", std::to_string(context.tile)}, {"shape", std::to_string(i)}});
  }

  // Notes an editor's activation and commits its edit when it is let go.
  void Track() {
    // Both tests ask about ImGui's last item, so Track must directly follow its editor. A tooltip
    // call may stand between, but another widget would be tracked in the editor's place.
    if (ImGui::IsItemActivated()) editBefore = {context.table, true};
    // Letting go without having changed a number records no undo step; the kept table is simply
    // overwritten by the next activation.
    if (ImGui::IsItemDeactivatedAfterEdit() && editBefore.taken) {
      // The kept table goes in as the state before and the document's current one as the state
      // after, as the live edits are already in it. Moving it out and clearing editBefore first
      // means that one activation can't be committed twice.
      TileCollisionTable before = std::move(editBefore.table);
      editBefore = {};
      app.tilesets->SetTileCollisions(tileSet, "Collision shape", std::move(before), doc.tileCollisions);
      committed = true;
    }
  }

  // The small "x" that marks row `i` for removal, its line run once the rows
  // are drawn.
  void RemoveButton(int32_t i) {
    // A press only marks the row; Draw runs the same line after the loop.
    if (ui::CommandSmallButtonLater("x", RemovalLine(i))) removal = i;
    TooltipIfHovered("Take this shape out.");
  }

  void Row(int32_t i, MapObject& shape) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(MapObjectShapeName(shape.kind));
    ImGui::SameLine();
    const bool listed = shape.kind == MapObject::kPolygon || shape.kind == MapObject::kPolyline;
    if (shape.kind == MapObject::kRectangle || shape.kind == MapObject::kEllipse) {
      float v[4] = {float(shape.x), float(shape.y), float(shape.w), float(shape.h)};
      ImGui::SetNextItemWidth(NarrowFieldWidth());
      // Written back only when the editor reports a change, so merely drawing a row leaves the
      // shape's numbers as they were.
      if (ImGui::DragFloat4("##xywh", v, 0.1f, 0.0f, most, "%.0f")) {
        shape.x = v[0];
        shape.y = v[1];
        // ImGui's drag range doesn't bind a number typed in with Ctrl+click, so a negative width
        // or height is raised to 0 here.
        shape.w = std::max(v[2], 0.0f);
        shape.h = std::max(v[3], 0.0f);
      }
      TooltipIfHovered("Left, top, width and height, in the tile's pixels.");
      Track();
    } else if (listed) {
      Points(i, shape);
    } else {
      float v[2] = {float(shape.x), float(shape.y)};
      ImGui::SetNextItemWidth(NarrowFieldWidth());
      if (ImGui::DragFloat2("##pt", v, 0.1f, 0.0f, most, "%.0f")) {
        shape.x = v[0];
        shape.y = v[1];
      }
      Track();
    }
    // Points has already placed the remove button for polygons and polylines, and after a commit
    // the row ends without one.
    if (!committed && !listed) {
      ImGui::SameLine();
      RemoveButton(i);
    }
  }

  // A polygon's or polyline's points, in a tree under its row.
  void Points(int32_t i, MapObject& shape) {
    ImGui::Text("%d points", int(shape.points.size()));
    ImGui::SameLine();
    const bool open = ImGui::TreeNode("##pts", "points");
    // The remove button ends the row's first line, above the points.
    ImGui::SameLine();
    RemoveButton(i);
    // ImGui wants TreePop only for a node that is open, so a closed one leaves here.
    if (!open) return;
    // A commit ends the loop through its condition, not by a return, so PopID and TreePop still
    // run and ImGui's stacks stay balanced.
    for (size_t j = 0; j < shape.points.size() && !committed; ++j) {
      ImGui::PushID(int(j));
      MapPoint& p = shape.points[j];
      // Points are stored relative to the shape's x and y but edited in the tile's pixels: with
      // shape.x = 4, a point at 3 shows as 7, and dragging it to 9 stores 5.
      float v[2] = {float(p.x + shape.x), float(p.y + shape.y)};
      ImGui::SetNextItemWidth(-FLT_MIN);
      if (ImGui::DragFloat2("##p", v, 0.1f, 0.0f, most, "%.0f")) {
        p.x = v[0] - shape.x;
        p.y = v[1] - shape.y;
      }
      Track();
      ImGui::PopID();
    }
    ImGui::TreePop();
  }
};

}  // namespace

// TileShapeOutline applies the flips, the turn and the offset in tile pixels; what is left here is
// to scale the points and move them to `origin` on the screen. An empty outline draws nothing.
void DrawCollisionShape(ImDrawList* draw, const MapObject& shape, int32_t tileWidth, int32_t tileHeight, bool flipX,
                        bool flipY, bool turn, int32_t yOffset, ImVec2 origin, ImVec2 scale, float thickness) {
  if (!draw) return;
  const std::vector<MapPoint> outline = TileShapeOutline(shape, tileWidth, tileHeight, flipX, flipY, turn, yOffset);
  if (outline.empty()) return;
  std::vector<ImVec2> points;
  points.reserve(outline.size());
  for (const MapPoint& p : outline)
    points.emplace_back(origin.x + scale.x * float(p.x), origin.y + scale.y * float(p.y));
  if (shape.kind == MapObject::kPoint) {
    // A point has no area to scale, so its dot's radius follows the line thickness: 4 at thickness
    // 2, and never under 2.
    draw->AddCircleFilled(points[0], std::max(2.0f * thickness, 2.0f), kCollisionOutline);
    return;
  }
  const int count = int(points.size());
  const bool polyline = shape.kind == MapObject::kPolyline;
  // AddConvexPolyFilled needs a convex outline, which rectangles, ellipses and triangles have. A
  // polygon of four or more points may be concave and gets its outline only.
  if (count >= 3 && !polyline &&
      (shape.kind == MapObject::kRectangle || shape.kind == MapObject::kEllipse || count == 3))
    draw->AddConvexPolyFilled(points.data(), count, kCollisionFill);
  draw->AddPolyline(points.data(), count, kCollisionOutline, polyline ? ImDrawFlags_None : ImDrawFlags_Closed,
                    thickness);
}

// Draws the active layer's shapes for the cells in sight. The step is the distance on screen from
// cell to cell, the scale the screen pixels for each tile pixel; they are separate because a
// tile's picture can differ in size from its cell.
void DrawCollisionOverlay(App& app, View* view, ImDrawList* draw, float originX, float originY, float stepX,
                          float stepY, float scaleX, float scaleY) {
  Session* map = view ? view->session : nullptr;
  if (!draw || !map || !map->Kind().Has(ContentPart::Map)) return;
  const Document* tiles = app.workspace.tileSets.LayerTileSet(*map->map, map->map->activeLayer);
  if (!tiles) return;
  const TileCollisionTable& table = tiles->tileCollisions;
  if (table.empty()) return;
  const TileMap& grid = map->map->liveMap;
  // Cells under 3 screen pixels either way are too small for shapes to be made out, so nothing is
  // drawn.
  if (float(grid.tileWidth) * scaleX < 3 || float(grid.tileHeight) * scaleY < 3) return;
  // The steps are divisors below; the negated tests reject 0, negative numbers and NaN alike.
  if (!(stepX > 0) || !(stepY > 0) || grid.width <= 0 || grid.height <= 0) return;
  const ImVec2 clipMin = draw->GetClipRectMin(), clipMax = draw->GetClipRectMax();
  // The range starts one column early, since a tile wider than its cell reaches into the next one.
  // With steps of 32, the origin at 0 and a clip from 100 to 300, the columns are 3 - 1 = 2 to 9.
  // Rows get one more at both ends, as a tall tile from the row below reaches up into view.
  const int32_t c0 =
      std::max(CollisionCellIndex(std::floor((double(clipMin.x) - originX) / stepX), grid.width) - 1, 0);
  const int32_t c1 = std::min(CollisionCellIndex(std::trunc((double(clipMax.x) - originX) / stepX), grid.width),
                              grid.width - 1);
  const int32_t r0 =
      std::max(CollisionCellIndex(std::floor((double(clipMin.y) - originY) / stepY), grid.height) - 1, 0);
  const int32_t r1 = std::min(CollisionCellIndex(std::trunc((double(clipMax.y) - originY) / stepY), grid.height) + 1,
                              grid.height - 1);
  const int32_t tw = std::max(grid.ArtWidth(), 1), th = std::max(grid.ArtHeight(), 1);
  // For 16-pixel cells and tiles 24 high this is -8: the shapes begin 8 tile pixels above the
  // cell's top.
  const int32_t yOffset = grid.tileHeight - th;  // tiles stand on the bottom of their cell
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c) {
      const TileCell cell = grid.At(c, r);
      // A negative tile is an empty cell. Tiles that have no entry in the table are passed over
      // next.
      if (cell.tile < 0) continue;
      const auto entry = table.find(cell.tile);
      if (entry == table.end()) continue;
      const ImVec2 origin(originX + float(c) * stepX, originY + float(r) * stepY);
      for (const MapObject& shape : entry->second)
        DrawCollisionShape(draw, shape, tw, th, cell.flipX != 0, cell.flipY != 0, cell.turn != 0, yOffset, origin,
                           ImVec2(scaleX, scaleY), 1.5f);
    }
}

// Runs from the header down to the rows and stops for this frame as soon as a step has changed the
// tile's shapes, because `own` points into the table as it was when looked up.
void DrawTileCollisionSection(App& app, Session& tileSet, const TileMap& map, int32_t tileCount, int32_t tilesPerRow,
                              float textureWidth, float textureHeight) {
  if (!tileSet.document) return;
  TileCollisionState& state = app.tilesets->collision;
  Document& doc = *tileSet.document;

  // The chosen tile: a brush of one tile, random painting not on.
  const int32_t tile = CollisionBrushTile(app, tileCount);
  // Null when the tile has no entry. An entry with an empty list is possible too, so hasShapes
  // checks both.
  std::vector<MapObject>* own = nullptr;
  if (tile >= 0)
    if (auto it = doc.tileCollisions.find(tile); it != doc.tileCollisions.end()) own = &it->second;
  const bool hasShapes = own && !own->empty();

  if (!CollisionHeader(doc, tile, own, hasShapes)) return;
  ImGui::Checkbox("Show on maps", &state.showCollisionOnMaps);
  TooltipIfHovered(
      "The active layer's tiles' collision shapes drawn over the map (square maps), and a red mark on the tiles\n"
      "here that have any.");
  if (tile < 0) {
    ImGui::TextWrapped("Choose one tile (the brush) to give it collision shapes.");
    return;
  }
  const TileShapesContext context{doc.tileCollisions, tile, &tileSet};

  const MagnifiedTile magnified =
      DrawMagnifiedTile(app, tileSet, map, tile, own, tilesPerRow, textureWidth, textureHeight);
  // After an added box or a shape button, the rows wait for the next frame, when `own` is looked
  // up again.
  if (DragCollisionBox(app, state, magnified, own, context)) return;
  if (CollisionShapeButtons(app, state, magnified, hasShapes, context)) return;
  if (!hasShapes) {
    ImGui::Text("Tile %u has no collision (nothing solid).", unsigned(tile));
    return;
  }
  // The tile's longer side is the upper limit for every field, so on a 16 x 32 tile x can be
  // dragged up to 32 as well.
  CollisionShapeRows rows{app, tileSet, doc, context, state.collisionEditBefore,
                          float(std::max(magnified.tw, magnified.th))};
  rows.Draw(*own);
}

}  // namespace qrl
