/*
 * Works out where a layer's blocks, chunks and layout would not fit a chosen machine format, and
 * says so in sentences for the user. CheckBlockMapFits first handles the cases with nothing to
 * check, then builds one BlockFitCheck, whose constructor derives the grid sizes the checks share.
 * Each check appends to the same message list, so the order of the calls is the order the user
 * reads. CheckPlacements stands apart from the struct because it serves both block and chunk
 * placements. The map and the lists are only read, and an empty result means that no check had
 * anything to report.
 */
#include "mapobjects/block_fit.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "mapobjects/level_layouts.h"

namespace qrl {
namespace {

std::string Num(int64_t v) { return std::to_string(v); }

// "1 block is" / "2 blocks are": the count, the noun for it and the verb.
std::string CountIsAre(int64_t n, const std::string& singular, const std::string& plural, const char* one,
                       const char* more) {
  // Both verbs carry their own leading space, so the parts join as "1 block" and " is".
  return Num(n) + " " + (n == 1 ? singular : plural) + (n == 1 ? one : more);
}

LayoutGrid GridOf(const std::vector<BlockPlacement>& placements, int32_t across, int32_t down) {
  return LayoutGrid{placements, across, down};
}

}  // namespace

// Counts placements, not cells, in a single pass, then adds at most one sentence for each kind of
// trouble. `referred` is the list that the placement numbers point into.
void CheckPlacements(const BlockFormat& f, const std::vector<BlockPlacement>& placements, bool flipsAllowed,
                     const std::string& singular, const std::string& plural, const BlockMap& referred,
                     bool referredAreBlocks, std::vector<std::string>& messages) {
  int64_t mirrored = 0, adds = 0, pastBanks = 0;
  // Banks are checked only for placements of blocks. A chunk's cells stand for block placements,
  // so their banks aren't those of tiles.
  const bool checkBanks = f.paletteAdds && f.banks >= 1 && referredAreBlocks;
  for (const BlockPlacement& p : placements) {
    if (p.IsNone()) continue;
    // A placement flipped both ways still counts once.
    if (!flipsAllowed && (p.flipX || p.flipY)) ++mirrored;
    if (!f.paletteAdds && p.paletteAdd != 0) ++adds;
    // A number past the end of the list is passed over here, so it can't index outside the blocks.
    if (checkBanks && p.paletteAdd != 0 && size_t(p.block) < referred.blocks.size()) {
      // One cell past the limit is enough, and the break keeps the placement from counting twice.
      // With 4 banks, a cell in bank 3 with an add of 1 reaches 4 and is reported; bank 2 with the
      // same add still fits.
      for (const TileCell& c : referred.blocks[size_t(p.block)].cells)
        if (c.tile >= 0 && int32_t(c.bank) + int32_t(p.paletteAdd) >= f.banks) {
          ++pastBanks;
          break;
        }
    }
  }
  if (mirrored > 0)
    messages.push_back(CountIsAre(mirrored, singular, plural, " is", " are") +
                       " placed mirrored; the format can't mirror them.");
  if (adds > 0)
    messages.push_back(CountIsAre(adds, singular, plural, " has", " have") + " a palette add; the format has none.");
  if (pastBanks > 0)
    messages.push_back(Num(pastBanks) + " " + (pastBanks == 1 ? singular : plural) +
                       "' palette adds go past the machine's " + Num(f.banks) + " banks (they wrap round).");
}

namespace {

// The checks of one block layer against one format, each adding its
// sentences to `m`.
struct BlockFitCheck {
  // The inputs are held by reference, so they must outlive the check; it is meant to live for a
  // single call.
  const BlockFormat& f;
  const TileMap& map;
  const BlockMap& blocks;
  const std::vector<BlockPlacement>& placements;
  const BlockMap& chunks;
  const std::vector<BlockPlacement>& chunkPlacements;
  const int32_t banks;
  std::vector<std::string> m;
  // `chunked` needs both sides: the format must place chunks and the layer must have them. If
  // either is missing, the layout is taken to be the block grid.
  bool layerHasChunks = false, formatHasChunks = false, chunked = false;
  int32_t across = 0, down = 0, chunksAcross = 0, chunksDown = 0;
  // The size of the grid the layout is checked as: chunks when `chunked`, otherwise blocks.
  int32_t layoutAcross = 0, layoutDown = 0;
  int64_t layoutCount = 0;

