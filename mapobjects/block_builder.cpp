/*
 * Cuts a tile map into equal rectangles and stores repeated ones once, as blocks with a grid of
 * placements. A rectangle is first looked up by hash and confirmed by rendering the candidate
 * block and comparing cells; failing that it may take a near match, become a new block, or stay
 * plain. Chunks come from the same cutter, run over the block placement grid as if it were a tile
 * map. The measuring step then turns the lists into byte counts.
 */
#include "mapobjects/block_builder.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace qrl {
namespace {

// The bank that palette adds are measured from: that of the first non-empty cell in row order, or
// 0 when all cells are empty.
int32_t FirstBank(const std::vector<TileCell>& cells) {
  for (const TileCell& c : cells)
    if (!c.IsEmpty()) return c.bank;
  return 0;
}

// (a remainder banks), always 0 to banks - 1.
int32_t WrapBank(int32_t a, int32_t banks) { return (banks + a % banks) % banks; }

// One way of placing a block that gives a certain key. A key can hold several, since a symmetrical
// block renders alike under more than one transform and different cells may share a key.
struct Candidate {
  int32_t block = 0;
  int32_t transform = 0;
};

}  // namespace

// With palettes, banks are hashed relative to the first one: banks 1, 2 and 3, 0 of four both
// become 0, 1. Equal keys only suggest a match, so the caller still compares the cells.
uint64_t HashBlockCells(const std::vector<TileCell>& cells, bool palettes, int32_t banks) {
  banks = SoundBankCount(banks);
  const int32_t reference = palettes ? FirstBank(cells) : 0;
  uint64_t key = 0x14650FB0739D0383ull;
  for (const TileCell& c : cells) {
    uint32_t bank = c.bank;
    if (palettes && !c.IsEmpty()) bank = uint32_t(WrapBank(int32_t(c.bank) - reference, banks));
    // The tile gets 20 bits, so that it can't run into the flags from bit 20 up. Empty cells take
    // FFFFF, and tiles past FFFFE all share FFFFE, which is one more reason keys alone don't prove
    // equality.
    const uint32_t tile = c.tile < 0 ? 0xFFFFFu : c.tile > 0xFFFFE ? 0xFFFFEu : uint32_t(c.tile);
    const uint64_t word = uint64_t(tile) | (uint64_t(c.flipX != 0) << 20) | (uint64_t(c.flipY != 0) << 21) |
                          (uint64_t(c.turn != 0) << 22) | (uint64_t(c.priority != 0) << 23) |
                          (uint64_t(bank & 0xFF) << 24) | (uint64_t(c.attributes) << 32);
    // Multiplying after each cell makes the order of cells count. The shift brings high bits back
    // down, which a multiply alone never does.
    key ^= word;
    key *= 0x100000001B3ull;
    key ^= key >> 29;
  }
  return key;
}

void RenderBlockAs(const BlockMap& blocks, int32_t n, int32_t transform, uint8_t add, int32_t banks,
                   std::vector<TileCell>& out) {
  const int32_t w = std::max(blocks.width, 0), h = std::max(blocks.height, 0);
  // The output is sized and emptied before the number is checked, so a bad number still leaves a
  // full rectangle to compare.
  out.assign(size_t(w) * size_t(h), EmptyTileCell());
  if (n < 0 || size_t(n) >= blocks.blocks.size()) return;
  const BlockPlacement p{n, uint8_t(transform & 1), uint8_t((transform >> 1) & 1), add, 0};
  const Block& b = blocks.blocks[size_t(n)];
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) out[size_t(y) * size_t(w) + size_t(x)] = BlockCellAt(b, w, h, p, x, y, banks);
}

