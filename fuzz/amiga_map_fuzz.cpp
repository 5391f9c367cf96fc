// The Ame and Tame map readers on any bytes. The input is the first byte
// (which family, and for Tame the mode) and then the family's files, each
// but the last prefixed by its length (two bytes, big-endian). Every input
// ends in a sentence or in a record whose map is sound: its cell list is its
// size, 16 x 16 pixel cells, and 16 or 32 colours (Tame's 4,096 mode: 16).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "export/amiga_maps.h"
#include "fuzz/fuzz_support.h"

QRL_FUZZ_TARGET(amiga_map_fuzz) {
  using namespace qrl;
  if (size < 1) return 0;
  const uint8_t kind = data[0] % 6;
  static const std::vector<std::vector<std::string>> kFiles = {
      {"map1.chr", "chr11.raw", "chr1.chr"},
      {"ame1.inf", "ame1.map", "ame1.blk"},
      {"lvl1.map", "lvl1.dat", "lvl1.blk"},
      {"lvl1.map", "lvl0.dat", "lvl0.blk"},
  };
  const std::vector<std::string>& names = kFiles[kind < 3 ? kind : 2 + (kind & 1)];
  std::map<std::string, std::vector<uint8_t>> files;
  size_t at = 1;
  for (size_t i = 0; i < names.size() && at <= size; ++i) {
    size_t length = size - at;
    if (i + 1 < names.size() && at + 2 <= size) {
      length = std::min(size - at - 2, size_t(data[at]) << 8 | data[at + 1]);
      at += 2;
    }
    files[names[i]] = std::vector<uint8_t>(data + at, data + at + length);
    at += length;
  }
  const AmigaFileReader reader = [&files](const std::string& name, std::vector<uint8_t>& bytes) {
    const auto found = files.find(name);
    if (found == files.end()) return false;
    bytes = found->second;
    return true;
  };
  const int32_t mode = kind == 4 ? 2048 : kind == 5 ? 4096 : 0;
  AmigaMap map;
  std::string error;
  if (!LoadAmigaMap(names[0], reader, map, error, mode)) {
    if (error.empty()) fuzz::Fail("a refusal has a sentence");
    return 0;
  }
  if (map.map.cells.size() != size_t(map.map.width) * size_t(map.map.height) || map.map.width < 1 ||
      map.map.height < 1)
    fuzz::Fail("the cells are the map's size");
  if (map.map.tileWidth != 16 || map.map.tileHeight != 16) fuzz::Fail("cells of 16 x 16 pixels");
  if (map.palette.size() != 16 && map.palette.size() != 32) fuzz::Fail("16 or 32 colours", std::to_string(map.palette.size()));
  for (const AmigaTile& tile : map.tiles)
    if (tile.size() != 256) fuzz::Fail("a tile is 16 x 16 colour numbers");
  return 0;
}
