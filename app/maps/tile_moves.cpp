// Moving and swapping the tiles of a tile set, with the open maps that draw
// from it and the current tile brush renumbered to match.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/edit_state.h"
#include "app/module.h"
#include "app/session.h"
#include "platform/settings.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "base/utf8.h"
#include "document/tile_moves.h"
#include "document/tile_set_users.h"

namespace qrl {

int32_t MapModule::RenumberMapsOfTileSet(Session& tileSet, const TileTable& table) {
  int32_t maps = 0;
  for (const auto& s : context_.Sessions()) {
    if (!s || !s->Kind().Has(ContentPart::Map)) continue;
    if (s->map->RenumberTileSet(tileSet.tileSetHandle, table).empty()) continue;
    ++maps;
    ++s->editCounter;
    s->Head().changed = true;
  }
  if (maps > 0) RenumberCells(edit_.tileBrush.cells, table);
  return maps;
}

bool MapModule::MoveTile(Session& tileSet, int32_t stepWidth, int32_t stepHeight, int32_t from, int32_t to, bool swap) {
  if (!tileSet.document) return false;
  // Saved maps that draw from the tile set but are not open would keep the
  // old numbers, so they are named and the move refused.
  std::vector<std::filesystem::path> openFiles;
  for (const auto& s : context_.Sessions())
    if (s && !s->Head().path.empty()) openFiles.push_back(s->Head().path);
  // Looked for among the maps known to this session, the recent files and
  // the tile set's own folder, never the whole disc.
  std::vector<std::filesystem::path> known = knownFiles;
  for (const std::string& recent : context_.UserSettings().recent) known.push_back(PathFromUtf8(recent));
  std::vector<std::string> closedMaps;
  for (const auto& path : ClosedMapsUsingTileSet(tileSet.Head().path, openFiles,
                                                 TileSetUserCandidates(tileSet.Head().path, known)))
    closedMaps.push_back(path.filename().string());
  // The step lives in the tile set's own history, so the tile set outlives it.
  Session* set = &tileSet;
  const RenumberMapsFn renumberMaps = [this, set](const TileTable& table) {
    return RenumberMapsOfTileSet(*set, table);
  };
  const TileMoveOutcome outcome = MoveTileInTileSet(tileSet.undo, *tileSet.document, tileSet.tileSetHandle, stepWidth,
                                                    stepHeight, from, to, swap, {}, closedMaps, renumberMaps);
  if (!outcome.message.empty()) context_.SetStatus(outcome.message);
  if (outcome.moved) ++tileSet.editCounter;
  return outcome.moved;
}

void MapModule::RememberMapFile(const std::filesystem::path& path) {
  if (path.empty() || std::find(knownFiles.begin(), knownFiles.end(), path) != knownFiles.end()) return;
  knownFiles.push_back(path);
}

}  // namespace qrl
