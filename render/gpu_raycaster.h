#pragma once
// The first-person raycast of a game view drawn by the graphics card: its
// shader and parameter block, the map's cells, the tile atlas and the
// sprite images as textures (the tile atlas packed again only when the
// view's map snapshot changes), drawn
// into a target texture the script overlay shows. The processor's raycast
// stays the fallback and the judge.
//
// Main thread only, with the interface's OpenGL context current.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "games/gpu_raycast_data.h"

namespace qrl {

struct GpuPipeline;

// The shader's parameter block, byte for byte (std140 at binding 0).
struct RaycastParams {
  float Pos[2], Dir[2], Plane[2];
  float Focal, Half, Eye, MaxD, Fog;
  uint32_t FogColour;
  uint32_t OutW, OutH, MapW, MapH, TileW, TileH, AtlasCols, TileCount;
  uint32_t FloorColour, CeilingColour;
  int32_t CeilingTile;
  uint32_t Flags;
  uint32_t BoxCount, SpriteCount, Pad1, Pad2;
  float Boxes[192 * 4];
  float Sprites[192 * 4];
};
static_assert(sizeof(RaycastParams) == 112 + 2 * 192 * 16, "the shader reads 6,256 bytes");

// One view's target on the card: its texture and framebuffer at a size.
struct GpuViewTarget {
  uint32_t texture = 0, framebuffer = 0;
  int width = 0, height = 0;
  void Release();
};

class GpuRaycaster {
 public:
  // Compiles the shader and makes the parameter block; false with the reason.
  bool Create(const GpuPipeline& pipeline, std::string& error);
  void Release();
  bool Ready() const { return program_ != 0 && params_ != 0; }
  // Draws the view into `target` (made or remade at the view's size). False
  // when something is missing or can't be made (too many boxes, a map or
  // atlas larger than the card takes): the caller draws on the processor.
  bool Render(const GpuPipeline& pipeline, const GpuView& view, GpuViewTarget& target);
  // The target's pixels, rows from the top, R, G, B, A (tests).
  static std::vector<uint8_t> ReadBack(const GpuViewTarget& target);

 private:
  uint32_t program_ = 0, params_ = 0, cells_ = 0, atlas_ = 0, sprites_ = 0;
  int cellsW_ = 0, cellsH_ = 0, atlasW_ = 0, atlasH_ = 0, atlasColumns_ = 1, spritesW_ = 0, spritesH_ = 0;
  std::weak_ptr<const MapSnapshot> atlasOf_;
};

}  // namespace qrl
