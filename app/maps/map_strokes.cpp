// Painting on a tile map with the mouse: the map's tool objects and the
// steps every map stroke shares (the press, the drag, the release and
// Escape), registered with the tool table (app/tools/canvas_tool.h).
#include "document/tile_set_assets.h"
#include "app/maps/map_strokes.h"
#include "app/content_kind.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/edit_state.h"
#include "app/map_objects/block_painting.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/map_cells.h"
#include "app/maps/map_layers.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/selection/selection_module.h"
#include "app/session.h"
#include "app/tilesets/tilesets_module.h"
#include "app/tools/canvas_tool.h"
#include "document/layer_placement.h"
#include "document/map_cells.h"
#include "paint/stroke_points.h"

namespace qrl {

// What the map strokes' steps reach: the map module (its panels' switches,
// layer lists and their steps), the tools' state (the stroke itself, the
// tool, the keys held), the edit state (the tile brush and the random
// tiles), the context (the status line, command lines, the sessions, the
// interface clock) and the modules made after the map module.
struct MapStrokeReach {
  explicit MapStrokeReach(MapModule& module)
      : maps(module),
        context(module.context_),
        tools(module.tools_),
        edit(module.edit_),
        mapObjects(*module.mapObjects_),
        tilesets(*module.tilesets_),
        selection(*module.selection_) {}
  MapModule& maps;
  ModuleContext& context;
  PaintTools& tools;
  EditState& edit;
  MapObjectModule& mapObjects;
  TileSetModule& tilesets;
  SelectionModule& selection;
};

namespace {

// ---- What the stroke asks of the other map tools ---------------------------
// The map object tool, automapping while drawing and the Tiles panel's
// attribute switches, each behind one small call.

// The map object tool's press on an object layer.
void StrokeObjectToolPress(const MapStrokeReach& reach, View* view, int32_t x, int32_t y, bool right) {
  reach.mapObjects.ObjectToolPress(view, x, y, right ? 1 : 0);
}
// Runs the chosen rules map over the cells the stroke changed (and the rules
// map's AutomappingRadius around them) while automapping while drawing is on,
// quietly: its own undo step "Automap" when it changed cells.
void StrokeAutomapWhileDrawing(const MapStrokeReach& reach, Session& s, const IntRect& changed) {
  if (!reach.tilesets.automap.automapWhileDrawing) return;
  Session* rules = reach.tilesets.AutomapRulesFor(s);
  if (!rules) return;
  std::string error;
  reach.tilesets.RunAutomap(error, s, *rules, changed, true);
}
// The Tiles panel's "paint attributes only" and "paint tiles, keep attributes".
void StrokeTilesPanelSwitches(const MapStrokeReach& reach, bool& attributesOnly, bool& keepAttributes) {
  attributesOnly = reach.maps.tilesPanel.paintAttributesOnly;
  keepAttributes = reach.maps.tilesPanel.keepCellAttributes;
}

// ---------------------------------------------------------------------------

constexpr IntRect kNoStrokeCells{0, 0, -1, -1};

// The map of the press held, or null.
Session* StrokeSession(const MapStrokeReach& reach) {
  Session* session = reach.tools.StrokeSession();
  return session && SurfaceOf(*session) == ToolSurface::Map ? session : nullptr;
}

const MapLayerInfo* StrokeActiveRecord(const Session& s) {
  const MapData& map = *s.map;
  if (map.activeLayer < 0 || size_t(map.activeLayer) >= map.layers.size()) return nullptr;
  return &map.layers[size_t(map.activeLayer)];
}

// The cell of the active layer under canvas pixel (x, y), and whether that
// pixel lies on the layer's map; `lx`, `ly` receive the layer pixel.
struct CellUnderPointer {
  Point cell;
  bool onMap = false;
  int32_t lx = 0, ly = 0;
};
CellUnderPointer StrokeCellAt(const MapStrokeReach& reach, const Session& s, int32_t x, int32_t y) {
  CellUnderPointer out;
  out.lx = x;
  out.ly = y;
  out.onMap = reach.maps.CanvasToLayerCell(s, out.lx, out.ly);
  const TileMap& m = s.map->liveMap;
  const MapCell cell = m.shape.PixelToCell(m.tileWidth, m.tileHeight, m.height, out.lx, out.ly);
  out.cell = {cell.x, cell.y};
  return out;
}

const Selection* StrokeSelection(const Session& s) { return s.selection.Empty() ? nullptr : &s.selection; }

// Tells the renderer about the cells painted since it was last told.
void MarkStrokePending(Session& s, CellJournal& journal) {
  MarkMapLayerChanged(*s.map, s.map->activeLayer, journal.pendingRect);
  journal.pendingRect = kNoStrokeCells;
  ++s.editCounter;
}

bool IsRectangleTool(Tool tool) { return tool == Tool::Rectangle || tool == Tool::FilledRectangle; }

// The cells of the box between two cells, in row order: all of them when
// `filled`, else its border.
std::vector<Point> StrokeBoxCells(Point a, Point b, bool filled) {
  const int32_t x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  const int32_t y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  std::vector<Point> out;
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x)
      if (filled || y == y0 || y == y1 || x == x0 || x == x1) out.push_back({x, y});
  return out;
}

// The layer index a scroll drag with the switch on takes: from the top, the
// first shown layer that repeats or lies under the canvas pixel; the active
// one when none does.
int32_t LayerUnderPointer(const Session& s, int32_t x, int32_t y) {
  const MapData& map = *s.map;
  for (int32_t i = int32_t(map.layers.size()) - 1; i >= 0; --i) {
    const MapLayerInfo& layer = map.layers[size_t(i)];
    if (!layer.visible) continue;
    if (layer.wrap) return i;
    const TileMap* grid = map.LayerGrid(i);
    if (!grid) continue;
    int32_t ox = 0, oy = 0;
    MapLayerOffset(map.layers, i, ox, oy);
    const int64_t lx = int64_t(x) + ox, ly = int64_t(y) + oy;
    const MapPixel size = grid->shape.PixelSize(grid->tileWidth, grid->tileHeight, grid->width, grid->height);
    if (lx >= 0 && ly >= 0 && lx < size.x && ly < size.y) return i;
  }
  return map.activeLayer;
}

// The selection modes of a selection stroke (0 replace, 1 add, 2 take away,
// 3 overlap) as ApplySelectionChange numbers them.
int SelectionChangeMode(int32_t strokeMode) {
  switch (strokeMode) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 1;
    default: return 0;
  }
}

