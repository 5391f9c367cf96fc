#pragma once
// What the drawing of tile maps keeps while the program runs (none of it is
// saved): the tile-animation clock that plays animated tiles on maps.
#include <cstdint>

namespace qrl {

struct MapRenderState {
  bool playOnMaps = true;        // animated tiles play on the maps
  double animationSeconds = 0;   // the tile-animation clock
  int64_t animationFrame = -1;   // the interface frame that last advanced it
};

}  // namespace qrl
