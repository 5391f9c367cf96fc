#pragma once
// The tile map raised in 3D: each cell with a tile a stack of cubes as many
// steps high as its height, the top drawn with its tile and the visible sides
// shaded; seen as an isometric diamond grid or from above at an angle.
#include <cstdint>
#include <utility>
#include <vector>

#include "games/view_common.h"

namespace qrl {

struct RaisedOptions {
  int w = 320, h = 200;
  bool iso = true;        // false: the angled view (tops and fronts)
  int cellW = 0, cellH = 0, step = 0;  // screen pixels; 0 chosen from the tile size
  int heightBits = 0;     // attribute mask
  uint32_t background = RgbaColour(0, 0, 0);
  bool shade = true;
  std::vector<std::pair<int, int>> heights;  // (tile, height), the first match counts
  std::vector<int16_t> cells;                // one height a cell, -1 unset; may be empty
};

struct RaisedGeometry {
  double cellW = 0, cellH = 0, step = 0;
  double originX = 0, originY = 0;
  bool iso = true;
  // Where map point (u, v) in cells at height z in steps shows.
  std::pair<double, double> Project(double u, double v, double z) const {
    if (iso) return {originX + (u - v) * cellW / 2, originY + (u + v) * cellH / 2 - z * step};
    return {originX + u * cellW, originY + v * cellH - z * step};
  }
};

// A cell's height, 0..255; 0 outside the map.
int RaisedCellHeight(const MapSnapshot& snapshot, const RaisedOptions& options, int cx, int cy);
// The geometry with map pixel (x, y) at height 0 in the middle of the image.
RaisedGeometry MakeRaisedGeometry(const MapSnapshot& snapshot, const RaisedOptions& options, double x, double y);
// The w x h colours, row by row (w and h held to 1..4096). A sprite's size is
// screen pixels an image pixel; its lift raises it by that many steps.
std::vector<uint32_t> RenderRaised(const MapSnapshot& snapshot, double x, double y, const RaisedOptions& options,
                                   const std::vector<ViewSprite>& sprites);

}  // namespace qrl
