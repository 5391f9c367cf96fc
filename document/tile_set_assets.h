#pragma once
// The open tile sets, by handle: how a map, which names its tile sets by
// TileSetHandle, finds the documents that hold their tiles. The canvases
// fill it: each canvas, when it opens, takes a handle for its document, and
// gives it back when it closes. A handle whose canvas closed finds nothing,
// and keeps finding nothing after the same file is opened again (that canvas
// takes a new handle); a map whose tile set closed keeps its link and shows
// its tiles as a closed tile set's.
#include <cstdint>
#include <memory>
#include <vector>

#include "document/map_data.h"
#include "document/map_picture.h"
#include "tilemap/tile_set_handle.h"

namespace qrl {

class Document;

class TileSetAssets {
 public:
  TileSetAssets() = default;
  TileSetAssets(const TileSetAssets&) = delete;
  TileSetAssets& operator=(const TileSetAssets&) = delete;

  // Hands out a new handle for the document `holder` keeps. The table reads
  // the holder each time it is asked, so a document the holder swaps for
  // another is found; the holder must stay where it is until Remove.
  TileSetHandle Add(const std::unique_ptr<Document>& holder);
  // Forgets a handle; its document is found no more. Nothing for an empty or
  // unknown handle.
  void Remove(TileSetHandle handle);
  // The document of an open tile set; null for the empty handle, one whose
  // canvas closed, or a canvas without a document.
  Document* Find(TileSetHandle handle) const;
  // The document layer `layer` of `map` draws from: its own tile set, else
  // the map's (MapData::LayerTileSetHandle); null when that isn't open.
  Document* LayerTileSet(const MapData& map, int32_t layer) const { return Find(map.LayerTileSetHandle(layer)); }
  // How many handles are held.
  size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    TileSetHandle handle;
    const std::unique_ptr<Document>* holder = nullptr;
  };
  std::vector<Entry> entries_;
  uint32_t next_ = 1;
};

// The sheet each layer of `map` draws from: its open tile set's current
// frame, visible layers only, flattened into `store` (cleared first; a tile
// set that several layers share is flattened once), or no pixels when the
// layer's tile set isn't open. One sheet a layer.
std::vector<LayerSheet> FlattenTileSetSheets(const TileSetAssets& assets, const MapData& map,
                                             std::vector<std::vector<uint8_t>>& store);

}  // namespace qrl
