#pragma once
#include <cstdint>

#include "document/selection.h"
#include "tilemap/cell_journal.h"
#include "tilemap/tile_map.h"
#include "tileset/tile_brush.h"

namespace qrl {

// Writing tile brushes into a map layer's grid, and selecting cells by their
// tile. Every write follows WriteBrushCell and saves the cell's block in the
// journal (when one is given) before the cell first changes; a write that
// changes nothing touches nothing. A selection is in cells: a cell is
// selected when it lies inside the selection's rectangle and its mask byte
// is not 0. A brush anchored at a cell repeats from there across any area;
// cells its skip mask marks are left alone, and with random tiles every
// painted cell takes the random pick for its place.

// Paints the brush with its top-left cell at (x, y), into the cells of the
// selection only when one is given. True when a cell changed.
bool StampBrush(TileMap& map, const TileBrush& brush, int32_t x, int32_t y, CellJournal* journal,
                const Selection* selection);

// The rectangle tools: paints the rectangle between two cells (corners in
// any order), all of it when `filled`, else its first and last rows and
// columns, from the brush anchored at its top-left corner. True when a cell
// changed.
bool FillRectWithBrush(TileMap& map, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const TileBrush& brush,
                       bool filled, CellJournal* journal, const Selection* selection);

// The Fill tool: paints the cells joined to (x, y) through the shape's
// neighbours that equal it in all seven fields (and are selected, when a
// selection is given), from the brush anchored at (x, y). Nothing when (x, y)
// is off the map or outside the selection. The walk keeps its own stack and
// one mark a cell, so the largest map cannot exhaust the call stack. True
// when a cell changed.
bool FloodFillWithBrush(TileMap& map, int32_t x, int32_t y, const TileBrush& brush, CellJournal* journal,
                        const Selection* selection);

// Writes the brush into every selected cell of the map, anchored at the
// selection rectangle's top-left corner; every brush cell paints (the skip
// mask is not read). Nothing for an empty selection. True when a cell
// changed.
bool FillAreaWithBrush(TileMap& map, const Selection& selection, const TileBrush& brush, CellJournal* journal);

// The tile wand: the cells that match cell (x, y) in tile, flips, turn and
// bank (priority and attributes are not compared); with `joined` only those
// reached from (x, y) through the shape's neighbours. Empty outside the map.
Selection SelectSimilar(const TileMap& map, int32_t x, int32_t y, bool joined);
// Every cell of the map that matches `cell` as the wand compares them.
Selection SelectSameTile(const TileMap& map, const TileCell& cell);

}  // namespace qrl
