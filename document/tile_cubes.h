#pragma once
// Flat tiles on 3D cubes: every tile of a picture on the top (and the sides)
// of a small cube, rendered in the picture's colours into a new picture of
// cubes in the tiles' order, for isometric or three-quarter-view tile sets.
#include <cstdint>
#include <memory>
#include <string>

#include "document/document.h"

namespace qrl {

struct CubesView {
  int32_t view = 0;  // 0 isometric (yaw 45, pitch 30), 1 three-quarter (yaw 0, pitch 45), 2 custom
  float yaw = 45, pitch = 30;         // the custom view
  int32_t cellWidth = 0, cellHeight = 0;  // each cube's cell, 0 automatic
  float height = 1;                   // the cube's height over its width (0.05 .. 8 when used)
  int32_t sides = 0;                  // 0 the same tile, 1 the tile below it in the set, 2 plain
  float lightYaw = -40, lightPitch = 35;
  float ambient = 0.55f;
  bool dither = false;
  int32_t outline = -1;  // colour number round each cube, -1 none
  bool skipEmpty = true;    // a tile without an opaque pixel leaves its cell empty
  bool topAsDrawn = true;   // the top pixel for pixel as the tile, not shaded
};

// The new picture of cubes, or null with a sentence in `error`. The picture
// read is left as it was.
std::unique_ptr<Document> CubesFromTiles(const Document& doc, int32_t tileWidth, int32_t tileHeight,
                                         const CubesView& view, std::string& error);

}  // namespace qrl
