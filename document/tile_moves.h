#pragma once
// Moving and swapping the tiles of a tile set: the tile-set picture's blocks,
// its tile animations and collision shapes, and the sentences the move
// shows. Renumbering the maps that draw from the tile set is MapData's
// (document/map_data.h).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/map_data.h"
#include "document/undo_stack.h"
#include "tilemap/tile_renumbering.h"

namespace qrl {

// Applies an old-to-new table to a tile-set document: the blocks of every
// layer's colour numbers and colours, and of every frame's stored pictures,
// move to their tiles' new places (steps are the size of one tile); tile
// animations and collision shapes move to the new numbers; the layer list and
// palette versions go up, so every view and map shows the tile set anew; the
// document is marked changed.
void ApplyTileTableToDocument(Document& tileSet, int32_t stepWidth, int32_t stepHeight, const TileTable& table);

// A move or swap of tiles as worked out before anything changes.
struct TileMovePlan {
  bool moves = false;        // false: nothing to do, or refused (see `refusal`)
  std::string refusal;       // the sentence when refused; empty when silently nothing
  TileTable table, inverse;  // the renumbering and its undo
};

// Works out moving tile `from` to place `to` (or swapping them) in a tile set
// cut in steps of stepWidth x stepHeight. Places out of range or equal do
// nothing, silently. A locked current layer refuses with its name. Maps that
// draw from the tile set but are not open (`closedMaps`, their names) would
// keep the old numbers and show the wrong tiles once the tile set is saved,
// so they refuse the move too, named in the sentence.
TileMovePlan PlanTileMove(const Document& tileSet, int32_t stepWidth, int32_t stepHeight, int32_t from, int32_t to,
                          bool swap, const std::vector<std::string>& closedMaps);

// The refusal for maps that use the tile set and are not open; empty when
// there are none.
std::string ClosedMapsRefusal(const std::vector<std::string>& closedMaps);

// The status line after a move: what moved and how many open maps were
// renumbered to match.
std::string TileMoveStatus(int32_t from, int32_t to, bool swap, int32_t renumberedMaps);

// The maps open now, asked for each time a move is done, undone or redone
// (maps open and close between those).
using OpenMapsFn = std::function<std::vector<MapData*>()>;
// Renumbers maps by `table` the way the caller keeps them (with what goes
// along, such as a current tile brush), at a move, its undo and its redo;
// returns how many maps it renumbered.
using RenumberMapsFn = std::function<int32_t(const TileTable& table)>;

// Applies the table to the document of tile set `tileSetId` and renumbers every
// open map that draws from it (MapData::RenumberTileSet, which logs it);
// returns how many maps were renumbered.
int32_t ApplyTileMove(Document& tileSet, TileSetHandle tileSetId, int32_t stepWidth, int32_t stepHeight,
                      const TileTable& table, const std::vector<MapData*>& openMaps);

// What a move did: the status line, or the refusal.
struct TileMoveOutcome {
  bool moved = false;
  std::string message;         // the status line when moved, the refusal when refused, else empty
  int32_t renumberedMaps = 0;
};

// Moves tile `from` to place `to` (or swaps the two) in tile set
// `tileSetId`, renumbers the open maps to match and pushes one undo step on
// the tile set's history ("Move tile" or "Swap tiles"), whose undo applies
// the inverse table by the same path. Maps are renumbered through
// `openMaps` and, when given, `renumberMaps`. Refused, nothing changed, as
// PlanTileMove says. The step keeps `openMaps` and the steps; the tile set
// is the document the history hands it.
TileMoveOutcome MoveTileInTileSet(UndoStack& undo, Document& tileSet, TileSetHandle tileSetId, int32_t stepWidth,
                                  int32_t stepHeight, int32_t from, int32_t to, bool swap, const OpenMapsFn& openMaps,
                                  const std::vector<std::string>& closedMaps,
                                  const RenumberMapsFn& renumberMaps = {});

}  // namespace qrl
