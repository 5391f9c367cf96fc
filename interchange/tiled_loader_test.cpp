/*
 * Runs small Tiled maps through the loader and checks the record that comes out. Fixtures and the
 * extension cases go through LoadTiledMap and the disk; the rest are texts built in the test and
 * passed to ReadTiledMapText, mostly by way of ReadText. Chunk and InfiniteMap help build the XML
 * of infinite maps, whose tests check where cells, objects and image layers land once the map
 * starts at cell (0, 0). Tables of cases use a fresh map for each row, and SCOPED_TRACE says which
 * row failed.
 */
#include "interchange/tiled_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "interchange/tests/tiled_test_support.h"
#include "interchange/tiled_properties.h"

namespace qrl {
namespace {

using namespace tiled_test;

const std::string kFixtures = std::string(QRL_SOURCE_DIR) + "/interchange/tests/";

// None of the calls below passes `files`, so these texts load with a default-constructed reader
// and hold their layers and objects inline.
bool ReadText(const std::string& text, bool isJson, TiledMap& map, std::string& error, MemoryFiles* files = nullptr) {
  return ReadTiledMapText(text, isJson, files ? files->Reader() : TiledFileReader(), map, error);
}

TEST(TiledLoader, ReadsTheFixtureMapWithItsTileSetAndTemplate) {
  TiledMap map;
  std::string error;
  ASSERT_TRUE(LoadTiledMap(kFixtures + "orthogonal.tmx", map, error)) << error;
  // The streamed notes[0] is evaluated only when the expectation fails, which is when there is a
  // first note to show.
  EXPECT_TRUE(map.notes.empty()) << map.notes[0];
  EXPECT_EQ(map.width, 4);
  EXPECT_EQ(map.tileWidth, 16);
  ASSERT_EQ(map.tilesets.size(), 1u);
  EXPECT_EQ(map.tilesets[0].image, "tiles/terrain.png");
  EXPECT_EQ(map.tilesets[0].animations.at(1).size(), 2u);
  ASSERT_EQ(map.layers.size(), 3u);
  // Three rows of four. 2147483649 is 0x80000001, the horizontal flip bit over id 1: the third row
  // starts with tile 1 mirrored, and its flag must survive the load.
  const std::vector<uint32_t> cells = {1, 2, 3, 4, 5, 6, 7, 8, 2147483649u, 0, 0, 3};
  EXPECT_EQ(map.layers[0].cells, cells);
  EXPECT_EQ(map.layers[1].cells, cells);  // the same cells, base64 and zlib
  EXPECT_EQ(map.layers[1].offsetY, -2);
  const TiledLayer& things = map.layers[2];
  ASSERT_EQ(things.objects.size(), 2u);
  EXPECT_EQ(things.objects[0].name, "crate");
  EXPECT_EQ(things.objects[0].tile, 4);
  EXPECT_EQ(things.objects[0].x, 16.0);
  EXPECT_EQ(things.objects[1].kind, MapObject::kPoint);
  ASSERT_EQ(map.templates.size(), 1u);
  EXPECT_EQ(map.templates[0].source, "templates/crate.tx");
  EXPECT_EQ(map.properties.size(), 1u);
}

TEST(TiledLoader, TheJsonFormGivesTheSameRecord) {
  TiledMap tmx, tmj;
  std::string error;
  ASSERT_TRUE(LoadTiledMap(kFixtures + "orthogonal.tmx", tmx, error)) << error;
  ASSERT_TRUE(LoadTiledMap(kFixtures + "orthogonal.tmj", tmj, error)) << error;
  EXPECT_EQ(tmj.layers[2].objects, tmx.layers[2].objects);
  EXPECT_EQ(tmj.templates, tmx.templates);
  EXPECT_TRUE(tmj == tmx);
}

TEST(TiledLoader, InfiniteMapsTakeTheirSizeFromUsedChunks) {
  TiledMap map;
  std::string error;
  ASSERT_TRUE(LoadTiledMap(kFixtures + "infinite.tmx", map, error)) << error;
  EXPECT_TRUE(map.infinite);
  EXPECT_EQ(map.width, 16);
  EXPECT_EQ(map.height, 16);
  ASSERT_EQ(map.layers.size(), 2u);
  EXPECT_EQ(map.layers[0].cells.size(), 256u);
  // Cells run row by row: 17 is column 1 of row 1 in a map 16 wide, and 255 is the last cell, (15,
  // 15).
  EXPECT_EQ(map.layers[0].cells[17], 1u);
  EXPECT_EQ(map.layers[0].cells[255], 2u);
  EXPECT_EQ(map.layers[1].objects[0].x, 128.0);
  EXPECT_EQ(map.layers[1].objects[0].y, 256.0);
}

std::string Chunk(int x, int y, int w, int h, const std::string& csv) {
  return "<chunk x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(w) +
         "\" height=\"" + std::to_string(h) + "\">" + csv + "</chunk>";
}

// The map states no width or height, so its size can come only from the chunks. `extra` adds
// attributes to the root and must not name the tile size or `infinite` again, since XML forbids
// the same attribute twice in one element.
std::string InfiniteMap(const std::string& chunks, const std::string& extra = "") {
  return "<map tilewidth=\"8\" tileheight=\"8\" infinite=\"1\" " + extra + "><layer><data encoding=\"csv\">" + chunks +
         "</data></layer></map>";
}

// Tiled keeps infinite layers in blocks of 16 x 16 cells on a grid through
// cell (0, 0) and draws as far as the blocks holding a tile reach: the map
// takes those bounds, whatever the chunks in the file.
TEST(TiledLoader, InfiniteMapEdges) {
  struct Case {
    const char* what;
    std::string text;
    bool refused;  // with the size sentence
    int32_t width, height;
    std::vector<std::pair<size_t, uint32_t>> used;  // every other cell is empty
  };
  // In the fourth row the tile is the chunk's third, at column 16, row -2; its block starts at
  // (16, -16), so it lands at index 14 * 16. The tile at (-1, -1) is in the block from (-16, -16)
  // and becomes (15, 15), index 255. The two chunks at 2^30 span 2^31 columns and are refused. The
  // last chunk straddles the block edge at 2^31, past what int32_t holds, so its four tiles fall
  // in four blocks.
  const Case cases[] = {
      {"no tile at all", InfiniteMap(""), false, 1, 1, {}},
      {"only flag bits", InfiniteMap(Chunk(4, 4, 1, 1, "2147483648")), false, 1, 1, {}},
      {"overlap: the later chunk wins", InfiniteMap(Chunk(0, 0, 2, 1, "1,1") + Chunk(1, 0, 2, 1, "2,2")), false, 16,
       16, {{0, 1}, {1, 2}, {2, 2}}},
      {"a chunk across blocks, tiles in one", InfiniteMap(Chunk(14, -2, 4, 1, "0,0,3,0")), false, 16, 16,
       {{14 * 16, 3}}},
      {"empty chunks beyond", InfiniteMap(Chunk(-1, -1, 1, 1, "4") + Chunk(40, 40, 2, 1, "0,0")), false, 16, 16,
       {{255, 4}}},
      {"chunks at 2^30", InfiniteMap(Chunk(-1073741824, 0, 1, 1, "1") + Chunk(1073741823, 0, 1, 1, "1")), true, 0, 0,
       {}},
      {"a chunk at the far edge", InfiniteMap(Chunk(2147483647, 2147483647, 2, 2, "1,2,3,4")), false, 32, 32,
       {{15 * 32 + 15, 1}, {15 * 32 + 16, 2}, {16 * 32 + 15, 3}, {16 * 32 + 16, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TiledMap map;
    std::string error;
    const bool ok = ReadText(c.text, false, map, error);
    if (c.refused) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, "The map's size can't be used.");
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(map.width, c.width);
    EXPECT_EQ(map.height, c.height);
    ASSERT_EQ(map.layers.size(), 1u);
    // The whole expected grid is built, empty cells included, so a stray tile fails as surely as a
    // missing one.
    std::vector<uint32_t> cells(size_t(c.width) * size_t(c.height), 0);
    for (const auto& [at, id] : c.used) cells[at] = id;
    EXPECT_EQ(map.layers[0].cells, cells);
  }
}

TEST(TiledLoader, InfiniteJsonMapsWithoutASize) {
  TiledMap map;
  std::string error;
  // The 5 is at column -15, row -32, in the block from (-16, -32), so it becomes cell 1, and the
  // object moves by 16 * 8 and 32 * 8 pixels. The chunk at (0, 0) holds only an empty cell and
  // doesn't stretch the map.
  ASSERT_TRUE(ReadText(R"({"tilewidth":8,"tileheight":8,"infinite":true,"layers":[
      {"type":"tilelayer","chunks":[{"x":-16,"y":-32,"width":2,"height":1,"data":[0,5]},
                                    {"x":0,"y":0,"width":1,"height":1,"data":[0]}]},
      {"type":"objectgroup","objects":[{"x":0,"y":0}]}]})",
                       true, map, error))
      << error;
  EXPECT_EQ(map.width, 16);
  EXPECT_EQ(map.height, 16);
  std::vector<uint32_t> cells(256, 0);
  cells[1] = 5;
  EXPECT_EQ(map.layers[0].cells, cells);
  EXPECT_EQ(map.layers[1].objects[0].x, 128.0);
  EXPECT_EQ(map.layers[1].objects[0].y, 256.0);
}

// The map starts on a block's first row, an even one: the stagger index
// stays and each tile keeps its row's parity.
TEST(TiledLoader, StaggerIndexFollowsTheOriginOnInfiniteMaps) {
  // Both rows are in the block that starts at row -16: -15 becomes row 1 and -16 becomes row 0,
  // one odd and one even.
  for (int row : {-15, -16}) {
    SCOPED_TRACE(row);
    TiledMap map;
    std::string error;
    ASSERT_TRUE(ReadText(InfiniteMap(Chunk(0, row, 1, 1, "1"), "orientation=\"staggered\" staggeraxis=\"y\" "
                                                               "staggerindex=\"odd\""),
                         false, map, error))
        << error;
    EXPECT_EQ(map.shape.staggerIndex, 0);  // odd
    ASSERT_EQ(map.layers[0].cells.size(), 256u);
    EXPECT_EQ(map.layers[0].cells[size_t(row + 16) * 16], 1u);
  }
}

// An infinite map's chunks become a map that starts at cell (0, 0); objects
// and image layers move with them on every map shape. The tile sits at cell
// (-13, -11) of the file (the chunk's (3, 5)) and at (3, 5) once read; the
// object and the image layer sit at that cell's corner, where Tiled shows it.
TEST(TiledLoader, ObjectsAndImageLayersMoveWithTheChunksOnEveryShape) {
  struct Case {
    const char* what;
    std::string attributes;
    double objectX, objectY;       // in the file (Tiled's coordinates)
    int32_t imageX, imageY;        // the image layer's offset in the file
    double newObjectX, newObjectY; // once read
    int32_t newImageX, newImageY;
  };
  // Across, for column -13 and then 3. Square: -13 * 8 = -104 becomes 24. Isometric image: 10 * 8
  // + (-13 + 11) * 8 - 8 = 56 becomes 16 * 8 + (3 - 5) * 8 - 8 = 104, because the map is now 16
  // high. Staggered: odd rows sit half a tile to the right, so -13 * 16 + 8 = -200 becomes 56.
  // Hexagonal: columns are (16 + 8) / 2 = 12 apart, so -156 becomes 36.
  const Case cases[] = {
      {"square 8 x 8", "tilewidth=\"8\" tileheight=\"8\"", -104, -88, -104, -88, 24, 40, 24, 40},
      // Isometric objects go along the cells' axes, 8 a cell; cells are drawn
      // from the middle of the top of a map as high as the file says (10).
      {"isometric 16 x 8", "orientation=\"isometric\" tilewidth=\"16\" tileheight=\"8\" height=\"10\"", -104, -88,
       56, -96, 24, 40, 104, 32},
      {"staggered rows", "orientation=\"staggered\" staggeraxis=\"y\" staggerindex=\"odd\" tilewidth=\"16\" "
       "tileheight=\"8\"", -200, -44, -200, -44, 56, 20, 56, 20},
      {"hexagonal columns", "orientation=\"hexagonal\" staggeraxis=\"x\" staggerindex=\"even\" hexsidelength=\"8\" "
       "tilewidth=\"16\" tileheight=\"16\"", -156, -176, -156, -176, 36, 80, 36, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string cells;
    // One tile, at index 83 of a full 16 x 16 chunk. The chunk fills exactly one block, so the
    // tile keeps that index in the finished map.
    for (int i = 0; i < 256; ++i) cells += std::string(i ? "," : "") + (i == 5 * 16 + 3 ? "1" : "0");
    const std::string text =
        "<map " + c.attributes + " infinite=\"1\"><layer><data encoding=\"csv\">" + Chunk(-16, -16, 16, 16, cells) +
        "</data></layer><objectgroup><object x=\"" + std::to_string(c.objectX) + "\" y=\"" +
        std::to_string(c.objectY) + "\"><point/></object></objectgroup><imagelayer offsetx=\"" +
        std::to_string(c.imageX) + "\" offsety=\"" + std::to_string(c.imageY) +
        "\"><image source=\"sky.png\"/></imagelayer></map>";
    TiledMap map;
    std::string error;
    ASSERT_TRUE(ReadText(text, false, map, error)) << error;
    ASSERT_EQ(map.layers.size(), 3u);
    EXPECT_EQ(map.layers[0].cells[5 * 16 + 3], 1u);
    ASSERT_EQ(map.layers[1].objects.size(), 1u);
    EXPECT_EQ(map.layers[1].objects[0].x, c.newObjectX);
    EXPECT_EQ(map.layers[1].objects[0].y, c.newObjectY);
    EXPECT_EQ(map.layers[2].offsetX, c.newImageX);
    EXPECT_EQ(map.layers[2].offsetY, c.newImageY);
  }
}

TEST(TiledLoader, SizesAndTileSizesAreChecked) {
  struct Case {
    const char* map;
    const char* error;  // empty: loads
  };
  // The first row has a bad width too, yet the tile size is what gets reported. 65535 is the
  // greatest width accepted; the last row uses it both ways and is refused, as it would need 65535
  // * 65535 cells, over four thousand million.
  const Case cases[] = {
      {R"(<map width="0" height="1" tilewidth="0" tileheight="8"/>)", "The map's tile size is missing."},
      {R"(<map width="65535" height="1" tilewidth="8" tileheight="8"/>)", ""},
      {R"(<map width="65536" height="1" tilewidth="8" tileheight="8"/>)", "The map's size can't be used."},
      {R"(<map width="0" height="1" tilewidth="8" tileheight="8"/>)", "The map's size can't be used."},
      {R"(<map width="65535" height="65535" tilewidth="8" tileheight="8"><layer/></map>)",
       "The map's size can't be used."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    TiledMap map;
    std::string error;
    const bool ok = ReadText(c.map, false, map, error);
    EXPECT_EQ(ok, std::string(c.error).empty());
    if (!ok) {
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST(TiledLoader, FiniteLayersPlaceChunksAndDropEmptyLayers) {
  TiledMap map;
  std::string error;
  ASSERT_TRUE(ReadText(R"(<map width="8" height="1" tilewidth="8" tileheight="8">
      <layer name="a"><data encoding="csv"><chunk x="5" y="0" width="2" height="1">7,8</chunk></data></layer>
      <layer name="empty" width="0"><data encoding="csv"></data></layer>
      <objectgroup name="o"><object x="3"/></objectgroup></map>)",
                       false, map, error))
      << error;
  // The layer of width 0 is gone, so the object layer moves up to index 1. It gets a grid of the
  // map's size as well, 8 * 1 cells.
  ASSERT_EQ(map.layers.size(), 2u);
  // The chunk starts at column 5, so 7 and 8 fill cells 5 and 6.
  EXPECT_EQ(map.layers[0].cells, (std::vector<uint32_t>{0, 0, 0, 0, 0, 7, 8, 0}));
  EXPECT_EQ(map.layers[1].name, "o");
  EXPECT_EQ(map.layers[1].objects[0].x, 3.0);
  EXPECT_EQ(map.layers[1].cells.size(), 8u);
}

TEST(TiledLoader, LoadingAgainLeavesNothingOfTheOldMap) {
  TiledMap map;
  std::string error;
  ASSERT_TRUE(LoadTiledMap(kFixtures + "orthogonal.tmx", map, error));
  ASSERT_TRUE(ReadText(R"(<map width="1" height="1" tilewidth="8" tileheight="8"/>)", false, map, error));
  EXPECT_TRUE(map.layers.empty() && map.tilesets.empty() && map.templates.empty() && map.properties.empty());
  // The load leaves this pointer at the types inside `map`, so it is good only while `map` lives.
  EXPECT_EQ(CurrentTiledTypes, &map.propertyTypes);
}

TEST(TiledLoader, FilesAndExtensions) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qrl_tiled_loader_test";
  std::filesystem::create_directories(folder);
  const std::string json = R"({"width":1,"height":1,"tilewidth":8,"tileheight":8})";
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  // The same JSON text loads as "level.json" and "MAP.TMJ", so the extension's case doesn't
  // matter; under ".tmx" or with no extension it is taken for TMX and fails. The empty file opens
  // but holds no map.
  const Case cases[] = {{"MAP.TMJ", json, true},
                        {"level.json", json, true},
                        {"level.tmx", json, false},
                        {"level", json, false},
                        {"empty.tmj", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The unnamed stream closes at the end of this statement, so the text is on disk before
    // LoadTiledMap opens the file.
    std::ofstream(folder / c.name, std::ios::binary) << c.text;
    TiledMap map;
    std::string error;
    EXPECT_EQ(LoadTiledMap((folder / c.name).string(), map, error), c.ok) << error;
  }
  TiledMap map;
  std::string error;
  EXPECT_FALSE(LoadTiledMap((folder / "missing.tmx").string(), map, error));
  EXPECT_EQ(error, "The file couldn't be read.");
  std::filesystem::remove_all(folder);
}

TEST(TiledLoader, TwoThreadsLearnTheirTypesApart) {
  auto load = [](const char* type, TiledMap& map) {
    std::string error;
    const std::string text = std::string(R"(<map width="1" height="1" tilewidth="8" tileheight="8"><properties>)") +
                             "<property name=\"p\" propertytype=\"" + type + "\" value=\"a\"/></properties></map>";
    EXPECT_TRUE(ReadTiledMapText(text, false, {}, map, error));
  };
  TiledMap a, b;
  // std::ref is needed because std::thread copies its arguments, and each load must fill the map
  // declared here. Neither map is read until both threads are joined.
  std::thread one(load, "First", std::ref(a)), two(load, "Second", std::ref(b));
  one.join();
  two.join();
  ASSERT_EQ(a.propertyTypes.enums.size(), 1u);
  ASSERT_EQ(b.propertyTypes.enums.size(), 1u);
  EXPECT_EQ(a.propertyTypes.enums[0].name, "First");
  EXPECT_EQ(b.propertyTypes.enums[0].name, "Second");
}

}  // namespace
}  // namespace qrl
