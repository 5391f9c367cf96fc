/*
 * Moves or swaps tiles in a tile set and keeps what refers to them by number in step.
 * MoveTileInTileSet gets a table and its inverse from PlanTileMove, applies the table to the
 * pixels, animations, collisions and open maps, then records undo and redo as the same work with
 * one table or the other. Maps that aren't open can't be renumbered here, so they refuse the move
 * before anything changes.
 */
#include "document/tile_moves.h"

#include <memory>

#include "tileset/tile_collision.h"

namespace qrl {

// Every layer and cel goes through the same table as the animations and collisions, so they agree
// on the tile numbers. Undo comes through here with the inverse, so it marks the document as
// changed too.
void ApplyTileTableToDocument(Document& tileSet, int32_t stepWidth, int32_t stepHeight, const TileTable& table) {
  const int32_t w = tileSet.width, h = tileSet.height;
  for (Layer& layer : tileSet.layers) {
    MoveTileBlocks(layer.pixels, w, h, stepWidth, stepHeight, table);
    MoveTileBlocks(layer.rgba, w, h, stepWidth, stepHeight, table);
    // The far corner is inclusive, and the whole picture is marked because a table can move tiles
    // anywhere in it.
    layer.dirty = IntRect{0, 0, w - 1, h - 1};
  }
  for (Frame& frame : tileSet.frames) {
    for (auto& [id, cel] : frame.cels) MoveTileBlocks(cel, w, h, stepWidth, stepHeight, table);
    for (auto& [id, cel] : frame.rgbaCels) MoveTileBlocks(cel, w, h, stepWidth, stepHeight, table);
  }
  ++tileSet.layersVersion;
  ++tileSet.paletteVersion;
  std::vector<int32_t> remap(table.begin(), table.end());
  MoveTileAnimations(tileSet.tileAnimations, remap);
  MoveTileCollisions(tileSet.tileCollisions, remap);
  tileSet.changed = true;
}

std::string ClosedMapsRefusal(const std::vector<std::string>& closedMaps) {
  // An empty string means no objection, which is what PlanTileMove tests for.
  if (closedMaps.empty()) return {};
  std::string names;
  for (size_t i = 0; i < closedMaps.size(); ++i) {
    // Three names read "a", "b" and "c": only the last gets the "and".
    if (i > 0) names += i + 1 == closedMaps.size() ? " and " : ", ";
    names += "\"" + closedMaps[i] + "\"";
  }
  const bool one = closedMaps.size() == 1;
  return std::string("Tiles can't move while ") + (one ? "a map that isn't open uses" : "maps that aren't open use") +
         " this tile set (" + names + "): " + (one ? "it" : "they") +
         " would keep the old numbers and show the wrong tiles. Open " + (one ? "it" : "them") +
         " first, and " + (one ? "it is" : "they are") + " renumbered with the move.";
}

// `moves` stays false without a refusal when a number is out of range or from equals to, and with
// one when the current layer is locked or closed maps use the set. The tables are filled only when
// `moves` is true.
TileMovePlan PlanTileMove(const Document& tileSet, int32_t stepWidth, int32_t stepHeight, int32_t from, int32_t to,
                          bool swap, const std::vector<std::string>& closedMaps) {
  TileMovePlan plan;
  const int64_t count = TileCountAt(tileSet.width, tileSet.height, stepWidth, stepHeight);
  if (from < 0 || to < 0 || from >= count || to >= count || from == to) return plan;
  // A current layer outside the list skips the lock test instead of indexing past the end.
  if (tileSet.currentLayer >= 0 && size_t(tileSet.currentLayer) < tileSet.layers.size() &&
      tileSet.layers[size_t(tileSet.currentLayer)].locked) {
    plan.refusal = "\"" + tileSet.layers[size_t(tileSet.currentLayer)].name + "\" is locked.";
    return plan;
  }
  plan.refusal = ClosedMapsRefusal(closedMaps);
  if (!plan.refusal.empty()) return plan;
  plan.moves = true;
  plan.table = MakeTileMoveTable(int32_t(count), from, to, swap);
  plan.inverse = InvertTileTable(plan.table);
  return plan;
}

// Moving 3 to 7 with two maps renumbered begins "Moved tile 3 to 7, and renumbered 2 open maps to
// match."
std::string TileMoveStatus(int32_t from, int32_t to, bool swap, int32_t renumberedMaps) {
  std::string text = std::string(swap ? "Swapped tiles " : "Moved tile ") + std::to_string(from) +
                     (swap ? " and " : " to ") + std::to_string(to);
  if (renumberedMaps > 0)
    text += ", and renumbered " + std::to_string(renumberedMaps) + (renumberedMaps == 1 ? " open map" : " open maps") +
            " to match";
  return text + ". Maps that aren't open aren't changed. Undo puts it back.";
}

// The tile set and its maps must take the same table together, or the maps would show the wrong
// tiles. Null entries are skipped, and only maps that report a change are counted.
int32_t ApplyTileMove(Document& tileSet, TileSetHandle tileSetId, int32_t stepWidth, int32_t stepHeight,
                      const TileTable& table, const std::vector<MapData*>& openMaps) {
  ApplyTileTableToDocument(tileSet, stepWidth, stepHeight, table);
  int32_t renumbered = 0;
  for (MapData* map : openMaps)
    if (map && !map->RenumberTileSet(tileSetId, table).empty()) ++renumbered;
  return renumbered;
}

TileMoveOutcome MoveTileInTileSet(UndoStack& undo, Document& tileSet, TileSetHandle tileSetId, int32_t stepWidth,
                                  int32_t stepHeight, int32_t from, int32_t to, bool swap, const OpenMapsFn& openMaps,
                                  const std::vector<std::string>& closedMaps, const RenumberMapsFn& renumberMaps) {
  TileMoveOutcome outcome;
  TileMovePlan plan = PlanTileMove(tileSet, stepWidth, stepHeight, from, to, swap, closedMaps);
  if (!plan.moves) {
    // An empty message here means there was nothing to move.
    outcome.message = plan.refusal;
    return outcome;
  }
  // Shared so that the undo and redo closures keep the tables alive after this call returns.
  auto table = std::make_shared<const TileTable>(std::move(plan.table));
  auto inverse = std::make_shared<const TileTable>(std::move(plan.inverse));
  outcome.moved = true;
  outcome.renumberedMaps = ApplyTileMove(tileSet, tileSetId, stepWidth, stepHeight, *table,
                                         openMaps ? openMaps() : std::vector<MapData*>{});
  if (renumberMaps) outcome.renumberedMaps += renumberMaps(*table);
  // Each run asks openMaps again, so it renumbers the maps open at that moment, not those open
  // when the tile was moved. The document is captured by reference and must outlive the recorded
  // steps.
  auto step = [&tileSet, tileSetId, stepWidth, stepHeight, openMaps, renumberMaps](std::shared_ptr<const TileTable> t) {
    return [&d = tileSet, tileSetId, stepWidth, stepHeight, openMaps, renumberMaps, t]() {
      ApplyTileMove(d, tileSetId, stepWidth, stepHeight, *t, openMaps ? openMaps() : std::vector<MapData*>{});
      if (renumberMaps) renumberMaps(*t);
    };
  };
  // The inverse goes first, as the undo, and the table second, as the redo. The last argument is
  // the tables' size in bytes: two of 256 entries make 2048.
  undo.Push(swap ? "Swap tiles" : "Move tile", step(inverse), step(table), {},
            uint64_t(table->size() + inverse->size()) * sizeof(uint32_t));
  outcome.message = TileMoveStatus(from, to, swap, outcome.renumberedMaps);
  return outcome;
}

}  // namespace qrl
