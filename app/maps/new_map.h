#pragma once
// New tile maps, a map's tile sets and superimposed maps: the choices of their
// three dialogs, which the App keeps for the whole run so that each dialog
// opens with the last values, and the record a tile-set change keeps for undo.
#include <cstdint>
#include <string>
#include <vector>

#include "palette/palette.h"
#include "tilemap/tile_map.h"

namespace qrl {

class Document;
struct CanvasHead;
struct Session;

// The "New tile map" dialog's choices (app/maps/new_map.cpp).
struct NewTileMapChoices {
  bool openRequest = false;  // open the dialog at the next frame
  int32_t tileSetId = 0;     // session id of the chosen tile set
  int32_t tileWidth = 16;    // 1..256
  int32_t tileHeight = 16;
  int32_t mapWidth = 32;     // cells across, 1..65535
  int32_t mapHeight = 24;
  MapShape shape;
};

// The "Change the tile set" dialog's choices (app/maps/map_tile_sets.cpp).
struct ChangeTileSetChoices {
  bool openRequest = false;
  bool onlyActiveLayer = false;  // the active layer alone, else the whole map
  bool usePalette = true;        // a whole-map change takes the new tile set's palettes
  int32_t tileSetId = 0;         // session id of the chosen new tile set; 0 none
};

// One side (before or after) of a tile-set change, as its undo step keeps it.
// The session is the map whose history holds the step, so it outlives it.
struct TileSetChange {
  Session* session = nullptr;
  int32_t layer = 0;             // the layer active when the change was made
  bool onlyActiveLayer = false;
  TileSetHandle tileSet;         // whole map: the map's tile set on this side
  TileSetHandle layerTileSet;    // one layer: its own tile set (empty: the map's)
  std::string tileSetPath;       // one layer: its tile set's file
  std::string mapTileSetPath;    // whole map: the map's tile set's file on this side
  std::vector<Palette> palettes; // whole map: the map's palettes on this side

  // Puts this side in place: the layer's link when the change is for one
  // layer that still exists, else the map's link and palettes (the palette
  // version goes up either way, so every view redraws).
  void Apply(CanvasHead& head) const;
};

// The "Superimpose maps" dialog (app/maps/superimpose.cpp). The canvas window sets
// the request and the two ids on a Ctrl+click.
struct SuperimposeChoices {
  bool request = false;
  int32_t targetId = 0;       // the map that receives the layers
  int32_t otherId = 0;        // the map whose layers are added
  int32_t opacity = 50;       // per cent, 5..100, for overlay layers
  int32_t cellX = 0;          // where the other map's top-left cell goes, in
  int32_t cellY = 0;          // the target's cells, -65535..65535
  bool closeAfterwards = true;
};


// What a map's head keeps besides its look, which its project file's blank
// picture carries and an opened map's head takes back: the custom properties
// and their types, the object templates, the tiles' properties, the attribute
// names and the reference pictures.
void CarryMapDocumentData(const CanvasHead& from, CanvasHead& to);

}  // namespace qrl
