// Terrain sets: the one undo step every change of a tile set's
// sets makes, the chosen set, and painting the chosen terrain on a map
// (app/tilesets/terrain_state.h; the window in panels/tilesets/terrains_window.cpp, the
// commands in app/tilesets/terrain_commands.cpp).
#include <algorithm>
#include <memory>
#include <string>

#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/content_kind.h"
#include "document/terrain_fill.h"
#include "app/tilesets/terrain_state.h"
#include "app/tilesets/tilesets_module.h"
#include "commands/command_line.h"

namespace qrl {

// For a map this is the active layer's tile set, which can be null, so callers test the result.
// Any other session counts as its own tile set, and the const_cast hands that same session back
// for editing.
Session* TileSetModule::TerrainTileSet(const Session& session) const {
  if (session.Kind().Has(ContentPart::Map)) return context_.LayerTileSet(session, session.map->activeLayer);
  return const_cast<Session*>(&session);
}

// Runs `edit` on the document's sets inside one undo step and tells whether they ended up
// different. The sets are compared by value, so an edit that puts back what was there returns
// false and leaves the changed flag and the edit counter alone. The merge key carries the tile
// set's id, which keeps held controls on two tile sets from joining into one step.
bool TileSetModule::EditTerrains(Session& tileSet, const std::string& label,
                                 const std::function<void(std::vector<WangSet>&)>& edit, bool itemHeld) {
  if (!tileSet.document) return false;
  Document& doc = *tileSet.document;
  // A full copy, taken before the undo step because `edit` works on the document's list in place.
  const std::vector<WangSet> before = doc.wangSets;
  // One step of the tile set's tables; a control held down merges its steps.
  context_.UndoAround(cmd::UndoScope::TileSetTables, &tileSet, label,
                      itemHeld ? "terrain:" + std::to_string(tileSet.id) : "", [&] { edit(doc.wangSets); });
  if (before == doc.wangSets) return false;
  doc.changed = true;
  ++tileSet.editCounter;
  return true;
}

int32_t TileSetModule::AddTerrainSet(Session& tileSet, const WangSet& set) {
  if (!tileSet.document) return -1;
  EditTerrains(tileSet, "New terrain set", [&set](std::vector<WangSet>& sets) { sets.push_back(set); });
  // The new set is the last one: with two sets already there, it becomes number 2 and is chosen.
  terrain.chosenTerrainSet = int32_t(tileSet.document->wangSets.size()) - 1;
  return terrain.chosenTerrainSet;
}

// The set before the removed one becomes the chosen one: removing number 2 chooses 1, and removing
// 0 keeps 0, which is then the former number 1.
void TileSetModule::RemoveTerrainSet(Session& tileSet, int32_t index) {
  EditTerrains(tileSet, "Remove terrain set", [index](std::vector<WangSet>& sets) {
    if (index >= 0 && size_t(index) < sets.size()) sets.erase(sets.begin() + index);
  });
  terrain.chosenTerrainSet = std::max(index - 1, 0);
  // The paint number counted the removed set's terrains, so the map tools go back to painting
  // tiles.
  terrain.terrainPaint = -1;
}

// An index outside the list changes nothing. With `itemHeld`, the replacements made during one
// drag join into a single undo step.
void TileSetModule::ReplaceTerrainSet(Session& tileSet, int32_t index, const WangSet& set, bool itemHeld) {
  EditTerrains(
      tileSet, "Terrain set",
      [index, &set](std::vector<WangSet>& sets) {
        if (index >= 0 && size_t(index) < sets.size()) sets[size_t(index)] = set;
      },
      itemHeld);
}

// Fills in the caller's `set`, not the document's, so no undo step is made here. A set without
// terrains is refused before anything is written or said.
bool TileSetModule::SetUpTerrainLayout(WangSet& set) {
  if (set.colours.empty()) return false;
  const int32_t layout = std::clamp(terrain.terrainLayout, 0, 2);
  const uint32_t first = uint32_t(std::max(terrain.terrainLayoutFirst, 0));
  // Clamped before narrowing to a byte, since 300 would otherwise wrap to terrain 44.
  TerrainLayoutTiles(set, layout, first, uint8_t(std::clamp(terrain.terrainLayoutA, 0, 255)),
                     uint8_t(std::clamp(terrain.terrainLayoutB, 0, 255)));
  context_.SetStatus(TerrainLayoutSaid(layout, first));
  return true;
}

std::string TerrainLayoutSaid(int32_t layout, uint32_t first) {
  const char* const texts[3] = {"16 corner tiles (two terrains)", "16 edge tiles (paths)", "47 blob tiles"};
  layout = std::clamp(layout, 0, 2);
  // The range includes both ends, so 47 tiles from 100 end at 146 and 16 tiles end at 115.
  return "Tiles " + std::to_string(first) + " to " + std::to_string(first + (layout == 2 ? 46 : 15)) + " set up as " +
         texts[layout] + ". Choose a terrain under Paint with, and paint the map.";
}

// Uses the same clamps as SetUpTerrainLayout, so the line names the layout that would be set up.
// With layout 2, first 100, a 2 and b 0 it gives blob47, 100, 2 and "none".
std::string TerrainLayoutLine(const TerrainState& terrain, int32_t set) {
  static const char* const layouts[3] = {"corner16", "edge16", "blob47"};
  return cmd::FormatLine("terrain.layout", {{"set", std::to_string(set)},
                                            {"layout", layouts[std::clamp(terrain.terrainLayout, 0, 2)]},
                                            {"first", std::to_string(std::max(terrain.terrainLayoutFirst, 0))},
                                            {"a", std::to_string(std::clamp(terrain.terrainLayoutA, 0, 255))},
                                            {"b", terrain.terrainLayoutB <= 0
                                                      ? std::string("none")
                                                      : std::to_string(std::clamp(terrain.terrainLayoutB, 0, 255))}});
}

// The pointer goes into the document's own vector, so adding or removing a set can leave it
// dangling. Ask again after such an edit.
WangSet* TileSetModule::ChosenTerrain(const Session& session) {
  Session* tileSet = TerrainTileSet(session);
  if (!tileSet || !tileSet->document || tileSet->document->wangSets.empty()) return nullptr;
  std::vector<WangSet>& sets = tileSet->document->wangSets;
  // The corrected index is stored as well: 7 with one set becomes 0. The empty list was ruled out
  // above, so the upper bound is at least 0.
  terrain.chosenTerrainSet = std::clamp(terrain.chosenTerrainSet, 0, int32_t(sets.size()) - 1);
  return &sets[size_t(terrain.chosenTerrainSet)];
}

bool TileSetModule::TerrainPaintsOn(const Session& session) {
  if (!session.Kind().Has(ContentPart::Map) || terrain.terrainPaint < 0 || session.map->liveMap.shape.HasStagger())
    return false;
  const WangSet* set = ChosenTerrain(session);
  // Terrain numbers start at 1, hence <=: with two terrains 1 and 2 pass and 3 doesn't, while 0
  // (erase) passes for any set that has tiles.
  return set && !set->wangIds.empty() && size_t(terrain.terrainPaint) <= set->colours.size();
}

bool TileSetModule::PaintTerrainAt(Session& session, const std::vector<Point>& cells) {
  const WangSet* set = ChosenTerrain(session);
  if (!set) return false;
  // An empty selection is passed as null, so that having nothing selected doesn't count as a limit
  // on the cells.
  const Selection* selection =
      session.Kind().Has(ContentPart::Map) && !session.selection.Empty() ? &session.selection : nullptr;
  const uint8_t paint = uint8_t(std::clamp(terrain.terrainPaint, 0, 255));
  CellJournal& journal = tools_.mapStroke.journal;
  // The journal has to match the map's size. One that already fits is kept, so the earlier cells
  // of the same stroke stay in it.
  if (journal.mapWidth != session.map->liveMap.width || journal.mapHeight != session.map->liveMap.height)
    journal = CellJournal::For(session.map->liveMap);
  if (!TerrainFill(session.map->liveMap, *set, cells, paint, &journal, selection)) return false;
  const IntRect dirty = journal.pendingRect;
  // Emptied once it has been read, so the next call in the stroke marks just the area it touched
  // itself.
  journal.pendingRect = IntRect{0, 0, -1, -1};
  MarkMapLayerChanged(*session.map, session.map->activeLayer, dirty);
  ++session.editCounter;
  return true;
}

}  // namespace qrl