// The block position that holds a cell, for a stamp of `step` cells
// (rounding towards minus infinity).
int32_t StrokeFloorDivide(int32_t a, int32_t b) {
  b = std::max(1, b);
  return a >= 0 ? a / b : -((-int64_t(a) + b - 1) / b);
}
Point StrokeBlockPosition(Point step, Point cell) {
  return {StrokeFloorDivide(cell.x, step.x), StrokeFloorDivide(cell.y, step.y)};
}

// The right button (or Pick colour) over a block map: the placement there
// becomes the block (or chunk) brush.
void StrokePickUpPlacement(const MapStrokeReach& reach, Session& s, Point pos, bool chunks) {
  const MapLayerInfo* layer = StrokeActiveRecord(s);
  if (!layer) return;
  int32_t across = 0, down = 0;
  layer->blocks.GridSize(s.map->liveMap.width, s.map->liveMap.height, across, down);
  if (chunks) {
    const int32_t blocksAcross = across, blocksDown = down;
    layer->chunks.GridSize(blocksAcross, blocksDown, across, down);
  }
  if (pos.x < 0 || pos.y < 0 || pos.x >= across || pos.y >= down) return;
  const std::vector<BlockPlacement>& list = chunks ? layer->chunkPlacements : layer->blockPlacements;
  const size_t i = size_t(pos.y) * size_t(across) + size_t(pos.x);
  const BlockPlacement p = i < list.size() ? list[i] : BlockPlacement{};
  (chunks ? reach.mapObjects.blockPainting.chunkBrush : reach.mapObjects.blockPainting.blockBrush) = p;
  if (p.block < 0) {
    reach.context.SetStatus(chunks
                                ? "Picked up plain blocks: the left button now breaks chunk placements into blocks."
                                : "Picked up plain cells: the left button now breaks placements into cells.");
    return;
  }
  reach.context.SetStatus(std::string("Picked up ") + (chunks ? "chunk " : "block ") + std::to_string(p.block) +
                          (p.flipX ? ", flipped across" : "") + (p.flipY ? ", flipped down" : "") + ".");
}

// The release of a block-placement stroke: the rectangle tools place now;
// blocks placed inside chunks may change the chunks; one undo step.
void StrokeEndBlockPlacement(const MapStrokeReach& reach, Session& s) {
  MapStroke& stroke = reach.tools.mapStroke;
  const Tool tool = reach.tools.tool;
  if (IsRectangleTool(tool))
    reach.mapObjects.PlaceBlocksInRect(s, stroke.start, stroke.current, tool == Tool::FilledRectangle);
  stroke.journal = CellJournal::For(s.map->liveMap);
  const MapLayerInfo* layer = StrokeActiveRecord(s);
  const bool saved = stroke.savedActive >= 0 && size_t(stroke.savedActive) < stroke.savedLayers.size();
  if (!stroke.blockChunks && layer && layer->IsBlockMap() && layer->chunks.width > 0 && layer->chunks.height > 0 &&
      saved)
    reach.mapObjects.EditChunkEveryCopy(s, stroke.savedLayers[size_t(stroke.savedActive)].blockPlacements);
  std::vector<MapLayerInfo> before = std::move(stroke.savedLayers);
  stroke.savedLayers.clear();
  stroke.mode = MapStrokeMode::Tile;
  std::vector<MapLayerInfo> after = reach.maps.GatherMapLayers(s);
  if (after == before) return;  // nothing placed
  // The stroke placed as it went: the layers go back as they were at the
  // press and come again as one step of the map-layers scope.
  const int32_t afterActive = s.map->activeLayer;
  reach.maps.SetMapLayers(s, std::move(before), stroke.savedActive);
  reach.context.UndoAround(cmd::UndoScope::MapLayers, &s, stroke.blockChunks ? "Place chunks" : "Place blocks", {},
                           [&] { reach.maps.SetMapLayers(s, std::move(after), afterActive); });
}

