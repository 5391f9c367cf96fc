#pragma once
// A tile set's picture as a window keeps it on the graphics card: the texture
// (0 none), the session and the stamp it was made from, and its size. The
// Tiles panel and the block map's palettes each hold one.
#include <cstdint>

namespace qrl {

struct TileSetPicture {
  uint32_t texture = 0;
  int32_t textureSession = 0;
  uint64_t textureStamp = 0;
  int32_t textureWidth = 0, textureHeight = 0;
};

}  // namespace qrl
