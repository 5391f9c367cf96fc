#pragma once
// Where a plugin's panel opens the first time: beside the window in front
// (to its right, else its left, below, above), never over it.

#include "app/background_jobs.h"  // ScreenBox

namespace qrl {

// The top left corner for a panel of `width` x `height` beside `front`,
// `gap` pixels off it, inside `area` (the screen). When no side has room,
// the panel stands in the area's lower right corner, over as little of
// `front` as it can.
struct PanelCorner {
  float x = 0, y = 0;
};
PanelCorner PanelBeside(const ScreenBox& front, float width, float height, const ScreenBox& area, float gap);

}  // namespace qrl
