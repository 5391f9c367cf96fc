#pragma once
// The Mega Drive's and the SNES's tile data: a tile-set picture as tile
// patterns, a map layer as plane or background map entries, a palette as
// colour RAM words, and the warnings for what the consoles can't show.
//
// A tile-set picture is one colour number a pixel, rows from the top, the row
// stride its full width. Its tiles are its whole 8 x 8 squares numbered row by
// row from the top left; pixels right of the last whole column of tiles or
// below the last whole row are never read.
//
// Writers return true with the bytes in `out`, or false with one sentence in
// `error` and `out` empty; they stop at the first problem. The palette
// writers never fail. The checkers list warnings and never fail; the size
// rules they name are not enforced by the writers.
#include <cstdint>
#include <string>
#include <vector>

#include "base/rgb.h"

namespace qrl {

struct TileMap;
struct MapLayerInfo;

namespace exporter {

// True with the number of tiles in `tiles` when every pixel of every tile is
// `highest` or below; false with the first offending pixel's tile and colour.
// A picture too small for one tile fails. Pixels missing from a short list
// read as colour 0.
bool CheckTileColours(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, int32_t highest,
                      int32_t& tiles, std::string& error);

// Mega Drive tiles: 32 bytes a tile, 8 rows of 4 bytes, two pixels a byte
// (the left in the high nibble); colours 0-15, at most 2,048 tiles.
bool CheckMegaDriveTiles(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, std::vector<uint8_t>& out,
                         std::string& error);

// A Mega Drive plane: one 16-bit big-endian word a cell, row by row: tile in
// bits 0-10 (an empty cell 0), flip x bit 11, flip y bit 12, palette line
// bits 13-14, priority bit 15. 8 x 8 tiles, tiles 0-2047, banks 0-3; turns
// are not written.
bool CheckMegaDrivePlane(const TileMap& map, std::vector<uint8_t>& out, std::string& error);

// The 64 CRAM words (128 bytes), big-endian, 3 bits a gun by the colour
// rounding preference: (blue << 9) | (green << 5) | (red << 1). Entries past
// the palette's end are black.
std::vector<uint8_t> MegaDriveCram(const std::vector<Rgb>& palette);

// What a Mega Drive plane of this map can't be: its tile size, its size in
// cells, turned cells, banks above 3, its bank size, the tiles it needs
// (`tileCount`, the tile set's, 0 without one) and palette colours that
// aren't exact on 3 bits a gun.
std::vector<std::string> CheckMegaDrivePlaneSize(const TileMap& map, int32_t tileCount,
                                                 const std::vector<Rgb>& palette);

// What the Mega Drive's vertical scroll memory can't do of the layers' column
// scroll: planes A and B (the first two layers) need 16-pixel columns fixed
// on the screen, at most 20 of them; later layers can't scroll columns.
std::vector<std::string> CheckMegaDriveColumnScroll(const std::vector<MapLayerInfo>& layers);

// SNES tiles in bitplanes at `bits` (2, 4 or 8) a pixel: for each pair of
// planes, 8 rows of the lower plane's byte then the upper's (the leftmost
// pixel in bit 7). 16, 32 or 64 bytes a tile; at most 1,024 tiles.
bool CheckSnesTiles(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, int32_t bits,
                    std::vector<uint8_t>& out, std::string& error);

// An SNES background map in 32 x 32 screens (2,048 bytes each), rows of
// screens from the top, left to right: 16-bit little-endian entries, tile in
// bits 0-9 (an empty cell 0), palette bits 10-12, priority 13, flip x 14,
// flip y 15. Places of a screen outside the map are 0. 8 x 8 tiles, tiles
// 0-1023, banks 0-7.
bool CheckSnesMap(const TileMap& map, std::vector<uint8_t>& out, std::string& error);

// One CGRAM word a palette entry, at most 256, little-endian, 5 bits a gun by
// the colour rounding preference: (blue << 10) | (green << 5) | red.
std::vector<uint8_t> SnesCgram(const std::vector<Rgb>& palette);

// The SNES counterpart of CheckMegaDrivePlaneSize: tile size, 32 or 64 cells
// each way, turned cells, banks above 7, a bank size other than 16, more than
// 1,024 tiles and colours that aren't exact on 5 bits a gun.
std::vector<std::string> CheckSnesMapSize(const TileMap& map, int32_t tileCount, const std::vector<Rgb>& palette);

// "<n> <singular>" when n is 1, else "<n> <plural>".
std::string CountPhrase(int64_t n, const char* singular, const char* plural);

}  // namespace exporter
}  // namespace qrl
