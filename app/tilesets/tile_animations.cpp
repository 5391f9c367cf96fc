// A tile set's animations as undo steps of the tile set, and the section's
// edits that say what they did.
#include <memory>
#include <string>
#include <utility>

#include "document/tile_set_assets.h"
#include "app/module.h"
#include "app/session.h"
#include "app/content_kind.h"
#include "app/tilesets/tile_animation_edits.h"
#include "app/tilesets/tilesets_module.h"
#include "app/maps/tiles_panel.h"

namespace qrl {

void TileSetModule::SetTileAnimations(Session& tileSet, const std::string& label, const TileAnimationTable& before,
                                     const TileAnimationTable& after) {
  if (!tileSet.document) return;
  Document& document = *tileSet.document;
  // The step goes from `before` (a drag may have changed the table in place
  // since), as one step of the tile set's tables.
  TileAnimationTable now = after;
  document.tileAnimations = before;
  context_.UndoAround(cmd::UndoScope::TileSetTables, &tileSet, label, {},
                      [&document, &now] { document.tileAnimations = std::move(now); });
  document.changed = true;
}

void TileSetModule::AnimateTile(Session& tileSet, uint32_t tile, int32_t count, int32_t durationMs) {
  if (!tileSet.document || count < 2) return;
  const TileAnimationTable before = tileSet.document->tileAnimations;
  TileAnimationTable after = before;
  after[int32_t(tile)] = AnimationOfTiles(tile, count, durationMs);
  SetTileAnimations(tileSet, "Animate tile", before, after);
  context_.SetStatus("Tile " + std::to_string(tile) + " is animated: " + std::to_string(count) +
            " frames. Every cell holding it on a map animates.");
}

void TileSetModule::StopAnimatingTile(Session& tileSet, uint32_t tile) {
  if (!tileSet.document) return;
  const TileAnimationTable before = tileSet.document->tileAnimations;
  TileAnimationTable after = before;
  if (after.erase(int32_t(tile)) == 0) return;
  SetTileAnimations(tileSet, "Stop animating tile", before, after);
  context_.SetStatus("Tile " + std::to_string(tile) + " isn't animated any more.");
}

std::string TileSetModule::TileSetReadyCheck() const {
  const Session* map = context_.ActiveView() ? context_.ActiveSession() : nullptr;
  if (!map || !map->Kind().Has(ContentPart::Map))
    return "put a tile map in front (its active layer's tile set is the one changed).";
  if (!context_.TileSets().LayerTileSet(*map->map, map->map->activeLayer))
    return "the active layer's tile set isn't open.";
  return {};
}

}  // namespace qrl
