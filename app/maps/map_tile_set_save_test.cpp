// Saving a map saves the tile sets it paints from: those never saved go
// beside it, and those saved before and changed since (collisions, tile
// animations, terrains) go back to their own files. A client that only has
// the commands (file.save) loses nothing it did to the tile set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/canvas_input.h"
#include "app/canvas_view_maths.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/project_file.h"
#include "document/tests/test_pictures.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// A 64 x 32 tile set saved as tiles.qrx and a 4 x 3 map drawn from it, the
// map in front; files go to a folder of the test's own.
struct SavedTileSetMap : testing::HeadlessApp {
  fs::path dir;
  Session* tiles = nullptr;
  Session* map = nullptr;
  SavedTileSetMap() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    dir = fs::temp_directory_path() /
          ("quorel_tile_set_save_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    tiles = Open(testing::BlankPicture(64, 32, 16));
    std::string error;
    EXPECT_TRUE(SaveProjectFile(dir / "tiles.qrx", *tiles->document, error)) << error;
    tiles->Head().path = dir / "tiles.qrx";
    tiles->Head().changed = false;
    TileMap grid;
    grid.tileWidth = grid.tileHeight = 16;
    grid.width = 4;
    grid.height = 3;
    map = app.maps->NewMapSession(*tiles, grid);
  }
  ~SavedTileSetMap() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  std::unique_ptr<Document> TileSetOnDisk() {
    std::string error;
    std::unique_ptr<Document> back = ReadProjectFile(dir / "tiles.qrx", error);
    EXPECT_NE(back, nullptr) << error;
    return back;
  }
};

TEST(MapSave, FileSaveKeepsTheTileSetsEditsMadeAfterTheFirstSave) {
  SavedTileSetMap t;
  ASSERT_TRUE(t.app.ActiveSession() == t.map);
  const cmd::Result first = t.Run("file.save path=\"" + (t.dir / "level.qrx").string() + "\"");
  ASSERT_TRUE(first.ok) << first.message;
  EXPECT_EQ(first.message.find("tiles.qrx"), std::string::npos) << "an unchanged tile set isn't written";

  // Each edit of the tile set, then a plain save of the map.
  struct Case {
    const char* line;
    bool (*kept)(const Document&);
  } cases[] = {
      {"tiles.collision tile=3 boxes=0,0,8,8", [](const Document& d) { return d.tileCollisions.count(3) == 1; }},
      {"tiles.animate tile=1 frames=\"1:100, 2:100\"",
       [](const Document& d) { return d.tileAnimations.count(1) == 1; }},
      {"terrain.new name=Ground terrains=Grass", [](const Document& d) { return d.wangSets.size() == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const cmd::Result edit = t.Run(c.line);
    ASSERT_TRUE(edit.ok) << edit.message;
    ASSERT_TRUE(t.tiles->Head().changed);
    EXPECT_FALSE(c.kept(*t.TileSetOnDisk()));
    const cmd::Result saved = t.Run("file.save");
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_TRUE(c.kept(*t.TileSetOnDisk()));
    EXPECT_FALSE(t.tiles->Head().changed);
    EXPECT_EQ(t.tiles->Head().path, t.dir / "tiles.qrx");
    EXPECT_EQ(t.app.shell.status.text, "Saved level.qrx, and its changed tile set tiles.qrx");
  }
}

// A tile painted with the mouse on the map's view, from the press to the
// file: the canvas input hands the press, drag and release to the map's
// tool, the stroke is one step, and the map saved and opened again in
// another App holds the tiles.
TEST(MapSave, TilesPaintedWithTheMouseAreInTheMapSavedAndOpenedAgain) {
  SavedTileSetMap t;
  View& view = *t.app.workspace.activeView;
  ASSERT_EQ(view.session, t.map);
  view.zoom = 8;
  view.fit = false;
  view.panX = view.panY = 0;
  view.areaX0 = view.areaY0 = 0;
  view.areaX1 = view.areaY1 = 400;
  t.app.strokes->edit.tileBrush = TileBrush{};
  t.app.strokes->edit.tileBrush.cells[0] = TileCell{5};
  // The pointer over the middle of cell (x, 1).
  const PixelScale scale = ViewPixelScale(view);
  auto over = [&](int32_t x) {
    CanvasInput in;
    in.hovered = true;
    in.mouseX = scale.x * float(x * 16 + 8);
    in.mouseY = scale.y * 24;
    return in;
  };

  // Pressed in cell (0, 1), dragged to cell (2, 1), let go there.
  CanvasInput in = over(0);
  in.down[0] = in.clicked[0] = in.held = true;
  HandleCanvasInput(t.app, view, in);
  EXPECT_TRUE(t.app.strokes->tools.strokeActive);
  in = over(2);
  in.down[0] = in.held = true;
  HandleCanvasInput(t.app, view, in);
  HandleCanvasInput(t.app, view, over(2));
  EXPECT_FALSE(t.app.strokes->tools.strokeActive);
  ASSERT_EQ(t.map->undo.UndoList().size(), 1u);
  EXPECT_EQ(t.map->undo.UndoList().back().label, "Paint tiles");
  const cmd::Result saved = t.Run("file.save path=\"" + (t.dir / "level.qrx").string() + "\"");
  ASSERT_TRUE(saved.ok) << saved.message;

  testing::HeadlessApp again(testing::NoSettingsNoCanvas());
  const Session* back = again.app.OpenFile((t.dir / "level.qrx").string());
  ASSERT_NE(back, nullptr) << again.app.shell.status.text;
  ASSERT_TRUE(back->Kind().Has(ContentPart::Map));
  const TileMap& cells = back->map->liveMap;
  ASSERT_EQ(cells.width, 4);
  ASSERT_EQ(cells.height, 3);
  for (int32_t y = 0; y < cells.height; ++y)
    for (int32_t x = 0; x < cells.width; ++x) {
      SCOPED_TRACE(::testing::Message() << "cell " << x << "," << y);
      const bool painted = y == 1 && x <= 2;
      EXPECT_EQ(cells.At(x, y).IsEmpty(), !painted);
      if (painted) {
        EXPECT_EQ(cells.At(x, y).tile, 5);
      }
    }
}

}  // namespace
}  // namespace qrl
