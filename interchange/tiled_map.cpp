/*
 * Turns a map's orientation and stagger words into its shape, and finds which tile set's id range
 * a global tile id falls in.
 */
#include "interchange/tiled_map.h"

namespace qrl {

void TiledMap::SetShape(const std::string& staggerAxis, const std::string& staggerIndex, int32_t hexSideLength) {
  uint8_t kind = MapShape::kSquare;
  if (!ParseMapShapeKind(orientation, kind)) {
    kind = MapShape::kSquare;
    notes.push_back("Its orientation (" + orientation + ") isn't known: it's opened as a square grid.");
  }
  shape = MapShape();
  shape.kind = kind;
  shape.staggerAxis = staggerAxis == "x" ? 1 : 0;
  shape.staggerIndex = staggerIndex == "even" ? 1 : 0;
  shape.hexSide = kind == MapShape::kHexagonal && hexSideLength > 0 ? hexSideLength : 0;
}

const TiledTileset* FindTiledTileset(const TiledMap& map, uint32_t gid, uint32_t& localId) {
  const int64_t id = gid & kTiledIdMask;
  if (id == 0) return nullptr;
  for (const TiledTileset& set : map.tilesets) {
    // The sum is 64-bit, so a firstGid near the int32_t limit can't overflow. With firstGid 5 and
    // tileCount 3, ids 5 to 7 match.
    if (id >= set.firstGid && id < int64_t(set.firstGid) + set.tileCount) {
      localId = uint32_t(id - set.firstGid);
      return &set;
    }
  }
  return nullptr;
}

}  // namespace qrl
