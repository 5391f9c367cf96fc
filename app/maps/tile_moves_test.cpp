// Moving tiles of an open tile set renumbers the open maps and the brush.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/content_kind.h"
#include "base/utf8.h"
#include "document/project_file.h"
#include "document/session_state.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

// A tile set of four 8 x 8 tiles in a row (tile k all colour k + 1) and a
// 3 x 1 map drawing tiles 0, 2 and 3 from it.
struct TileMoveApp : testing::HeadlessApp {
  Session* tiles = nullptr;
  Session* map = nullptr;

  TileMoveApp() {
    auto sheet = testing::PalettePicture(32, 8, {{0, 0, 0}, {9, 9, 9}, {20, 20, 20}, {30, 30, 30}, {40, 40, 40}});
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 32; ++x) sheet->layers[0].pixels[size_t(y) * 32 + x] = uint8_t(x / 8 + 1);
    tiles = app.AddSession(std::move(sheet));
    auto level = testing::PalettePicture(24, 8, {{0, 0, 0}});
    map = app.AddSession(std::move(level));
    map->SetKind(MapContent());
    map->map->tileSet = tiles->tileSetHandle;
    map->map->liveMap.Reset(3, 1);
    map->map->liveMap.Set(0, 0, TileCell{0});
    map->map->liveMap.Set(1, 0, TileCell{2, 1});
    map->map->liveMap.Set(2, 0, TileCell{3});
    app.strokes->edit.tileBrush.cells = {TileCell{2}};
  }
  std::vector<int32_t> Tiles() const {
    std::vector<int32_t> t;
    for (const TileCell& c : map->map->liveMap.cells) t.push_back(c.tile);
    return t;
  }
  uint8_t TilePixel(int32_t k) const { return tiles->document->layers[0].pixels[size_t(k) * 8]; }
};

// A closed map in a folder beside the tile set's, which this session opened
// or saved, stops the move and is named; one nobody knows of isn't looked for.
TEST(AppMoveTile, ClosedMapsTheSessionKnowsOfAreNamed) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("qrl_app_tile_moves_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "tiles");
  fs::create_directories(root / "levels");
  TileMoveApp t;
  t.tiles->Head().path = root / "tiles" / "sheet.qrx";
  { std::ofstream(t.tiles->Head().path) << "tiles"; }
  for (const char* name : {"known.qrx", "unknown.qrx"}) {
    auto doc = DocumentFromImage(8, 8);
    SavedSessionState state;
    state.map.liveMap.Reset(2, 2);
    state.map.tileSetPath = PathToUtf8(t.tiles->Head().path);
    std::string error;
    ASSERT_TRUE(SaveProjectFile(root / "levels" / name, *doc, error, &state)) << error;
  }
  t.app.maps->RememberMapFile(root / "levels" / "known.qrx");
  EXPECT_FALSE(t.app.maps->MoveTile(*t.tiles, 8, 8, 0, 2, false));
  EXPECT_NE(t.app.shell.status.text.find("\"known.qrx\""), std::string::npos) << t.app.shell.status.text;
  EXPECT_EQ(t.app.shell.status.text.find("unknown.qrx"), std::string::npos) << t.app.shell.status.text;
  fs::remove_all(root);
}

TEST(AppMoveTile, RenumbersOpenMapsAndTheBrushAsOneStep) {
  TileMoveApp t;
  ASSERT_TRUE(t.app.maps->MoveTile(*t.tiles, 8, 8, 0, 2, false));
  // Tile 0 went to place 2; tiles 1 and 2 moved back one place.
  EXPECT_EQ(t.TilePixel(2), 1);
  EXPECT_EQ(t.TilePixel(0), 2);
  EXPECT_EQ(t.Tiles(), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_EQ(t.map->map->liveMap.At(1, 0).flipX, 1);  // flips stay
  EXPECT_EQ(t.app.strokes->edit.tileBrush.cells[0].tile, 1);
  EXPECT_EQ(t.map->map->tileRenumberings.size(), 1u);
  EXPECT_TRUE(t.map->Head().changed);
  EXPECT_EQ(t.tiles->undo.UndoList().back().label, "Move tile");
  EXPECT_EQ(t.app.shell.status.text,
            "Moved tile 0 to 2, and renumbered 1 open map to match. Maps that aren't open aren't changed. Undo puts it "
            "back.");

  ASSERT_TRUE(t.tiles->undo.Undo());
  EXPECT_EQ(t.TilePixel(0), 1);
  EXPECT_EQ(t.Tiles(), (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(t.app.strokes->edit.tileBrush.cells[0].tile, 2);
  ASSERT_TRUE(t.tiles->undo.Redo());
  EXPECT_EQ(t.Tiles(), (std::vector<int32_t>{2, 1, 3}));
}

TEST(AppMoveTile, SwapAndPlacesOutOfRangeDoNothingSilently) {
  TileMoveApp t;
  for (auto [from, to] : {std::pair{0, 0}, {-1, 2}, {1, 4}}) {
    EXPECT_FALSE(t.app.maps->MoveTile(*t.tiles, 8, 8, from, to, true)) << from << " " << to;
  }
  EXPECT_TRUE(t.tiles->undo.UndoList().empty());
  EXPECT_EQ(t.Tiles(), (std::vector<int32_t>{0, 2, 3}));
  ASSERT_TRUE(t.app.maps->MoveTile(*t.tiles, 8, 8, 3, 0, true));
  EXPECT_EQ(t.Tiles(), (std::vector<int32_t>{3, 2, 0}));
  EXPECT_EQ(t.tiles->undo.UndoList().back().label, "Swap tiles");
}

}  // namespace
}  // namespace qrl
