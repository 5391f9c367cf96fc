#pragma once
// Painting with blocks and chunks on a block-map layer, and the Block map
// window's own settings: what the map objects module keeps for the run
// (MapObjectModule::blockPainting), never saved. The operations are the
// module's (app/map_objects/block_painting.cpp; the overlay and the window in
// panels/map_objects/block_map_window.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "mapobjects/block_map.h"
#include "mapobjects/map_layer.h"
#include "tilemap/cell_journal.h"
#include "app/tile_set_picture.h"

namespace qrl {

struct Session;

// The tile set's picture (TileSetPicture) is the one the palettes draw from.
struct BlockPainting : TileSetPicture {
  bool paintBlocks = false;        // the map tools place blocks (or chunks) instead of tiles
  bool paintChunks = false;        // with paintBlocks: chunks
  bool editBlocksInPlace = false;  // tiles painted over a placed block change the block, every copy
  bool editChunksInPlace = false;  // blocks placed inside a placed chunk change the chunk, every copy
  bool showBlockEdges = true;      // "Show block edges and spot changes"
  BlockPlacement blockBrush{0, 0, 0, 0, 0};  // what a block stamp places; -1 makes plain cells
  BlockPlacement chunkBrush{0, 0, 0, 0, 0};  // what a chunk stamp places; -1 makes plain blocks
  CellJournal journal;             // the cells block stamps changed, for the view's refresh

  // The Block map window's settings.
  int32_t makeWidth = 2, makeHeight = 2;  // "Block size (cells)"
  bool mirrored = true;                   // "Mirrored blocks are the same block"
  bool otherPalettes = false;             // "Blocks in other palettes are the same block"
  int32_t spots = 0;                      // "Spot changes allowed"
  int32_t chunkWidth = 8, chunkHeight = 8;  // "Chunk size (blocks)"
  char formatName[64] = {};               // the name typed for "Save format as"
  int32_t backgroundLayer = -1;           // another layer written as the level's background; -1 none
  bool checkShown = false;                // the last fit check's result is shown
  std::vector<std::string> checkProblems; // its problems, one sentence each
};

// True when the session is a tile map whose active layer exists and is a block map.
bool ActiveLayerIsBlockMap(const Session& session);
// Which of the Tiles menu's block-map items can be chosen for a canvas (none
// without one): exporting as JSON needs a block-map layer in front; the
// machine's files, written or read, need a machine format chosen for it.
struct BlockMapMenuReady {
  bool exportJson = false;
  bool exportFiles = false;
  bool importFiles = false;
};
BlockMapMenuReady BlockMapMenuItemsReady(const Session* session);
// The bank count palette adds wrap within: the active block map's format's
// banks when it has a machine format with some; else 4096 / the colours of a
// palette bank (at least 2), held to 1-256.
int32_t BlockPaletteBanks(const Session& session);
// The same for a layer record and its grid.
int32_t BlockLayerBanks(const MapLayerInfo& layer, const TileMap& grid);

// The base path of a level's files from the layout's chosen path: a final
// ".layout.bin", or else a final ".bin", cut off (exactly, case counts).
std::string BlockLevelBasePath(const std::string& path);

}  // namespace qrl