  BlockFitCheck(const BlockFormat& f, const TileMap& map, const BlockMap& blocks,
                const std::vector<BlockPlacement>& placements, const BlockMap& chunks,
                const std::vector<BlockPlacement>& chunkPlacements, int32_t banks)
      : f(f), map(map), blocks(blocks), placements(placements), chunks(chunks), chunkPlacements(chunkPlacements),
        banks(banks) {
    layerHasChunks = chunks.width > 0 && chunks.height > 0;
    formatHasChunks = f.chunkWidth >= 1 && f.chunkHeight >= 1;
    chunked = formatHasChunks && layerHasChunks;
    // The block grid has to be known before the layout size is picked. The block size must already
    // be above 0, which CheckBlockMapFits sees to before building this.
    blocks.GridSize(map.width, map.height, across, down);
    // Without chunks in the layer both chunk counts stay 0, and loops over the chunk grid do
    // nothing.
    if (layerHasChunks) BlockGridChunks(blocks, chunks, map.width, map.height, chunksAcross, chunksDown);
    layoutAcross = chunked ? chunksAcross : across;
    layoutDown = chunked ? chunksDown : down;
    // One side is widened before multiplying, so a large grid can't overflow 32 bits.
    layoutCount = int64_t(layoutAcross) * layoutDown;
  }

  // Whether the block-sized area (bx, by) holds any cell.
  bool BlockAreaHasCells(int32_t bx, int32_t by) const {
    // Areas at the right and bottom may hang over the map, so both loops stop at its edge. On a
    // map 5 cells wide with 2-wide blocks, the third area covers only column 4.
    for (int32_t y = by * blocks.height; y < std::min(map.height, (by + 1) * blocks.height); ++y)
      for (int32_t x = bx * blocks.width; x < std::min(map.width, (bx + 1) * blocks.width); ++x)
        if (map.At(x, y).tile >= 0) return true;
    return false;
  }

  // Whether the chunk-sized area (cx, cy) holds any block placement.
  bool ChunkAreaHasBlocks(int32_t cx, int32_t cy) const {
    for (int32_t by = cy * chunks.height; by < std::min(down, (cy + 1) * chunks.height); ++by)
      for (int32_t bx = cx * chunks.width; bx < std::min(across, (cx + 1) * chunks.width); ++bx) {
        const size_t j = size_t(by) * size_t(across) + size_t(bx);
        // The list may be shorter than the grid; places past its end count as empty.
        if (j < placements.size() && !placements[j].IsNone()) return true;
      }
    return false;
  }

  // A tile size of 0 in the format means any size will do. Block sizes have no such exception and
  // must match exactly.
  void CheckSizes() {
    if ((f.tileWidth != 0 && f.tileWidth != map.tileWidth) || (f.tileHeight != 0 && f.tileHeight != map.tileHeight))
      m.push_back("Tiles are " + Num(map.tileWidth) + " x " + Num(map.tileHeight) + "; the machine's are " +
                  Num(f.tileWidth) + " x " + Num(f.tileHeight) + ".");
    if (blocks.width != f.blockWidth || blocks.height != f.blockHeight)
      m.push_back("Blocks are " + Num(blocks.width) + " x " + Num(blocks.height) + " cells; the format's are " +
                  Num(f.blockWidth) + " x " + Num(f.blockHeight) + " (find blocks again at that size).");
  }

  // Says at most one thing. When neither side has chunks it stays silent, and sizes are compared
  // only when both have them.
  void CheckChunks() {
    if (!formatHasChunks) {
      if (layerHasChunks) m.push_back("The format has no chunks: the layer's are left out (only its blocks are written).");
    } else if (!layerHasChunks) {
      m.push_back("The format places chunks of " + Num(f.chunkWidth) + " x " + Num(f.chunkHeight) +
                  " blocks: group the blocks into chunks.");
    } else if (chunks.width != f.chunkWidth || chunks.height != f.chunkHeight) {
      m.push_back("Chunks are " + Num(chunks.width) + " x " + Num(chunks.height) + " blocks; the format's are " +
                  Num(f.chunkWidth) + " x " + Num(f.chunkHeight) + ".");
    }
  }

