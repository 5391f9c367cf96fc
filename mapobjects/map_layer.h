#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "mapobjects/block_format.h"
#include "mapobjects/block_map.h"
#include "mapobjects/map_object.h"
#include "mapobjects/property.h"
#include "base/rgb.h"
#include "tilemap/tile_map.h"
#include "tilemap/tile_set_handle.h"

namespace qrl {

// What each kind of map layer holds beyond the record every layer has. The
// grid, the block maps, the scrolls and the tile-set link are common: every
// layer keeps a grid, and the project file writes them for every layer.
//
// A tile layer: its cells are painted.
struct TileLayerPart {
  bool operator==(const TileLayerPart&) const = default;
};
// An object layer: map objects, its cells are not painted.
struct ObjectLayerPart {
  std::vector<MapObject> objects;  // in drawing order, the last on top
  Rgb colour{160, 160, 164};
  bool operator==(const ObjectLayerPart&) const = default;
};
// An image layer: one picture, the open picture the layer's `tileSet`
// handle names, repeated by `wrap` and `wrapAxes`.
struct ImageLayerPart {
  bool operator==(const ImageLayerPart&) const = default;
};
using MapLayerContent = std::variant<TileLayerPart, ObjectLayerPart, ImageLayerPart>;

// The three kinds, in the order of MapLayerContent's alternatives.
enum class MapLayerKind : uint8_t { kTile = 0, kObject = 1, kImage = 2 };

// One map layer: a tile layer, an object layer or an image layer. A plain
// value; copies carry every field, the block map and the objects included.
struct MapLayerInfo {
  static constexpr Rgb kDefaultObjectColour{160, 160, 164};

  static constexpr int32_t kMaxLayers = 16;

  std::string name;
  TileMap map;              // blank while this is the active layer (the session holds it live)
  bool visible = true;
  bool showGrid = true;
  bool locked = false;      // painting, filling and automapping leave it alone
  bool wrap = false;        // repeats endlessly
  uint8_t wrapAxes = 3;     // with wrap: bit 0 across, bit 1 down
  int32_t scrollX = 0;      // the layer pixel shown at the map's left edge
  int32_t scrollY = 0;
  // Where its tiles are drawn from their cells, in pixels right and down (a
  // tile set's drawing offset another program gave it, kept for saving
  // back); it moves the drawing only, not the layer's own scroll.
  int32_t tileOffsetX = 0;
  int32_t tileOffsetY = 0;
  int32_t linkedLayer = -1; // the layer this one scrolls with; -1 none
  float ratioX = 1.0f;      // how far it moves for each pixel the linked layer moves
  float ratioY = 1.0f;
  std::string tileSetPath;  // its own tile-set picture, or "embedded:" and a name
  TileSetHandle tileSet;    // its own tile set; empty: the map's
  int32_t columnWidth = 16; // column-scroll column width in pixels
  std::vector<int16_t> columnScrolls;  // one vertical scroll a column; empty is off
  float columnSpeed = 0.0f; // columns a second (negative: the other way)
  uint8_t columnsFollow = 0;  // 0 the screen, 1 this layer, 2 the map
  int32_t opacity = 100;    // per cent, display only
  std::string tintColour;   // a tint another program gave it ("#rrggbb" or "#aarrggbb"), kept for saving back
  bool ownColours = false;  // draw in its tile set's own colours
  int32_t shownMapId = 0;   // superimposed: session id of the map it shows; 0 none
  int32_t shownLayer = 0;
  uint64_t shownStamp = 0;
  std::vector<Property> properties;
  BlockMap blocks;
  std::vector<BlockPlacement> blockPlacements;
  BlockMap chunks;
  std::vector<BlockPlacement> chunkPlacements;
  BlockFormat blockFormat;
  MapLayerContent content;  // what its kind holds; a new layer is a tile layer

  // The layer holds a block map when its block size is positive both ways.
  bool IsBlockMap() const { return !blocks.Empty(); }
  MapLayerKind Kind() const { return MapLayerKind(content.index()); }
  bool IsObjectLayer() const { return Kind() == MapLayerKind::kObject; }
  bool IsImageLayer() const { return Kind() == MapLayerKind::kImage; }
  // An object layer's part; null for the other kinds.
  ObjectLayerPart* ObjectPart() { return std::get_if<ObjectLayerPart>(&content); }
  const ObjectLayerPart* ObjectPart() const { return std::get_if<ObjectLayerPart>(&content); }
  // The object layer's colour; the default colour for the other kinds.
  Rgb ObjectColour() const { return IsObjectLayer() ? ObjectPart()->colour : kDefaultObjectColour; }

  bool operator==(const MapLayerInfo&) const = default;
};

// The objects of an object layer; an empty list for the other kinds.
const std::vector<MapObject>& MapLayerObjects(const MapLayerInfo& layer);

// Inserts a layer at `position` (clamped into the list) and returns its
// index; -1, the list unchanged, when the map already has kMaxLayers, which is
// as many as a project file keeps (MapLayerLimitMessage says so).
int32_t AddMapLayer(std::vector<MapLayerInfo>& layers, int32_t position, MapLayerInfo layer);
std::string MapLayerLimitMessage();

// One more than the largest object id among the layers' objects (1 when none):
// the id a new map object takes.
int32_t MaxMapObjectId(const std::vector<MapLayerInfo>& layers);

// Where a map object stands: its layer's index and its place in that layer's
// object list.
struct MapObjectPlace {
  int32_t layer = 0;
  size_t index = 0;
  bool operator==(const MapObjectPlace&) const = default;
};
// The first object with this id, the layers searched bottom first and each
// layer's objects in order; nothing when no object has the id.
std::optional<MapObjectPlace> FindMapObject(const std::vector<MapLayerInfo>& layers, int64_t id);

// A changed template brought to the map: every template numbered `number`
// becomes `edited` (its number kept, at 0, 0, no template link, no override
// bits or own property names), and every copy of it on the layers follows it
// (MapObject::ApplyTemplate keeps what each copy changed itself). Nothing
// happens to copies of a number no template has.
void ChangeTemplate(std::vector<MapObject>& templates, std::vector<MapLayerInfo>& layers, int32_t number,
                    const MapObject& edited);

}  // namespace qrl
