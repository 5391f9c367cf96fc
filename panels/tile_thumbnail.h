#pragma once
// A tile of the Tiles panel's tile set as a small picture, for the sections
// that list tiles (random tiles, animation frames).
#include <cstdint>

#include "app/tile_set_picture.h"
#include "tilemap/tile_map.h"

namespace qrl {

struct Session;

// Makes `picture` the RGBA picture of the tile set `tiles` as its visible
// layers show the current frame, renewed only when its pixels, history or
// colours changed since it was made. False when no texture could be made.
bool RefreshTileSetPicture(TileSetPicture& picture, const Session& tiles);

// Where the tiles lie on the tile sheet the Tiles panel keeps on the
// graphics card.
struct TileSheetPlace {
  uint32_t texture = 0;          // 0: no picture, only the grey
  int32_t tileWidth = 8, tileHeight = 8;  // one tile's picture in pixels
  int32_t tileCount = 0;
  int32_t columns = 1;           // tiles a row of the sheet
  int32_t sheetWidth = 0, sheetHeight = 0;
};

// The sheet place for a map layer's tile set as the Tiles panel shows it.
TileSheetPlace TileSheetOf(uint32_t texture, const TileMap& live, int32_t tileCount, int32_t columns,
                           int32_t sheetWidth, int32_t sheetHeight);

// Draws tile `tile` as an item `width` wide (high as the tile's shape asks):
// mid grey with the tile's picture over it, nothing over the grey for a tile
// outside the set or without a picture.
void DrawTileThumbnail(const TileSheetPlace& sheet, int64_t tile, float width);

// The width of the thumbnail at the start of a row: the tile's width (at
// most 32) times the interface scale, at least a framed widget's height.
float TileRowThumbnailWidth(const TileSheetPlace& sheet, float uiScale);

}  // namespace qrl
