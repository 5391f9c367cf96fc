/*
 * Checks the stamps' JSON text and the brushes built from stamps. The JSON tests pin the written
 * bytes, read them back, then feed in odd values and broken files; the brush tests cover what a
 * stamp hands to its brush and how a variation is picked. Cell, Brush and ParseValue build the
 * inputs, and the tables of cases run under SCOPED_TRACE so that a failure names its text.
 */
#include "tileset/stamp.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qrl {
namespace {

// The arguments follow the field order of TileCell, with bank before turn and priority, unlike the
// text form, where the flags come before the bank.
TileCell Cell(int32_t tile, uint8_t fx = 0, uint8_t fy = 0, uint8_t bank = 0, uint8_t turn = 0, uint8_t pri = 0,
              uint8_t attr = 0) {
  return TileCell{tile, fx, fy, bank, turn, pri, attr};
}

TileBrush Brush(int32_t w, int32_t h, std::vector<TileCell> cells, uint8_t parity = 0,
                std::vector<uint8_t> holes = {}) {
  TileBrush b;
  b.width = w;
  b.height = h;
  b.cells = std::move(cells);
  b.staggerParity = parity;
  b.skipMask = std::move(holes);
  return b;
}

json::Value ParseValue(const std::string& text) {
  json::Value v;
  // EXPECT rather than ASSERT, since ASSERT's bare return doesn't compile in a function that gives
  // back a value.
  EXPECT_TRUE(json::Parse(text, v)) << text;
  return v;
}

TEST(StampJson, WritesTheFileLayoutByteForByte) {
  EXPECT_EQ(StampsToJson({}), "{ \"stamps\": [\n] }\n");
  // Flags by hand: tile 7 has flip x and priority, 1 + 8 = 9; tile 2 has flip y and turn, 2 + 4 =
  // 6, with bank 3 and attributes 200. Tile 0 is a real tile and must be written in full, not as
  // -1.
  const TileBrush rocks = Brush(3, 2, {Cell(-1), Cell(7, 1, 0, 0, 0, 1), Cell(2, 0, 1, 3, 1, 0, 200), Cell(0),
                                       Cell(-1), Cell(5)},
                                1, {0, 1, 0, 0, 1, 0});
  const TileBrush one = Brush(1, 1, {Cell(9)});
  const std::vector<Stamp> stamps{{"Rocks \"big\"\nline", {rocks, one}}, {"Empty", {}}};
  EXPECT_EQ(StampsToJson(stamps),
            "{ \"stamps\": [\n"
            "  { \"name\": \"Rocks \\\"big\\\"\\nline\", \"variations\": [\n"
            "    { \"w\": 3, \"h\": 2, \"parity\": 1, \"cells\": [ -1, [7, 9, 0, 0], [2, 6, 3, 200], [0, 0, 0, 0], -1, "
            "[5, 0, 0, 0] ], \"holes\": [ 0, 1, 0, 0, 1, 0 ] },\n"
            "    { \"w\": 1, \"h\": 1, \"parity\": 0, \"cells\": [ [9, 0, 0, 0] ] }\n"
            "  ] },\n"
            "  { \"name\": \"Empty\", \"variations\": [\n"
            "  ] }\n"
            "] }\n");

  // Read back: the stamp without variations is gone, the other equal cell for cell.
  std::vector<Stamp> back;
  // Starts at a wrong number so that the check below proves it was written.
  size_t skipped = 9;
  ASSERT_TRUE(StampsFromJson(StampsToJson(stamps), back, &skipped));
  EXPECT_EQ(skipped, 1u);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, stamps[0].name);
  ASSERT_EQ(back[0].variations.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const TileBrush& a = stamps[0].variations[i];
    const TileBrush& b = back[0].variations[i];
    EXPECT_EQ(b.width, a.width);
    EXPECT_EQ(b.height, a.height);
    EXPECT_EQ(b.cells, a.cells);
    EXPECT_EQ(b.staggerParity, a.staggerParity);
    EXPECT_EQ(b.skipMask, a.skipMask);
    EXPECT_FALSE(b.variations);
    EXPECT_TRUE(b.name.empty());
  }
}