  // The tiles, flips, priorities and banks of the blocks' cells, and the
  // numbers of blocks and chunks.
  void CheckCells() {
    // One pass over the blocks' cells.
    int64_t highest = -1, mirroredCells = 0, priorityCells = 0, turnedCells = 0, pastBankCells = 0, mixing = 0;
    bool anyCell = false;
    for (const Block& b : blocks.blocks) {
      bool mixes = false;
      int32_t lastBank = -1;
      for (const TileCell& c : b.cells) {
        // An empty cell's flags don't matter, and skipping it leaves lastBank alone: banks 1,
        // empty, 1 are not a mix, while 1, empty, 2 are.
        if (c.tile < 0) continue;
        anyCell = true;
        highest = std::max<int64_t>(highest, c.tile);
        // These counters grow only when the format lacks the feature, so a count above 0 is enough
        // to report later.
        if (!f.tileFlips && (c.flipX || c.flipY)) ++mirroredCells;
        if (!f.tilePriority && c.priority) ++priorityCells;
        // Counted whatever the format, as there is no format setting for turned cells.
        if (c.turn) ++turnedCells;
        if (f.banks >= 1 && c.bank >= f.banks) ++pastBankCells;
        if (lastBank >= 0 && lastBank != c.bank) mixes = true;
        lastBank = c.bank;
      }
      // A block counts once, however many times its banks change.
      if (mixes && f.onePaletteABlock) ++mixing;
    }

    // Counts.
    if (f.mostTiles >= 1 && anyCell && highest >= f.mostTiles)
      m.push_back("Blocks use tile " + Num(highest) + "; the machine has " + Num(f.mostTiles) + " (0 to " +
                  Num(int64_t(f.mostTiles) - 1) + ").");
    // Compares a list's length with the format's limit, where a limit below 1 means none. When
    // number 0 is kept as the empty one, it uses up a place: with a limit of 256, a list of 256
    // needs 257, and the message says the format keeps 255.
    auto countCheck = [&](int32_t most, size_t count, uint8_t zeroEmpty, const char* singular, const char* plural,
                          const char* zeroText) {
      const int64_t need = int64_t(count) + (zeroEmpty ? 1 : 0);
      if (most >= 1 && most < need)
        m.push_back(CountWithNoun(int64_t(count), singular, plural) + "; the format keeps " +
                    Num(int64_t(most) - (zeroEmpty ? 1 : 0)) + (zeroEmpty ? zeroText : "."));
    };
    countCheck(f.mostBlocks, blocks.blocks.size(), f.blockZeroEmpty, "block", "blocks", " (and the empty block 0).");
    // Chunk counts matter only when chunks will really be placed; otherwise CheckChunks has
    // already spoken.
    if (chunked)
      countCheck(f.mostChunks, chunks.blocks.size(), f.chunkZeroEmpty, "chunk", "chunks", " (and the empty chunk 0).");

    // Cells.
    if (mirroredCells > 0)
      m.push_back(CountWithNoun(mirroredCells, "cell in the blocks is", "cells in the blocks are") +
                  " mirrored; the machine's tiles can't be.");
    if (priorityCells > 0)
      m.push_back(CountWithNoun(priorityCells, "cell in the blocks is", "cells in the blocks are") +
                  " high priority; the machine has no priority bit.");
    if (turnedCells > 0)
      m.push_back(CountWithNoun(turnedCells, "cell in the blocks is", "cells in the blocks are") +
                  " turned; no machine format keeps that.");
    if (pastBankCells > 0)
      m.push_back(CountWithNoun(pastBankCells, "cell in the blocks uses", "cells in the blocks use") +
                  " a palette bank past the machine's " + Num(f.banks) + ".");
    if (mixing > 0)
      m.push_back(CountWithNoun(mixing, "block mixes", "blocks mix") +
                  " palette banks; each of the format's blocks is one palette.");
  }

