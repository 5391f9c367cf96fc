#pragma once
// A map's grid shape as the shape controls and the shape commands change it:
// the "brick" shape (a hexagonal map whose straight side is the whole tile
// along the stagger axis), the default hex side, the controls' rules, and the
// shape words of "map.shape" and "map.new". Nothing here needs a window.
#include <cstdint>

#include "commands/arg_map.h"
#include "commands/registry.h"
#include "tilemap/tile_map.h"

namespace qrl {

// The tile side along the stagger axis: the width when columns are shifted,
// else the height.
int32_t StaggerSide(const MapShape& shape, int32_t tileWidth, int32_t tileHeight);
// A hexagonal shape whose straight side is at least the tile side along its axis.
bool IsBrickShape(const MapShape& shape, int32_t tileWidth, int32_t tileHeight);
// Half the tile side along the axis, rounded down to an even number; 0 when
// that is not positive.
int32_t DefaultHexSide(const MapShape& shape, int32_t tileWidth, int32_t tileHeight);
// "brick" for a brick shape, else the kind's name ("square", "isometric",
// "staggered", "hexagonal").
const char* MapShapeWord(const MapShape& shape, int32_t tileWidth, int32_t tileHeight);

// The shape controls' items: "Square", "Isometric (diamonds)", "Isometric,
// staggered", "Hexagonal", "Brick (rows shifted half)".
inline constexpr int32_t kShapeItemBrick = 4;
inline constexpr const char* kShapeItemNames[5] = {"Square", "Isometric (diamonds)", "Isometric, staggered",
                                                   "Hexagonal", "Brick (rows shifted half)"};
// The item a shape shows as: its kind, a brick shape as Brick.
int32_t ShapeItemOf(const MapShape& shape, int32_t tileWidth, int32_t tileHeight);
// Choosing an item: Brick makes a hexagonal shape whose side is the tile's;
// a hexagonal choice with no side (or coming from Brick) takes the default
// side.
void ChooseShapeItem(MapShape& shape, int32_t item, int32_t tileWidth, int32_t tileHeight);
// Choosing the stagger axis (0 rows, 1 columns); a brick shape keeps its side
// the whole tile along the new axis.
void ChooseStaggerAxis(MapShape& shape, int32_t axis, int32_t tileWidth, int32_t tileHeight);
// The straight edge typed in: held to 0..the tile side along the axis.
void SetStraightEdge(MapShape& shape, int32_t value, int32_t tileWidth, int32_t tileHeight);

// The arguments shape, stagger, shifted and hex_side of "map.shape" and
// "map.new" applied to `shape` for tiles of tileWidth x tileHeight.
MapShape ApplyMapShapeArgs(const cmd::Args& args, MapShape shape, int32_t tileWidth, int32_t tileHeight);
// Those arguments for `shape` as it is (its kind's word, never "brick", and
// its hex side), which ApplyMapShapeArgs turns back into the same shape.
cmd::ArgMap MapShapeArgs(const MapShape& shape);

}  // namespace qrl