// The stroke's brush stamped at a cell of the active layer (one of a stamp's
// variations, staggered on staggered maps); true when a cell changed.
bool StampStrokeBrush(const MapStrokeReach& reach, Session& s, int32_t x, int32_t y) {
  MapStroke& stroke = reach.tools.mapStroke;
  const TileBrush brush = StrokeBrushVariationAt(reach.maps, stroke.brush, x, y);
  const PlacedBrush placed = StaggeredBrushAt(brush, s.map->liveMap.shape, x, y);
  return StampBrush(s.map->liveMap, placed.brush, placed.x, placed.y, &stroke.journal, StrokeSelection(s));
}

// A stroke of `mode` starts at the press: it goes on while the button is held.
void BeginMapStroke(const MapStrokeReach& reach, const ToolEvent& e, MapStrokeMode mode) {
  MapStroke& stroke = reach.tools.mapStroke;
  stroke.mode = mode;
  stroke.rightButton = e.right;
  reach.tools.strokeActive = true;
  reach.tools.strokeView = e.view;
  reach.tools.strokeButton = e.right ? 1 : 0;
}

// ---- The kinds of map stroke -------------------------------------------------
// What the press started decides what the drag, the release and Escape do,
// whatever the tool: one entry a kind, in the order of MapStrokeMode.

struct MapStrokeKind {
  // Each pointer position while the button is held (a canvas pixel).
  void (*drag)(const MapStrokeReach&, Session&, Point);
  // The release, after the stroke is marked ended.
  void (*release)(const MapStrokeReach&, Session&);
  // Escape: what the stroke changed goes back.
  void (*cancel)(const MapStrokeReach&, Session&);
};

// The cells the stroke changed go back as they were at the press.
void PutBackStrokeCells(const MapStrokeReach& reach, Session& s) {
  const CellJournal& journal = reach.tools.mapStroke.journal;
  if (journal.touchedRect.Empty()) return;
  const CellDelta delta = journal.MakeDelta(s.map->liveMap.cells);
  ApplyCellDelta(s.map->liveMap.cells, delta);
  MarkMapLayerChanged(*s.map, s.map->activeLayer, journal.touchedRect);
}

void NothingToPutBack(const MapStrokeReach&, Session&) {}

// The cell under the pointer becomes the stroke's current cell.
Point FollowCell(const MapStrokeReach& reach, Session& s, Point p) {
  const Point cell = StrokeCellAt(reach, s, p.x, p.y).cell;
  reach.tools.mapStroke.current = cell;
  return cell;
}

// The one undo step of a tile or terrain stroke, then what a committed
// stroke sets off: a block map's other copies of its blocks, and automapping
// while drawing.
void CommitStrokeCells(const MapStrokeReach& reach, Session& s) {
  MapStroke& stroke = reach.tools.mapStroke;
  const Tool tool = reach.tools.tool;
  CellJournal journal = std::move(stroke.journal);
  stroke.journal = CellJournal::For(s.map->liveMap);
  const bool tileStroke = stroke.mode == MapStrokeMode::Tile;
  const std::string label = stroke.mode == MapStrokeMode::Terrain ? "Paint terrain"
                            : IsRectangleTool(tool)               ? "Rectangle of tiles"
                            : tool == Tool::Fill                  ? "Fill tiles"
                                                                  : "Paint tiles";
  stroke.mode = MapStrokeMode::Tile;
  if (!PushMapCellStep(s.undo, *s.map, s.editCounter, journal, label, true)) return;
  s.Head().changed = true;
  if (tileStroke && ActiveLayerIsBlockMap(s)) reach.mapObjects.EditBlockEveryCopy(s, journal);
  StrokeAutomapWhileDrawing(reach, s, journal.touchedRect);
}

// Tile: the brush stamped along the pointer's path (the rectangle tools
// fill their box at the release).
void TileDrag(const MapStrokeReach& reach, Session& s, Point p) {
  MapStroke& stroke = reach.tools.mapStroke;
  const Point cell = FollowCell(reach, s, p);
  if (IsRectangleTool(reach.tools.tool) || cell == stroke.lastPainted) return;
  bool changed = false;
  if (stroke.brush.width == 1 && stroke.brush.height == 1) {
    std::vector<Point> line{stroke.lastPainted};
    LinePoints(stroke.lastPainted, cell, line);
    for (const Point& q : line) changed = StampStrokeBrush(reach, s, q.x, q.y) || changed;
  } else {
    changed = StampStrokeBrush(reach, s, cell.x, cell.y);
  }
  if (changed) MarkStrokePending(s, stroke.journal);
  stroke.lastPainted = cell;
}
void TileRelease(const MapStrokeReach& reach, Session& s) {
  MapStroke& stroke = reach.tools.mapStroke;
  const Tool tool = reach.tools.tool;
  if (IsRectangleTool(tool) &&
      FillRectWithBrush(s.map->liveMap, stroke.start.x, stroke.start.y, stroke.current.x, stroke.current.y,
                        stroke.brush, tool == Tool::FilledRectangle, &stroke.journal, StrokeSelection(s)))
    MarkStrokePending(s, stroke.journal);
  CommitStrokeCells(reach, s);
}

