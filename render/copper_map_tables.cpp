/*
 * Keeps one texture and one hash per map layer position in two lists that grow together; negative
 * positions are ignored, and destruction releases the textures still held.
 */
#include "render/copper_map_tables.h"

#include "render/canvas_textures.h"

namespace qrl {

MapCopperTables::~MapCopperTables() { Release(); }

void MapCopperTables::Reach(int32_t position) {
  if (position < 0) return;
  if (textures.size() <= size_t(position)) textures.resize(size_t(position) + 1, 0);
  if (hashes.size() <= size_t(position)) hashes.resize(size_t(position) + 1, 0);
}

void MapCopperTables::Release() {
  for (uint32_t& texture : textures) ReleaseTexture(texture);
  textures.clear();
  hashes.clear();
}

}  // namespace qrl
