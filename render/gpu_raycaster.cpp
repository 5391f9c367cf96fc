/*
 * Draws a first-person view of a map with one shader pass into a texture the caller keeps. Create
 * has to succeed before Render will draw. Render then packs the map, doors and sprites into
 * textures and one parameter block, and runs the pass. Textures stay in the object between calls
 * and are remade when their size changes, while the tile atlas is also tied to the snapshot it was
 * packed from. Render returns false when a step is refused, and what it had already made stays
 * valid for the next try.
 */
#include "render/gpu_raycaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "render/gl.h"
#include "render/gpu_pipeline.h"
#include "render/shader_sources.h"

namespace qrl {

namespace {

// Makes or remakes a texture of a size and format and uploads `data` whole.
bool EnsureDataTexture(uint32_t& texture, int& storedW, int& storedH, GLenum internal, GLenum format, GLenum type,
                       const void* data, int width, int height) {
  // A side of zero becomes 1, so an empty image still gives a texture that can be bound and
  // sampled.
  width = std::max(width, 1);
  height = std::max(height, 1);
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  if (width > maxSide || height > maxSide) return false;
  // Errors left by earlier GL calls are drained first, so that the check at the end speaks of this
  // upload alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  // Storage is kept while the size stays the same. The format isn't compared, so one texture
  // variable must be used with one format throughout.
  if (!texture || storedW != width || storedH != height) {
    if (texture) glDeleteTextures(1, &texture);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Integer textures such as the cells' can't be filtered: with a linear filter they would count
    // as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), width, height, 0, format, type, nullptr);
    storedW = width;
    storedH = height;
  } else {
    glBindTexture(GL_TEXTURE_2D, texture);
  }
  if (data) {
    // Unpack settings are shared by the whole context, so they are set again here. Texels of 4 or
    // 8 bytes need no padding at this alignment, and a row length of 0 means the rows are `width`
    // texels long.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, type, data);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  // Running out of memory shows up here. Clearing the name and the stored size makes the next call
  // start afresh.
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &texture);
    texture = 0;
    storedW = storedH = 0;
    return false;
  }
  return true;
}

}  // namespace

// Zeroing the names makes a second call harmless and tells Render to make the target again.
void GpuViewTarget::Release() {
  if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
  if (texture) glDeleteTextures(1, &texture);
  framebuffer = texture = 0;
  width = height = 0;
}

bool GpuRaycaster::Create(const GpuPipeline& pipeline, std::string& error) {
  program_ = pipeline.MakeProgram(shaders::RaycastFragment(), "raycast.frag", error);
  if (!program_) return false;
  glUseProgram(program_);
  // These units follow the order of the texture list Render gives to RunPass: cells, atlas,
  // sprites. Change one and the other must follow. glUniform1i sets the program in use, hence the
  // glUseProgram before it.
  glUniform1i(glGetUniformLocation(program_, "Cells"), 0);
  glUniform1i(glGetUniformLocation(program_, "Atlas"), 1);
  glUniform1i(glGetUniformLocation(program_, "SpriteAtlas"), 2);
  const GLuint block = glGetUniformBlockIndex(program_, "RaycastParams");
  // The linker may drop a block the shader doesn't use, and binding an invalid index would raise a
  // GL error.
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(program_, block, 0);
  glUseProgram(0);
  glGenBuffers(1, &params_);
  glBindBuffer(GL_UNIFORM_BUFFER, params_);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(RaycastParams), nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  if (!params_) {
    error = "The raycast's parameter block couldn't be made.";
    Release();
    return false;
  }
  return true;
}

// atlasColumns_ can keep its old value: with atlas_ at 0 the next Render packs the atlas and sets
// the columns before reading them.
void GpuRaycaster::Release() {
  if (program_) glDeleteProgram(program_);
  if (params_) glDeleteBuffers(1, &params_);
  if (cells_) glDeleteTextures(1, &cells_);
  if (atlas_) glDeleteTextures(1, &atlas_);
  if (sprites_) glDeleteTextures(1, &sprites_);
  program_ = params_ = cells_ = atlas_ = sprites_ = 0;
  cellsW_ = cellsH_ = atlasW_ = atlasH_ = spritesW_ = spritesH_ = 0;
  atlasOf_.reset();
}