// Layer scroll: the active layer's scroll follows the drag.
void ScrollDrag(const MapStrokeReach& reach, Session& s, Point p) {
  const MapStroke& stroke = reach.tools.mapStroke;
  const int32_t active = s.map->activeLayer;
  if (active < 0 || size_t(active) >= s.map->layers.size()) return;
  MapLayerInfo& layer = s.map->layers[size_t(active)];
  const int32_t sx = stroke.scrollStartX + (stroke.scrollPointerX - p.x);
  const int32_t sy = stroke.scrollStartY + (stroke.scrollPointerY - p.y);
  if (sx == layer.scrollX && sy == layer.scrollY) return;
  layer.scrollX = sx;
  layer.scrollY = sy;
  MarkMapLayerChanged(*s.map, active, kNoStrokeCells);
  ++s.editCounter;
}
void ScrollRelease(const MapStrokeReach&, Session& s) {
  s.Head().changed = true;
}
void ScrollCancel(const MapStrokeReach& reach, Session& s) {
  // The layer goes back where the press found it.
  const MapStroke& stroke = reach.tools.mapStroke;
  const int32_t active = s.map->activeLayer;
  if (active < 0 || size_t(active) >= s.map->layers.size()) return;
  s.map->layers[size_t(active)].scrollX = stroke.scrollStartX;
  s.map->layers[size_t(active)].scrollY = stroke.scrollStartY;
  MarkMapLayerChanged(*s.map, active, kNoStrokeCells);
}

// Object drag: the map object tool's drag (app/map_objects/map_object_tool.cpp).
void ObjectDragStep(const MapStrokeReach& reach, Session&, Point p) { reach.mapObjects.DragMapObject(p.x, p.y); }
void ObjectRelease(const MapStrokeReach& reach, Session& s) {
  reach.tools.mapStroke.mode = MapStrokeMode::Tile;
  reach.mapObjects.FinishObjectDrag(s);
}
void ObjectCancel(const MapStrokeReach& reach, Session& s) {
  PutBackStrokeCells(reach, s);
  reach.mapObjects.CancelObjectDrag(s);
}

// Selection: a box or a lasso over cells, applied at the release.
void SelectionDrag(const MapStrokeReach& reach, Session& s, Point p) {
  MapStroke& stroke = reach.tools.mapStroke;
  const Point cell = FollowCell(reach, s, p);
  if (!(stroke.lassoPoints.back() == cell)) stroke.lassoPoints.push_back(cell);
}
void SelectionRelease(const MapStrokeReach& reach, Session& s) {
  MapStroke& stroke = reach.tools.mapStroke;
  const bool click = stroke.start == stroke.current && stroke.lassoPoints.size() < 2;
  const std::vector<Point> points = std::move(stroke.lassoPoints);
  stroke.lassoPoints.clear();
  stroke.mode = MapStrokeMode::Tile;
  if (click && stroke.selectionMode != 0) return;
  const int32_t w = s.map->liveMap.width, h = s.map->liveMap.height;
  const bool box = reach.tools.tool != Tool::SelectLasso;
  Selection selection;
  if (!click && box)
    selection = Selection::Rectangle(stroke.start.x, stroke.start.y, stroke.current.x, stroke.current.y, w, h);
  else if (!click && points.size() >= 3)
    selection = Selection::FromPolygon(points, w, h);
  reach.selection.ApplySelectionChange(s, std::move(selection), SelectionChangeMode(stroke.selectionMode),
                                       box ? "Select box" : "Select lasso");
}

// Pick-up: the cells between the press and the release become the brush.
void PickUpDrag(const MapStrokeReach& reach, Session& s, Point p) { FollowCell(reach, s, p); }
void PickUpRelease(const MapStrokeReach& reach, Session& s) {
  MapStroke& stroke = reach.tools.mapStroke;
  stroke.journal = CellJournal::For(s.map->liveMap);
  stroke.mode = MapStrokeMode::Tile;
  TileBrush brush =
      TileBrush::FromMapArea(s.map->liveMap, stroke.start.x, stroke.start.y, stroke.current.x, stroke.current.y);
  reach.edit.randomTilesOn = false;
  char text[160];
  if (reach.tools.shiftHeld) {
    std::fill(brush.cells.begin(), brush.cells.end(), EmptyTileCell());
    std::snprintf(text, sizeof text, "A clear brush, %d x %d cells: the left button erases that much at a time.",
                  int(brush.width), int(brush.height));
  } else if (brush.width == 1 && brush.height == 1) {
    if (brush.cells[0].IsEmpty())
      std::snprintf(text, sizeof text, "Picked up an empty cell: the left button now erases.");
    else
      std::snprintf(text, sizeof text, "Picked up tile %d.", int(brush.cells[0].tile));
  } else {
    std::snprintf(text, sizeof text, "Picked up a %d x %d tile brush. X and Y flip it.", int(brush.width),
                  int(brush.height));
  }
  reach.edit.tileBrush = std::move(brush);
  reach.context.SetStatus(text);
}

