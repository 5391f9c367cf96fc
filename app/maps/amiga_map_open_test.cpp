// Opening Ame and Tame maps on a headless App: which files the opener takes
// for such a map (names matched whatever their case, the siblings a map
// needs), the two canvases made, the tile picture's layout, the status line,
// the message when nothing can open, reading a Tame map the other way, and
// the untouched start-up canvas closed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"
#include "export/amiga_map_files.h"
#include "export/amiga_maps.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

struct AmigaOpening : ::testing::Test, testing::HeadlessApp {
  fs::path folder = fs::temp_directory_path() / ("qrl_amiga_open_" + std::to_string(::getpid()));
  std::vector<std::pair<std::string, std::string>> warnings;

  AmigaOpening() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    app.shell.hooks.showMessage = [this](App::MessageKind, const std::string& caption, const std::string& text) {
      warnings.emplace_back(caption, text);
    };
  }
  ~AmigaOpening() { fs::remove_all(folder); }

  void Write(const std::string& name, const std::vector<uint8_t>& bytes) { testing::WriteBytes(folder / name, bytes); }
  void Touch(const std::string& name) { Write(name, {}); }
  bool Finds(const std::string& name) const { return FindAmigaMapFiles(folder / name); }

  // A Tame map `stem` of w x h cells over `tiles` tiles, cell i using tile
  // i mod tiles in palette bank i mod 2 with attribute `attribute`.
  void WriteTame(const std::string& stem, int32_t w, int32_t h, int32_t tiles, uint8_t attribute) {
    AmigaMap record;
    record.SetSize(w, h);
    for (size_t i = 0; i < record.map.cells.size(); ++i) {
      record.map.cells[i].tile = int32_t(i % size_t(tiles));
      record.map.cells[i].bank = uint8_t(i % 2);
      record.map.cells[i].attributes = attribute;
    }
    for (int32_t t = 0; t < tiles; ++t) record.tiles.push_back(AmigaTile(256, uint8_t(1 + t % 15)));
    record.palette.assign(32, Rgb{255, 0, 0});
    std::vector<AmigaMapFile> files;
    std::string error;
    ASSERT_TRUE(EncodeTameMap(record, 0, stem, files, error)) << error;
    for (const AmigaMapFile& f : files) Write(f.name, f.bytes);
  }
};

TEST_F(AmigaOpening, TheOpenerTakesAMapOnlyWithTheSiblingsItNeeds) {
  Touch("AME1.INF");
  Touch("Ame1.Map");
  Touch("ame2.blk");
  Touch("ame2.map");
  Touch("level12.blk");
  Touch("level12.map");
  Touch("level00.dat");
  Touch("stage.map");
  Touch("stage.DAT");
  Touch("lonely.map");
  struct Case {
    const char* name;
    bool map;
  };
  const Case cases[] = {
      {"Ame1.Map", true},       // AME1.INF beside it, whatever the case
      {"ame2.blk", false},      // no ame2.inf
      {"level12.map", true},    // level00.dat shared
      {"level12.blk", false},   // only the .map takes a shared .dat
      {"stage.map", true},      {"lonely.map", false}, {"map1.chr", true},  // a Chr map always
      {"picture.png", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Finds(c.name), c.map) << c.name;
  const FolderListing listing = ListFolderFiles(folder);
  EXPECT_TRUE(listing.count("ame1.inf"));
  EXPECT_TRUE(listing.count("stage.dat"));
  EXPECT_TRUE(ListFolderFiles(folder / "no such folder").empty());
}

TEST_F(AmigaOpening, ATameMapOpensAsItsTilesAndTheMapAndReadsTheOtherWay) {
  // The untouched start-up canvas is closed by the opening.
  Session* start = Open(testing::BlankPicture(32, 32, 16));
  start->isStartCanvas = true;
  WriteTame("World", 6, 4, 45, 3);
  Session* map = app.OpenFile((folder / "World.map").string());
  ASSERT_TRUE(map);
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(map->Kind().Has(ContentPart::Map));
  EXPECT_EQ(map->name, "World map");
  EXPECT_EQ(map->map->liveMap.width, 6);
  EXPECT_EQ(map->map->liveMap.height, 4);
  EXPECT_EQ(map->map->liveMap.At(5, 0).tile, 5);
  EXPECT_EQ(map->map->liveMap.At(5, 0).bank, 1);
  EXPECT_EQ(map->map->liveMap.At(5, 0).attributes, 3);
  const Session* tiles = app.maps->LayerTileSet(*map, 0);
  ASSERT_TRUE(tiles);
  EXPECT_EQ(tiles->name, "World tiles");
  EXPECT_FALSE(tiles->Head().changed);
  // 45 tiles: 320 x 48, tiles 40 to 44 in the third row.
  EXPECT_EQ(tiles->Head().width, 320);
  EXPECT_EQ(tiles->Head().height, 48);
  EXPECT_EQ(tiles->document->layers[0].name, "Tiles");
  EXPECT_EQ(tiles->document->layers[0].pixels[size_t(32) * 320 + 4 * 16], uint8_t(1 + 44 % 15));
  EXPECT_EQ(tiles->document->layers[0].pixels[size_t(32) * 320 + 5 * 16], 0);
  EXPECT_TRUE(app.maps->tilesPanel.showAttributes);
  EXPECT_TRUE(app.maps->tilesPanel.keepCellAttributes);
  EXPECT_EQ(app.shell.status.text,
            "Opened World.map as Tame map (2,048 tiles, two palettes): 6 x 4 cells of map, 45 tiles, attributes shown "
            "(Tiles panel). J swaps between the map and its tiles.");
  bool closing = false;
  for (const View* v : app.workspace.pendingCloses) closing |= v->session == start;
  EXPECT_TRUE(closing);
  EXPECT_EQ(app.maps->tameReopen.path, (folder / "World.map").string());
  EXPECT_FALSE(app.maps->tameReopen.tiles4096);

  // Read the other way: 4,096 tiles, one palette.
  Session* again = app.maps->OpenAmigaMap(app.maps->tameReopen.path, 4096);
  ASSERT_TRUE(again);
  EXPECT_TRUE(app.maps->tameReopen.tiles4096);
  EXPECT_EQ(again->map->liveMap.At(5, 0).tile, 5 * 2 + 1);
  EXPECT_EQ(again->map->liveMap.At(5, 0).bank, 0);
}

TEST_F(AmigaOpening, NothingOpensWithoutTilesOrWhenTheMapCantBeRead) {
  Open(testing::BlankPicture(32, 32, 16));
  const size_t before = app.workspace.sessions.size();
  Write("Map1.chr", {0x12, 0x34, 4, 4, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  EXPECT_EQ(app.OpenFile((folder / "Map1.chr").string()), nullptr);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].first, "Could not open the map");
  EXPECT_EQ(warnings[0].second, "The tile pictures (Chr11.iff ...) weren't found beside the map.");
  Write("Map2.chr", {0x12, 0x35, 4, 4, 1, 0});
  EXPECT_EQ(app.maps->OpenAmigaMap((folder / "map2.chr").string(), 0), nullptr);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1].second, "That isn't an Ame map (it should start with $1234).");
  EXPECT_EQ(app.workspace.sessions.size(), before);
  EXPECT_TRUE(app.maps->tameReopen.path.empty());
}

}  // namespace
}  // namespace qrl
