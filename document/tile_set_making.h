#pragma once
// A palette picture made into a tile set and a map: the picture is cut into
// tile-sized cells, each different tile is kept once, and the map records
// which tile every cell shows with which flips, turn and palette bank. Cells
// may share a tile mirrored or turned, in other colours through palette banks,
// or by their true colours; tiles a few pixels away from a more used one may
// be merged into it, and the set may be reduced to a target count
// (tile_set_reduction.h). It runs inside a foreground job and stops when the
// job is cancelled.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "document/document.h"
#include "document/tile_set_reduction.h"
#include "tilemap/tile_map.h"

namespace qrl {

class Progress;

// The most different tiles a tile set can hold.
inline constexpr uint32_t kMostTilesInSet = 1048575;

// How a picture becomes a tile set.
struct TileSetOptions {
  int32_t tileWidth = 8;   // pixels; below 1 counts as 1
  int32_t tileHeight = 8;
  bool shareMirrored = false;  // a cell may show a stored tile mirrored across, down or both
  bool shareTurned = false;    // ... or turned 90 degrees (square tiles only)
  // 0 no palette banks; 1 the picture's own banks (colours 0..t-1, t..2t-1,
  // ...) or the banks given per cell; 2 banks built from the colours.
  int32_t bankMode = 0;
  int32_t coloursPerBank = 16;  // t, held to 2..256
  int32_t mostBanks = 16;       // held to 1..min(4096 / t, 256)
  uint32_t tileLimit = kMostTilesInSet;  // above kMostTilesInSet counts as that
  int32_t nearMatchPixels = 0;  // 0 or less off; else tiles this close to a more used one are merged
  bool matchTrueColours = false;  // cells alike in true colour share a tile
  int32_t reductionTarget = 0;  // 0 or less off; else at most this many tiles
  const std::vector<int32_t>* givenBanks = nullptr;  // bank mode 1: a bank a cell, row by row
  bool preferFewerTiles = false;  // bank mode 2: one shape in several colour schemes shares a tile
};

// What making a tile set gives.
struct TileSetResult {
  int32_t tileWidth = 8;
  int32_t tileHeight = 8;
  // Every different tile, tileWidth x tileHeight colour numbers row by row
  // (numbers inside a bank when banks are in use); the tile number is the index.
  std::vector<std::vector<uint8_t>> tiles;
  TileMap map;              // square, tiles of the tile size, bankSize the colours per bank
  std::vector<Rgb> palette;  // the bank palette (empty without banks)
  int32_t bankCount = 0;
  int32_t cellCount = 0;
  int32_t exact = 0;          // cells that reuse a tile as it is
  int32_t mirrored = 0;       // ... mirrored (orientations 1-3)
  int32_t turned = 0;         // ... turned (orientations 4-7)
  int32_t otherBank = 0;      // ... in a bank other than the one it was first stored with
  int32_t nearMerged = 0;     // tiles merged away as near matches
  int32_t colourMatched = 0;  // cells that share a tile through their true colours
  TileReduceStats reduction;
  int64_t pixelsChanged = 0;  // near matches: differing pixels times the cells of each merged tile

  // Merges every tile that differs in at most n pixels from a more used tile
  // into it and renumbers the tiles and cells (cells keep their flips, turn
  // and bank). False when `progress` reports a stop.
  bool MergeNearMatches(int32_t n, Progress* progress);
};

// The largest tile side PictureToTileMap takes.
constexpr int32_t kMaxMadeTileSide = 1024;

// Makes `result` from a picture of width x height colour numbers (row by row;
// pixels missing from a short list count as see-through) with its palette and
// see-through colour number. False with one sentence in `error` when the
// options cannot be met (an empty picture, tiles above kMaxMadeTileSide, a
// map past the limits of a map), or "Cancelled." when `progress` reports a stop; the
// result is then of no use.
bool PictureToTileMap(const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
                      const std::vector<Rgb>& palette, uint8_t seeThrough, const TileSetOptions& options,
                      TileSetResult& result, std::string& error, Progress* progress);

// The tile-set picture of the result's tiles: `columns` tiles a row (0 or
// less: one column), tile k at column k mod columns, row k / columns, at most
// 4096 x 4096 pixels (tiles past the edge are cut). It takes the source's
// machine, its screen mode renamed "Tile set W x H" without colour-cell rules,
// its palettes and see-through colour, which fills the places without a tile.
// Marked changed.
std::unique_ptr<Document> MakeTileSetPicture(const Document& source, const TileSetResult& result, int32_t columns);

}  // namespace qrl