// Terrain: the chosen terrain painted along the pointer's path (the
// rectangle tools paint their box at the release).
void TerrainDrag(const MapStrokeReach& reach, Session& s, Point p) {
  MapStroke& stroke = reach.tools.mapStroke;
  const Point cell = FollowCell(reach, s, p);
  if (IsRectangleTool(reach.tools.tool) || cell == stroke.lastPainted) return;
  std::vector<Point> line{stroke.lastPoint};
  LinePoints(stroke.lastPoint, cell, line);
  reach.tilesets.PaintTerrainAt(s, line);
  stroke.lastPoint = stroke.lastPainted = cell;
}
void TerrainRelease(const MapStrokeReach& reach, Session& s) {
  const MapStroke& stroke = reach.tools.mapStroke;
  const Tool tool = reach.tools.tool;
  if (IsRectangleTool(tool))
    reach.tilesets.PaintTerrainAt(s, StrokeBoxCells(stroke.start, stroke.current, tool == Tool::FilledRectangle));
  CommitStrokeCells(reach, s);
}

// Block placement: blocks (or chunks) placed along the pointer's path (the
// rectangle tools place their box at the release).
void BlockDrag(const MapStrokeReach& reach, Session& s, Point p) {
  MapStroke& stroke = reach.tools.mapStroke;
  const Point pos = StrokeBlockPosition(reach.mapObjects.BlockPaintStep(s), StrokeCellAt(reach, s, p.x, p.y).cell);
  stroke.current = pos;
  if (IsRectangleTool(reach.tools.tool) || pos == stroke.lastPoint) return;
  std::vector<Point> line{stroke.lastPoint};
  LinePoints(stroke.lastPoint, pos, line);
  for (const Point& q : line) reach.mapObjects.PlaceBlocksInRect(s, q, q, true);
  stroke.lastPoint = pos;
}
void BlockCancel(const MapStrokeReach& reach, Session& s) {
  MapStroke& stroke = reach.tools.mapStroke;
  PutBackStrokeCells(reach, s);
  reach.maps.SetMapLayers(s, std::vector<MapLayerInfo>(stroke.savedLayers), stroke.savedActive);
}

const MapStrokeKind& KindOf(MapStrokeMode mode) {
  static const std::array<MapStrokeKind, 7> kinds{{
      {TileDrag, TileRelease, PutBackStrokeCells},            // Tile
      {ScrollDrag, ScrollRelease, ScrollCancel},              // LayerScroll
      {ObjectDragStep, ObjectRelease, ObjectCancel},          // ObjectDrag
      {SelectionDrag, SelectionRelease, PutBackStrokeCells},  // Selection
      {PickUpDrag, PickUpRelease, NothingToPutBack},          // PickUp
      {TerrainDrag, TerrainRelease, PutBackStrokeCells},      // Terrain
      {BlockDrag, StrokeEndBlockPlacement, BlockCancel},      // BlockPlacement
  }};
  return kinds[std::min(size_t(mode), kinds.size() - 1)];
}

// The release of the stroke under way on `s`: it ends, the random tiles move
// on, and its kind finishes it. Also the end of a press that acts at once.
void EndMapStroke(const MapStrokeReach& reach, Session& s) {
  if (!reach.tools.strokeActive) return;
  reach.tools.strokeActive = false;
  reach.tools.strokeView = nullptr;
  ++reach.edit.randomTileCounter;
  KindOf(reach.tools.mapStroke.mode).release(reach, s);
}

// ---- The press -----------------------------------------------------------------

// What the active layer does with a press before any tool: a layer showing
// another map refuses painting, "Scroll by dragging the map" scrolls the
// layer under the pointer, a locked layer refuses painting, an object layer
// hands the press to the map object tool and an image layer refuses it. True
// when the press was taken there. `picks`: the tool only reads cells (a
// layer showing another map lets it); `paints`: the tool changes cells (a
// locked layer refuses it).
bool LayerTakesPress(const MapStrokeReach& reach, const ToolEvent& e, bool picks, bool paints) {
  Session& s = *e.session;
  const bool left = !e.right;
  const MapLayerInfo* layer = StrokeActiveRecord(s);
  if (layer && layer->shownMapId != 0 && !reach.maps.layersPanel.scrollByDragging && left && !picks) {
    reach.context.SetStatus(kShownMapLayerText);
    return true;
  }
  // "Scroll by dragging the map": the layer under the pointer becomes active
  // and follows the drag.
  if (left && reach.maps.layersPanel.scrollByDragging) {
    const int32_t target = LayerUnderPointer(s, e.point.x, e.point.y);
    if (target != s.map->activeLayer) s.map->SetActiveLayer(target);
    layer = StrokeActiveRecord(s);
    MapStroke& stroke = reach.tools.mapStroke;
    stroke.scrollPointerX = e.point.x;
    stroke.scrollPointerY = e.point.y;
    stroke.scrollStartX = layer ? layer->scrollX : 0;
    stroke.scrollStartY = layer ? layer->scrollY : 0;
    BeginMapStroke(reach, e, MapStrokeMode::LayerScroll);
    return true;
  }
  if (left && paints) {
    const std::string locked = MapLayerLockMessage(s);
    if (!locked.empty()) {
      reach.context.SetStatus(locked);
      return true;
    }
  }
  if (layer && layer->IsObjectLayer()) {
    StrokeObjectToolPress(reach, e.view, e.point.x, e.point.y, e.right);
    return true;
  }
  if (layer && layer->IsImageLayer()) {
    reach.context.SetStatus(kImageLayerText);
    return true;
  }
  return false;
}

