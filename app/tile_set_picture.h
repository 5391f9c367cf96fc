#pragma once
// A tile set's picture as a window keeps it on the graphics card: the texture
// (0 none), the session and the stamp it was made from, and its size. The
// Tiles panel and the block map's palettes each hold one.
#include <cstdint>
#include <vector>

namespace qrl {

class Document;

struct TileSetPicture {
  uint32_t texture = 0;
  int32_t textureSession = 0;
  uint64_t textureStamp = 0;
  int32_t textureWidth = 0, textureHeight = 0;
};

// The RGBA words (PackRgba) a tile set's picture shows as its visible layers
// show the current frame: a palette picture's partly clear colours with the
// alphas of its first palette (Palette::alpha), the see-through colour clear.
std::vector<uint32_t> TileSetPictureRgba(const Document& tiles);

}  // namespace qrl
