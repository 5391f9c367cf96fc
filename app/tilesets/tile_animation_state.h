#pragma once
// What the Tiles panel's "Animation" section keeps while the program runs
// (none of it is saved): what "Animate tile" gives a tile not yet animated,
// and the tile set's animations as they were when a frame's drag began.
#include <cstdint>
#include <optional>

#include "tileset/tile_animation.h"

namespace qrl {

struct TileAnimationUi {
  int32_t newFrameCount = 4;    // frames "Animate tile" gives (2 to 256)
  int32_t newDurationMs = 150;  // each of them this long (1 to 60000 ms)
  // The table when a frame's tile or time drag began; recorded as the step's
  // "before" when the drag is let go.
  std::optional<TileAnimationTable> tableAtDragStart;
};

}  // namespace qrl
