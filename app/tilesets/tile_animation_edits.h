#pragma once
// The edits the Tiles panel's "Animation" section makes to one tile's
// animation, without a window (panels/tilesets/tile_animation_section.cpp draws them;
// TileSetModule::SetTileAnimations records them).
#include <cstdint>
#include <string>

#include "tileset/tile_animation.h"
#include "tileset/tile_brush.h"

namespace qrl {

// The tile the brush holds when it is 1 x 1 with a non-empty cell whose tile
// lies below `tileCount`; -1 otherwise.
int32_t BrushTileOfSet(const TileBrush& brush, int32_t tileCount);

// How many frames "Animate tile" gives tile `tile`: the smaller of the tiles
// from it to the end of the set and `frameCount` (below 2: nothing to make).
int32_t NewAnimationFrameCount(int32_t tile, int32_t tileCount, int32_t frameCount);

// Frames of `count` tiles from `first` on, each `durationMs` long.
TileAnimation AnimationOfTiles(uint32_t first, int32_t count, int32_t durationMs);

// The time one round of the frames takes, each frame at least 1 ms.
int64_t AnimationRoundMs(const TileAnimation& animation);

// "+ Frame": one more frame as long as the last, showing the tile after the
// last one, or the last one again when that is the set's last tile.
void AddAnimationFrame(TileAnimation& animation, int32_t tileCount);
// "All the same time": every frame as long as the first.
void SameAnimationFrameTimes(TileAnimation& animation);
// "^": frame i changes places with the one before it; false for the first
// frame or a frame that isn't there.
bool MoveAnimationFrameEarlier(TileAnimation& animation, size_t i);
// "x": frame i taken out; false when it is the only frame or isn't there
// (the last frame never goes: the whole animation is stopped instead).
bool RemoveAnimationFrame(TileAnimation& animation, size_t i);

// The section's header: "Animation: tile n, k frames" for an animated brush
// tile, else "Animation (k animated tiles)" (with its ImGui id).
std::string TileAnimationHeader(const TileAnimationTable& table, int32_t brushTile);

}  // namespace qrl
