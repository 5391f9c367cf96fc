#pragma once
// A map read from another map editor (a TiledMap) turned into what the
// program opens: one tile-set picture for each tile size its tile sets use,
// one picture for each image layer, and the map-layer records that draw from
// them. Pure: no session; the pictures the record names are read from disk.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/decoded_image.h"
#include "document/document.h"
#include "interchange/tiled_map.h"
#include "mapobjects/map_layer.h"
#include "mapobjects/map_object.h"
#include "mapobjects/property.h"
#include "tileset/tile_animation.h"
#include "tileset/wang_set.h"

namespace qrl {

// The tiles of every tile set of one tile size; each group becomes one
// tile-set picture.
struct TileSizeGroup {
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  // Each tileWidth x tileHeight pixels of 32-bit RGBA (red in the low byte),
  // rows from the top; a tile's place in the list is its number in the picture.
  std::vector<std::vector<uint32_t>> tiles;
  std::map<int32_t, std::vector<Property>> tileProperties;
  std::vector<WangSet> wangSets;
  std::map<int32_t, TileAnimation> animations;
  std::map<int32_t, std::vector<MapObject>> collisions;
};

// Where the tiles of one tile set went: global ids firstGid up to
// firstGid + count - 1 are tiles base up to base + count - 1 of group `group`.
struct TileGroupRange {
  int32_t firstGid = 1;
  int32_t count = 0;
  int32_t base = 0;
  int32_t group = 0;
};

// The group and tile number of a global id (flag bits ignored) through the
// first range that holds it; false for id 0 and for ids no range holds.
bool ResolveImportedGid(const std::vector<TileGroupRange>& ranges, uint32_t gid, int32_t& group, int32_t& tile);

// The index of the group of exactly this tile size, an empty group added at
// the end when there is none.
int32_t FindOrAddTileSizeGroup(std::vector<TileSizeGroup>& groups, int32_t tileWidth, int32_t tileHeight);

// Copies a tile set's per-tile properties, animations, collision shapes and
// terrain sets into the group, for its local tiles below `count`, numbered
// from the group's tile count (the tile set's tiles are appended after).
void MergeTilesetTileData(TileSizeGroup& group, const TiledTileset& tileset, int32_t count);

// Fills a palette picture's RGBA pixels from its colour numbers: the
// palette's colour (black past its end), alpha 0 for the see-through number
// and 255 otherwise. An RGBA picture stays as it is.
void ExpandToRgba(DecodedImage& picture);

// Everything ConvertImportedMap makes.
struct ImportedMapParts {
  std::unique_ptr<Document> mainTileSet;  // the picture of group 0
  // The pictures of groups 1, 2, ... then those of the image layers in order.
  std::vector<std::unique_ptr<Document>> furtherDocuments;
  std::vector<MapLayerInfo> layers;        // bottom first
  // Beside `layers`: 0 for the main tile set, k for furtherDocuments[k - 1].
  std::vector<int32_t> tileSetIndices;
  std::vector<MapObject> templates;        // numbered from 1
  std::vector<std::string> notes;
};

// Turns the record into documents and map-layer records, pictures read
// relative to `folder`. Each output is emptied first. False with one
// sentence in `error` when nothing can be opened.
bool ConvertImportedMap(const TiledMap& map, const std::filesystem::path& folder, ImportedMapParts& out,
                        std::string& error);

}  // namespace qrl
