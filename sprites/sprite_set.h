#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

// A rectangle of one frame that a sprite shows.
struct Cel {
  int32_t frame = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Cel&) const = default;
};

// One sprite: its cels, poses and animations.
struct Sprite {
  std::string name;
  std::vector<Cel> cels;
  bool operator==(const Sprite&) const = default;
};

// A document's sprites.
struct SpriteSet {
  std::vector<Sprite> sprites;
  int32_t rate = 50;
  bool operator==(const SpriteSet&) const = default;
};

}  // namespace qrl
