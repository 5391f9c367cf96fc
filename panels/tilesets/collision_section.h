#pragma once
// Drawing tile collision shapes with Dear ImGui: on the map view's overlay and
// on the Tiles panel's Collision section (panels/tilesets/collision_section.cpp).
#include <imgui.h>

#include <cstdint>

#include "mapobjects/map_object.h"

namespace qrl {

// The collision colours: outlines, point markers and the Tiles panel's mark;
// shape fills.
inline constexpr ImU32 kCollisionOutline = IM_COL32(255, 70, 70, 230);
inline constexpr ImU32 kCollisionFill = IM_COL32(255, 60, 60, 70);

// Draws one collision shape of a tile of tileWidth x tileHeight pixels as it
// lies in a cell (flips, turn, moved down by yOffset): `origin` is the screen
// point of the tile's top-left corner and `scale` the screen size of one tile
// pixel. A point is a dot; rectangles, ellipses and three-cornered polygons
// are filled; polylines stay open.
void DrawCollisionShape(ImDrawList* draw, const MapObject& shape, int32_t tileWidth, int32_t tileHeight, bool flipX,
                        bool flipY, bool turn, int32_t yOffset, ImVec2 origin, ImVec2 scale, float thickness);

}  // namespace qrl