// What every tool that paints or picks up shares after the layer: the
// warning outside a scrolled layer's map, the tile set it needs, Alt's tile
// edit, the stroke's start and brush, blocks placed (or picked up) on a
// block map, and the right button (or a tool that `picks`) picking the cells
// up into the brush. True when the press was taken there.
bool PaintPressTaken(const MapStrokeReach& reach, const ToolEvent& e, const CellUnderPointer& at, bool picks,
                     bool warnOutside) {
  Session& s = *e.session;
  MapStroke& stroke = reach.tools.mapStroke;
  const bool left = !e.right;
  if (!at.onMap && left && warnOutside)
    reach.context.SetStatus("That's outside this layer's map (it's scrolled): scroll it back, or turn on Wrap.");
  if (!reach.context.TileSets().LayerTileSet(*s.map, s.map->activeLayer)) {
    reach.context.SetStatus("This layer's tile set isn't open, so there are no tiles to paint with.");
    return true;
  }
  if (reach.tools.altHeld && left) {
    reach.maps.EditTileAt(e.view, at.lx, at.ly);
    return true;
  }
  const Point cell = at.cell;
  stroke.start = stroke.current = stroke.lastPainted = stroke.lastPoint = cell;
  stroke.journal = CellJournal::For(s.map->liveMap);
  StrokeTilesPanelSwitches(reach, reach.edit.tileBrush.attributesOnly, reach.edit.tileBrush.keepAttributes);
  stroke.brush = reach.maps.EffectiveMapBrush();
  const bool pickUp = e.right || picks;
  if (StrokeCanPaintBlocks(reach.maps, s) && !reach.edit.tileBrush.attributesOnly) {
    const Point pos = StrokeBlockPosition(reach.mapObjects.BlockPaintStep(s), cell);
    const bool chunks = reach.mapObjects.CanPaintChunks(s);
    if (pickUp) {
      StrokePickUpPlacement(reach, s, pos, chunks);
      return true;
    }
    stroke.savedLayers = reach.maps.GatherMapLayers(s);
    stroke.savedActive = s.map->activeLayer;
    stroke.start = stroke.current = stroke.lastPoint = pos;
    stroke.blockChunks = chunks;
    BeginMapStroke(reach, e, MapStrokeMode::BlockPlacement);
    if (!IsRectangleTool(reach.tools.tool)) reach.mapObjects.PlaceBlocksInRect(s, pos, pos, true);
    return true;
  }
  if (pickUp) {
    BeginMapStroke(reach, e, MapStrokeMode::PickUp);
    return true;
  }
  return false;
}

// The press of a tool that paints cells, up to where the tool's own work
// starts; false when the press was taken before. `at` receives the cell.
bool PaintingPressGoesOn(const MapStrokeReach& reach, const ToolEvent& e, bool warnOutside, CellUnderPointer& at) {
  if (LayerTakesPress(reach, e, false, true)) return false;
  at = StrokeCellAt(reach, *e.session, e.point.x, e.point.y);
  return !PaintPressTaken(reach, e, at, false, warnOutside);
}

// Terrain paints instead of the tile brush while a terrain is chosen (and
// "paint attributes only" is off).
bool PaintsTerrain(const MapStrokeReach& reach, const Session& s) {
  return !reach.edit.tileBrush.attributesOnly && reach.tilesets.TerrainPaintsOn(s);
}

// ---- The map tools ---------------------------------------------------------------

// The tile brush (Freehand and every tool without a map tool of its own):
// stamps at the press and along the drag, or paints the chosen terrain.
void BrushPress(const MapStrokeReach& reach, const ToolEvent& e) {
  CellUnderPointer at;
  if (!PaintingPressGoesOn(reach, e, true, at)) return;
  Session& s = *e.session;
  if (PaintsTerrain(reach, s)) {
    BeginMapStroke(reach, e, MapStrokeMode::Terrain);
    reach.tilesets.PaintTerrainAt(s, {at.cell});
    return;
  }
  BeginMapStroke(reach, e, MapStrokeMode::Tile);
  if (StampStrokeBrush(reach, s, at.cell.x, at.cell.y)) MarkStrokePending(s, reach.tools.mapStroke.journal);
}

