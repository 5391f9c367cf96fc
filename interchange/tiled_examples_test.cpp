// Every example map and tile set that Debian's tiled package installs opens
// without a refusal. The package keeps some of them gzipped; the examples are
// copied to a temporary folder and unpacked there first, so that maps find
// their tile sets and templates by the names they use.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "interchange/tiled_loader.h"
#include "interchange/tmj_reader.h"
#include "interchange/tmx_reader.h"
#include "interchange/tests/tiled_examples.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

using tiled_test::ExamplesFolder;

bool Gunzip(const fs::path& from, const fs::path& to) {
  gzFile in = gzopen(from.c_str(), "rb");
  if (!in) return false;
  std::ofstream out(to, std::ios::binary);
  char buffer[65536];
  int n;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) out.write(buffer, n);
  gzclose(in);
  return n == 0 && bool(out);
}

TEST(TiledExamples, EveryExampleMapAndTileSetOpens) {
  const fs::path source = ExamplesFolder();
  if (source.empty()) GTEST_SKIP() << "The tiled package's examples aren't installed (apt-get install tiled).";
  const fs::path copy = fs::temp_directory_path() / "qrl_tiled_examples";
  fs::remove_all(copy);
  fs::copy(source, copy, fs::copy_options::recursive);
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(copy))
    if (e.is_regular_file() && e.path().extension() == ".gz") {
      ASSERT_TRUE(Gunzip(e.path(), fs::path(e.path()).replace_extension()));
    }
  int maps = 0, tilesets = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(copy)) {
    if (!e.is_regular_file()) continue;
    const std::string extension = e.path().extension().string();
    const std::string name = fs::relative(e.path(), copy).string();
    SCOPED_TRACE(name);
    if (extension == ".tmx" || extension == ".tmj") {
      TiledMap map;
      std::string error;
      EXPECT_TRUE(LoadTiledMap(e.path().string(), map, error)) << error;
      EXPECT_FALSE(map.layers.empty());
      for (const std::string& note : map.notes) ADD_FAILURE() << "note: " << note;
      ++maps;
    } else if (extension == ".json") {
      // A JSON file there may be a map or something else of the example game.
      std::string text;
      ASSERT_TRUE(ReadFileText(e.path().string(), text));
      if (text.find("\"tiledversion\"") == std::string::npos) continue;
      TiledMap map;
      std::string error;
      EXPECT_TRUE(LoadTiledMap(e.path().string(), map, error)) << error;
      ++maps;
    } else if (extension == ".tsx") {
      std::string text, error;
      ASSERT_TRUE(ReadFileText(e.path().string(), text));
      XmlElement root;
      ASSERT_TRUE(ParseXml(text, root, error)) << error;
      EXPECT_EQ(root.name, "tileset");
      TiledTileset set;
      EXPECT_TRUE(ReadTsxTileset(root, "", set));
      EXPECT_TRUE(!set.image.empty() || !set.tileImages.empty());
      ++tilesets;
    }
  }
  EXPECT_GE(maps, 10);
  EXPECT_GE(tilesets, 3);
  // The example game's title screen is in Tiled's older JSON form: its tile
  // set keeps the tiles (each a picture of its own) in one object keyed by
  // the tile id.
  const fs::path title = copy / "sticker-knight/ui/title.json";
  if (fs::exists(title)) {
    TiledMap map;
    std::string error;
    ASSERT_TRUE(LoadTiledMap(title.string(), map, error)) << error;
    ASSERT_EQ(map.tilesets.size(), 1u);
    EXPECT_EQ(map.tilesets[0].tileImages.size(), 7u);
    for (const auto& [id, image] : map.tilesets[0].tileImages)  // beside the map
      EXPECT_TRUE(fs::exists(title.parent_path() / image)) << id << " " << image;
  }
  fs::remove_all(copy);
}

}  // namespace
}  // namespace qrl
