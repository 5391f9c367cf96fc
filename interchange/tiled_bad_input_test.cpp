// Hostile Tiled files: each ends in one sentence or a map no larger than its
// own size says, quickly.
#include <gtest/gtest.h>

#include "interchange/tests/tiled_test_support.h"
#include "interchange/tiled_loader.h"

namespace qrl {
namespace {

using namespace tiled_test;

TEST(TiledBadInput, EntitiesAreNotExpanded) {
  std::string dtd = "<?xml version=\"1.0\"?><!DOCTYPE map [<!ENTITY lol \"lol\">";
  // Each entity names the one before it twice, so every level doubles the text: expanded, lol9
  // would be 512 copies of "lol".
  for (int i = 1; i < 10; ++i)
    dtd += "<!ENTITY lol" + std::to_string(i) + " \"" + std::string("&lol") + (i > 1 ? std::to_string(i - 1) : "") +
           ";&lol" + (i > 1 ? std::to_string(i - 1) : "") + ";\">";
  dtd += "]>";
  const std::string text = dtd + R"(<map width="1" height="1" tilewidth="8" tileheight="8">)"
                                 R"(<properties><property name="p" value="&lol9;"/></properties></map>)";
  TiledMap map;
  std::string error;
  ASSERT_TRUE(ReadTiledMapText(text, false, {}, map, error)) << error;
  ASSERT_EQ(map.properties.size(), 1u);
  EXPECT_EQ(map.properties[0].value, "&lol9;");  // kept as written, never expanded
}

TEST(TiledBadInput, DeepNestingEndsInASentence) {
  std::string xml = R"(<map width="1" height="1" tilewidth="8" tileheight="8">)";
  // The groups are never closed. What counts is that the reader comes back with false and a
  // sentence, however deep the nesting, instead of running out of stack.
  for (int i = 0; i < 5000; ++i) xml += "<group>";
  TiledMap map;
  std::string error;
  EXPECT_FALSE(ReadTiledMapText(xml, false, {}, map, error));
  EXPECT_FALSE(error.empty());
  std::string json = R"({"width":1,"height":1,"tilewidth":8,"tileheight":8,"layers":)";
  // Each round opens an array and an object, so the JSON nests two levels per group, 10000 in all.
  for (int i = 0; i < 5000; ++i) json += R"([{"type":"group","layers":)";
  EXPECT_FALSE(ReadTiledMapText(json, true, {}, map, error));
  EXPECT_FALSE(error.empty());
}

TEST(TiledBadInput, GidsPastEveryTileSetStayWhole) {
  TiledMap map;
  std::string error;
  ASSERT_TRUE(ReadTiledMapText(R"(<map width="2" height="1" tilewidth="8" tileheight="8">
      <tileset firstgid="1" name="t" tilecount="4"/><layer><data encoding="csv">268435455,4294967295</data></layer></map>)",
                               false, {}, map, error));
  // 268435455 has the low 28 bits set, the largest number below Tiled's four flag bits; 4294967295
  // has those set too. Both must come through unmasked, though the tile set covers only 1 to 4.
  EXPECT_EQ(map.layers[0].cells, (std::vector<uint32_t>{268435455u, 4294967295u}));
  uint32_t local = 0;
  // A number past the end of the last tile set belongs to none, and must not fall to the nearest
  // one below it.
  EXPECT_EQ(FindTiledTileset(map, map.layers[0].cells[0], local), nullptr);
}

TEST(TiledBadInput, AHugeCsvKeepsOnlyTheLayersCells) {
  std::string csv;
  csv.reserve(size_t(24) << 20);
  while (csv.size() < (size_t(24) << 20)) csv += "4294967295,123456789,";
  TiledMap map;
  std::string error;
  ASSERT_TRUE(ReadTiledMapText(R"(<map width="2" height="2" tilewidth="8" tileheight="8"><layer><data encoding="csv">)" +
                                   csv + "</data></layer></map>",
                               false, {}, map, error));
  EXPECT_EQ(map.layers[0].cells.size(), 4u);
}

TEST(TiledBadInput, ABombInAMapMakesOnlyTheMapsCells) {
  // 32 MiB of ones would be 8388608 cells of four bytes, while the 4 x 4 map needs 64 bytes. The
  // surplus is dropped without an error, and each cell reads as 0x01010101.
  const std::string bomb = Base64(Deflate(std::string(size_t(32) << 20, '\x01')));
  for (bool json : {false, true}) {
    SCOPED_TRACE(json);
    const std::string text =
        json ? R"({"width":4,"height":4,"tilewidth":8,"tileheight":8,"layers":[{"type":"tilelayer",)"
               R"("encoding":"base64","compression":"zlib","data":")" + bomb + "\"}]}"
             : R"(<map width="4" height="4" tilewidth="8" tileheight="8"><layer><data encoding="base64" )"
               R"(compression="zlib">)" + bomb + "</data></layer></map>";
    TiledMap map;
    std::string error;
    ASSERT_TRUE(ReadTiledMapText(text, json, {}, map, error)) << error;
    EXPECT_EQ(map.layers[0].cells, std::vector<uint32_t>(16, 0x01010101u));
  }
}

TEST(TiledBadInput, ManyLayersOfAHugeInfiniteMapAreRefused) {
  std::string layers;
  // With the layer holding the chunks that makes 201 layers of 3.6 billion cells each, asked for
  // by a file of a few kilobytes. The refusal has to weigh the layers together, as one layer's
  // sides pass.
  for (int i = 0; i < 200; ++i) layers += "<layer/>";
  // Two used chunks far apart: a 60000 x 60000 map is within the side limit
  // but its layers together could not be held.
  TiledMap map;
  std::string error;
  EXPECT_FALSE(ReadTiledMapText(
      R"(<map tilewidth="8" tileheight="8" infinite="1"><layer><data encoding="csv">)"
      R"(<chunk x="0" y="0" width="1" height="1">1</chunk><chunk x="59999" y="59999" width="1" height="1">1</chunk>)"
      "</data></layer>" + layers + "</map>",
      false, {}, map, error));
  EXPECT_EQ(error, "The map's size can't be used.");
}

}  // namespace
}  // namespace qrl
