#pragma once
// Writing a tile map as the text of a Godot 4 scene (.tscn): a TileSet with
// one atlas source per tile-set picture, a Node2D root and a TileMapLayer
// node per tile layer (a Sprite2D per image layer) with its cells packed
// into tile_map_data. A pure function: the caller saves the pictures and the
// text.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mapobjects/map_layer.h"
#include "mapobjects/map_object.h"
#include "tilemap/tile_map.h"

namespace qrl {

// One tile-set picture as the scene names it. The collision table belongs
// to the tile set's document and is only borrowed for the call.
struct GodotExportTileset {
  std::string picturePath;  // "res://" and the rest
  int32_t pictureWidth = 0;
  int32_t pictureHeight = 0;
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  // Where its tiles are drawn from their cells, in pixels right and down (a
  // layer's tileOffsetX/Y): kept in every tile's texture_origin. A layer on
  // this tile set drawn at another offset has its node moved by the rest.
  int32_t tileOffsetX = 0;
  int32_t tileOffsetY = 0;
  const std::map<int32_t, std::vector<MapObject>>* collisions = nullptr;  // by tile number, may be null
};

// The scene's text. `layers` bottom first; `layerTilesets` the position in
// `tilesets` of each layer's tile set (negative or missing: none);
// `tileWidth` x `tileHeight` the map's cell size; `sceneName` names the root
// node. What the scene cannot hold is noted in `notes` when given, each
// sentence once.
std::string WriteGodotScene(const std::vector<MapLayerInfo>& layers, const std::vector<int32_t>& layerTilesets,
                            const std::vector<GodotExportTileset>& tilesets, const MapShape& shape, int32_t tileWidth,
                            int32_t tileHeight, const std::string& sceneName, std::vector<std::string>* notes);

// The text between double quotes, double quotes and backslashes escaped.
std::string GodotQuote(std::string_view text);
// A name a node may take: ".", ":", "@", "/", double quote and "%" become
// "_"; an empty name becomes "Layer".
std::string GodotNodeName(std::string_view name);

}  // namespace qrl
