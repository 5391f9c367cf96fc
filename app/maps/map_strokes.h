#pragma once
// One painting stroke on a tile map at a time, across all views: what a press
// on a map view started, followed until the release or Escape. The painting
// tools hold it (PaintTools::mapStroke); the map's tool objects and the steps
// every map stroke shares are registered with the tool table by the map
// module (RegisterMapTools, app/tools/canvas_tool.h). Whether a stroke is under
// way at all is the tools' stroke flag (tools.strokeActive,
// tools.strokeView), which picture painting shares.
#include <cstdint>
#include <string>
#include <vector>

#include "base/point.h"
#include "mapobjects/map_layer.h"
#include "tilemap/cell_journal.h"
#include "tileset/tile_brush.h"

namespace qrl {

class MapModule;
class ModuleContext;
struct Session;

enum class MapStrokeMode : uint8_t {
  Tile,            // paints tiles as it goes (also the rectangle tools and Fill)
  LayerScroll,     // drags the active layer's scroll
  ObjectDrag,      // a map object under the object tool
  Selection,       // Select rectangle or Select lasso over cells
  PickUp,          // the right button or Pick colour: the cells become the brush
  Terrain,         // paints the chosen terrain
  BlockPlacement,  // places blocks or chunks of a block-map layer
};

struct MapStroke {
  MapStrokeMode mode = MapStrokeMode::Tile;
  bool rightButton = false;
  Point start, current;  // cells of the active layer (block positions for block placement)
  Point lastPainted;     // the cell the stroke painted last
  Point lastPoint;       // the last cell or block position of a terrain or block-placement stroke
  // A layer scroll drag: the pointer's canvas position and the layer's scroll at the press.
  int32_t scrollPointerX = 0, scrollPointerY = 0;
  int32_t scrollStartX = 0, scrollStartY = 0;
  int32_t selectionMode = 0;       // 0 replace, 1 add, 2 take away, 3 overlap
  std::vector<Point> lassoPoints;  // the cells a selection stroke passed, in order
  // A block-placement stroke: every layer record and the active index at the press.
  std::vector<MapLayerInfo> savedLayers;
  int32_t savedActive = 0;
  CellJournal journal;      // the cells the stroke changed, before it changed them
  TileBrush brush;          // the brush the stroke paints with, fixed at the press
  bool blockChunks = false;  // a block-placement stroke places chunks
};

// What a press on a map, or a tile dropped on it, is told when the active
// layer shows another map or is an image layer: neither takes tiles.
inline constexpr const char* kShownMapLayerText =
    "This layer shows another map (superimposed): paint on that map, or another layer here (Map layers panel: "
    "\"Make it this map's own\" to paint on it).";
inline constexpr const char* kImageLayerText =
    "This is an image layer (one picture): move it with \"Scroll by dragging the map\", or paint on another layer.";

// Why the active map layer of `s` takes no tiles (it shows another map, is
// locked, holds objects or one picture); empty when it does. An object layer
// is told `objectLayerText`.
std::string TileLayerRefusal(const Session& s, const char* objectLayerText);

// Shared by the stroke and the canvas's brush preview so both show the same
// thing: the brush to paint at a cell (one of a stamp's variations, chosen
// with the random seed: MapObjectModule::BrushVariationAt), and whether the
// map tools place blocks or chunks on the session's active layer now
// (MapObjectModule::CanPaintBlocks).
TileBrush StrokeBrushVariationAt(const MapModule& maps, const TileBrush& brush, int32_t x, int32_t y);
bool StrokeCanPaintBlocks(const MapModule& maps, const Session& session);

// The map tools and a map stroke's shared steps, added to the context's tool
// table (app/tools/canvas_tool.h), bound to the map module; the life cycle
// registers them once the modules it reaches were handed to it
// (MapModule::ReachLaterModules).
void RegisterMapTools(ModuleContext& context, MapModule& maps);

// The open tile maps, in the App's session order, that draw from the tile
// set `tileSet`: by the map's own tile set or by one of its layers'.
std::vector<Session*> MapsDrawnFrom(const MapModule& maps, const Session& tileSet);

}  // namespace qrl
