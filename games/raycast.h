#pragma once
// The first-person view of a tile map, drawn on the processor the way grid
// raycasting games draw a maze: every cell with a tile is a wall one cell
// high textured with its own tile, floor and ceiling in perspective, doors
// and moving walls as boxes, and images standing on the floor.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "games/view_common.h"
#include "games/walls.h"

namespace qrl {

// What one column's ray met: the distance in cells (the drawing distance
// when nothing), the side (0 across, 1 down), the tile column drawn and the
// tile (-1 when nothing was hit).
struct RaycastColumn {
  double distance = 0;
  int side = 0;
  int texX = 0;
  int32_t tile = -1;
  bool hit = false;
};

// A sprite standing in a raycast view: its place on the screen (pixels) and
// its depth (cells); `index` is its place in the sprite list.
struct RaycastSpriteQuad {
  size_t index = 0;
  double left = 0, top = 0, width = 0, height = 0, bottom = 0, depth = 0;
};
// The sprites with pixels that stand in the view (0.05 < depth < the
// drawing distance), the deepest first.
std::vector<RaycastSpriteQuad> PlaceRaycastSprites(const MapSnapshot& snapshot, double x, double y, double angle,
                                                   const RaycastOptions& options,
                                                   const std::vector<ViewSprite>& sprites);

// The camera stands at map pixel (x, y) and looks along `angle` degrees (0
// right, 90 down). Returns w x h colours, row by row (w and h held to
// 1..4096). `columns`, when given, receives what each column's ray met.
std::vector<uint32_t> RenderRaycast(const MapSnapshot& snapshot, double x, double y, double angle,
                                    const RaycastOptions& options, const std::vector<ViewSprite>& sprites,
                                    std::vector<RaycastColumn>* columns = nullptr);

}  // namespace qrl
