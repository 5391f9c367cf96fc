// The tile map's part in the games, the machine steps, the Export and Print
// windows and the file module's links between canvases.
#include "app/maps/map_kind_outputs.h"

#include <memory>
#include <string>
#include <vector>

#include "app/content_kind_outputs.h"
#include "app/files/autosave.h"
#include "app/module.h"
#include "app/session.h"
#include "document/map_data.h"
#include "document/session_state.h"
#include "document/tile_set_assets.h"
#include "export/export_formats.h"
#include "export/export_source.h"
#include "export/print_layout.h"

namespace qrl {

namespace {

// The cell size is written before the tile set is looked up, so the caller has it whatever the
// lookup gives. `canvas` must be a tile map: its map is read without a test.
Session* MapImagesFrom(const ModuleContext& context, Session& canvas, int32_t& tileWidth, int32_t& tileHeight) {
  const TileMap& grid = canvas.map->CellGrid();
  tileWidth = grid.tileWidth, tileHeight = grid.tileHeight;
  return context.LayerTileSet(canvas, canvas.map->activeLayer);
}

// One flag of the three is enough; a row with none of them isn't taken.
bool MapTakesExportRow(const ExportFormat& row) { return row.needsMap || row.needsTileSet || row.takesMapAsIs; }

void FillMapExportSource(const ModuleContext& context, const Session& canvas, ExportSource& source) {
  // The tile set is the active layer's, as in MapImagesFrom(), so changing the active layer
  // changes what is exported.
  source.tileSetDocument = context.TileSets().LayerTileSet(*canvas.map, canvas.map->activeLayer);
  // The active layer is edited in `liveMap`, so the list is asked for through GatheredLayers() and
  // not read from `layers` directly. The number set next counts in this list.
  source.mapLayers = canvas.map->GatheredLayers();
  source.activeMapLayer = canvas.map->activeLayer;
}

// The picture's choices give way to the map's own.
int32_t MapPrintChoice(int32_t what) { return what < int32_t(PrintWhat::Map) ? int32_t(PrintWhat::Map) : what; }

bool MapKeepsTileSetsInside(const Session& map) { return map.map->embedTileSets; }

// Fills only the empty paths of the state, so a path already there is kept. A tile set on the
// canvas with id 7 is written as kAutosaveTileSet followed by "7", the form
// LinkRecoveredTileSets() looks for.
void NameUnsavedTileSets(const std::vector<std::unique_ptr<Session>>& sessions, const Session& map,
                         SavedSessionState& state) {
  // An unsaved tile set is named by its canvas's id, as its own autosave file is.
  auto unsaved = [&sessions](TileSetHandle handle) -> const Session* {
    // Null both when no open canvas has the handle and when the tile set has a file of its own;
    // the path then stays empty.
    const Session* tileSet = FindTileSetSession(sessions, handle);
    return tileSet && tileSet->Head().path.empty() ? tileSet : nullptr;
  };
  if (state.map.tileSetPath.empty())
    if (const Session* tileSet = unsaved(map.map->tileSet))
      state.map.tileSetPath = kAutosaveTileSet + std::to_string(tileSet->id);
  // Saved and open layers are paired by their place in the list, up to the end of the shorter one.
  for (size_t i = 0; i < state.map.layers.size() && i < map.map->layers.size(); ++i) {
    if (!state.map.layers[i].tileSetPath.empty()) continue;
    if (const Session* tileSet = unsaved(map.map->layers[i].tileSet))
      state.map.layers[i].tileSetPath = kAutosaveTileSet + std::to_string(tileSet->id);
  }
}

// The map takes back the pictures recovered from its unsaved tile sets.
void LinkRecoveredTileSets(const ModuleContext& context, Session& session, const SavedSessionState& state,
                           const std::function<Session*(int32_t oldId)>& recovered) {
  auto find = [&recovered](const std::string& reference) -> Session* {
    // An id of 0 means the text names no autosaved tile set, and `recovered` isn't asked. Old ids
    // are those from before the recovery, so they can't be compared with the open canvases' ids.
    const int32_t id = AutosaveTileSetId(reference);
    return id != 0 ? recovered(id) : nullptr;
  };
  MapData& data = *session.map;
  const std::string& tileSetPath = state.map.tileSetPath;
  // A tile set already linked is kept. The rfind() from place 0 tests only the beginning of the
  // path, so an ordinary file path is passed over without the note.
  if (!data.tileSet && tileSetPath.rfind(kAutosaveTileSet, 0) == 0) {
    if (Session* tileSet = find(tileSetPath))
      data.tileSet = tileSet->tileSetHandle;
    else
      context.SetStatus(kUnsavedTileSetNote);
  }
  // The layers are linked in the same way, but one whose tile set isn't recovered stays unlinked
  // with no note.
  for (size_t i = 0; i < data.layers.size() && i < state.map.layers.size(); ++i)
    if (!data.layers[i].tileSet)
      if (Session* tileSet = find(state.map.layers[i].tileSetPath)) data.layers[i].tileSet = tileSet->tileSetHandle;
}

}  // namespace

// The record is built at the first call and kept until the program ends, so callers may hold the
// reference. The other three functions here do the same.
const KindGameSteps& MapGameSteps() {
  static const KindGameSteps steps{.imagesFrom = MapImagesFrom,
                                   .imagesNotOpen = "the map's tile set isn't open.",
                                   .notCut = "that's a map: cut images from its tile set (or a picture)."};
  return steps;
}

const KindMachineSteps& MapMachineSteps() {
  static const KindMachineSteps steps{.noPixels = "a tile map has no pixels of its own to convert.",
                                      .noPalette = "a tile map has no palette of its own.",
                                      .noColourCells = "a tile map has no colour cells of its own."};
  return steps;
}

const KindExportSteps& MapExportSteps() {
  // The fields are named in the order the struct declares them, which C++ requires; a new one must
  // be put in at its own place.
  static const KindExportSteps steps{
      .takesRow = MapTakesExportRow,
      .rowNotReady = "Not for a tile map as it is: use Tiles > Map to picture first, or export its tiles and map.",
      .rowNotWritten = "A tile map's picture isn't kept as pixels: use Tiles > Map to picture first, or export its "
                       "tiles and map.",
      .fillSource = FillMapExportSource,
      .printChoice = MapPrintChoice,
      .printRefusal = "A tile map: choose Map, Map overview or Palette."};
  return steps;
}

const KindCanvasLinks& MapCanvasLinks() {
  static const KindCanvasLinks links{.keepsOwnedInside = MapKeepsTileSetsInside,
                                     .nameUnsaved = NameUnsavedTileSets,
                                     .linkRecovered = LinkRecoveredTileSets};
  return links;
}

}  // namespace qrl
