/*
 * Builds small layers in memory, breaks one thing at a time and compares the sentences
 * CheckBlockMapFits returns with the expected ones. FitLayer makes a layer whose map, blocks and
 * placements agree, so a reported problem comes from the change a test makes. Chunked puts a layer
 * of chunks on top of that, and Preset supplies the format to check against. Most tests compare
 * the whole list, so the wording and order of messages matter as well as their presence; the large
 * layouts only look for one sentence among others.
 */
#include "mapobjects/block_fit.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

// A layer of `count` distinct 2 x 2 blocks laid out in a row (each cell tile
// k * 4 + i), its map tiles 8 x 8, its blocks placed and its cells drawn.
struct FitLayer {
  TileMap map;
  BlockMap blocks{2, 2, {}};
  std::vector<BlockPlacement> placements;
  BlockMap chunks;
  std::vector<BlockPlacement> chunkPlacements;

  explicit FitLayer(int32_t count, int32_t down = 1) {
    map.width = count * 2;
    map.height = down * 2;
    map.cells.assign(size_t(map.width * map.height), EmptyTileCell());
    for (int32_t k = 0; k < count; ++k) {
      Block b{"Block " + std::to_string(k), {}};
      for (int32_t i = 0; i < 4; ++i) b.cells.push_back(TileCell{k * 4 + i, 0, 0, 0, 0, 0, 0});
      blocks.blocks.push_back(b);
    }
    // Every row repeats the same blocks, so block k stands in column k whatever the row. Chunked
    // relies on this when it gives both rows of a chunk the same block numbers.
    for (int32_t y = 0; y < down; ++y)
      for (int32_t k = 0; k < count; ++k) PlaceBlockAt(map, blocks, placements, k, y, BlockPlacement{k}, nullptr, 4);
  }
  // The bank count is fixed at 4, the same as was given to PlaceBlockAt, so palette adds wrap at
  // the same point when drawn and when checked.
  std::vector<std::string> Check(const BlockFormat& f) const {
    return CheckBlockMapFits(f, map, blocks, placements, chunks, chunkPlacements, 4);
  }
};

// Uses EXPECT_TRUE because the function returns a value, which gtest's ASSERT macros don't allow;
// an unknown id fails the test but still returns a default format.
BlockFormat Preset(const char* id) {
  BlockFormat f;
  EXPECT_TRUE(BlockFormatPreset(id, f));
  return f;
}

TEST(BlockFit, FreeAndNotYetABlockMap) {
  FitLayer layer(3);
  // A turned cell is refused by the machine formats, so an empty result here shows that Free skips
  // the checks altogether.
  layer.blocks.blocks[0].cells[0].turn = 1;
  EXPECT_TRUE(layer.Check(Preset("")).empty());
  FitLayer none(0);
  none.blocks = BlockMap{};
  EXPECT_EQ(none.Check(Preset("nes")), (std::vector<std::string>{"The layer isn't a block map yet."}));
  EXPECT_TRUE(FitLayer(3).Check(Preset("nes")).empty());
}

// A place with no block is written as number 0, which reads back as block 0,
// unless the format keeps 0 as the empty one.
TEST(BlockFit, EmptyPlacesAreReportedWhereTheFilesWouldGiveBlockZero) {
  FitLayer layer(3);
  layer.placements[1] = BlockPlacement{};
  // Block 1 covers cell columns 2 and 3. Its cells have to go along with its placement: if they
  // stayed, the place would count as an area of plain cells, which has a message of its own.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 2; x < 4; ++x) layer.map.cells[size_t(y * layer.map.width + x)] = EmptyTileCell();
  EXPECT_EQ(layer.Check(Preset("nes")),
            (std::vector<std::string>{"1 place in the layout has no block: the format has no empty number, so the "
                                      "files give block 0 there (place one, or tick \"Block 0 is the empty one\")."}));
  BlockFormat zeroEmpty = Preset("nes");
  zeroEmpty.blockZeroEmpty = 1;
  EXPECT_TRUE(layer.Check(zeroEmpty).empty());
}