TEST(StampJson, ReadsVariationsByTheRules) {
  struct Case {
    const char* text;
    bool ok;
    int32_t w, h;
    std::vector<TileCell> cells;  // checked when ok
    size_t holes;                 // the skip mask's length
    uint8_t parity;
  };
  const TileCell e = Cell(-1);
  // Numbers are cut, not rounded: a width of 2.9 is 2 and tile 3.7 is 3. Flags 15 set all four
  // bits, bank 257 keeps 1 and attributes -1 become 255. A bare 5 reads as empty, because a tile
  // must come in an array. Parity 3.9 is cut to 3, whose low bit is 1. The last case is held to
  // 4096 x 1, which doesn't match zero cells.
  const Case cases[] = {
      {R"({"w":1,"h":1,"cells":[[7,9,0,0]]})", true, 1, 1, {Cell(7, 1, 0, 0, 0, 1)}, 0, 0},
      {R"({"w":2.9,"h":1,"cells":[[-3,1],[3.7,15,257,-1]]})", true, 2, 1, {e, Cell(3, 1, 1, 1, 1, 1, 255)}, 0, 0},
      {R"({"w":3,"h":1,"cells":[-1,5,[]]})", true, 3, 1, {e, e, e}, 0, 0},
      {R"({"w":1,"h":1,"cells":[[4,"x",null]]})", true, 1, 1, {Cell(4)}, 0, 0},
      {R"({"w":1,"h":1,"parity":3.9,"cells":[-1]})", true, 1, 1, {e}, 0, 1},
      {R"({"w":2,"h":1,"cells":[-1,-1],"holes":[1]})", true, 2, 1, {e, e}, 0, 0},           // one short: none
      {R"({"w":2,"h":1,"cells":[-1,-1],"holes":[0,"y"]})", true, 2, 1, {e, e}, 2, 0},
      {R"({"w":2,"h":2,"cells":[-1,-1,-1]})", false, 0, 0, {}, 0, 0},                    // 3 cells for 2 x 2
      {R"({"w":"2","h":1,"cells":[-1,-1]})", false, 0, 0, {}, 0, 0},
      {R"({"w":1,"h":1})", false, 0, 0, {}, 0, 0},
      {R"([1,1])", false, 0, 0, {}, 0, 0},
      {R"({"w":1e300,"h":-5,"cells":[]})", false, 0, 0, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TileBrush b;
    ASSERT_EQ(StampVariationFromJson(ParseValue(c.text), b), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(b.width, c.w);
    EXPECT_EQ(b.height, c.h);
    EXPECT_EQ(b.cells, c.cells);
    EXPECT_EQ(b.skipMask.size(), c.holes);
    EXPECT_EQ(b.staggerParity, c.parity);
  }
  // Sizes are held to 1..4096 before the cell count is compared.
  std::string tall = R"({"w":0,"h":5000,"cells":[)";
  // Width 0 becomes 1 and height 5000 becomes 4096, so exactly 4096 cells match.
  for (int i = 0; i < 4096; ++i) tall += i ? ",-1" : "-1";
  tall += "]}";
  TileBrush b;
  ASSERT_TRUE(StampVariationFromJson(ParseValue(tall), b));
  EXPECT_EQ(b.width, 1);
  EXPECT_EQ(b.height, 4096);
  // 10000 is held to 4096, which one cell can't fill.
  EXPECT_FALSE(StampVariationFromJson(ParseValue(R"({"w":10000,"h":1,"cells":[-1]})"), b));
}

TEST(StampJson, ReadsFilesAndSkipsWhatItCannotRead) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<std::string> names;
    size_t skipped;
  };
  // In the last case the 1 adds 1, stamp "a" adds its short variation and itself, and the second
  // stamp adds its variation without "h" and "cells": 4 in all. The second stamp stays for its one
  // good variation, and its name 5, not being a string, reads as empty.
  const Case cases[] = {
      {"", false, {}, 0},
      {"[]", false, {}, 0},
      {R"({"other":[]})", false, {}, 0},
      {R"({"stamps":{}})", false, {}, 0},
      {R"({"stamps":[)", false, {}, 0},
      {R"({"stamps":[]})", true, {}, 0},
      {R"({"stamps":[1,{"name":"a","variations":[{"w":2,"h":2,"cells":[-1,-1,-1]}]},)"
       R"({"name":5,"variations":[{"w":1,"h":1,"cells":[-1]},{"w":1}]}]})",
       true, {""}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Both start filled, to show that even a refused text empties the list and sets the count to
    // 0.
    std::vector<Stamp> stamps{{"left over", {TileBrush{}}}};
    size_t skipped = 99;
    EXPECT_EQ(StampsFromJson(c.text, stamps, &skipped), c.ok);
    std::vector<std::string> names;
    for (const Stamp& s : stamps) names.push_back(s.name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(skipped, c.skipped);
  }
}

TEST(StampBrush, CarriesVariationsOnlyWhenThereAreSeveral) {
  EXPECT_EQ(BrushFromStamp(Stamp{"none", {}}).cells, std::vector<TileCell>{Cell(-1)});
  EXPECT_TRUE(BrushFromStamp(Stamp{"none", {}}).name.empty());

  TileBrush first = Brush(2, 1, {Cell(1), Cell(2)});
  first.name = "inner";
  // Set so that the checks below can show that random tiles are dropped.
  first.randomTiles = std::make_shared<RandomTiles>();
  const TileBrush one = BrushFromStamp(Stamp{"Tree", {first}});
  EXPECT_EQ(one.name, "Tree");
  EXPECT_EQ(one.cells, first.cells);
  EXPECT_FALSE(one.variations);
  EXPECT_FALSE(one.randomTiles);

  const Stamp three{"Rocks", {first, Brush(1, 1, {Cell(3)}), Brush(1, 2, {Cell(4), Cell(5)})}};
  const TileBrush brush = BrushFromStamp(three);
  EXPECT_EQ(brush.width, 2);
  ASSERT_TRUE(brush.variations);
  ASSERT_EQ(brush.variations->size(), 3u);
  EXPECT_EQ((*brush.variations)[0].cells, first.cells);
  EXPECT_FALSE((*brush.variations)[0].randomTiles);
  EXPECT_EQ((*brush.variations)[2].cells, three.variations[2].cells);
}

TEST(StampBrush, VariationChoiceDependsOnCellAndSeedOnly) {
  // The choice against the mixing function written out step by step.
  auto expected = [](uint32_t seed, uint32_t x, uint32_t y, uint32_t n) {
    // Spelled out rather than calling MixBits, so that a change to the shared hash shows up here.
    uint32_t h = seed * 0xCB1AB31Fu ^ y * 0xD8163841u ^ x * 0x8DA6B343u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h % n;
  };
  for (uint32_t seed : {1u, 2u, 77u})
    for (uint32_t x : {0u, 5u, 0xFFFFFFFFu})
      EXPECT_EQ(StampVariationIndex(seed, x, 7, 3), expected(seed, x, 7, 3));

  // Variation i paints tile 10 + i, so the tile tells which index was chosen.
  const Stamp three{"Rocks", {Brush(1, 1, {Cell(10)}), Brush(1, 1, {Cell(11)}), Brush(1, 1, {Cell(12)})}};
  TileBrush brush = BrushFromStamp(three);
  // Set on the outer brush alone, so the check below shows it reaching the variation.
  brush.keepAttributes = true;
  const TileBrush at = BrushVariationFor(brush, 1, 5, 7);
  EXPECT_EQ(at.cells, BrushVariationFor(brush, 1, 5, 7).cells);  // the same cell and seed: the same one
  EXPECT_EQ(at.cells[0].tile, 10 + int32_t(expected(1, 5, 7, 3)));
  EXPECT_TRUE(at.keepAttributes);
  EXPECT_FALSE(at.variations);
  // Across seeds and cells every variation comes up.
  std::set<int32_t> seen;
  for (uint32_t seed = 1; seed < 40; ++seed) seen.insert(BrushVariationFor(brush, seed, 5, 7).cells[0].tile);
  EXPECT_EQ(seen, (std::set<int32_t>{10, 11, 12}));
  // A brush without variations comes back as it is.
  const TileBrush plain = Brush(2, 1, {Cell(1), Cell(2)});
  EXPECT_EQ(BrushVariationFor(plain, 9, 1, 1).cells, plain.cells);
}

TEST(StampBrush, PlainCopyKeepsShapeAndDropsTheRest) {
  TileBrush b = Brush(2, 1, {Cell(1), Cell(2)}, 1, {1, 0});
  b.name = "x";
  // Switches, random tiles and variations are all filled, so that a copy that kept one would be
  // caught.
  b.attributesOnly = b.keepAttributes = true;
  b.randomTiles = std::make_shared<RandomTiles>();
  b.variations = std::make_shared<std::vector<TileBrush>>(2);
  const TileBrush p = b.PlainCopy();
  EXPECT_EQ(p.width, 2);
  EXPECT_EQ(p.cells, b.cells);
  EXPECT_EQ(p.staggerParity, 1);
  EXPECT_EQ(p.skipMask, b.skipMask);
  EXPECT_TRUE(p.name.empty());
  EXPECT_FALSE(p.attributesOnly || p.keepAttributes || p.randomTiles || p.variations);
}

}  // namespace
}  // namespace qrl
