#include "app/maps/map_kind_edit.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/brush_actions.h"
#include "app/kind_edit_steps.h"
#include "app/layer_steps.h"
#include "app/maps/map_layers.h"
#include "app/maps/map_strokes.h"
#include "app/maps/maps_module.h"
#include "app/maps/new_map.h"
#include "app/module.h"
#include "app/selection/clipboard_rgba.h"
#include "app/selection/selection_module.h"
#include "app/session.h"
#include "app/strokes/strokes_module.h"
#include "document/map_cells.h"
#include "document/map_picture.h"
#include "document/tile_set_assets.h"
#include "platform/settings.h"
#include "tilemap/tile_map.h"

namespace qrl {

namespace {

// Writes the brush into the selected cells of the live map, as one map step
// when a cell changed; true when one did.
bool FillSelectedCells(MapModule& maps, Session& s, const std::string& label, const TileBrush& mapBrush) {
  CellJournal journal = CellJournal::For(s.map->liveMap);
  if (!FillAreaWithBrush(s.map->liveMap, s.selection, mapBrush, &journal)) return false;
  maps.PushMapUndo(s, std::move(journal), label);
  return true;
}

// The map's active layer refuses cell fills and deletes, saying why.
bool MapLayerRefusesFill(const ModuleContext& context, const Session& s) {
  const std::string refusal =
      TileLayerRefusal(s, "This is an object layer: select and delete its objects with the Object tool, or choose a "
                          "tile layer.");
  if (!refusal.empty()) context.SetStatus(refusal);
  return !refusal.empty();
}

// The selected cells emptied, as one step.
bool DeleteSelectedCells(const SelectionReach& reach, Session& s, const std::string& label) {
  if (s.selection.Empty() || !MapToEdit(&s, reach.strokes.tools)) return true;
  EnsureMapLayer(s);
  if (MapLayerRefusesFill(reach.context, s)) return false;
  TileBrush empty;
  empty.cells = {EmptyTileCell()};
  FillSelectedCells(reach.maps, s, label, empty);
  return true;
}

// The selected cells painted with the tile brush, as one step.
bool FillSelectedCellsWithBrush(const SelectionReach& reach, Session& s) {
  if (s.selection.Empty() || !MapToEdit(&s, reach.strokes.tools)) return true;
  EnsureMapLayer(s);
  if (MapLayerRefusesFill(reach.context, s)) return false;
  FillSelectedCells(reach.maps, s, "Fill selection", reach.maps.EffectiveMapBrush());
  ++reach.strokes.edit.randomTileCounter;
  reach.context.SetStatus("Filled the selection with the tile brush.");
  return true;
}

// The selected cells made the tile brush, the unselected ones in its box
// empty.
void SelectedCellsToBrush(const SelectionReach& reach, Session& s) {
  const IntRect r = s.selection.bounds;
  TileBrush brush = TileBrush::FromMapArea(s.map->liveMap, r.x0, r.y0, r.x1, r.y1);
  const int32_t x0 = std::max(std::min(r.x0, r.x1), 0), y0 = std::max(std::min(r.y0, r.y1), 0);
  for (int32_t y = 0; y < brush.height; ++y)
    for (int32_t x = 0; x < brush.width; ++x)
      if (!s.selection.Selected(x0 + x, y0 + y)) brush.cells[size_t(y) * brush.width + x] = EmptyTileCell();
  EditState& edit = reach.strokes.edit;
  edit.tileBrush = std::move(brush);
  edit.randomTilesOn = false;
  reach.context.SetStatus("The selected cells are the tile brush (" + std::to_string(edit.tileBrush.width) + " x " +
                          std::to_string(edit.tileBrush.height) + ").");
}

// The cells like the one at (x, y), joined to it or anywhere.
void SelectSimilarCells(const SelectionReach& reach, Session& session, int x, int y, int mode) {
  reach.selection.ApplySelectionChange(
      session, SelectSimilar(session.map->liveMap, x, y, reach.strokes.tools.wandJoined), mode, "Magic wand");
}

// A tile map copies as one picture: the whole map drawn as the canvas shows
// it, each layer in its colours. The drawn pixels are released again
// whatever happens after drawing.
void CopyMapToClipboard(const SelectionReach& reach, Session& s) {
  const ModuleContext& context = reach.context;
  MapModule& maps = reach.maps;
  StrokeModule& strokes = reach.strokes;
  CanvasHead& d = s.Head();
  const std::vector<Rgb> shown = context.ShownPalette(context.ActiveView());
  const std::vector<MapLayerInfo> layers = s.map->GatheredLayers();
  const Document* tiles = context.TileSets().Find(s.map->tileSet);
  const uint8_t clear = tiles ? tiles->seeThrough : d.seeThrough;
  const MapLayerColours colours = maps.OwnLayerColours(s, layers, shown, clear);
  std::vector<uint8_t> rgba;
  if (colours.Any()) {
    std::string refusal = MapPictureSizeRefusal(d.width, d.height);
    if (refusal.empty()) refusal = MapColoursRefusal(layers);
    if (!refusal.empty()) {
      context.SetStatus(refusal);
      return;
    }
    std::vector<std::vector<uint8_t>> store;
    std::vector<uint32_t> words;
    FlattenMapLayersInColour(layers, d.width, d.height, maps.FlattenLayerSheets(s, store), shown, clear, colours,
                             words, &d.copper);
    if (!context.UserSettings().png_transparent_index && size_t(d.seeThrough) < shown.size())
      for (uint32_t& word : words)
        if (word == 0) word = PackRgba(shown[d.seeThrough], 255);
    rgba = ColoursToClipboardRgba(words);
  } else {
    std::string error;
    std::vector<uint8_t> flat;
    if (!maps.MapToOnePicture(s, flat, error)) {
      context.SetStatus(error);
      return;
    }
    rgba = NumbersToClipboardRgba(std::vector<int32_t>(flat.begin(), flat.end()), shown, d.seeThrough,
                                  context.UserSettings().png_transparent_index);
  }
  if (BrushPickedUp(strokes.tools)) UseBuiltInBrush(strokes.tools, strokes.tools.paint.brushSize);
  s.selection = Selection();
  const bool put = PutClipboardRgba(strokes.edit, rgba, uint32_t(d.width), uint32_t(d.height));
  if (put) strokes.edit.clipboardPicture = true;
  context.SetStatus(put ? "Copied the map, as this canvas shows it, to the clipboard." : kCopyFailed);
}

// The brush keys and menu items act on the tile brush.
void TurnTileBrush(const ModuleContext& context, MapModule& maps, const Session& session, BrushTurn how) {
  switch (how) {
    case BrushTurn::FlipAcross: maps.FlipMapBrushX(session); break;
    case BrushTurn::FlipDown: maps.FlipMapBrushY(session); break;
    case BrushTurn::QuarterTurn:
      if (!maps.TurnMapBrush(session))
        context.SetStatus("The tile brush can't turn on this map: its cells aren't square, or its rows are staggered.");
      break;
  }
}

// A tile map and the tile set of its active layer are each other's pair.
Session* TileSetOfActiveLayer(const MapModule& maps, const Session& map) {
  return maps.LayerTileSet(map, map.map->activeLayer);
}

}  // namespace

const KindEditSteps& MapEditSteps() {
  static const KindEditSteps steps{.surface = ToolSurface::Map,
                                   .noNewLayer = "Tile maps have no layers: paint them with tiles.",
                                   .noPastedLayer = "Tile maps have no layers: paste onto the tile set instead.",
                                   .noPlacedLayer = "Tile maps have no layers: put pictures on the tile set instead.",
                                   .noBranch = "Branching works on pictures (a map's history stays with the map).",
                                   .noSparePage = "The spare page isn't available from a tile map.",
                                   .deleteSelection = DeleteSelectedCells,
                                   .fillSelection = FillSelectedCellsWithBrush,
                                   .selectionToBrush = SelectedCellsToBrush,
                                   .magicWand = SelectSimilarCells,
                                   .copy = CopyMapToClipboard,
                                   .turnBrush = TurnTileBrush,
                                   .sparePair = TileSetOfActiveLayer};
  return steps;
}

}  // namespace qrl
