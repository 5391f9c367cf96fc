#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/int_rect.h"
#include "document/undo_stack.h"
#include "mapobjects/map_layer.h"
#include "tilemap/cell_journal.h"
#include "tilemap/infinite_map_place.h"
#include "tilemap/tile_renumbering.h"
#include "tilemap/tile_map.h"

namespace qrl {

// What the graphics card holds of one map layer, as far as the change stamps
// go (the renderer keeps the textures themselves beside the session).
struct MapLayerUpload {
  bool made = false;              // the layer has a copy on the graphics card
  uint64_t uploadedStamp = 0;     // the change stamp of the cells the copy holds
  uint64_t dirtyFromStamp = 0;    // a pending change: from this stamp ...
  uint64_t dirtyToStamp = 0;      // ... to this one; 0 none
  IntRect dirtyRect;              // the cells changed between the two
  bool operator==(const MapLayerUpload&) const = default;
};

// The change stamps of a map's layers: numbers that differ whenever a
// layer's cells may have changed, which tell the renderer and the caches
// what to rebuild. They are the program's bookkeeping, not part of the map:
// two maps compare equal whatever their stamps (so a map read back from a
// project file equals the one written), and the project file does not keep
// them.
struct MapChangeStamps {
  std::vector<uint64_t> layerStamps;          // one stored stamp a layer
  uint64_t mapChangeCounter = 1;              // counts changes of the live map; hands out fresh stamps
  std::vector<MapLayerUpload> layerGpuCopies; // by layer index; the renderer adds them

  bool operator==(const MapChangeStamps&) const { return true; }
};

// The data of one tile map, as a map editor works on it and a project file
// keeps it: the layers (tile, object and image layers), their cells, the
// map's tile-set link and the map's size in pixels. A plain value; a session
// that is a tile map holds one, and the project file reads and writes it.
//
// The active layer's grid is `liveMap` (painting works on it directly) and
// that layer's record keeps a blank grid; every other layer keeps its grid in
// its record. A map without a layer list is one layer: `liveMap`.
//
// Every edit of a layer's cells reports the rectangle it changed through
// MarkMapLayerChanged; the edits here do so themselves.
struct MapData : MapChangeStamps {
  TileMap liveMap;
  std::vector<MapLayerInfo> layers;  // the first one drawn first
  int32_t activeLayer = 0;
  TileSetHandle tileSet;             // the map's tile set; empty none
  std::string tileSetPath;           // as a project file names it: a path, or "embedded:" and a name
  bool embedTileSets = false;        // the project file keeps the tile sets inside it
  int32_t pixelWidth = 0;            // the map's size in pixels as a project file keeps it
  int32_t pixelHeight = 0;
  // Where a map read from Tiled's infinite kind lay in its file; saving it
  // for Tiled writes it infinite again.
  InfiniteMapPlace infinite;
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
  // The grid the map's cells lie on: the active layer's, or while that is an
  // image layer (its grid is its picture) the first layer's that isn't one.
  const TileMap& CellGrid() const;
  // Makes another layer active: the live map goes back into its record and
  // the new layer's grid becomes live, both moved, and both layers take new
  // change stamps (the counter moves by 2, each layer's stored stamp by 1).
  // False, nothing changed, for an index out of range.
  bool SetActiveLayer(int32_t index);
  // A complete copy of the layer list with the live grid in the active
  // record: what undo steps, exports and flat drawings work on. A map
  // without a list gives one record holding the live grid.
  std::vector<MapLayerInfo> GatheredLayers() const;
  // When the active layer is locked, the sentence that says so (its name in
  // double quotes, and where to unlock it); else empty.
  std::string LockMessage() const;
  // The tile set layer `index` draws from: its own, else the map's (empty
  // none).
  TileSetHandle LayerTileSetHandle(int32_t index) const;
  // Whether the map or one of its layers names tile set `handle`; never for
  // the empty handle.
  bool DrawsFrom(TileSetHandle handle) const;
  // Exclusive-ors a cell delta into layer `index`'s grid; true when the
  // delta changed a cell. The delta is read as made at renumbering epoch
  // `epoch`: when tiles were renumbered since, the layer's cells go back to
  // that numbering for it and come forward again after, and the whole layer
  // counts as changed; otherwise the rows and columns of the delta's changed
  // runs do.
  bool ApplyLayerDelta(int32_t index, const CellDelta& delta, size_t epoch);
  // The same for a delta made in the present numbering.
  bool ApplyLayerDelta(int32_t index, const CellDelta& delta) {
    return ApplyLayerDelta(index, delta, tileRenumberings.size());
  }
  // Renumbers the cells of every tile layer that draws from tile set `tileSet`
  // by the old-to-new table and, when there was such a layer, logs the
  // renumbering; each such layer counts as changed whole. Returns those
  // layers' indices.
  std::vector<int32_t> RenumberTileSet(TileSetHandle tileSet, const TileTable& table);

  bool operator==(const MapData&) const = default;
};

// The change stamp of layer `layer`: its stored stamp (0 outside the list),
// for the active layer mixed with the live counter, doubled and with the
// lowest bit set, so a stamp is never 0 and each change of the stored stamp
// or the counter gives another one.
uint64_t MapLayerChangeStamp(const MapData& map, int32_t layer);
// Records that the cells in `changed` of layer `layer` changed: the layer
// takes a new stamp (through the live counter for the active layer) and its
// graphics-card copy, when it has one, learns which cells to upload again:
// the rectangle joins a pending change that ends at the old stamp, starts
// one from an up-to-date copy, or, when the copy is further behind, the
// whole layer is to be uploaded. An empty rectangle changes the stamp only.
void MarkMapLayerChanged(MapData& map, int32_t layer, const IntRect& changed);
// Gives every stored stamp a fresh value from the counter, in order (the
// list first sized to the layers, new entries 1, and the counter first
// raised to the largest stored stamp): every layer counts as changed.
void RenewMapLayerStamps(MapData& map);
// Every cell of layer `layer`'s grid, as a rectangle (empty without cells).
IntRect WholeMapLayer(const MapData& map, int32_t layer);

// Records an edit of the active layer's cells, whose cells before it
// `journal` kept, as one undo step on `undo`; marks the journal's touched
// rectangle changed and raises `edits` when a cell was touched, and again
// each time the step is undone or redone. The step remembers the
// renumbering epoch, so tiles moved later do not spoil it. The step works on
// `map` and `edits` directly, so both must live as long as `undo` does (a
// session's map, edit counter and history live and die together). The step
// remembers its layer, so it finds the cells after another layer became
// active. The step is pushed even when no cell changed, unless
// `onlyWhenChanged` (a painting stroke) asks for a delta with some value not
// 0; returns whether a step was pushed.
bool PushMapCellStep(UndoStack& undo, MapData& map, uint64_t& edits, const CellJournal& journal,
                     const std::string& label, bool onlyWhenChanged = false);

}  // namespace qrl
