#pragma once
// Tile numbers are places in a tile set, row by row. Moving or swapping tiles
// renumbers them; an old-to-new table says how (entry i is the new number of
// the tile that had number i), and a map keeps a log of the tables applied to
// its tile sets so that older cell edits can still be undone.
#include <cstdint>
#include <vector>

#include "tilemap/tile_map.h"
#include "tilemap/tile_set_handle.h"

namespace qrl {

using TileTable = std::vector<uint32_t>;

// One renumbering of a map's tile set, as the map's log keeps it.
struct TileRenumbering {
  TileSetHandle tileSet;  // the tile set whose tiles were renumbered
  TileTable table;

  bool operator==(const TileRenumbering&) const = default;
};

// The table of moving tile `from` to place `to` among `count` tiles (the
// tiles between shift by one place), or of swapping the two. The identity
// when either is outside 0..count-1 or they are equal; empty when count is
// 0 or less.
TileTable MakeTileMoveTable(int32_t count, int32_t from, int32_t to, bool swap);

// The inverse table: entry table[i] of the result is i. Entries of the input
// past its end are skipped.
TileTable InvertTileTable(const TileTable& table);

// Every cell whose tile is not -1 and lies inside the table takes its table
// entry; true when a cell changed.
bool RenumberCells(std::vector<TileCell>& cells, const TileTable& table);

// Brings cells from the numbering at log length `from` to the one at log
// length `to`, using only the entries of tile set `tileSet`: forward
// applies the tables oldest first, backward their inverses newest first.
// Both lengths are first cut to the log's.
void ReplayTileRenumberings(std::vector<TileCell>& cells, const std::vector<TileRenumbering>& log,
                            TileSetHandle tileSet, size_t from, size_t to);

// Moves the tile blocks of a picture-sized buffer (one element a pixel) by
// the table: tile i's block goes to tile table[i]'s place. Tiles lie row by
// row, width / stepWidth (at least 1) to a row. Nothing happens unless the
// buffer holds width x height pixels and both steps are at least 1; a tile
// whose block or destination is not wholly inside the picture is skipped,
// and pixels outside whole tiles are never touched.
void MoveTileBlocks(std::vector<uint8_t>& buffer, int32_t width, int32_t height, int32_t stepWidth,
                    int32_t stepHeight, const TileTable& table);
void MoveTileBlocks(std::vector<uint32_t>& buffer, int32_t width, int32_t height, int32_t stepWidth,
                    int32_t stepHeight, const TileTable& table);

// How many whole tiles a picture holds at the given steps: (height / step
// height) x (width / step width); 0 when a step is below 1.
int64_t TileCountAt(int32_t width, int32_t height, int32_t stepWidth, int32_t stepHeight);

}  // namespace qrl
