#pragma once
// What the graphics card's raycast reads, worked out on the processor from
// the same map snapshot and options as the processor's raycast: one pair of
// words a cell, the door and moving-wall boxes as a flat list, and the tile
// set packed into one atlas picture.
#include <cstdint>
#include <memory>
#include <vector>

#include "games/raycast.h"

namespace qrl {

// A first-person view to be drawn on the graphics card: the camera and the
// options of the call, and the snapshot it read (held, so the map may change
// meanwhile). An image of the script image store that holds one has no pixels.
// The sprites of a view as the card draws them: twelve floats a sprite, the
// deepest first (left, top, width, height in screen pixels, depth in cells,
// the image's place x, y in the atlas and its width and height, three
// zeros), and every sprite image packed into one RGBA atlas (a single clear
// pixel when there are none).
struct GpuSprites {
  std::vector<float> quads;
  int atlasWidth = 1, atlasHeight = 1;
  std::vector<uint32_t> atlas = std::vector<uint32_t>(1, 0u);
};

struct GpuView {
  SharedMapSnapshot snapshot;
  double x = 0, y = 0, angle = 0;
  RaycastOptions options;
  GpuSprites sprites;
};

// The card reads the cells from one texture: a map at most this many cells
// across and down.
constexpr int kMaxGpuMapSide = 16384;
// The card draws at most this many boxes (doors and moving walls); a view
// with more is drawn on the processor.
constexpr size_t kMaxGpuBoxes = 64;
// ... and at most this many sprites (the nearest), each at most this wide
// and high (larger ones are left out), packed into atlas rows this wide.
constexpr size_t kMaxGpuSprites = 64;
constexpr int kMaxGpuSpriteSide = 1024;
constexpr int kGpuSpriteAtlasRow = 2048;

// The sprites standing in the view, placed as the processor's raycast
// places them, with copies of their pixels.
GpuSprites PackRaycastSprites(const MapSnapshot& snapshot, double x, double y, double angle,
                              const RaycastOptions& options, const std::vector<ViewSprite>& sprites);

// Per cell: word 0 its tile (-1 as all bits set); word 1 its flips in bits 0-1,
// bit 2 a wall by the wall test, bit 3 a door or moving-wall cell, the floor
// tile's flips in bits 4-5 and the floor tile + 1 in bits 8-31 (0: the plain
// floor colour), the floor tile being the cell's own, or a door's floor
// source, or none for a wall.
std::vector<uint32_t> PackRaycastCells(const MapSnapshot& snapshot, const RaycastOptions& options,
                                       const DoorCells& doors);
// The boxes as three groups of four floats each: x0, y0, x1, y1; ox, oy, tile,
// flips; the cell it is listed under, x and y, and 0, 0. False when there are
// more than kMaxGpuBoxes.
bool PackRaycastBoxes(const DoorCells& doors, std::vector<float>& out);
// The tile set as one RGBA picture `columns` tiles across (as many as fit in
// 4,096 pixels, at least 1), rows of tiles down.
struct TileAtlas {
  int width = 0, height = 0, columns = 1;
  std::vector<uint32_t> pixels;
};
TileAtlas MapTileAtlas(const MapSnapshot& snapshot);

}  // namespace qrl
