#pragma once
// What the tile collision tools keep for the run of the program (none of it
// is saved): the "Show on maps" switch, the shapes last copied, the table as
// it was when a shape editor became active, and the box being dragged on the
// Collision section's tile. The shapes themselves live in the tile set's
// document (Document::tileCollisions).
#include <cstdint>
#include <vector>

#include "mapobjects/map_object.h"
#include "tileset/tile_collision.h"

namespace qrl {

struct Session;

struct TileCollisionState {
  // The active layer's collision drawn over square maps, and the red mark on
  // the Tiles panel's tiles that have shapes.
  bool showCollisionOnMaps = false;
  // The shapes last copied with the section's "Copy".
  std::vector<MapObject> collisionClipboard;
  // The table when an editor of the shape list became active: one drag of
  // an editor becomes one undo step from this table.
  struct EditBefore {
    TileCollisionTable table;
    bool taken = false;
  } collisionEditBefore;
  // The box dragged on the section's tile: its start in tile pixels.
  struct BoxDrag {
    bool active = false;
    float startX = 0, startY = 0;
  } collisionBoxDrag;
};

// What the Collision section works on in one frame: the tile set's table as
// it was when the frame began, the tile chosen by the brush and the tile
// set's session. TileSetModule::SetTileShapes stores a tile's new shapes against it.
struct TileShapesContext {
  TileCollisionTable table;
  int32_t tile = -1;
  Session* tileSet = nullptr;
};

}  // namespace qrl