  // With chunks, the format gets its blocks through the chunks' cells, so those are checked in
  // place of the layer's own placement grid.
  void CheckPlacementsHeld() {
    if (chunked) {
      // Every cell of every chunk, turned back into a block placement. Each chunk is read once, so
      // a fault in one is counted once however often that chunk is placed, and even if it isn't
      // placed at all.
      std::vector<BlockPlacement> held;
      for (const Block& c : chunks.blocks)
        for (const TileCell& cell : c.cells) held.push_back(PlacementFromCell(cell));
      // Both lists go through the same checks with their own flip setting. The first points into
      // the blocks and may have its banks checked; the second points into the chunks and may not.
      CheckPlacements(f, held, f.blockFlips != 0, "block in the chunks", "blocks in the chunks", blocks, true, m);
      CheckPlacements(f, chunkPlacements, f.chunkFlips != 0, "chunk", "chunks", chunks, false, m);
      // The largest attribute value the block word can hold: 3 for kind 0, 15 for kind 1 and
      // nothing for other kinds. An attribute value of 4 is thus reported for kind 0 but fits kind
      // 1.
      const int32_t most = f.blockWord == 0 ? 3 : f.blockWord == 1 ? 15 : 0;
      int64_t badAttributes = 0;
      for (const BlockPlacement& p : held)
        if (!p.IsNone() && p.attributes > most) ++badAttributes;
      if (badAttributes > 0)
        m.push_back(CountWithNoun(badAttributes, "block in the chunks has", "blocks in the chunks have") +
                    " attribute bits the block word can't keep.");
    } else {
      CheckPlacements(f, placements, f.blockFlips != 0, "block", "blocks", blocks, true, m);
    }
  }

  // Spot changes and plain areas.
  void CheckSpotChanges() {
    // Cells where the map differs from what its placed block would give, counted with the layer's
    // own bank count and not the format's.
    const int64_t spots = CountSpotChanges(map, blocks, placements, banks);
    if (spots > 0)
      m.push_back(CountWithNoun(spots, "spot change", "spot changes") +
                  ": the format keeps blocks only (make them blocks of their own, or find blocks again).");
    // Areas with cells but no block placed over them. Their cells would be lost, since only
    // placements are written.
    int64_t plain = 0;
    for (int32_t by = 0; by < down; ++by)
      for (int32_t bx = 0; bx < across; ++bx) {
        const size_t i = size_t(by) * size_t(across) + size_t(bx);
        // A missing entry is treated like a none entry, so a short list still has its remaining
        // areas looked at.
        if (i < placements.size() && !placements[i].IsNone()) continue;
        if (BlockAreaHasCells(bx, by)) ++plain;
      }
    if (plain > 0)
      m.push_back(CountWithNoun(plain, "area is", "areas are") + " plain cells, not a block; the format can't keep them.");
    // The same two questions one level up: blocks that differ from their chunk, and areas with
    // blocks but no chunk.
    if (chunked) {
      const int64_t blockSpots = CountBlockSpotChanges(map, blocks, placements, chunks, chunkPlacements, banks);
      if (blockSpots > 0)
        m.push_back(CountWithNoun(blockSpots, "block differs", "blocks differ") +
                    " from its chunk (block spot changes); the format keeps chunks only.");
      int64_t bare = 0;
      for (int32_t cy = 0; cy < chunksDown; ++cy)
        for (int32_t cx = 0; cx < chunksAcross; ++cx) {
          const size_t i = size_t(cy) * size_t(chunksAcross) + size_t(cx);
          if (i < chunkPlacements.size() && !chunkPlacements[i].IsNone()) continue;
          if (ChunkAreaHasBlocks(cx, cy)) ++bare;
        }
      if (bare > 0)
        m.push_back(CountWithNoun(bare, "chunk-sized area has", "chunk-sized areas have") +
                    " blocks but no chunk; the format can't keep them.");
    }
  }

