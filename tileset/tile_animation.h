#pragma once
#include <cstdint>
#include <vector>

namespace qrl {

// The frames of an animated tile.
struct TileAnimation {
  struct Step {
    int32_t tile = 0;
    int32_t ms = 100;
    bool operator==(const Step&) const = default;
  };
  std::vector<Step> frames;
  bool operator==(const TileAnimation&) const = default;
};

}  // namespace qrl
