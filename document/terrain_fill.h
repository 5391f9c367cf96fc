#pragma once
#include <cstdint>
#include <vector>

#include "base/point.h"
#include "document/selection.h"
#include "tilemap/cell_journal.h"
#include "tilemap/tile_map.h"
#include "tileset/wang_set.h"

namespace qrl {

// Paints terrain `terrain` (0 takes the terrain away) of `set` on the listed
// cells of `map` and re-tiles them and the cells round them: every cell of
// the painted cells' box, grown by one, gets the member tile whose corners
// and sides fit what its neighbours hold. Cells outside the map, and with a
// selection the cells outside it, are neither painted nor changed; flipped or
// turned tiles and tiles of no member are left as they are unless painted
// themselves. Every write goes through the journal. True when a cell changed.
bool TerrainFill(TileMap& map, const WangSet& set, const std::vector<Point>& cells, uint8_t terrain,
                 CellJournal* journal, const Selection* selection);

}  // namespace qrl
