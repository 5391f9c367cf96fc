#pragma once
// Where a plugin's panel opens the first time: beside the window in front
// (to its right, else its left, below, above), never over it.

namespace qrl {

struct PanelBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The top left corner for a panel of `width` x `height` beside `front`,
// `gap` pixels off it, inside `area` (the screen). When no side has room,
// the panel stands in the area's lower right corner, over as little of
// `front` as it can.
struct PanelCorner {
  float x = 0, y = 0;
};
PanelCorner PanelBeside(const PanelBox& front, float width, float height, const PanelBox& area, float gap);

}  // namespace qrl