  // Empty places. The files have no number for "nothing here" unless the
  // format keeps 0 as an empty block or chunk: an empty place would come back
  // as block 0. Zelda's screens and Metroid's rooms are built differently.
  void CheckEmptyPlaces() {
    // The list that the layout would be written from, matching layoutAcross and layoutDown.
    const std::vector<BlockPlacement>& layout = chunked ? chunkPlacements : placements;
    const bool layoutZeroEmpty = formatHasChunks ? f.chunkZeroEmpty != 0 : f.blockZeroEmpty != 0;
    if (!layoutZeroEmpty) {
      int64_t empty = 0;
      // Places over cells or blocks are counted above as plain areas.
      for (int64_t i = 0; i < layoutCount; ++i) {
        if (size_t(i) < layout.size() && !layout[size_t(i)].IsNone()) continue;
        // Turns the running index back into a column and row: on a layout 5 across, place 7 is
        // column 2, row 1. The division can't be by 0, as the loop doesn't run when the layout has
        // no places.
        const int32_t px = int32_t(i % layoutAcross), py = int32_t(i / layoutAcross);
        if (!(chunked ? ChunkAreaHasBlocks(px, py) : BlockAreaHasCells(px, py))) ++empty;
      }
      if (empty > 0)
        m.push_back(CountWithNoun(empty, chunked ? "place in the layout has no chunk" : "place in the layout has no block",
                                  chunked ? "places in the layout have no chunk" : "places in the layout have no block") +
                    ": the format has no empty number, so the files give " + (chunked ? "chunk" : "block") +
                    " 0 there (place one, or tick \"" + (chunked ? "Chunk" : "Block") + " 0 is the empty one\").");
    }
    // Empty entries inside chunks meet the same problem, but there it is the block numbering that
    // decides. They are counted per chunk in the list, not per placement.
    if (chunked && !f.blockZeroEmpty) {
      int64_t empty = 0;
      for (const Block& c : chunks.blocks)
        for (const TileCell& cell : c.cells)
          if (PlacementFromCell(cell).IsNone()) ++empty;
      if (empty > 0)
        m.push_back(CountWithNoun(empty, "place in the chunks has no block", "places in the chunks have no block") +
                    ": the format has no empty number, so the files give block 0 there (place one, or tick \"Block 0 "
                    "is the empty one\").");
    }
  }

  // Packing and the files' own limits.
  void CheckFiles() {
    // Enigma over bytes.
    const bool bytesFile[3] = {f.cellWord == 2, f.blockWord == 2,
                               f.layoutKind == 0 || f.layoutKind == 1 || f.layoutKind == 2 || f.layoutKind == 4};
    // All the three-entry arrays here use one order: blocks, chunks, layout. A change to one has
    // to be made in the others, as the loops pair them by index.
    const uint8_t packs[3] = {f.blocksPack, f.chunksPack, f.layoutPack};
    const char* names[3] = {"blocks", "chunks", "layout"};
    // Pack 3 is tested against each file's word size, so more than one file can be reported.
    for (int i = 0; i < 3; ++i)
      if (packs[i] == 3 && bytesFile[i])
        m.push_back(std::string("Enigma keeps 16-bit words; the ") + names[i] + " file is bytes.");

    // Art and the Sonic layouts.
    if (f.artKind != 0 && (map.tileWidth != 8 || map.tileHeight != 8))
      m.push_back("The art file keeps 8 x 8 tiles; the map's are " + Num(map.tileWidth) + " x " + Num(map.tileHeight) + ".");
    // The product counts, not the shape: 120 x 33 is exactly 3960 and passes, while 128 x 32 is
    // 4096 and is reported.
    if (f.layoutKind == 4 && layoutCount > 3960)
      m.push_back("The layout is " + Num(layoutAcross) + " x " + Num(layoutDown) + " = " + Num(layoutCount) +
                  " chunks; Sonic 3 & Knuckles keeps 3960 bytes of rows (foreground and background together).");
    // Used only when the format sets no limit across; one that does is left to CheckLayoutLimits.
    if (f.layoutKind == 1 && f.layoutMostAcross == 0 && (layoutAcross > 128 || layoutDown > 16))
      m.push_back("Sonic 2's layout is 128 x 16 chunks at most.");

    // Moduled Kosinski's 64 KB.
    const int64_t unpacked[3] = {
        int64_t(blocks.blocks.size()) * blocks.width * blocks.height * (f.cellWord == 2 ? 1 : 2),
        int64_t(chunks.blocks.size()) * std::max(chunks.width, 0) * std::max(chunks.height, 0) * (f.blockWord == 2 ? 1 : 2),
        layoutCount + 136};
    // The size before packing is what counts. Blocks of 2 x 2 cells in 16-bit words take 8 bytes
    // each, so 8191 of them fit at 65528 bytes, and one more reaches 65536 and is reported.
    for (int i = 0; i < 3; ++i)
      if (packs[i] == 2 && unpacked[i] >= 65536)
        m.push_back(std::string("The ") + names[i] + " take " + Num(unpacked[i]) +
                    " bytes; moduled Kosinski keeps 65535 at most.");
  }

