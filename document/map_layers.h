#pragma once
// A tile map's list of layers kept consistent: a map always has a layer, the
// active layer's grid is the live map, and the stored change stamps match
// the layers. The App's session-level operations (selecting a layer, the
// layer-list undo steps) build on these.
#include <cstdint>
#include <string>
#include <vector>

#include "document/map_data.h"
#include "mapobjects/map_layer.h"
#include "tilemap/tile_map.h"

namespace qrl {

// Heals the layer list: a map without records gets one default layer named
// "Layer 1" (its grid is the live map, which it already was) made active;
// the active index is held to the list; the stored stamps take one entry a
// layer (new entries 1, the others kept).
void EnsureMapLayer(MapData& map);

// The grid of layer `index`: the live map for the active layer, else the
// record's. An index outside the list gives the live map.
TileMap& LayerTileMap(MapData& map, int32_t index);
const TileMap& LayerTileMap(const MapData& map, int32_t index);

// Takes the list over and makes record `active` (held to the list) the
// active layer: its grid, moved, becomes the live map and the record keeps
// a blank one. Every layer takes a fresh stamp. An empty list changes
// nothing.
void SetMapLayers(MapData& map, std::vector<MapLayerInfo> layers, int32_t active);

// When a gathered layer list is no map's list, the sentence that says why;
// else empty: 1 to 16 layers, every tile layer's grid sound (TileMapProblem,
// the sentence naming the layer).
std::string MapLayersProblem(const std::vector<MapLayerInfo>& layers);

}  // namespace qrl
