#pragma once
#include <cstdint>

#include "document/selection.h"
#include "tilemap/cell_journal.h"
#include "tilemap/tile_map.h"
#include "tileset/tile_brush.h"

namespace qrl {

// Map edits that work with a selection in cells (a cell is selected when it
// lies inside the selection's rectangle and its mask byte is not 0).

// Writes the brush into every selected cell of the map, anchored at the
// selection rectangle's top-left corner, by the brush's write rule; every
// brush cell paints (the skip mask is not read); with random tiles each cell
// takes the random pick for its place. Nothing for an empty selection. True
// when a cell changed.
bool FillAreaWithBrush(TileMap& map, const Selection& selection, const TileBrush& brush, CellJournal* journal);

// The tile wand: the cells that match cell (x, y) in tile, flips, turn and
// bank (priority and attributes are not compared); with `joined` only those
// reached from (x, y) through side neighbours. Empty outside the map.
Selection SelectSimilar(const TileMap& map, int32_t x, int32_t y, bool joined);
// Every cell of the map that matches `cell` as the wand compares them.
Selection SelectSameTile(const TileMap& map, const TileCell& cell);

}  // namespace qrl
