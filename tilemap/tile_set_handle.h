#pragma once
#include <cstdint>

namespace qrl {

// Which tile set a map or a map layer draws from (for an image layer: which
// picture it shows). The table of open tile sets (document/tile_set_assets.h)
// hands handles out and turns them back into the tile set's document; a
// handle is no canvas number and cannot be made from one by accident. The
// empty handle means none. Handles are never handed out twice, so a handle
// whose tile set was closed finds nothing from then on, even when the same
// file is opened again.
class TileSetHandle {
 public:
  constexpr TileSetHandle() = default;
  constexpr explicit TileSetHandle(uint32_t value) : value_(value) {}

  constexpr explicit operator bool() const { return value_ != 0; }
  constexpr uint32_t Value() const { return value_; }
  bool operator==(const TileSetHandle&) const = default;

 private:
  uint32_t value_ = 0;
};

}  // namespace qrl