bool GpuRaycaster::Render(const GpuPipeline& pipeline, const GpuView& view, GpuViewTarget& target) {
  if (!Ready() || !view.snapshot) return false;
  const MapSnapshot& s = *view.snapshot;
  const RaycastOptions& o = view.options;
  const int w = std::clamp(o.w, 1, kMaxViewSide), h = std::clamp(o.h, 1, kMaxViewSide);
  if (s.width <= 0 || s.height <= 0) return false;
  // The boxes and the cells are both packed from this one list, so they agree on where the doors
  // are. Too many boxes are refused before the target or a texture is touched.
  const DoorCells doors = BuildDoorCells(s, o);
  std::vector<float> boxes;
  if (!PackRaycastBoxes(doors, boxes)) return false;

  // The target.
  if (!target.texture || target.width != w || target.height != h) {
    target.Release();
    // The sizes go into locals, and the target gets its own once the framebuffer is complete. A
    // failure on the way leaves it at size zero, to be made again next time.
    int tw = 0, th = 0;
    if (!EnsureDataTexture(target.texture, tw, th, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, w, h)) return false;
    glGenFramebuffers(1, &target.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      target.Release();
      return false;
    }
    target.width = w;
    target.height = h;
  }
  // The atlas, when the snapshot is another one.
  if (!atlas_ || atlasOf_.lock() != view.snapshot) {
    const TileAtlas atlas = MapTileAtlas(s);
    if (!EnsureDataTexture(atlas_, atlasW_, atlasH_, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, atlas.pixels.data(),
                           atlas.width, atlas.height))
      return false;
    // Recorded after the upload has succeeded, so that a failed one is tried again.
    atlasColumns_ = atlas.columns;
    atlasOf_ = view.snapshot;
  }
  // The cells, every time (the options decide which are walls).
  const std::vector<uint32_t> cells = PackRaycastCells(s, o, doors);
  // Two 32-bit words make up a cell, so the upload reads 2 x width x height words.
  if (!EnsureDataTexture(cells_, cellsW_, cellsH_, GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, cells.data(), s.width,
                         s.height))
    return false;
  const GpuSprites& sprites = view.sprites;
  // The upload reads as many texels as the sizes say, so a vector of another length is refused.
  // With no sprites, 0 equals 0 x 0 and a 1 x 1 texture is bound.
  if (sprites.atlas.size() != size_t(sprites.atlasWidth) * size_t(sprites.atlasHeight) ||
      !EnsureDataTexture(sprites_, spritesW_, spritesH_, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, sprites.atlas.data(),
                         sprites.atlasWidth, sprites.atlasHeight))
    return false;

  RaycastParams p{};
  const int tw = std::max(1, s.tileWidth), th = std::max(1, s.tileHeight);
  // Map pixels become tiles: x = 40 with tiles of 16 is 2.5, the middle of column 2.
  const double posX = SaneViewNumber(SaneViewNumber(view.x) / tw), posY = SaneViewNumber(SaneViewNumber(view.y) / th);
  const double a = SaneViewAngle(view.angle) * std::numbers::pi / 180;
  const double fov = std::isfinite(o.fov) ? std::clamp(o.fov, 10.0, 170.0) : 66.0;
  // The tangent of half the field of view, hence 360. At 66 degrees it is about 0.649. Plane is
  // perpendicular to Dir with this length, so Dir plus or minus Plane are the rays at the
  // picture's sides; for a width of 160, Focal is 80 / 0.649, about 123.
  const double t = std::tan(fov * std::numbers::pi / 360);
  p.Pos[0] = float(posX), p.Pos[1] = float(posY);
  p.Dir[0] = float(std::cos(a)), p.Dir[1] = float(std::sin(a));
  p.Plane[0] = float(-std::sin(a) * t), p.Plane[1] = float(std::cos(a) * t);
  p.Focal = float(w * 0.5 / t);
  p.Half = float(h * 0.5);
  p.Eye = float(std::isfinite(o.eye) ? std::clamp(o.eye, 0.01, 0.99) : 0.5);
  p.MaxD = float(std::isfinite(o.distance) ? std::max(o.distance, 1.0) : 64.0);
  p.Fog = float(std::isfinite(o.fog) ? std::clamp(o.fog, 0.0, 1.0) : 0.0);
  p.FogColour = o.fogColour;
  p.OutW = uint32_t(w), p.OutH = uint32_t(h);
  p.MapW = uint32_t(s.width), p.MapH = uint32_t(s.height);
  p.TileW = uint32_t(tw), p.TileH = uint32_t(th);
  p.AtlasCols = uint32_t(std::max(1, atlasColumns_));
  p.TileCount = uint32_t(std::max(0, s.tileCount));
  p.FloorColour = o.floor;
  p.CeilingColour = o.ceiling;
  p.CeilingTile = o.ceilingTile;
  p.Flags = (o.shade ? 1u : 0u) | (o.floorTiles ? 2u : 0u);
  // A box takes 12 floats, so the 768 in the block hold 64 boxes. The copy below has no limit of
  // its own and relies on PackRaycastBoxes having refused longer lists.
  p.BoxCount = uint32_t(boxes.size() / 12);
  std::memcpy(p.Boxes, boxes.data(), boxes.size() * sizeof(float));
  // Counted in whole sprites: 30 floats give 2 sprites and 24 floats copied. Sprites past the
  // limit are left out, where too many boxes refuse the view.
  const size_t spriteFloats = std::min(sprites.quads.size() / 12, kMaxGpuSprites) * 12;
  p.SpriteCount = uint32_t(spriteFloats / 12);
  std::memcpy(p.Sprites, sprites.quads.data(), spriteFloats * sizeof(float));
  glBindBuffer(GL_UNIFORM_BUFFER, params_);
  // Giving the buffer new storage, rather than writing into the old, lets a draw still waiting on
  // the card keep its own parameters.
  glBufferData(GL_UNIFORM_BUFFER, sizeof p, &p, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  pipeline.RunPass(program_, target.framebuffer, w, h, {cells_, atlas_, sprites_}, false, params_);
  return true;
}

// A target without a framebuffer gives zeros at its recorded size, which is an empty vector after
// Release. glReadPixels waits until the drawing is finished.
std::vector<uint8_t> GpuRaycaster::ReadBack(const GpuViewTarget& target) {
  std::vector<uint8_t> out(size_t(target.width) * size_t(target.height) * 4);
  if (!target.framebuffer) return out;
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return out;
}

}  // namespace qrl
