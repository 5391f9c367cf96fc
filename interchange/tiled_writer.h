#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "interchange/tiled_objects_writer.h"
#include "mapobjects/map_layer.h"
#include "mapobjects/map_object.h"
#include "mapobjects/property.h"
#include "tilemap/infinite_map_place.h"
#include "tilemap/tile_map.h"
#include "tileset/tile_animation.h"
#include "tileset/wang_set.h"

// Writing a map for the Tiled map editor, as TMX (XML) or as its JSON map
// form. A pure function over records the caller prepares: the caller writes
// the tile-set pictures, the returned text and the template texts to files.
namespace qrl {

// One tile set as the map names it. The tables belong to the tile set's
// document and are only borrowed for the call; null tables count as empty.
struct TiledExportTileset {
  std::string name;
  std::string image;         // the picture's file name as the map refers to it
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  const std::map<int32_t, std::vector<Property>>* tileProperties = nullptr;
  const std::vector<WangSet>* wangSets = nullptr;
  const std::map<int32_t, TileAnimation>* animations = nullptr;
  const std::map<int32_t, std::vector<MapObject>>* collisionShapes = nullptr;
};

// Tiles across and down in a tile set's picture (a tile side below 2 counts
// as 1), each at least 1, and their product.
int64_t TiledTilesetColumns(const TiledExportTileset& tileset);
int64_t TiledTilesetRows(const TiledExportTileset& tileset);
int64_t TiledTilesetTileCount(const TiledExportTileset& tileset);

// The gid of one cell of a tile layer whose tile set has the gid range
// `range` (null: the layer names no tile set). 0 for an empty cell, no tile
// set, or a tile past the tile set's end; else the first gid plus the tile,
// with bit 31 for a flip across (a turn flips across too, so a turned cell
// flipped across has it clear), bit 30 for a flip down and bit 29 for a turn.
// On a hexagonal map (`hexagonal`) the flips are written as they are, bit 29
// for the 60-degree turn and bit 28 for the 120-degree one.
// Every non-empty cell of a layer with a tile set sets `attributesNote` when
// it has attribute bits and `banksNote` when it is in a bank other than 0.
uint32_t TiledCellGid(const TileCell& cell, const TiledGidRange* range, bool& attributesNote,
                      bool& banksNote, bool hexagonal = false);

// The map's text. `layers` bottom first; `layerTilesets` the position in
// `tilesets` of each layer's tile set (negative or past the end: none; a
// missing entry is 0 for tile and object layers and none for image layers);
// `tileWidth` x `tileHeight` the map's tile size; `json` picks the JSON form.
// Notes on what Tiled's map cannot hold are appended to `notes` when given.
// `types` is accepted and not used: no property types are written. When
// `templates` is given its texts table is filled with the ".tx" text of each
// template with a file name (TMX in both forms).
// With an `infinite` place that says so the map is written as Tiled's
// infinite kind: the place's stated width and height, each tile layer's
// cells in chunks of 16 x 16 on the file's block grid through cell (0, 0),
// layer cell (0, 0) at the place's origin, only the chunks that hold a tile
// (a layer with none keeps one empty chunk); objects and image layers move
// with the cells.
std::string WriteTiledMap(const std::vector<MapLayerInfo>& layers, const std::vector<int32_t>& layerTilesets,
                          const std::vector<TiledExportTileset>& tilesets, int32_t tileWidth, int32_t tileHeight,
                          bool json, std::vector<std::string>* notes, const std::vector<Property>* mapProperties,
                          const PropertyTypes* types, const TiledTemplateOut* templates,
                          const InfiniteMapPlace* infinite = nullptr);

}  // namespace qrl