// Rectangles are taken row by row, so new blocks are numbered in order of first appearance. The
// placements are always rebuilt, even when the blocks are kept.
void MakeBlockMap(const TileMap& map, const BlockMakeOptions& o, BlockMap& blocks,
                  std::vector<BlockPlacement>& placements) {
  const int32_t w = std::max(1, o.width), h = std::max(1, o.height);
  const int32_t banks = SoundBankCount(o.banks);
  // Old blocks can stay only at the same size, as later steps take each block to hold w x h cells.
  if (!(o.keepBlocks && blocks.width == w && blocks.height == h)) {
    blocks.width = blocks.height = 0;
    blocks.blocks.clear();
  }
  blocks.width = w;
  blocks.height = h;
  int32_t across = 0, down = 0;
  // GridSize works from the block size, so that has to be set first.
  blocks.GridSize(map.width, map.height, across, down);
  placements.assign(size_t(across) * size_t(down), BlockPlacement{});

  const int32_t transforms = o.flips ? 4 : 1;
  std::unordered_map<uint64_t, std::vector<Candidate>> byKey;
  std::vector<TileCell> cut, render;
  // Files a block under the key of each transform it may be placed with. It must run once for
  // every block in the list, or later rectangles could not find that block by key.
  auto remember = [&](int32_t n) {
    for (int32_t t = 0; t < transforms; ++t) {
      RenderBlockAs(blocks, n, t, 0, banks, render);
      byKey[HashBlockCells(render, o.palettes, banks)].push_back({n, t});
    }
  };
  for (int32_t n = 0; n < int32_t(blocks.blocks.size()); ++n) remember(n);

  // The block rendered under a transform, moved to the cut's banks when
  // palette adds are allowed; gives the add used.
  int32_t reference = 0;
  // Leaves its result in `render`, which the callers compare with the cut, and reads `reference`,
  // which must already belong to that cut.
  auto renderFor = [&](int32_t n, int32_t t) -> uint8_t {
    RenderBlockAs(blocks, n, t, 0, banks, render);
    if (!o.palettes) return 0;
    // With four banks, a cut starting in bank 1 and a block starting in bank 2 give 1 - 2 = -1,
    // wrapped to an add of 3.
    const uint8_t add = uint8_t(WrapBank(reference - FirstBank(render), banks));
    if (add != 0) RenderBlockAs(blocks, n, t, add, banks, render);
    return add;
  };
  const std::string label = o.label ? *o.label : std::string("Block");
  const size_t cells = size_t(w) * size_t(h);
  cut.resize(cells);
  for (int32_t by = 0; by < down; ++by)
    for (int32_t bx = 0; bx < across; ++bx) {
      bool any = false;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const TileCell c = map.At(int32_t(int64_t(bx) * w + x), int32_t(int64_t(by) * h + y));
          cut[size_t(y) * size_t(w) + size_t(x)] = c;
          any = any || !c.IsEmpty();
        }
      // A wholly empty rectangle keeps its none placement and uses up no block.
      if (!any) continue;
      reference = FirstBank(cut);
      BlockPlacement& place = placements[size_t(by) * size_t(across) + size_t(bx)];
      bool done = false;
      if (auto found = byKey.find(HashBlockCells(cut, o.palettes, banks)); found != byKey.end()) {
        for (const Candidate& c : found->second) {
          const uint8_t add = renderFor(c.block, c.transform);
          if (render == cut) {
            place = BlockPlacement{c.block, uint8_t(c.transform & 1), uint8_t(c.transform >> 1), add, 0};
            done = true;
            break;
          }
        }
      }
      if (done) continue;
      if (o.spots >= 1) {
        // Starting one above the limit means a winner differs in at most o.spots cells. The strict
        // comparison keeps the earliest block and transform on a tie, and counting stops once a
        // candidate can't win.
        int32_t best = o.spots + 1;
        BlockPlacement winner;
        for (int32_t n = 0; n < int32_t(blocks.blocks.size()); ++n)
          for (int32_t t = 0; t < transforms; ++t) {
            const uint8_t add = renderFor(n, t);
            int32_t differ = 0;
            for (size_t i = 0; i < cells && differ < best; ++i)
              if (!(render[i] == cut[i])) ++differ;
            if (differ < best) {
              best = differ;
              winner = BlockPlacement{n, uint8_t(t & 1), uint8_t(t >> 1), add, 0};
            }
          }
        // This relies on a default placement having a block number below 0, so an unset winner
        // falls through to a new block.
        if (winner.block >= 0) {
          place = winner;
          continue;
        }
      }
      // Kept blocks count towards the limit. Once it is reached, later rectangles can still match
      // existing blocks; the rest stay plain.
      if (int64_t(blocks.blocks.size()) < int64_t(o.most)) {
        const int32_t n = int32_t(blocks.blocks.size());
        blocks.blocks.push_back(Block{label + " " + std::to_string(n), cut});
        place = BlockPlacement{n, 0, 0, 0, 0};
        // Must follow the push, as it renders block n from the list.
        remember(n);
      }
    }
}

