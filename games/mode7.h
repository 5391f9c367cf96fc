#pragma once
// The tile map laid flat and seen from above at a slant: the camera hangs
// `height` map pixels above map pixel (x, y) and looks along the angle; the
// rows under the horizon show the ground in perspective, the rows above it
// the sky; sprites stand on the ground.
#include <cstdint>
#include <vector>

#include "games/view_common.h"

namespace qrl {

struct Mode7Options {
  int w = 320, h = 200;
  double fov = 60;
  double height = 48;     // map pixels
  int horizon = -1;       // negative: a third of the way down
  uint32_t sky = RgbaColour(32, 64, 128);
  uint32_t outside = RgbaColour(0, 0, 0);
  bool wrap = false;
  double fog = 0;
};

// The w x h colours of the ground and sky, row by row (w and h held to 1..4096).
std::vector<uint32_t> RenderMode7(const MapSnapshot& snapshot, double x, double y, double angle,
                                  const Mode7Options& options);
// Draws the sprites over a view RenderMode7 made with the same camera: the
// farthest first, nothing hiding them but nearer sprites. Each image pixel
// covers `size` map pixels; `lift` raises it by that many image pixels.
void DrawMode7Sprites(std::vector<uint32_t>& out, double x, double y, double angle, const Mode7Options& options,
                      const std::vector<ViewSprite>& sprites);

}  // namespace qrl
