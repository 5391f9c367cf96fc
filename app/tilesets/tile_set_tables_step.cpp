// The tile set's tables as one undo scope (cmd::UndoScope::TileSetTables):
// its terrain sets, tile animations and tile collision shapes, kept before a
// change and pushed as one step of the tile set's history when any of them
// changed. The registry's steps of the commands that change them and the
// windows' own edits (terrains.cpp, tile_animations.cpp, tile_collisions.cpp)
// all come from here.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/module.h"
#include "app/session.h"
#include "app/tilesets/tilesets_module.h"
#include "app/undo_scopes.h"

namespace qrl {

namespace {

struct TileSetTables {
  std::vector<WangSet> wangSets;
  TileAnimationTable animations;
  TileCollisionTable collisions;
  bool operator==(const TileSetTables&) const = default;
};

TileSetTables TablesOf(const Document& d) { return {d.wangSets, d.tileAnimations, d.tileCollisions}; }

// The history's estimate of what a copy holds.
uint64_t TablesBytes(const TileSetTables& tables) {
  uint64_t bytes = 0;
  for (const WangSet& set : tables.wangSets) bytes += 64 + set.colours.size() * 64 + set.wangIds.size() * 16;
  for (const auto& entry : tables.animations) bytes += 64 + entry.second.frames.size() * sizeof(TileAnimation::Frame);
  for (const auto& entry : tables.collisions) bytes += 64 + entry.second.size() * sizeof(MapObject);
  return bytes;
}

KeptForUndo KeepTables(Session* tileSet) {
  if (!tileSet || !tileSet->document) return {};
  auto before = std::make_shared<const TileSetTables>(TablesOf(*tileSet->document));
  Document* document = tileSet->document.get();
  return {tileSet, [tileSet, document, before](const std::string& label, const std::string& mergeKey) {
            if (tileSet->document.get() != document) return false;
            auto now = std::make_shared<const TileSetTables>(TablesOf(*document));
            if (*now == *before) return false;
            auto put = [document](std::shared_ptr<const TileSetTables> tables) {
              return [document, tables]() {
                document->wangSets = tables->wangSets;
                document->tileAnimations = tables->animations;
                document->tileCollisions = tables->collisions;
                document->changed = true;
              };
            };
            const uint64_t bytes = TablesBytes(*before) + TablesBytes(*now);
            tileSet->undo.Push(label, put(before), put(now), mergeKey, bytes);
            return true;
          }};
}

}  // namespace

void TileSetModule::AddTablesUndoScope(ModuleContext& context) {
  context.AddUndoScope(cmd::UndoScope::TileSetTables, [this, &context](Session* target) {
    if (!target) {
      Session* front = context.ActiveSession();
      target = front ? TerrainTileSet(*front) : nullptr;
    }
    return KeepTables(target);
  });
}

}  // namespace qrl