void GroupIntoChunks(const TileMap& map, const BlockMap& blocks, const std::vector<BlockPlacement>& placements,
                     const BlockMakeOptions& options, BlockMap& chunks, std::vector<BlockPlacement>& chunkPlacements) {
  const TileMap grid = PlacementGridAsTileMap(blocks, placements, map.width, map.height);
  BlockMakeOptions o = options;
  // A missing label or the plain "Block" becomes "Chunk", so the two lists can be told apart; any
  // other label is kept.
  if (!o.label || *o.label == "Block") o.label = std::string("Chunk");
  MakeBlockMap(grid, o, chunks, chunkPlacements);
}

BlockMapStats MeasureBlockMap(const TileMap& map, const BlockMap& blocks, const std::vector<BlockPlacement>& placements,
                              int32_t banks, const BlockMap* chunks,
                              const std::vector<BlockPlacement>* chunkPlacements) {
  BlockMapStats s;
  s.flatBytes = uint64_t(std::max(map.width, 0)) * uint64_t(std::max(map.height, 0)) * 2;
  // Without a block size the map costs its flat size and the counts stay 0.
  if (blocks.width <= 0 || blocks.height <= 0) {
    s.totalBytes = s.flatBytes;
    return s;
  }
  s.blockCount = int32_t(blocks.blocks.size());
  s.placementCount = int32_t(placements.size());
  s.spotChanges = CountSpotChanges(map, blocks, placements, banks);
  // A single palette add widens every placement to 3 bytes, as the entries are all one size.
  const bool adds = std::any_of(placements.begin(), placements.end(),
                                [](const BlockPlacement& p) { return p.paletteAdd != 0; });
  s.definitionBytes = uint64_t(blocks.width) * uint64_t(blocks.height) * uint64_t(s.blockCount) * 2;
  s.layoutBytes = uint64_t(s.placementCount) * (adds ? 3 : 2);
  s.spotBytes = uint64_t(s.spotChanges) * 4;
  if (chunks && chunkPlacements && chunks->width > 0 && chunks->height > 0) {
    s.chunkCount = int32_t(chunks->blocks.size());
    s.chunkPlacementCount = int32_t(chunkPlacements->size());
    s.blockSpotChanges = CountBlockSpotChanges(map, blocks, placements, *chunks, *chunkPlacements, banks);
    const bool chunkAdds = std::any_of(chunkPlacements->begin(), chunkPlacements->end(),
                                       [](const BlockPlacement& p) { return p.paletteAdd != 0; });
    // A chunk's entries are block placements, so their width follows the block adds, not the chunk
    // adds.
    s.definitionBytes += uint64_t(chunks->width) * uint64_t(chunks->height) * uint64_t(s.chunkCount) * (adds ? 3 : 2);
    // Replaces the block layout instead of adding to it: with chunks, only the chunk grid is laid
    // out.
    s.layoutBytes = uint64_t(s.chunkPlacementCount) * (chunkAdds ? 3 : 2);
    s.spotBytes += uint64_t(s.blockSpotChanges) * 4;
  }
  s.totalBytes = s.definitionBytes + s.layoutBytes + s.spotBytes;
  return s;
}

}  // namespace qrl