// Rectangle and Filled rectangle: the box between the press and the release,
// filled with the brush (or the terrain) at the release.
void BoxPress(const MapStrokeReach& reach, const ToolEvent& e) {
  CellUnderPointer at;
  if (!PaintingPressGoesOn(reach, e, false, at)) return;
  BeginMapStroke(reach, e, PaintsTerrain(reach, *e.session) ? MapStrokeMode::Terrain : MapStrokeMode::Tile);
}

// Fill: the cells joined to the pressed one and equal to it take the brush
// (or the terrain), one step at once.
void FillPress(const MapStrokeReach& reach, const ToolEvent& e) {
  CellUnderPointer at;
  if (!PaintingPressGoesOn(reach, e, false, at)) return;
  Session& s = *e.session;
  MapStroke& stroke = reach.tools.mapStroke;
  const Point cell = at.cell;
  if (PaintsTerrain(reach, s)) {
    BeginMapStroke(reach, e, MapStrokeMode::Terrain);
    // The cells joined to the clicked one and equal to it, in row order.
    const Selection area = SelectSimilar(s.map->liveMap, cell.x, cell.y, true);
    std::vector<Point> cells;
    for (int32_t y = area.bounds.y0; y <= area.bounds.y1; ++y)
      for (int32_t x = area.bounds.x0; x <= area.bounds.x1; ++x)
        if (area.Selected(x, y)) cells.push_back({x, y});
    reach.tilesets.PaintTerrainAt(s, cells);
    EndMapStroke(reach, s);
    return;
  }
  BeginMapStroke(reach, e, MapStrokeMode::Tile);
  if (FloodFillWithBrush(s.map->liveMap, cell.x, cell.y, stroke.brush, &stroke.journal, StrokeSelection(s)))
    MarkStrokePending(s, stroke.journal);
  EndMapStroke(reach, s);
}

// Pick colour: the cells between the press and the release (or a block map's
// placement under the pointer) become the brush.
void PickPress(const MapStrokeReach& reach, const ToolEvent& e) {
  if (LayerTakesPress(reach, e, true, false)) return;
  PaintPressTaken(reach, e, StrokeCellAt(reach, *e.session, e.point.x, e.point.y), true, false);
}

// The selection tools' press up to the cell: false when it was taken before
// (the right button picks the cells up, as every tool's does).
bool SelectionPressGoesOn(const MapStrokeReach& reach, const ToolEvent& e, Point& cell) {
  if (LayerTakesPress(reach, e, false, false)) return false;
  const CellUnderPointer at = StrokeCellAt(reach, *e.session, e.point.x, e.point.y);
  if (e.right) {
    PaintPressTaken(reach, e, at, false, true);
    return false;
  }
  cell = at.cell;
  return true;
}

// How a selection made now changes the one there, by the keys held: 0
// replace, 1 add (Shift), 2 take away (Alt), 3 keep the overlap (both).
int32_t SelectionModeOfKeys(const MapStrokeReach& reach) {
  const bool shift = reach.tools.shiftHeld, alt = reach.tools.altHeld;
  return shift && alt ? 3 : shift ? 1 : alt ? 2 : 0;
}

// Select rectangle and Select lasso: a box or a lasso over cells.
void SelectPress(const MapStrokeReach& reach, const ToolEvent& e) {
  Point cell;
  if (!SelectionPressGoesOn(reach, e, cell)) return;
  MapStroke& stroke = reach.tools.mapStroke;
  stroke.start = stroke.current = cell;
  stroke.lassoPoints = {cell};
  stroke.selectionMode = SelectionModeOfKeys(reach);
  BeginMapStroke(reach, e, MapStrokeMode::Selection);
}

// The magic wand: the cells like the pressed one selected at once.
void WandPress(const MapStrokeReach& reach, const ToolEvent& e) {
  Point cell;
  if (!SelectionPressGoesOn(reach, e, cell)) return;
  static constexpr const char* kModes[] = {"replace", "add", "\"take away\"", "overlap"};
  reach.context.RunCommandLine("select.wand x=" + std::to_string(cell.x) + " y=" + std::to_string(cell.y) +
                               " joined=" + (reach.tools.wandJoined ? "true" : "false") + " mode=" +
                               kModes[SelectionModeOfKeys(reach)]);
}

// Every map tool follows the stroke its press started and ends it at the
// release; none keeps anything across frames to forget at Escape.
void FollowMapStroke(const MapStrokeReach& reach, const ToolEvent& e) {
  KindOf(reach.tools.mapStroke.mode).drag(reach, *e.session, e.point);
}
bool ReleaseMapStroke(const MapStrokeReach& reach, const ToolEvent& e) {
  EndMapStroke(reach, *e.session);
  return true;
}

// A map tool's moments, each bound to what the map strokes reach.
template <void (*Press)(const MapStrokeReach&, const ToolEvent&)>
CanvasTool MapTool(const MapStrokeReach& reach, Tool tool, bool paints) {
  CanvasTool t = ToolActingAtPress(tool, Reaching<Press>(reach));
  t.paints = paints;
  t.drag = Reaching<FollowMapStroke>(reach);
  t.release = Reaching<ReleaseMapStroke>(reach);
  return t;
}

// ---- The steps every map stroke shares -------------------------------------------

