#pragma once
#include <cstdint>

namespace qrl {

// Where a map of Tiled's infinite kind lay in its file, kept beside the map
// so that saving it for Tiled again writes it infinite: its cells in blocks
// at the places they came from, and the width and height the file stated
// (Tiled's renderer draws an infinite isometric map from a corner its height
// sets).
struct InfiniteMapPlace {
  bool infinite = false;
  int32_t originX = 0;  // the file's cell that is the map's cell (0, 0)
  int32_t originY = 0;
  int32_t width = 0;    // as the file stated them; 0 when it stated none
  int32_t height = 0;
  // How far the program has moved every layer right and down since (to fit
  // the layers on its canvas), in pixels: the layers move back on saving.
  int32_t movedX = 0;
  int32_t movedY = 0;

  bool operator==(const InfiniteMapPlace&) const = default;
};

}  // namespace qrl
