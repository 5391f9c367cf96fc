// Painting on a tile map with the mouse: the press, the drag, the release and
// Escape of one map stroke (app/map_strokes.h).
#include "app/map_strokes.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/map_cells.h"
#include "app/map_layers.h"
#include "document/layer_placement.h"
#include "document/map_cells.h"
#include "paint/stroke_points.h"

namespace qrl {

namespace {

// ---- What the stroke asks of the other map tools ---------------------------
// The map object tool, automapping while drawing and the Tiles panel's
// attribute switches, each behind one small call.

// The map object tool's press on an object layer.
void StrokeObjectToolPress(App& app, View* view, int32_t x, int32_t y, bool right) {
  // The buttons are numbered as in tools.strokeButton: 0 left, 1 right.
  app.ObjectToolPress(view, x, y, right ? 1 : 0);
}
// Runs the chosen rules map over the cells the stroke changed (and the rules
// map's AutomappingRadius around them) while automapping while drawing is on,
// quietly: its own undo step "Automap" when it changed cells.
void StrokeAutomapWhileDrawing(App& app, Session& s, const IntRect& changed) {
  if (!app.automap.automapWhileDrawing) return;
  Session* rules = app.AutomapRulesFor(s);
  if (!rules) return;
  std::string error;
  app.RunAutomap(error, s, *rules, changed, true);
}
// The Tiles panel's "paint attributes only" and "paint tiles, keep attributes".
void StrokeTilesPanelSwitches(const App& app, bool& attributesOnly, bool& keepAttributes) {
  attributesOnly = app.tilesPanel.paintAttributesOnly;
  keepAttributes = app.tilesPanel.keepCellAttributes;
}

// ---------------------------------------------------------------------------

constexpr IntRect kNoStrokeCells{0, 0, -1, -1};

// Gives null between strokes, as ending or cancelling one clears strokeView, and also when the
// session is no tile map. MapStrokeUpdate and CancelMapStroke depend on this check.
Session* StrokeSession(const App& app) {
  const View* view = app.tools.strokeView;
  Session* session = view ? view->session : nullptr;
  return session && session->isTileMap ? session : nullptr;
}

// Null when no layer is active or the index is out of range. The pointer goes into the layers
// vector, so fetch it again after anything that changes the layers.
const MapLayerInfo* StrokeActiveRecord(const Session& s) {
  const MapData& map = s.map;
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
CellUnderPointer StrokeCellAt(const App& app, const Session& s, int32_t x, int32_t y) {
  CellUnderPointer out;
  out.lx = x;
  out.ly = y;
  // Turns lx and ly from canvas pixels into layer pixels in place, so it has to run before
  // PixelToCell uses them.
  out.onMap = app.CanvasToLayerCell(s, out.lx, out.ly);
  const TileMap& m = s.map.liveMap;
  const MapCell cell = m.shape.PixelToCell(m.tileWidth, m.tileHeight, m.height, out.lx, out.ly);
  out.cell = {cell.x, cell.y};
  return out;
}

const Selection* StrokeSelection(const Session& s) { return s.selection.Empty() ? nullptr : &s.selection; }

// Tells the renderer about the cells painted since it was last told.
void MarkStrokePending(Session& s, CellJournal& journal) {
  // The pending area is reported and then emptied, so the next report covers only newer cells. The
  // journal's touchedRect is left alone: it covers the whole stroke, and cancelling and
  // automapping need it.
  MarkMapLayerChanged(s.map, s.map.activeLayer, journal.pendingRect);
  journal.pendingRect = kNoStrokeCells;
  ++s.editCounter;
}

bool IsRectangleTool(Tool tool) { return tool == Tool::Rectangle || tool == Tool::FilledRectangle; }

// The cells of the box between two cells, in row order: all of them when
// `filled`, else its border.
std::vector<Point> StrokeBoxCells(Point a, Point b, bool filled) {
  const int32_t x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  const int32_t y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  // The corners may come in any order, as they were sorted above. From (0, 0) to (2, 2) this gives
  // 9 cells when filled and 8 for the border.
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
  const MapData& map = s.map;
  for (int32_t i = int32_t(map.layers.size()) - 1; i >= 0; --i) {
    const MapLayerInfo& layer = map.layers[size_t(i)];
    if (!layer.visible) continue;
    // A layer that repeats covers every pixel, so there is no need to look at its size or offset.
    if (layer.wrap) return i;
    const TileMap* grid = map.LayerGrid(i);
    if (!grid) continue;
    int32_t ox = 0, oy = 0;
    MapLayerOffset(map.layers, i, ox, oy);
    // Worked out in 64 bits so that a large scroll offset can't overflow the sum.
    const int64_t lx = int64_t(x) + ox, ly = int64_t(y) + oy;
    const MapPixel size = grid->shape.PixelSize(grid->tileWidth, grid->tileHeight, grid->width, grid->height);
    if (lx >= 0 && ly >= 0 && lx < size.x && ly < size.y) return i;
  }
  return map.activeLayer;
}

// The selection modes of a selection stroke (0 replace, 1 add, 2 take away,
// 3 overlap) as ApplySelectionChange numbers them.
int SelectionChangeMode(int32_t strokeMode) {
  // The two numberings differ in all but 0: add goes from 1 to 2, take away from 2 to 3 and
  // overlap from 3 to 1. Passing the stroke's number on unchanged would apply the wrong operation.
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
  // With b = 4, cells -1 to -4 give -1 and cell -5 gives -2. Plain division would give 0 for -1
  // and so put cells left of the map into the first block. The 64-bit step allows the smallest
  // 32-bit number to be negated.
  return a >= 0 ? a / b : -((-int64_t(a) + b - 1) / b);
}
Point StrokeBlockPosition(Point step, Point cell) {
  return {StrokeFloorDivide(cell.x, step.x), StrokeFloorDivide(cell.y, step.y)};
}

// The right button (or Pick colour) over a block map: the placement there
// becomes the block (or chunk) brush.
void StrokePickUpPlacement(App& app, Session& s, Point pos, bool chunks) {
  const MapLayerInfo* layer = StrokeActiveRecord(s);
  if (!layer) return;
  int32_t across = 0, down = 0;
  layer->blocks.GridSize(s.map.liveMap.width, s.map.liveMap.height, across, down);
  if (chunks) {
    // The chunk grid is counted in blocks, not cells, so the block counts go in and the chunk
    // counts replace them in `across` and `down`.
    const int32_t blocksAcross = across, blocksDown = down;
    layer->chunks.GridSize(blocksAcross, blocksDown, across, down);
  }
  if (pos.x < 0 || pos.y < 0 || pos.x >= across || pos.y >= down) return;
  const std::vector<BlockPlacement>& list = chunks ? layer->chunkPlacements : layer->blockPlacements;
  const size_t i = size_t(pos.y) * size_t(across) + size_t(pos.x);
  // Placements are stored row by row: with 5 across, position (3, 2) is entry 13. The list may be
  // shorter than the grid, and a missing entry counts as the default placement.
  const BlockPlacement p = i < list.size() ? list[i] : BlockPlacement{};
  (chunks ? app.blockPainting.chunkBrush : app.blockPainting.blockBrush) = p;
  // A number below 0 means no placement. It is still taken as the brush, and painting with it
  // removes placements.
  if (p.block < 0) {
    app.SetStatus(chunks ? "Picked up plain blocks: the left button now breaks chunk placements into blocks."
                         : "Picked up plain cells: the left button now breaks placements into cells.");
    return;
  }
  app.SetStatus(std::string("Picked up ") + (chunks ? "chunk " : "block ") + std::to_string(p.block) +
                (p.flipX ? ", flipped across" : "") + (p.flipY ? ", flipped down" : "") + ".");
}

// The release of a block-placement stroke: the rectangle tools place now;
// blocks placed inside chunks may change the chunks; one undo step.
void StrokeEndBlockPlacement(App& app, Session& s) {
  MapStroke& stroke = app.mapStroke;
  const Tool tool = app.tools.tool;
  if (IsRectangleTool(tool)) app.PlaceBlocksInRect(s, stroke.start, stroke.current, tool == Tool::FilledRectangle);
  // Block placement is undone through the saved layers and not cell by cell, so the journal starts
  // empty again.
  stroke.journal = CellJournal::For(s.map.liveMap);
  const MapLayerInfo* layer = StrokeActiveRecord(s);
  const bool saved = stroke.savedActive >= 0 && size_t(stroke.savedActive) < stroke.savedLayers.size();
  // Only for blocks painted on a layer that also has chunks. The block placements from before the
  // stroke are handed over as the state to compare with.
  if (!stroke.blockChunks && layer && layer->IsBlockMap() && layer->chunks.width > 0 && layer->chunks.height > 0 &&
      saved)
    app.EditChunkEveryCopy(s, stroke.savedLayers[size_t(stroke.savedActive)].blockPlacements);
  // Moved out only now, because the chunk update above still reads savedLayers.
  std::vector<MapLayerInfo> before = std::move(stroke.savedLayers);
  stroke.savedLayers.clear();
  stroke.mode = MapStrokeMode::Tile;
  if (app.GatherMapLayers(s) == before) return;  // nothing placed
  app.PushMapLayersStep(s, stroke.blockChunks ? "Place chunks" : "Place blocks", std::move(before), stroke.savedActive);
}

}  // namespace

// The stand-ins the brush preview shares with the stroke (map_strokes.h).
TileBrush StrokeBrushVariationAt(const App& app, const TileBrush& brush, int32_t x, int32_t y) {
  return app.BrushVariationAt(brush, x, y);
}
bool StrokeCanPaintBlocks(const App& app, const Session& session) { return app.CanPaintBlocks(session); }

std::vector<Session*> MapsDrawnFrom(const App& app, const Session& tileSet) {
  std::vector<Session*> maps;
  for (const auto& owned : app.sessions) {
    Session* s = owned.get();
    if (!s->isTileMap) continue;
    // A map counts through its own tile set or through the tile set of one of its layers. The loop
    // stops at the first match, so each map is listed once.
    bool draws = s->map.tileSetId == tileSet.id;
    for (int32_t i = 0; !draws && i < int32_t(s->map.layers.size()); ++i)
      draws = app.LayerTileSet(*s, i) == &tileSet;
    if (draws) maps.push_back(s);
  }
  return maps;
}

bool App::StampMapBrushAt(Session& session, int32_t x, int32_t y) {
  // The variation is chosen anew for each stamped cell. The counter stays the same during a
  // stroke, so stamping a cell again within it gives the same variation.
  const TileBrush brush = StrokeBrushVariationAt(*this, mapStroke.brush, x, y);
  const PlacedBrush placed = StaggeredBrushAt(brush, session.map.liveMap.shape, x, y);
  // On a staggered map the brush and its position may have been adjusted, so the placed values are
  // used from here on. The result tells whether a cell changed, and callers report to the renderer
  // only then.
  return StampBrush(session.map.liveMap, placed.brush, placed.x, placed.y, &mapStroke.journal,
                    StrokeSelection(session));
}

// Decides from the layer, tool, button and keys what the press starts, and stores it as the
// stroke's mode for MapStrokeUpdate and MapStrokeEnd. The order of the tests matters: an earlier
// one hides the later ones. A press that is refused returns before `begin`, so strokeActive stays
// false and the drag and release that follow do nothing.
void App::MapStrokeBegin(View* view, int32_t x, int32_t y, bool rightButton) {
  Session* sp = view ? view->session : nullptr;
  // A second button pressed during a stroke is ignored, so it can't overwrite the state of the
  // stroke under way.
  if (!sp || !sp->isTileMap || !sp->document || tools.strokeActive) return;
  Session& s = *sp;
  EnsureMapLayer(s);
  MapStroke& stroke = mapStroke;
  const Tool tool = tools.tool;
  const bool left = !rightButton;
  const bool shift = tools.shiftHeld, alt = tools.altHeld;
  // The mode and strokeActive are set together here. The calls to MapStrokeEnd further down need
  // this first, because it returns at once when no stroke is active.
  auto begin = [&](MapStrokeMode mode) {
    stroke.mode = mode;
    stroke.rightButton = rightButton;
    tools.strokeActive = true;
    tools.strokeView = view;
    tools.strokeButton = rightButton ? 1 : 0;
  };

  // A layer showing another map is painted on that map.
  const MapLayerInfo* layer = StrokeActiveRecord(s);
  if (layer && layer->shownMapId != 0 && !mapLayers.scrollByDragging && left && tool != Tool::PickColour) {
    SetStatus(kShownMapLayerText);
    return;
  }
  // "Scroll by dragging the map": the layer under the pointer becomes active
  // and follows the drag.
  if (left && mapLayers.scrollByDragging) {
    const int32_t target = LayerUnderPointer(s, x, y);
    if (target != s.map.activeLayer) s.map.SetActiveLayer(target);
    // Fetched again because the active layer may just have changed. Its scroll position at the
    // press is kept for the drag's arithmetic and for cancelling.
    layer = StrokeActiveRecord(s);
    stroke.scrollPointerX = x;
    stroke.scrollPointerY = y;
    stroke.scrollStartX = layer ? layer->scrollX : 0;
    stroke.scrollStartY = layer ? layer->scrollY : 0;
    begin(MapStrokeMode::LayerScroll);
    return;
  }
  const bool selects = tool == Tool::SelectRectangle || tool == Tool::SelectLasso || tool == Tool::MagicWand;
  // The lock stops only presses that would change the layer: picking up with the right button or
  // Pick colour and selecting still work on a locked one.
  if (left && tool != Tool::PickColour && !selects) {
    const std::string locked = MapLayerLockMessage(s);
    if (!locked.empty()) {
      SetStatus(locked);
      return;
    }
  }
  if (layer && layer->IsObjectLayer()) {
    StrokeObjectToolPress(*this, view, x, y, rightButton);
    return;
  }
  if (layer && layer->IsImageLayer()) {
    SetStatus(kImageLayerText);
    return;
  }

  const CellUnderPointer at = StrokeCellAt(*this, s, x, y);
  const Point cell = at.cell;
  if (left && selects) {
    if (tool == Tool::MagicWand) {
      const char* mode = shift && alt ? "overlap" : shift ? "add" : alt ? "\"take away\"" : "replace";
      // The wand needs no drag, so it runs as a command and starts no stroke. "take away" carries
      // its own quotes because the command line would otherwise split it at the space.
      RunCommandLine("select.wand x=" + std::to_string(cell.x) + " y=" + std::to_string(cell.y) +
                     " joined=" + (tools.wandJoined ? "true" : "false") + " mode=" + mode);
      return;
    }
    stroke.start = stroke.current = cell;
    stroke.lassoPoints = {cell};
    // Both keys together are tested first, or Shift alone would win and overlap could never be
    // chosen.
    stroke.selectionMode = shift && alt ? 3 : shift ? 1 : alt ? 2 : 0;
    begin(MapStrokeMode::Selection);
    return;
  }

  if (!at.onMap && left && !IsRectangleTool(tool) && tool != Tool::Fill && tool != Tool::PickColour)
    SetStatus("That's outside this layer's map (it's scrolled): scroll it back, or turn on Wrap.");
  if (!LayerTileSet(s, s.map.activeLayer)) {
    SetStatus("This layer's tile set isn't open, so there are no tiles to paint with.");
    return;
  }
  // Comes after the selection tools, for which Alt means take away. The tile is looked up by layer
  // pixel, not by canvas pixel.
  if (alt && left) {
    EditTileAt(view, at.lx, at.ly);
    return;
  }

  stroke.start = stroke.current = stroke.lastPainted = stroke.lastPoint = cell;
  stroke.journal = CellJournal::For(s.map.liveMap);
  // The panel's switches go into the brush before the stroke takes its own brush on the next line.
  StrokeTilesPanelSwitches(*this, edit.tileBrush.attributesOnly, edit.tileBrush.keepAttributes);
  stroke.brush = EffectiveMapBrush();
  // Tested before the plain pick-up, so that on a block map the right button picks up a placement
  // instead of cells. A brush that paints attributes only goes past this and works on single
  // cells.
  if (StrokeCanPaintBlocks(*this, s) && !edit.tileBrush.attributesOnly) {
    const Point pos = StrokeBlockPosition(BlockPaintStep(s), cell);
    const bool chunks = CanPaintChunks(s);
    if (rightButton || tool == Tool::PickColour) {
      StrokePickUpPlacement(*this, s, pos, chunks);
      return;
    }
    // Saved before the first placement: the undo step, the comparison at the release and
    // cancelling all need the layers as they were.
    stroke.savedLayers = GatherMapLayers(s);
    stroke.savedActive = s.map.activeLayer;
    // From here these points count blocks or chunks, not cells, and replace the cell positions set
    // above.
    stroke.start = stroke.current = stroke.lastPoint = pos;
    stroke.blockChunks = chunks;
    begin(MapStrokeMode::BlockPlacement);
    if (!IsRectangleTool(tool)) PlaceBlocksInRect(s, pos, pos, true);
    return;
  }
  // Nothing is picked up yet: the drag may stretch an area, and MapStrokeEnd takes the brush from
  // it.
  if (rightButton || tool == Tool::PickColour) {
    begin(MapStrokeMode::PickUp);
    return;
  }
  if (!edit.tileBrush.attributesOnly && TerrainPaintsOn(s)) {
    begin(MapStrokeMode::Terrain);
    if (tool == Tool::Fill) {
      // The cells joined to the clicked one and equal to it, in row order.
      const Selection area = SelectSimilar(s.map.liveMap, cell.x, cell.y, true);
      std::vector<Point> cells;
      for (int32_t y = area.bounds.y0; y <= area.bounds.y1; ++y)
        for (int32_t x = area.bounds.x0; x <= area.bounds.x1; ++x)
          if (area.Selected(x, y)) cells.push_back({x, y});
      PaintTerrainAt(s, cells);
      // A fill is complete with the press. Ending the stroke here makes its undo step, and the
      // later release finds no active stroke.
      MapStrokeEnd(s);
      return;
    }
    if (!IsRectangleTool(tool)) PaintTerrainAt(s, {cell});
    return;
  }
  begin(MapStrokeMode::Tile);
  if (tool == Tool::Fill) {
    if (FloodFillWithBrush(s.map.liveMap, cell.x, cell.y, stroke.brush, &stroke.journal, StrokeSelection(s)))
      MarkStrokePending(s, stroke.journal);
    MapStrokeEnd(s);
    return;
  }
  // The rectangle tools change no cells until the release, when the second corner is known.
  if (IsRectangleTool(tool)) return;
  if (StampMapBrushAt(s, cell.x, cell.y)) MarkStrokePending(s, stroke.journal);
}

void App::MapStrokeUpdate(int32_t x, int32_t y) {
  Session* sp = StrokeSession(*this);
  if (!tools.strokeActive || !sp) return;
  Session& s = *sp;
  MapStroke& stroke = mapStroke;
  if (stroke.mode == MapStrokeMode::LayerScroll) {
    const int32_t active = s.map.activeLayer;
    if (active >= 0 && size_t(active) < s.map.layers.size()) {
      MapLayerInfo& layer = s.map.layers[size_t(active)];
      // Always worked out from the press, so no rounding or lost move adds up. A pointer that goes
      // from 100 to 110 with a start of 0 gives -10.
      const int32_t sx = stroke.scrollStartX + (stroke.scrollPointerX - x);
      const int32_t sy = stroke.scrollStartY + (stroke.scrollPointerY - y);
      if (sx != layer.scrollX || sy != layer.scrollY) {
        layer.scrollX = sx;
        layer.scrollY = sy;
        // The empty area says that no cell changed, only the layer's position.
        MarkMapLayerChanged(s.map, active, kNoStrokeCells);
        ++s.editCounter;
      }
    }
    return;
  }
  if (stroke.mode == MapStrokeMode::ObjectDrag) {
    DragMapObject(x, y);
    return;
  }
  const Point cell = StrokeCellAt(*this, s, x, y).cell;
  if (stroke.mode == MapStrokeMode::BlockPlacement) {
    const Point pos = StrokeBlockPosition(BlockPaintStep(s), cell);
    stroke.current = pos;
    // `current` is already updated here, because the rectangle tools read it at the release.
    if (IsRectangleTool(tools.tool) || pos == stroke.lastPoint) return;
    // A quick drag jumps over positions between two mouse moves; the line fills them in.
    std::vector<Point> line{stroke.lastPoint};
    LinePoints(stroke.lastPoint, pos, line);
    for (const Point& p : line) PlaceBlocksInRect(s, p, p, true);
    stroke.lastPoint = pos;
    return;
  }
  stroke.current = cell;
  const Tool tool = tools.tool;
  switch (stroke.mode) {
    case MapStrokeMode::Selection:
      // The press stored the first point, so there is always a last one to compare with. Repeats
      // are dropped, which keeps a click that never leaves its cell at one point.
      if (!(stroke.lassoPoints.back() == cell)) stroke.lassoPoints.push_back(cell);
      return;
    case MapStrokeMode::PickUp:
    case MapStrokeMode::BlockPlacement:
      return;
    case MapStrokeMode::Terrain:
      if (IsRectangleTool(tool) || cell == stroke.lastPainted) return;
      {
        std::vector<Point> line{stroke.lastPoint};
        LinePoints(stroke.lastPoint, cell, line);
        PaintTerrainAt(s, line);
      }
      stroke.lastPoint = stroke.lastPainted = cell;
      return;
    default:
      break;
  }
  if (IsRectangleTool(tool) || cell == stroke.lastPainted) return;
  bool changed = false;
  if (stroke.brush.width == 1 && stroke.brush.height == 1) {
    std::vector<Point> line{stroke.lastPainted};
    LinePoints(stroke.lastPainted, cell, line);
    // The stamp call stands before `|| changed` on purpose. The other way round, the first changed
    // cell would stop the rest of the line from being painted.
    for (const Point& p : line) changed = StampMapBrushAt(s, p.x, p.y) || changed;
  } else {
    // A larger brush is stamped only where the pointer is, with no line in between.
    changed = StampMapBrushAt(s, cell.x, cell.y);
  }
  if (changed) MarkStrokePending(s, stroke.journal);
  stroke.lastPainted = cell;
}

void App::MapStrokeEnd(Session& s) {
  if (!tools.strokeActive) return;
  tools.strokeActive = false;
  tools.strokeView = nullptr;
  // Moves the seed on for every kind of stroke, so the next one can take other variations and
  // random tiles.
  ++edit.randomTileCounter;
  MapStroke& stroke = mapStroke;
  const Tool tool = tools.tool;
  switch (stroke.mode) {
    case MapStrokeMode::LayerScroll:
      if (s.document) s.document->changed = true;
      return;
    case MapStrokeMode::ObjectDrag:
      stroke.mode = MapStrokeMode::Tile;
      FinishObjectDrag(s);
      return;
    case MapStrokeMode::BlockPlacement:
      StrokeEndBlockPlacement(*this, s);
      return;
    case MapStrokeMode::Selection: {
      // A drag that leaves the cell and returns has more than one point, so it isn't taken for a
      // click.
      const bool click = stroke.start == stroke.current && stroke.lassoPoints.size() < 2;
      const std::vector<Point> points = std::move(stroke.lassoPoints);
      stroke.lassoPoints.clear();
      stroke.mode = MapStrokeMode::Tile;
      // A plain click goes on with an empty selection in replace mode, which deselects. With Shift
      // or Alt held it leaves the selection alone.
      if (click && stroke.selectionMode != 0) return;
      const int32_t w = s.map.liveMap.width, h = s.map.liveMap.height;
      const bool box = tool != Tool::SelectLasso;
      Selection selection;
      if (!click && box)
        selection = Selection::Rectangle(stroke.start.x, stroke.start.y, stroke.current.x, stroke.current.y, w, h);
      else if (!click && points.size() >= 3)
        selection = Selection::FromPolygon(points, w, h);
      ApplySelectionChange(s, std::move(selection), SelectionChangeMode(stroke.selectionMode),
                           box ? "Select box" : "Select lasso");
      return;
    }
    case MapStrokeMode::PickUp: {
      stroke.journal = CellJournal::For(s.map.liveMap);
      stroke.mode = MapStrokeMode::Tile;
      TileBrush brush =
          TileBrush::FromMapArea(s.map.liveMap, stroke.start.x, stroke.start.y, stroke.current.x, stroke.current.y);
      edit.randomTilesOn = false;
      char text[160];
      // Shift is read at the release, not at the press. The brush keeps the size of the dragged
      // area, but each cell becomes empty, so it erases.
      if (tools.shiftHeld) {
        std::fill(brush.cells.begin(), brush.cells.end(), EmptyTileCell());
        std::snprintf(text, sizeof text,
                      "A clear brush, %d x %d cells: the left button erases that much at a time.", int(brush.width),
                      int(brush.height));
      } else if (brush.width == 1 && brush.height == 1) {
        if (brush.cells[0].IsEmpty())
          std::snprintf(text, sizeof text, "Picked up an empty cell: the left button now erases.");
        else
          std::snprintf(text, sizeof text, "Picked up tile %d.", int(brush.cells[0].tile));
      } else {
        std::snprintf(text, sizeof text, "Picked up a %d x %d tile brush. X and Y flip it.", int(brush.width),
                      int(brush.height));
      }
      edit.tileBrush = std::move(brush);
      SetStatus(text);
      return;
    }
    default:
      break;
  }
  // A tile or terrain stroke.
  if (stroke.mode == MapStrokeMode::Terrain) {
    if (IsRectangleTool(tool))
      PaintTerrainAt(s, StrokeBoxCells(stroke.start, stroke.current, tool == Tool::FilledRectangle));
  } else if (IsRectangleTool(tool) &&
      FillRectWithBrush(s.map.liveMap, stroke.start.x, stroke.start.y, stroke.current.x, stroke.current.y,
                        stroke.brush, tool == Tool::FilledRectangle, &stroke.journal, StrokeSelection(s)))
    MarkStrokePending(s, stroke.journal);
  // Taken out of the stroke, which gets an empty journal at once, so a finished stroke leaves no
  // cells behind for a later cancel to put back.
  CellJournal journal = std::move(stroke.journal);
  stroke.journal = CellJournal::For(s.map.liveMap);
  // Read, like the label, before the mode is set back to Tile below; afterwards a terrain stroke
  // would look like a tile stroke.
  const bool tileStroke = stroke.mode == MapStrokeMode::Tile;
  const std::string label = stroke.mode == MapStrokeMode::Terrain ? "Paint terrain"
                            : IsRectangleTool(tool)               ? "Rectangle of tiles"
                            : tool == Tool::Fill                  ? "Fill tiles"
                                                                  : "Paint tiles";
  stroke.mode = MapStrokeMode::Tile;
  // Without a step on the undo list the map isn't marked as changed, and neither block copies nor
  // automapping follow.
  if (!PushMapCellStep(s.undo, s.map, s.editCounter, journal, label, true)) return;
  if (s.document) s.document->changed = true;
  if (tileStroke && ActiveLayerIsBlockMap(s)) EditBlockEveryCopy(s, journal);
  // Runs last, so that its own undo step lies above the stroke's and undoing once takes back only
  // what automapping did. It gets the area of the whole stroke.
  StrokeAutomapWhileDrawing(*this, s, journal.touchedRect);
}

void App::CancelMapStroke() {
  Session* sp = StrokeSession(*this);
  MapStroke& stroke = mapStroke;
  if (tools.strokeActive && sp) {
    Session& s = *sp;
    if (stroke.mode == MapStrokeMode::LayerScroll) {
      // The layer goes back where the press found it.
      const int32_t active = s.map.activeLayer;
      if (active >= 0 && size_t(active) < s.map.layers.size()) {
        s.map.layers[size_t(active)].scrollX = stroke.scrollStartX;
        s.map.layers[size_t(active)].scrollY = stroke.scrollStartY;
        MarkMapLayerChanged(s.map, active, kNoStrokeCells);
      }
    } else if (stroke.mode != MapStrokeMode::PickUp && !stroke.journal.touchedRect.Empty()) {
      // Cells already painted are put back through the journal, and no undo step is made.
      // touchedRect is used because the pending area was emptied at each report.
      const CellDelta delta = stroke.journal.MakeDelta(s.map.liveMap.cells);
      ApplyCellDelta(s.map.liveMap.cells, delta);
      MarkMapLayerChanged(s.map, s.map.activeLayer, stroke.journal.touchedRect);
    }
    if (stroke.mode == MapStrokeMode::ObjectDrag) CancelObjectDrag(s);
    if (stroke.mode == MapStrokeMode::BlockPlacement)
      SetMapLayers(s, std::vector<MapLayerInfo>(stroke.savedLayers), stroke.savedActive);
    ++s.editCounter;
    stroke.journal = CellJournal::For(s.map.liveMap);
  }
  // Outside the test above, so the stroke's state is cleared even when its view or map is gone.
  // The random tile counter isn't moved on, so the same press tried again takes the same
  // variation.
  stroke.mode = MapStrokeMode::Tile;
  stroke.savedLayers.clear();
  stroke.lassoPoints.clear();
  tools.strokeActive = false;
  tools.strokeView = nullptr;
}

}  // namespace qrl
