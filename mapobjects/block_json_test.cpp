/*
 * Checks the block map's JSON text in two ways: character by character against expected strings,
 * and by having Python rebuild the map from it. BjSample supplies a small map holding the cases
 * that matter, such as a block cut by the edge, a flipped block, an empty cell and a chunk place
 * left empty. The Python test changes its own copy of that sample, writes the JSON and a script to
 * a temporary directory, and compares the printed cells with the map in memory.
 */
#include "mapobjects/block_json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qrl {
namespace {

TileCell BjCell(int32_t tile) {
  TileCell c;
  c.tile = tile;
  return c;
}

// A 5 x 2 map in 2 x 2 blocks (a 3 x 1 grid), chunks of 2 x 1 blocks, one
// spot change and one block spot change.
struct BjSample {
  TileMap map;
  BlockMap blocks{2, 2, {}};
  std::vector<BlockPlacement> placements;
  BlockMap chunks{2, 1, {}};
  std::vector<BlockPlacement> chunkPlacements;

  BjSample() {
    map.width = 5;
    map.height = 2;
    map.cells.assign(10, EmptyTileCell());
    // Tile 2's flip, tile 3's bank and the empty last cell each put a different value in the text:
    // [2,1,0,0], [3,0,1,0] and [-1,0,0,0].
    Block b0{"Block 0", {BjCell(1), BjCell(2), BjCell(3), EmptyTileCell()}};
    b0.cells[1].flipX = 1;
    b0.cells[2].bank = 1;
    Block b1{"Block 1", {BjCell(5), BjCell(6), BjCell(7), BjCell(8)}};
    b1.cells[0].priority = 1;
    b1.cells[0].attributes = 7;
    blocks.blocks = {b0, b1};
    // A placement's fields run block, flip x, flip y, palette add, attributes. These calls fill
    // both the map's cells and the placement list, so the two agree until a cell is changed by
    // hand.
    PlaceBlockAt(map, blocks, placements, 0, 0, BlockPlacement{0, 0, 0, 0, 0}, nullptr, 16);
    PlaceBlockAt(map, blocks, placements, 1, 0, BlockPlacement{0, 1, 0, 0, 0}, nullptr, 16);
    // This block covers columns 4 and 5, but the map ends at column 4, so its right half falls
    // outside.
    PlaceBlockAt(map, blocks, placements, 2, 0, BlockPlacement{1, 0, 0, 0, 5}, nullptr, 16);
    // Block 0 put tile 3 here. Setting 9 after the placements makes this cell the one spot change,
    // written as [0,1,9,0,0,0].
    map.Set(0, 1, BjCell(9));
    // The chunk asks for block 0 and then block 1, while the grid's second place holds block 0
    // flipped, which makes the block spot change [1,0,[0,1,0,0]]. The third grid place lies under
    // the empty chunk placement and is not listed.
    chunks.blocks = {Block{"Chunk 0", {CellFromBlockCell({0, 0, 0, 0, 0}), CellFromBlockCell({1, 0, 0, 0, 0})}}};
    chunkPlacements = {BlockPlacement{0, 0, 0, 0, 0}, BlockPlacement{}};
  }
};

constexpr const char* kBjHead =
    "{\n"
    "  \"format\": \"Quorel block map\",\n"
    "  \"cell\": \"[tile (-1 empty), flags (1 flip x, 2 flip y, 4 turned, 8 priority), palette bank, attributes]\",\n"
    "  \"placement\": \"[block (-1 none: plain cells), flags (1 flip x, 2 flip y), palette add, attributes]\",\n";
constexpr const char* kBjSpots =
    "  \"spots\": \"[x, y, tile, flags, palette bank, attributes]: map cells that differ from their block as "
    "placed\",\n";

// Compares the whole text, so a change to spacing, line breaks or member order fails here as well
// as a wrong value.
TEST(BlockMapJson, TextWithChunksIsExact) {
  const BjSample s;
  const std::string text = WriteBlockMapJson(s.map, s.blocks, s.placements, 16, &s.chunks, &s.chunkPlacements);
  const std::string expected = std::string(kBjHead) +
                               "  \"mapWidth\": 5, \"mapHeight\": 2, \"blockWidth\": 2, \"blockHeight\": 2, "
                               "\"across\": 3, \"down\": 1,\n"
                               "  \"blocks\": [\n"
                               "    [[1,0,0,0],[2,1,0,0],[3,0,1,0],[-1,0,0,0]],\n"
                               "    [[5,8,0,7],[6,0,0,0],[7,0,0,0],[8,0,0,0]]\n"
                               "  ],\n"
                               "  \"layout\": [\n"
                               "    [0,0,0,0],[0,1,0,0],[1,0,0,5]\n"
                               "  ],\n"
                               "  \"chunkWidth\": 2, \"chunkHeight\": 1, \"chunksAcross\": 2, \"chunksDown\": 1,\n"
                               "  \"chunk\": \"a chunk's block placements, in rows; the layout above is then each "
                               "block's placement as drawn\",\n"
                               "  \"chunks\": [\n"
                               "    [[0,0,0,0],[1,0,0,0]]\n"
                               "  ],\n"
                               "  \"chunkLayout\": [\n"
                               "    [0,0,0,0],[-1,0,0,0]\n"
                               "  ],\n"
                               "  \"blockSpotChanges\": [\n"
                               "    [1,0,[0,1,0,0]]\n"
                               "  ],\n" +
                               kBjSpots +
                               "  \"spotChanges\": [\n"
                               "    [0,1,9,0,0,0]\n"
                               "  ]\n"
                               "}\n";
  EXPECT_EQ(text, expected);
}

TEST(BlockMapJson, TextWithoutBlocksOrChunks) {
  // The default BlockMap has width and height 0. The grid is then 0 by 0, and none of the six
  // filled cells counts as a spot change.
  TileMap map;
  map.width = 2;
  map.height = 3;
  map.cells.assign(6, BjCell(4));
  const std::string expected = std::string(kBjHead) +
                               "  \"mapWidth\": 2, \"mapHeight\": 3, \"blockWidth\": 0, \"blockHeight\": 0, "
                               "\"across\": 0, \"down\": 0,\n"
                               "  \"blocks\": [\n  ],\n"
                               "  \"layout\": [\n  ],\n" +
                               kBjSpots + "  \"spotChanges\": [\n  ]\n}\n";
  EXPECT_EQ(WriteBlockMapJson(map, BlockMap{}, {}, 16), expected);
  // A one-wide grid writes one placement a line; no chunk members without chunks.
  const BlockMap blocks{2, 1, {Block{"", {BjCell(4), BjCell(4)}}}};
  // Blocks of 2 x 1 on a 2 x 3 map make a grid 1 across and 3 down. The last place holds no block,
  // so its tile 4 cells are plain cells, not spot changes.
  const std::vector<BlockPlacement> placements{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {}};
  // A chunk list without chunk placements must leave out the chunk sections altogether.
  const std::string text = WriteBlockMapJson(map, blocks, placements, 16, &blocks, nullptr);
  EXPECT_NE(text.find("\"layout\": [\n    [0,0,0,0],\n    [0,0,0,0],\n    [-1,0,0,0]\n  ]"), std::string::npos);
  EXPECT_EQ(text.find("chunk"), std::string::npos);
  EXPECT_NE(text.find("\"spotChanges\": [\n  ]"), std::string::npos);
}

// Python's json reads the file, rebuilds every cell under a placed block from
// the blocks, the layout and the spot changes, and prints them: they must be
// the map's cells.
TEST(BlockMapJson, PythonRebuildsTheCells) {
  // Runs the same interpreter path as the command below, so a machine without it skips the test
  // instead of failing.
  if (std::system("/usr/bin/python3 -c 'import json' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  BjSample s;
  s.placements[1].paletteAdd = 3;  // banks wrap at 4 below
  // Flips block 0 both ways and adds 3 to its banks. Tile 3's bank 1 becomes (1 + 3) % 4 = 0, and
  // tile 2, already flipped in x, ends with flags 1 ^ 3 = 2.
  PlaceBlockAt(s.map, s.blocks, s.placements, 1, 0, BlockPlacement{0, 1, 1, 3, 0}, nullptr, 4);
  // Overwrites the corner where the turned-round block shows tile 1, giving a spot change inside a
  // flipped block.
  s.map.Set(3, 1, BjCell(12));
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "block_json_py";
  std::filesystem::create_directories(dir);
  const std::filesystem::path json = dir / "level.blocks.json", script = dir / "rebuild.py", out = dir / "cells.txt";
  // The unnamed stream closes at the end of the statement, so the file is complete before Python
  // opens it.
  std::ofstream(json) << WriteBlockMapJson(s.map, s.blocks, s.placements, 4, &s.chunks, &s.chunkPlacements);
  // The script takes a cell's source from the mirrored position in its block, drops cells past the
  // map's edge, and leaves flags and bank of empty cells alone. Spot changes go in last because
  // they replace rebuilt cells. Sorting by y, then x, matches the order of the loop below.
  std::ofstream(script) << R"(import json, sys
d = json.load(open(sys.argv[1]))
W, H, BW, BH, A = d["mapWidth"], d["mapHeight"], d["blockWidth"], d["blockHeight"], d["across"]
cells = {}
for i, (b, f, add, attr) in enumerate(d["layout"]):
    if b < 0: continue
    bx, by = i % A, i // A
    for y in range(BH):
        for x in range(BW):
            mx, my = bx * BW + x, by * BH + y
            if mx >= W or my >= H: continue
            sx = BW - 1 - x if f & 1 else x
            sy = BH - 1 - y if f & 2 else y
            t, cf, bank, ca = d["blocks"][b][sy * BW + sx]
            if t >= 0:
                cf ^= f & 3
                if add: bank = (bank + add) % 4
            cells[(mx, my)] = (t, cf, bank, ca)
for x, y, t, f, bank, a in d["spotChanges"]:
    cells[(x, y)] = (t, f, bank, a)
assert len(d["chunkLayout"]) == d["chunksAcross"] * d["chunksDown"]
for (x, y), c in sorted(cells.items(), key=lambda k: (k[0][1], k[0][0])):
    print(x, y, *c)
)";
  const std::string command = "/usr/bin/python3 " + script.string() + " " + json.string() + " > " + out.string();
  // A failed assert in the script ends Python with a non-zero status, so the chunk layout's length
  // is checked here too.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(out);
  std::ostringstream want;
  // Listing the entire map works because all three grid places hold a block; cells under an empty
  // place would be missing from the script's output.
  for (int32_t y = 0; y < s.map.height; ++y)
    for (int32_t x = 0; x < s.map.width; ++x) {
      const TileCell c = s.map.At(x, y);
      const int flags = (c.flipX ? 1 : 0) | (c.flipY ? 2 : 0) | (c.turn ? 4 : 0) | (c.priority ? 8 : 0);
      want << x << ' ' << y << ' ' << c.tile << ' ' << flags << ' ' << int(c.bank) << ' ' << int(c.attributes)
           << '\n';
    }
  std::ostringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), want.str());
}

}  // namespace
}  // namespace qrl
