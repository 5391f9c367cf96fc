#pragma once
// The Sinclair family's native data: the 6,912-byte Spectrum screen with its
// attribute cells, the ULAplus and ULANext screens with their palettes, and
// the Spectrum Next's palette bytes, Layer 2 pixels, sprite patterns, 4-bit
// tiles and the warnings of its tilemap export.
//
// The three ULA screens share one layout: 6,144 bitmap bytes (a bit a pixel,
// the leftmost in bit 7; the byte of pixels 8c..8c+7 of row y at
// ((y & 0xC0) << 5) | ((y & 7) << 8) | ((y & 0x38) << 2) | c), then one
// attribute byte a cell of 8 x 8, row after row. A bit of 1 shows the cell's
// ink, 0 its paper.
//
// Writers return true with the bytes in `out`, or false with one sentence in
// `error` and `out` empty; cells that break a screen's colour rule are all
// counted before the refusal.
#include <cstdint>
#include <string>
#include <vector>

#include "retro/image.h"

namespace qrl {

class Document;
struct TileMap;

namespace exporter {

// The 6,912-byte screen of a 256 x 192 picture on the 16-colour palette
// (0-7 normal, 8-15 BRIGHT): a cell holds two colours, both normal or both
// BRIGHT (black goes with either); the most used is the paper.
bool WriteSpectrumScreen(const Image& image, std::vector<uint8_t>& out, std::string& error);

// The screen followed by the 64 palette registers (GGGRRRBB): colours 0-63
// in four groups of 16, a cell holding at most one ink (0-7 of its group)
// and one paper (8-15 of the same group). 6,976 bytes.
bool WriteUlaPlusScreen(const Image& image, std::vector<uint8_t>& out, std::string& error);

// The screen, the ink-mask byte and the 9-bit palette (7,425 bytes): a cell
// holds at most one ink (0-127) and one paper (128-255); the smallest ink
// mask that holds every ink and paper is chosen and handed back in
// `inkMask` (0 when refused).
bool WriteUlaNextScreen(const Image& image, std::vector<uint8_t>& out, int32_t& inkMask, std::string& error);

// The Next's 256 palette entries, each gun reduced to 3 bits (by the user's
// rounding): one byte RRRGGGBB each, or with `nineBit` that byte and a byte
// holding the low blue bit in bit 0. Entries past the palette's end are 0.
std::vector<uint8_t> NextPaletteBytes(const Image& image, bool nineBit);

// Layer 2 pixels: 256 x 192 row by row (49,152 bytes); 320 x 256 in columns
// (byte 256x + y); 640 x 256 in columns of pixel pairs, colours 0-15, the
// left pixel in bits 7-4 (81,920 bytes each).
bool WriteNextLayer2(const Image& image, std::vector<uint8_t>& out, std::string& error);

// The picture cut into 16 x 16 sprite patterns in reading order: 256 bytes a
// pattern, or with `fourBit` 128 (two pixels a byte, the left in bits 7-4,
// colours 0-15). At most 128 patterns.
bool WriteNextSprites(const Image& image, bool fourBit, std::vector<uint8_t>& out, std::string& error);

// The patterns of every frame of the document (flattened with `layerMask`),
// frame after frame, under the same rules; the 128-pattern limit counts all
// frames together.
bool WriteNextSpritesAllFrames(const Document& document, uint32_t layerMask, bool fourBit,
                               std::vector<uint8_t>& out, std::string& error);

// 4-bit tile definitions of a tile set of width x height colour numbers (rows
// from the top): its whole 8 x 8 tiles in reading order, 32 bytes each (a row
// is four bytes, the left pixel of a byte in bits 7-4). At most 512 tiles,
// colours 0-15.
bool WriteNextTiles(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, std::vector<uint8_t>& out,
                    std::string& error);

// What the Next's tilemap hardware cannot show of a map layer whose tile set
// holds `tileCount` tiles: its size, its tile numbers, its bank size and its
// banks. Empty when the map fits; the warnings never stop an export.
std::vector<std::string> CheckNextTilemap(const TileMap& map, int32_t tileCount);

}  // namespace exporter
}  // namespace qrl
