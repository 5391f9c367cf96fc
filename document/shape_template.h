#pragma once
// A tile-set picture to draw the tiles of a map shape on: every tile holds the
// outline of the shape's cell, the corners outside the cell left see-through.
#include <cstdint>
#include <memory>
#include <string>

#include "document/document.h"
#include "tilemap/tile_map.h"

namespace qrl {

// Makes a picture of `count` tiles (at least 1) of tileWidth x tileHeight
// pixels (each raised to at least 2), `columns` tiles a row (held to
// 1..count), every tile holding the outline of `shape`'s cell in colour number
// `colour`. The picture takes the source's machine, its screen mode renamed
// ("isometric tiles 32 x 16") and sized to the tiles, at most 4096 x 4096
// (tiles past the edge are cut), with no colour-cell rules, and the source's
// palettes and see-through colour, which fills the rest. Its one layer is
// "Tiles", and it is marked changed.
//
// Null with one sentence in `error` for a tile side of 0 or less, or for a
// colour number the source's palette does not have.
std::unique_ptr<Document> MakeShapeTemplatePicture(const Document& source, const MapShape& shape, int32_t tileWidth,
                                                   int32_t tileHeight, int32_t count, int32_t columns, int32_t colour,
                                                   std::string& error);

}  // namespace qrl