// An event of the stroke under way (its view's map and the stroke's button),
// with the interface clock as the picture tools' events carry it.
bool StrokeEvent(const MapStrokeReach& reach, Point p, ToolEvent& e) {
  Session* s = StrokeSession(reach);
  if (!s) return false;
  e = {reach.tools.strokeView, s, s->document.get(), nullptr, p, reach.tools.mapStroke.rightButton,
       reach.context.UiTime()};
  return true;
}

// The current tool's object on a map.
const CanvasTool& CurrentMapTool(const MapStrokeReach& reach) {
  return reach.context.CanvasTools().Find(ToolSurface::Map, reach.tools.tool);
}

// The surface's steps, which go on to the current tool's object in the table.
void PressMap(const MapStrokeReach& reach, View* view, Point p, bool right) {
  Session* s = view ? view->session : nullptr;
  if (!s || SurfaceOf(*s) != ToolSurface::Map || reach.tools.strokeActive) return;
  EnsureMapLayer(*s);
  CurrentMapTool(reach).press({view, s, s->document.get(), nullptr, p, right, reach.context.UiTime()});
}

void DragMap(const MapStrokeReach& reach, Point p) {
  ToolEvent e;
  if (StrokeEvent(reach, p, e)) CurrentMapTool(reach).drag(e);
}

void ReleaseMap(const MapStrokeReach& reach) {
  ToolEvent e;
  if (StrokeEvent(reach, reach.tools.strokeCurrent, e)) CurrentMapTool(reach).release(e);
}

// Escape, or the stroke's view closing: every cell the stroke changed goes
// back and no step remains.
void AbandonMapStroke(const MapStrokeReach& reach) {
  Session* sp = StrokeSession(reach);
  MapStroke& stroke = reach.tools.mapStroke;
  if (sp) {
    Session& s = *sp;
    KindOf(stroke.mode).cancel(reach, s);
    ++s.editCounter;
    stroke.journal = CellJournal::For(s.map->liveMap);
  }
  stroke.mode = MapStrokeMode::Tile;
  stroke.savedLayers.clear();
  stroke.lassoPoints.clear();
  reach.tools.strokeActive = false;
  reach.tools.strokeView = nullptr;
}

}  // namespace

void RegisterMapTools(ModuleContext& context, MapModule& maps) {
  const MapStrokeReach reach(maps);
  for (int32_t n = 0; n < kToolCount; ++n)
    context.AddCanvasTool(ToolSurface::Map, MapTool<BrushPress>(reach, Tool(n), true));
  context.AddCanvasTool(ToolSurface::Map, MapTool<BoxPress>(reach, Tool::Rectangle, true));
  context.AddCanvasTool(ToolSurface::Map, MapTool<BoxPress>(reach, Tool::FilledRectangle, true));
  context.AddCanvasTool(ToolSurface::Map, MapTool<FillPress>(reach, Tool::Fill, true));
  context.AddCanvasTool(ToolSurface::Map, MapTool<PickPress>(reach, Tool::PickColour, false));
  context.AddCanvasTool(ToolSurface::Map, MapTool<SelectPress>(reach, Tool::SelectRectangle, false));
  context.AddCanvasTool(ToolSurface::Map, MapTool<SelectPress>(reach, Tool::SelectLasso, false));
  context.AddCanvasTool(ToolSurface::Map, MapTool<WandPress>(reach, Tool::MagicWand, false));
  ToolSurfaceSteps steps;
  steps.press = Reaching<PressMap>(reach);
  steps.drag = Reaching<DragMap>(reach);
  steps.release = Reaching<ReleaseMap>(reach);
  steps.abandon = Reaching<AbandonMapStroke>(reach);
  context.SetToolSurfaceSteps(ToolSurface::Map, steps);
}

void MapModule::ReachLaterModules(MapObjectModule& mapObjects, TileSetModule& tilesets, SelectionModule& selection) {
  mapObjects_ = &mapObjects;
  tilesets_ = &tilesets;
  selection_ = &selection;
}

void MapModule::MapStrokeEnd(Session& session) { EndMapStroke(MapStrokeReach(*this), session); }
bool MapModule::StampMapBrushAt(Session& session, int32_t x, int32_t y) {
  return StampStrokeBrush(MapStrokeReach(*this), session, x, y);
}

// What the brush preview shares with the stroke (map_strokes.h).
TileBrush StrokeBrushVariationAt(const MapModule& maps, const TileBrush& brush, int32_t x, int32_t y) {
  return maps.mapObjects_->BrushVariationAt(brush, x, y);
}
bool StrokeCanPaintBlocks(const MapModule& maps, const Session& session) {
  return maps.mapObjects_->CanPaintBlocks(session);
}

std::vector<Session*> MapsDrawnFrom(const MapModule& maps, const Session& tileSet) {
  std::vector<Session*> drawing;
  for (const auto& owned : maps.Context().Sessions()) {
    Session* s = owned.get();
    if (!s->Kind().Has(ContentPart::Map)) continue;
    if (s->map->DrawsFrom(tileSet.tileSetHandle)) drawing.push_back(s);
  }
  return drawing;
}

}  // namespace qrl
