#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mapobjects/map_object.h"
#include "tilemap/tile_map.h"

namespace qrl {

// A tile set's collision shapes by tile number, in tile pixels (origin at the
// tile's top-left corner). A tile without shapes has no entry.
using TileCollisionTable = std::map<int32_t, std::vector<MapObject>>;

// The names of the ready-made shapes 0 to 7: "full", "top_half",
// "bottom_half", "left_half", "right_half", "slope_up", "slope_down",
// "platform"; empty for any other number.
const char* CollisionPresetName(int kind);

// The ready-made shape `kind` for a tile of the given size, as a list of one
// object; an empty list for a kind outside 0 to 7.
std::vector<MapObject> CollisionPreset(int kind, int32_t tileWidth, int32_t tileHeight);

// The outline of a collision shape as it lies in a map cell, in the cell's
// pixels: the shape's outline (24 points for an ellipse), turned a quarter
// clockwise when `turn` is set and the tile is square, mirrored by the flips,
// then moved down by `yOffset`.
std::vector<MapPoint> TileShapeOutline(const MapObject& shape, int32_t tileWidth,
                                       int32_t tileHeight, bool flipX, bool flipY, bool turn,
                                       int32_t yOffset);

// Renumbers the table after tiles moved: `remap` gives the new number of each
// old number below its length (others keep theirs). When two tiles land on
// one number the higher old number wins.
void MoveTileCollisions(TileCollisionTable& table, const std::vector<int32_t>& remap);

// A map layer's collision as map objects in the layer's pixels: cells fully
// covered by a rectangle merged into as few rectangles as rows allow, then
// every other cell's shapes, placed, flipped and turned as the cell is. Ids
// are 0. Never fails: unknown tiles add nothing.
std::vector<MapObject> BuildCollisionObjects(const TileMap& map, const TileCollisionTable& table);

}  // namespace qrl
