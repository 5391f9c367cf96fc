/*
 * Plain changes to a tile's frame list, with no undo recorded here. TileSetModule::AnimateTile
 * puts the frames built by AnimationOfTiles into a copy of the table, and SetTileAnimations turns
 * that into a step.
 */
#include "app/tilesets/tile_animation_edits.h"

#include <algorithm>
#include <utility>

namespace qrl {

int32_t BrushTileOfSet(const TileBrush& brush, int32_t tileCount) {
  if (brush.width != 1 || brush.height != 1 || brush.cells.size() != 1) return -1;
  const int32_t tile = brush.cells[0].tile;
  return tile >= 0 && tile < tileCount ? tile : -1;
}

// Tile 6 of 8 with frameCount 4 gives 2; a tile past the end gives zero or less, which AnimateTile
// refuses.
int32_t NewAnimationFrameCount(int32_t tile, int32_t tileCount, int32_t frameCount) {
  return int32_t(std::min<int64_t>(int64_t(tileCount) - tile, frameCount));
}

// Doesn't check the set's end, so `count` must already be limited, as NewAnimationFrameCount does.
TileAnimation AnimationOfTiles(uint32_t first, int32_t count, int32_t durationMs) {
  TileAnimation animation;
  for (int32_t i = 0; i < count; ++i) animation.frames.push_back({first + uint32_t(i), durationMs});
  return animation;
}

// Durations 0 and 150 give 151; no frames give 0.
int64_t AnimationRoundMs(const TileAnimation& animation) {
  int64_t sum = 0;
  for (const TileAnimation::Frame& f : animation.frames) sum += std::max<int64_t>(f.duration, 1);
  return sum;
}

// With 8 tiles, a last frame on tile 6 adds 7, and one on 7 repeats it. An empty animation stays
// empty.
void AddAnimationFrame(TileAnimation& animation, int32_t tileCount) {
  if (animation.frames.empty()) return;
  TileAnimation::Frame next = animation.frames.back();
  if (int64_t(next.tile) + 1 < tileCount) ++next.tile;
  animation.frames.push_back(next);
}

void SameAnimationFrameTimes(TileAnimation& animation) {
  if (animation.frames.empty()) return;
  const int32_t first = animation.frames.front().duration;
  for (TileAnimation::Frame& f : animation.frames) f.duration = first;
}

// Refusing 0 first keeps the unsigned `i - 1` from wrapping.
bool MoveAnimationFrameEarlier(TileAnimation& animation, size_t i) {
  if (i == 0 || i >= animation.frames.size()) return false;
  std::swap(animation.frames[i], animation.frames[i - 1]);
  return true;
}

bool RemoveAnimationFrame(TileAnimation& animation, size_t i) {
  if (animation.frames.size() < 2 || i >= animation.frames.size()) return false;
  animation.frames.erase(animation.frames.begin() + ptrdiff_t(i));
  return true;
}

// ImGui takes the id from "###" on, so the section stays open or closed while the counts change.
std::string TileAnimationHeader(const TileAnimationTable& table, int32_t brushTile) {
  if (brushTile >= 0)
    if (const auto it = table.find(brushTile); it != table.end())
      return "Animation: tile " + std::to_string(brushTile) + ", " + std::to_string(it->second.frames.size()) +
             " frames###tileanim";
  return "Animation (" + std::to_string(table.size()) + " animated tiles)###tileanim";
}

}  // namespace qrl