  // Zelda's screens and Metroid's rooms.
  void CheckGameLayouts() {
    // Zelda.
    if (f.layoutKind == 5 && chunked) {
      // A layout 40 columns across makes two full screens and leaves 8 columns over, so the user
      // is told the last screen gets filled up.
      if (layoutAcross % 16 != 0)
        m.push_back("The layout is " + Num(layoutAcross) +
                    " columns across; Zelda's screens are 16 each (the last is filled with column 0).");
      if (f.chunkWidth != 1)
        m.push_back("Zelda's columns are 1 square wide; this format's are " + Num(f.chunkWidth) + ".");
      // The chunks act as the columns here, so the screens are built from the chunk placements.
      const ZeldaScreens z = BuildZeldaScreens(GridOf(chunkPlacements, layoutAcross, layoutDown));
      // Exactly 256 is still fine, as a byte numbers them 0 to 255.
      if (z.screens.size() > 256)
        m.push_back(Num(int64_t(z.screens.size())) + " different screens; a screen's number is a byte (256).");
    }

    // Metroid.
    if (f.layoutKind == 6) {
      const MetroidRooms rooms = BuildMetroidRooms(GridOf(placements, layoutAcross, layoutDown));
      if (rooms.structures.size() > 256)
        m.push_back(Num(int64_t(rooms.structures.size())) + " different structures; Metroid's are numbered by a byte (256).");
      // One fewer than for structures: FF is taken to mean no room, so 255 is the most and 256 is
      // already too many.
      if (rooms.rooms.size() >= 256)
        m.push_back(Num(int64_t(rooms.rooms.size())) + " different rooms; the world map keeps 255 (FF is none).");
      if (rooms.roomsAcross > 32 || rooms.roomsDown > 32)
        m.push_back("The map is " + Num(rooms.roomsAcross) + " x " + Num(rooms.roomsDown) +
                    " rooms (16 x 15 macros each); the world map is 32 x 32.");
    }
  }

  // Each direction is tested only when its own limit is 1 or more, and one sentence covers both.
  void CheckLayoutLimits() {
    if ((f.layoutMostAcross >= 1 && f.layoutMostAcross < layoutAcross) ||
        (f.layoutMostDown >= 1 && f.layoutMostDown < layoutDown))
      m.push_back("The layout is " + Num(layoutAcross) + " x " + Num(layoutDown) + (chunked ? " chunks" : " blocks") +
                  "; the format keeps " + Num(f.layoutMostAcross) + " x " + Num(f.layoutMostDown) + ".");
  }
};

}  // namespace

std::vector<std::string> CheckBlockMapFits(const BlockFormat& f, const TileMap& map, const BlockMap& blocks,
                                           const std::vector<BlockPlacement>& placements, const BlockMap& chunks,
                                           const std::vector<BlockPlacement>& chunkPlacements, int32_t banks) {
  // A format without an id means there is nothing to check against, so no messages come back.
  if (f.id.empty()) return {};
  const bool layerHasBlocks = blocks.width > 0 && blocks.height > 0;
  // The other checks need a block size to lay out their grids, so this message comes back alone.
  if (!layerHasBlocks) return {"The layer isn't a block map yet."};
  BlockFitCheck check(f, map, blocks, placements, chunks, chunkPlacements, banks);
  check.CheckSizes();
  check.CheckChunks();
  check.CheckCells();
  check.CheckPlacementsHeld();
  // A format that keeps spot changes skips this whole step, the plain areas and the chunk
  // comparisons included.
  if (!f.spotChanges) check.CheckSpotChanges();
  // Layout kinds 5 and 6 have their own checks in CheckGameLayouts.
  if (f.layoutKind != 5 && f.layoutKind != 6) check.CheckEmptyPlaces();
  check.CheckFiles();
  check.CheckGameLayouts();
  check.CheckLayoutLimits();
  // A member of a local object isn't moved on return by itself; without std::move the list would
  // be copied.
  return std::move(check.m);
}

}  // namespace qrl
