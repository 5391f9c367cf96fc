#pragma once
// A palette for each tile: how tile-based consoles show more colours than one
// palette holds. A picture becomes a few small palettes, the palette each tile
// uses, and for every pixel a colour index within its tile's palette. Tiles
// whose colours suit each other share a palette; each palette is a weighted
// median cut of its tiles' colours, and the grouping is improved in a few
// rounds. Everything here is pure and keeps no state between calls; the
// tile-set maker runs it on its background job's thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rgb.h"

namespace qrl {

class Progress;

// What a tile set's palettes must look like. The defaults are a SNES's:
// 8 x 8 tiles, 8 palettes of 16 colours on RGB555.
struct TilePaletteSettings {
  int32_t tileWidth = 8;            // pixels, clamped to 1..64
  int32_t tileHeight = 8;           // pixels, clamped to 1..64
  int32_t coloursPerPalette = 16;   // entries of one palette, colour 0 included; clamped to 2..256
  int32_t palettes = 8;             // the most palettes to make; clamped to 1..256
  int32_t colourZero = 0;           // entry 0 of every palette: 0 transparent, 1 shared backdrop
  int32_t redBits = 5, greenBits = 5, blueBits = 5;  // bits a gun; 8 or more keeps 24-bit colour
  int32_t dither = 0;               // 0 none, 1 ordered, 2 Floyd-Steinberg, 3 Atkinson
};

struct TilePaletteResult {
  // For every pixel the index of its colour within its tile's palette; 0 for
  // see-through pixels.
  std::vector<uint8_t> pixels;
  // The palette number of every tile, tiles row by row.
  std::vector<int32_t> tilePalettes;
  // Palettes x colours per palette entries: palette p from p x C on; entries
  // no palette filled hold colour zero.
  std::vector<Rgb> colours;
  int32_t palettesUsed = 0;  // palettes that at least one tile uses; at least 1
  int32_t tileCount = 0;     // tiles across x tiles down
  // The mean straight-line RGB distance (0..441.7) between an opaque pixel's
  // colour and the palette colour it got; 0 without opaque pixels.
  double meanError = 0.0;
  int32_t sourceColours = 0;  // distinct opaque colours of the picture
};

// One distinct tile: its distinct snapped opaque colours with the number of
// its pixels of each (the weight), and how many tiles of the picture are
// identical to it (at least 1).
struct TileColours {
  std::vector<std::array<int32_t, 3>> colours;
  std::vector<int32_t> weights;
  int32_t repeats = 1;
};

// Chooses the palettes and colours every tile of a width x height RGBA
// picture (alpha below 128 is see-through). `progress` may be null; it hears
// the stage texts and fractions 0..1 and may stop the work. False with one
// sentence in `error` ("Colours per palette x palettes can be at most
// 4,096.", "The picture is empty.", "Cancelled."); `result` is then to be
// dropped (it is untouched by the first two).
bool AssignTilePalettes(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                        const TilePaletteSettings& settings, TilePaletteResult& result, std::string& error,
                        Progress* progress);

// The picture cut into tiles from the top-left corner (the last column and
// row clipped to it), tiles row by row. Identical tiles (the same clipped
// size, snapped colours and see-through pixels) are one distinct tile: they
// come out in the order first met, and `tileDistinct` holds each tile's
// distinct tile. Reports 0.2 x row / rows to `progress` (may be null) before
// each row of tiles; false when it says to stop. Nothing for an empty picture.
bool ReadTileColours(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                     const TilePaletteSettings& settings, std::vector<TileColours>& distinct,
                     std::vector<int32_t>& tileDistinct, Progress* progress);

// A colour at the settings' depth: with any gun below 8 bits, each gun is
// reduced to its bits (by the user's colour-rounding setting) and expanded
// back to 8 bits; else the colour itself.
Rgb SnapToDepth(int32_t red, int32_t green, int32_t blue, const TilePaletteSettings& settings);

// The snapped colour of an RGBA pixel (4 bytes) as red << 16 | green << 8 | blue.
uint32_t SnappedColourKey(const uint8_t* pixel, const TilePaletteSettings& settings);

// How badly `palette` shows a tile: for each of its colours the smallest
// 3 dr^2 + 4 dg^2 + 2 db^2 over the entries from `first` on (2,147,483,647
// when there are none) times the colour's weight, summed, times the tile's
// repeats. Sums wrap as unsigned 64-bit numbers.
uint64_t TilePaletteCost(const TileColours& tile, const std::vector<Rgb>& palette, int32_t first);

// At most n (at least 1) snapped colours, without repeats, that suit a group
// of tiles: a median cut over their colours, each colour counted weight x
// repeats times, at most 4,096. Empty for a group without opaque colours.
std::vector<Rgb> BuildTilePalette(const std::vector<const TileColours*>& group, int32_t n,
                                  const TilePaletteSettings& settings);

// A palette: colour zero (black in mode 0, `backdrop` in mode 1), then `colours`.
std::vector<Rgb> WithColourZero(const std::vector<Rgb>& colours, int32_t mode, Rgb backdrop);

// Gives each tile named in `which` (indices into `tiles` and `assignment`)
// the palette under which it costs least; the lower palette number wins a tie.
void AssignToCheapestPalette(const std::vector<TileColours>& tiles, const std::vector<int32_t>& which,
                             const std::vector<std::vector<Rgb>>& palettes, int32_t first,
                             std::vector<int32_t>& assignment);

}  // namespace qrl
