#include "document/tile_set_users.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "base/utf8.h"
#include "document/project_file.h"
#include "document/session_state.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Saves a map project whose map draws from `tileSet` and whose second layer
// (when given) draws from `layerTileSet`.
void SaveMap(const fs::path& path, const std::string& tileSet, const std::string& layerTileSet = {}) {
  fs::create_directories(path.parent_path());
  auto doc = DocumentFromImage(8, 8);
  SavedSessionState state;
  state.map.liveMap.Reset(2, 2);
  state.map.tileSetPath = tileSet;
  if (!layerTileSet.empty()) {
    state.map.layers.resize(2);
    state.map.layers[1].map.Reset(2, 2);
    state.map.layers[1].tileSetPath = layerTileSet;
  }
  std::string error;
  ASSERT_TRUE(SaveProjectFile(path, *doc, error, &state)) << error;
}

// The maps looked in are the ones the program knows of (recent files, maps
// opened or saved) and those beside the tile set: a map in a sibling folder
// that the user worked on is found, and no folder above the tile set is read.
TEST(TileSetUsers, KnownMapsAndThoseBesideTheTileSetAreLookedIn) {
  const fs::path root = fs::temp_directory_path() / ("qrl_tile_set_users_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path sheet = root / "tiles" / "sheet.png";
  fs::create_directories(sheet.parent_path());
  { std::ofstream(sheet) << "tiles"; }
  const std::string sheetText = PathToUtf8(sheet);

  SaveMap(root / "level1.qrx", sheetText);                           // above, known: names it by its path
  SaveMap(root / "levels" / "level3.qrx", sheetText);                // a sibling folder, known
  SaveMap(root / "tiles" / "level2.QRX", "/nowhere/old/sheet.png");  // beside it: finds it beside itself
  SaveMap(root / "tiles" / "open.qrx", sheetText);                   // open: it is renumbered anyway
  SaveMap(root / "layer.qrx", PathToUtf8(root / "other.png"), sheetText);  // above, unknown: not read
  SaveMap(root / "tiles" / "other.qrx", PathToUtf8(root / "other.png"));
  SaveMap(root / "tiles" / "embedded.qrx", "embedded:sheet.png");
  SaveMap(root / "tiles" / "below" / "deep.qrx", sheetText);  // below the tile set, unknown
  { std::ofstream(root / "tiles" / "damaged.qrx") << "not a project"; }

  const std::vector<fs::path> known = {root / "levels" / "level3.qrx", root / "picture.png", root / "level1.qrx",
                                       root / "gone.qrx", root / "levels" / "level3.qrx"};
  const std::vector<fs::path> candidates = TileSetUserCandidates(sheet, known);
  EXPECT_EQ(candidates.size(), 3u + 5u);  // the known projects once each, then the five beside it
  const std::vector<fs::path> found = ClosedMapsUsingTileSet(sheet, {root / "tiles" / "open.qrx"}, candidates);
  EXPECT_EQ(found, (std::vector<fs::path>{root / "levels" / "level3.qrx", root / "level1.qrx",
                                          root / "tiles" / "level2.QRX"}));
  // At most so many files are looked in.
  EXPECT_EQ(TileSetUserCandidates(sheet, known, 2),
            (std::vector<fs::path>{root / "levels" / "level3.qrx", root / "level1.qrx"}));
  EXPECT_TRUE(TileSetUserCandidates(fs::path(), known).empty());
  EXPECT_TRUE(ClosedMapsUsingTileSet(fs::path(), {}, candidates).empty());
  fs::remove_all(root);
}

}  // namespace
}  // namespace qrl
