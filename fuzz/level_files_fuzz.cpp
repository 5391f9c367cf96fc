// A game level's files (fuzz/level_files.h packs them into one input) read in
// one of the machine formats, as block.open_level and block.import_format read
// them. Every input ends in a sentence or a level whose blocks, chunks and
// layouts have the sizes they claim and name only blocks and chunks that are
// there; laying the level out on a map gives a grid within the map's limits and
// places only chunks that are there.
// No allocation is beyond 256 bytes an input byte plus the largest layout a
// header may claim (65535 x 32 placements of 8 bytes).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/level_files.h"
#include "retro/block_level_files.h"
#include "tilemap/tile_map.h"

QRL_FUZZ_TARGET(level_files_fuzz) {
  using namespace qrl;
  if (size < 2) return 0;
  const BlockFormat f = fuzz::LevelFormatFor(data[0]);
  const int32_t hint = data[1];
  const auto files = fuzz::LevelFilesOf(data, size);
  const LevelFileReader reader = [&files](const std::string& suffix, std::vector<uint8_t>& bytes) {
    auto it = files.find(suffix);
    if (it == files.end()) return false;
    bytes = it->second;
    return true;
  };
  LevelFiles level;
  std::string error;
  const bool ok = fuzz::WithinAllocations(size, 256, size_t(65535) * 32 * 8 + 65536,
                                          [&] { return ReadBlockMapFiles(f, reader, hint, level, error); });
  if (!ok) {
    if (error.empty() || error.back() != '.') fuzz::Fail("a refusal is a sentence", error);
    return 0;
  }
  auto checkMap = [](const BlockMap& m, const char* what) {
    for (const Block& b : m.blocks)
      if (int64_t(b.cells.size()) != int64_t(m.width) * m.height) fuzz::Fail(std::string(what) + " of their size");
  };
  if (level.blocks.width < 1 || level.blocks.height < 1) fuzz::Fail("blocks of a size");
  checkMap(level.blocks, "blocks");
  checkMap(level.chunks, "chunks");
  if (level.across < 1 || level.down < 1) fuzz::Fail("a layout has a size");
  if (int64_t(level.layout.size()) != int64_t(level.across) * level.down)
    fuzz::Fail("a layout holds across x down placements",
               std::to_string(level.layout.size()) + " for " + std::to_string(level.across) + " x " +
                   std::to_string(level.down));
  if (!level.background.empty() &&
      int64_t(level.background.size()) != int64_t(level.backgroundAcross) * level.backgroundDown)
    fuzz::Fail("a background holds across x down placements");
  for (const LevelArtTile& t : level.artTiles)
    for (uint8_t v : t)
      if (v > 15) fuzz::Fail("art colours fit 4 bits");

  // Laying it out, when the map stays small enough to fuzz quickly.
  const int64_t cellW = int64_t(level.blocks.width) * std::max(1, level.chunks.width);
  const int64_t cellH = int64_t(level.blocks.height) * std::max(1, level.chunks.height);
  if (int64_t(level.across) * level.down * cellW * cellH > (1 << 20)) return 0;
  TileMap grid;
  std::vector<BlockPlacement> placements, chunkPlacements;
  f.SizeLevelGrid(level, 0, grid, placements, chunkPlacements, 4);
  if (grid.width < 1 || grid.height < 1 || grid.width > TileMap::kMaxSide || grid.height > TileMap::kMaxSide ||
      grid.cells.size() != size_t(grid.width) * size_t(grid.height))
    fuzz::Fail("a level's grid within the map's limits");
  // (A chunk may name a block the level lacks: its cells are drawn empty.)
  for (const BlockPlacement& p : chunkPlacements)
    if (p.block >= int32_t(level.chunks.blocks.size())) fuzz::Fail("placed chunks are there");
  return 0;
}