TEST(BlockFit, MessagesInOrder) {
  // Each change takes the fresh layer and format by reference. The lambdas capture nothing, which
  // is what lets them convert to this plain function pointer.
  struct Case {
    const char* what;
    const char* preset;
    void (*change)(FitLayer&, BlockFormat&);
    std::vector<std::string> messages;
  };
  // The first two cases show that a tile size of 0 in the format isn't compared: a map tile 16
  // wide against a format width of 0 gives no message, while against 8 it does. Both set artKind
  // to 0 to keep the art file's own 8 x 8 message out of the list.
  const Case cases[] = {
      {"tile sizes", "nes", [](FitLayer& l, BlockFormat& f) { l.map.tileWidth = 16; f.tileHeight = 0; f.artKind = 0; },
       {"Tiles are 16 x 8; the machine's are 8 x 0."}},
      {"only the height compared", "nes", [](FitLayer& l, BlockFormat& f) { l.map.tileWidth = 16; f.tileWidth = 0; f.artKind = 0; }, {}},
      {"block size", "nes", [](FitLayer&, BlockFormat& f) { f.blockWidth = 4; },
       {"Blocks are 2 x 2 cells; the format's are 4 x 2 (find blocks again at that size)."}},
      {"one mirrored cell", "nes", [](FitLayer& l, BlockFormat&) { l.blocks.blocks[1].cells[2].flipX = 1; },
       {"1 cell in the blocks is mirrored; the machine's tiles can't be."}},
      {"two priority cells, a turn", "nes",
       [](FitLayer& l, BlockFormat&) {
         // Two cells of one kind and one of another cover the plural and the singular wording in a
         // single case.
         l.blocks.blocks[1].cells[2].priority = 1;
         l.blocks.blocks[2].cells[0].priority = 1;
         l.blocks.blocks[2].cells[1].turn = 1;
       },
       {"2 cells in the blocks are high priority; the machine has no priority bit.",
        "1 cell in the blocks is turned; no machine format keeps that."}},
      {"banks past the machine and a mixed block", "nes",
       [](FitLayer& l, BlockFormat&) {
         // Banks run from 0 to 3, so bank 4 is one too many. The block's other three cells stay in
         // bank 0, so the same edit also makes the block a mixed one and gives two messages.
         l.blocks.blocks[0].cells[3].bank = 4;
       },
       {"1 cell in the blocks uses a palette bank past the machine's 4.",
        "1 block mixes palette banks; each of the format's blocks is one palette."}},
      {"tiles past the machine", "nes", [](FitLayer& l, BlockFormat&) { l.blocks.blocks[0].cells[0].tile = 300; },
       {"Blocks use tile 300; the machine has 256 (0 to 255)."}},
      {"1024 blocks with the empty block 0", "sonic2",
       [](FitLayer& l, BlockFormat& f) {
         // Without a chunk width the format asks for no chunks, which keeps the "group the blocks
         // into chunks" sentence out. The limit of 1024 includes the empty block 0, so 1024 real
         // blocks are one too many and the next case's 1023 just fit.
         f.chunkWidth = 0;
         f.tileFlips = 1;
         l.blocks.blocks.resize(1024, l.blocks.blocks[0]);
       },
       {"1024 blocks; the format keeps 1023 (and the empty block 0)."}},
      {"1023 blocks fit", "sonic2",
       [](FitLayer& l, BlockFormat& f) {
         f.chunkWidth = 0;
         l.blocks.blocks.resize(1023, l.blocks.blocks[0]);
       },
       {}},
      {"mirrored placements and palette adds", "nes",
       [](FitLayer& l, BlockFormat&) {
         // One placement is flipped across and the other down; either flag counts as mirrored, so
         // the total is 2.
         l.placements[0].flipX = 1;
         l.placements[1].flipY = 1;
         l.placements[2].paletteAdd = 1;
         l.map = TileMap{};  // no cells: no spot changes to count
         l.map.width = 6;
         l.map.height = 2;
       },
       {"2 blocks are placed mirrored; the format can't mirror them.", "1 block has a palette add; the format has none."}},
      {"adds past the banks", "metroid",
       [](FitLayer& l, BlockFormat&) {
         // Bank 2 plus an add of 2 makes 4, one past the last bank, 3. The map is emptied so that
         // the edited block isn't also compared with the cells drawn before the edit.
         l.blocks.blocks[1].cells[0].bank = 2;
         l.placements[1].paletteAdd = 2;
         l.map = TileMap{};
         l.map.width = 6;
         l.map.height = 2;
       },
       {"1 block' palette adds go past the machine's 4 banks (they wrap round)."}},
      {"spot changes and plain areas", "nes",
       [](FitLayer& l, BlockFormat& f) {
         // The cell no longer matches its placed block, which makes one spot change. Placement 2
         // is removed but its cells stay drawn, so it counts as plain cells and not as an empty
         // place. Setting spotChanges to 0 undoes the 1 the loop sets before calling this.
         l.map.cells[0].tile = 77;
         l.placements[2] = BlockPlacement{};
         f.spotChanges = 0;
       },
       {"1 spot change: the format keeps blocks only (make them blocks of their own, or find blocks again).",
        "1 area is plain cells, not a block; the format can't keep them."}},
      {"chunks under a format without them", "nes",
       [](FitLayer& l, BlockFormat&) {
         l.chunks = BlockMap{2, 1, {{"Chunk 0", {CellFromBlockCell({0}), CellFromBlockCell({1})}}}};
       },
       {"The format has no chunks: the layer's are left out (only its blocks are written)."}},
      {"no chunks yet", "nes32", [](FitLayer&, BlockFormat&) {},
       {"The format places chunks of 2 x 2 blocks: group the blocks into chunks."}},
      {"Enigma over bytes, art of big tiles", "nes",
       [](FitLayer& l, BlockFormat& f) {
         // A format tile width of 0 switches off the tile width comparison, so the map's width of
         // 16 is reported by the art check alone.
         f.blocksPack = 3;
         f.layoutPack = 3;
         f.tileWidth = 0;
         l.map.tileWidth = 16;
       },
       {"Enigma keeps 16-bit words; the blocks file is bytes.", "Enigma keeps 16-bit words; the layout file is bytes.",
        "The art file keeps 8 x 8 tiles; the map's are 16 x 8."}},
      {"layout limits", "nes",
       [](FitLayer&, BlockFormat& f) {
         // Only the 3 across is over its limit; the 1 down is well under 9, yet the sentence gives
         // both sizes.
         f.layoutMostAcross = 2;
         f.layoutMostDown = 9;
       },
       {"The layout is 3 x 1 blocks; the format keeps 2 x 9."}},
      {"moduled Kosinski's limit", "nes",
       [](FitLayer& l, BlockFormat& f) {
         // A mostBlocks of 0 lifts the count limit, leaving the packer's limit to be met: 16384
         // blocks of 4 one-byte cells are 65536 bytes, one over 65535.
         f.blocksPack = 2;
         f.mostBlocks = 0;
         l.blocks.blocks.resize(16384, l.blocks.blocks[0]);
       },
       {"The blocks take 65536 bytes; moduled Kosinski keeps 65535 at most."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FitLayer layer(3);
    BlockFormat f = Preset(c.preset);
    // Must come before the case's change, so that a case can turn it off again.
    f.spotChanges = 1;  // cells edited after placing are spot changes: counted on their own below
    c.change(layer, f);
    EXPECT_EQ(layer.Check(f), c.messages);
  }
}

// A chunked layer: 8 blocks across, 2 down, grouped into 2 x 2 chunks.
FitLayer Chunked(int32_t across) {
  FitLayer l(across, 2);
  l.chunks = BlockMap{2, 2, {}};
  // Chunk c holds blocks c * 2 and c * 2 + 1 in both of its rows, for example 2, 3, 2, 3 for chunk
  // 1. That is what the layer already has there, so placing the chunks leaves no differences.
  for (int32_t c = 0; c < across / 2; ++c) {
    Block chunk{"Chunk " + std::to_string(c), {}};
    for (int32_t i = 0; i < 4; ++i) chunk.cells.push_back(CellFromBlockCell(BlockPlacement{c * 2 + i % 2}));
    l.chunks.blocks.push_back(chunk);
    PlaceChunkAt(l.map, l.blocks, l.placements, l.chunks, l.chunkPlacements, c, 0, BlockPlacement{c}, nullptr, 4);
  }
  return l;
}

TEST(BlockFit, ChunkedLayouts) {
  BlockFormat f = Preset("nes32");
  FitLayer l = Chunked(8);
  EXPECT_TRUE(l.Check(f).empty());
  f.spotChanges = 1;
  // Attributes: a Sonic 2 word keeps 15, a byte none.
  l.chunks.blocks[0].cells[0].attributes = 15;
  EXPECT_EQ(l.Check(f), (std::vector<std::string>{"1 block in the chunks has attribute bits the block word can't keep."}));
  f.blockWord = 1;
  EXPECT_TRUE(l.Check(f).empty());
  l.chunks.blocks[0].cells[0].attributes = 0;
  f.blockWord = 2;
  f.spotChanges = 0;
  // A chunk size that differs, a mirrored chunk, a block spot change and a bare chunk area.
  l.chunkPlacements[1].flipX = 1;
  // Block 5 has tiles 20 to 23 where the map shows 0 to 3, which gives the 4 spot changes. It also
  // differs from its chunk, and the mirrored chunk 1 now expects 3, 2 where 2, 3 stand in both
  // rows, so 1 + 4 blocks differ.
  l.placements[0] = BlockPlacement{5};
  l.chunkPlacements[3] = BlockPlacement{};
  f.chunkWidth = 4;
  const auto m = l.Check(f);
  EXPECT_EQ(m, (std::vector<std::string>{
                   "Chunks are 2 x 2 blocks; the format's are 4 x 2.",
                   "1 chunk is placed mirrored; the format can't mirror them.",
                   "4 spot changes: the format keeps blocks only (make them blocks of their own, or find blocks again).",
                   "5 blocks differ from its chunk (block spot changes); the format keeps chunks only.",
                   "1 chunk-sized area has blocks but no chunk; the format can't keep them."}));

  // Sonic 3 & Knuckles: 3960 chunks fit, 4000 don't.
  BlockFormat s3 = Preset("sonic3k");
  s3.chunkWidth = s3.chunkHeight = 2;
  s3.layoutMostDown = 0;
  s3.blocksPack = s3.chunksPack = 0;
  // A chunk is 2 blocks of 2 cells each way, so a map of across * 4 by 4 cells is a single row of
  // chunks at a byte each: 3960 bytes just fit. The layout's own limits are 0, so only the limit
  // on row bytes applies.
  for (int32_t across : {3960, 4000}) {
    FitLayer big(1);
    big.map.width = across * 4;
    big.map.height = 4;
    big.map.cells.clear();
    big.chunks = BlockMap{2, 2, {{"Chunk 0", std::vector<TileCell>(4, CellFromBlockCell({0}))}}};
    const auto found = big.Check(s3);
    const bool tooMany = std::find(found.begin(), found.end(),
                                   "The layout is 4000 x 1 = 4000 chunks; Sonic 3 & Knuckles keeps 3960 bytes of rows "
                                   "(foreground and background together).") != found.end();
    EXPECT_EQ(tooMany, across == 4000);
  }

  // Zelda: 40 columns across.
  BlockFormat z = Preset("zelda");
  z.chunkWidth = 2;
  z.chunkHeight = 2;
  // 80 blocks make 40 columns of width 2, which is two screens of 16 and 8 columns over. The layer
  // also passes the preset's 64 blocks and 256 tiles, so the test searches for its two sentences
  // instead of comparing the whole list.
  FitLayer zl = Chunked(80);
  const auto zm = zl.Check(z);
  EXPECT_NE(std::find(zm.begin(), zm.end(),
                      "The layout is 40 columns across; Zelda's screens are 16 each (the last is filled with column 0)."),
            zm.end());
  EXPECT_NE(std::find(zm.begin(), zm.end(), "Zelda's columns are 1 square wide; this format's are 2."), zm.end());
}

}  // namespace
}  // namespace qrl
