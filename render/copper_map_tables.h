#pragma once
// The copper's per-line layer tables of a tile map: one texture and one hash
// for each map layer position, kept by the map's session. Each texture is 256
// texels wide and one row for every 256 lines, texel i holding (across, down,
// hidden, 0) of line i (render/composite_tables.h builds the table).
#include <cstdint>
#include <vector>

namespace qrl {

struct MapCopperTables {
  std::vector<uint32_t> textures;  // by map layer position; 0 none
  std::vector<uint64_t> hashes;    // the key each texture was built from; 0 none

  MapCopperTables() = default;
  ~MapCopperTables();
  MapCopperTables(const MapCopperTables&) = delete;
  MapCopperTables& operator=(const MapCopperTables&) = delete;

  // Grows both lists (empty entries, hash 0) so that `position` has an entry.
  void Reach(int32_t position);
  // Deletes every texture and forgets the hashes. Safe to call twice.
  void Release();
};

}  // namespace qrl
