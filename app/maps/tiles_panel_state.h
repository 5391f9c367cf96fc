#pragma once
// What the Tiles panel keeps between frames: the right-drag pick in its grid
// of tiles, the tile move a drop asked for, the switches that painting and
// the map view read, each tile set's zoom in the panel, and the picture of
// the tile set it draws the tiles from.
#include <cstdint>
#include <map>

#include "app/tile_set_picture.h"

namespace qrl {

// A tile move asked for by a drop in the grid: tile `from` of the tile set
// whose session id is `tileSetId` to place `to`, or the two swapped. Run once
// the panel is drawn; tileSetId 0 means none.
struct PendingTileMove {
  int32_t tileSetId = 0;
  int32_t from = -1;
  int32_t to = -1;
  bool swap = false;
};

// The tile set's picture (TileSetPicture) is the one the panel shows.
struct TilesPanelState : TileSetPicture {
  int32_t pickRangeStart = -1;  // tile where a right-drag pick began; -1 none under way
  int32_t pickRangeEnd = -1;    // tile where the pick is now
  PendingTileMove pendingTileMove;

  bool showPriority = false;        // the map view marks the active layer's high-priority cells
  bool showAttributes = false;      // the map view writes each cell's attributes in hex
  bool paintAttributesOnly = false; // painting sets only the cells' attributes
  bool keepCellAttributes = false;  // painting keeps the cells' attributes

  // The panel's zoom for each tile set (by session id): 1 to 16, 0 (or no
  // entry) automatic.
  std::map<int32_t, int32_t> tilesPanelZoom;

};

}  // namespace qrl
