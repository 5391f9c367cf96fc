#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "document/undo_stack.h"
#include "mapobjects/map_layer.h"
#include "tilemap/cell_journal.h"
#include "tilemap/tile_renumbering.h"
#include "tilemap/tile_map.h"

namespace qrl {

// The data of one tile map, as a map editor works on it and a project file
// keeps it: the layers (tile, object and image layers), their cells, the
// map's tile-set link and the map's size in pixels. A plain value; a session
// that is a tile map holds one, and the project file reads and writes it.
//
// The active layer's grid is `liveMap` (painting works on it directly) and
// that layer's record keeps a blank grid; every other layer keeps its grid in
// its record. A map without a layer list is one layer: `liveMap`.
struct MapData {
  TileMap liveMap;
  std::vector<MapLayerInfo> layers;  // the first one drawn first
  int32_t activeLayer = 0;
  int32_t tileSetId = 0;             // session id of the map's tile set; 0 none
  std::string tileSetPath;           // as a project file names it: a path, or "embedded:" and a name
  bool embedTileSets = false;        // the project file keeps the tile sets inside it
  int32_t pixelWidth = 0;            // the map's size in pixels as a project file keeps it
  int32_t pixelHeight = 0;
  // The renumberings made on this map's tile sets while it was open, oldest
  // first. It only grows; its length is the epoch a cell edit remembers, so
  // the edit can be undone in the numbering it was made in. Not saved.
  std::vector<TileRenumbering> tileRenumberings;

  // The layers the map has: its list, or one without a list.
  int32_t LayerCount() const { return layers.empty() ? 1 : int32_t(layers.size()); }
  bool HasLayer(int32_t index) const { return index >= 0 && index < LayerCount(); }
  // The grid of layer `index`: the live map for the active layer (and for a
  // map without a list), else the record's. Null for an index out of range.
  TileMap* LayerGrid(int32_t index);
  const TileMap* LayerGrid(int32_t index) const;
  // Makes another layer active: the live map goes back into its record and
  // the new layer's grid becomes live. False, nothing changed, for an index
  // out of range.
  bool SetActiveLayer(int32_t index);
  // A complete copy of the layer list with the live grid in the active
  // record: what undo steps, exports and flat drawings work on. A map
  // without a list gives one record holding the live grid.
  std::vector<MapLayerInfo> GatheredLayers() const;
  // When the active layer is locked, the sentence that says so (its name in
  // double quotes, and where to unlock it); else empty.
  std::string LockMessage() const;
  // The session id of the tile set layer `index` draws from: its own, else
  // the map's (0 none).
  int32_t LayerTileSetId(int32_t index) const;
  // Exclusive-ors a cell delta into layer `index`'s grid; true when the
  // delta changed a cell. The delta is read as made at renumbering epoch
  // `epoch`: when tiles were renumbered since, the layer's cells go back to
  // that numbering for it and come forward again after.
  bool ApplyLayerDelta(int32_t index, const CellDelta& delta, size_t epoch);
  // The same for a delta made in the present numbering.
  bool ApplyLayerDelta(int32_t index, const CellDelta& delta) {
    return ApplyLayerDelta(index, delta, tileRenumberings.size());
  }
  // Renumbers the cells of every tile layer that draws from tile set `tileSetId`
  // by the old-to-new table and, when there was such a layer, logs the
  // renumbering. Returns those layers' indices.
  std::vector<int32_t> RenumberTileSet(int32_t tileSetId, const TileTable& table);

  bool operator==(const MapData&) const = default;
};

// Records an edit of the active layer's cells, whose cells before it
// `journal` kept, as one undo step on `undo`; raises `edits` when a cell
// changed, and again each time the step is undone or redone. The step
// remembers the renumbering epoch, so tiles moved later do not spoil it. The step works on
// `map` and `edits` directly, so both must live as long as `undo` does (a
// session's map, edit counter and history live and die together). The step
// remembers its layer, so it finds the cells after another layer became
// active.
void PushMapCellStep(UndoStack& undo, MapData& map, uint64_t& edits, const CellJournal& journal,
                     const std::string& label);

}  // namespace qrl
