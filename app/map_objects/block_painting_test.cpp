// Placing blocks and chunks with the map tools and editing every copy, on a
// headless App.
#include "app/map_objects/block_painting.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "app/tools/canvas_tool.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A 12 x 6 map of 8 x 8 cells made a block map of 2 x 2 blocks (a 6 x 3 grid):
// block 0 [1 2 / 3 4] at every position of the top row, block 1 [5 6 / 7 8]
// below, the bottom row plain.
struct BlockPaintingTest : ::testing::Test {
  qrl::testing::HeadlessApp h{qrl::testing::NoSettingsNoCanvas()};
  App& app = h.app;
  Session* map = nullptr;

  BlockPaintingTest() {
    Session* tiles = app.AddSession(qrl::testing::PalettePicture(64, 24, {{0, 0, 0}, {255, 255, 255}}));
    map = app.AddSession(qrl::testing::PalettePicture(96, 48, {{0, 0, 0}, {255, 255, 255}}));
    map->SetKind(MapContent());
    map->map->tileSet = tiles->tileSetHandle;
    map->map->liveMap.Reset(12, 6);
    map->map->layers.resize(1);
    map->map->layers[0].name = "Level";
    app.workspace.activeView = app.NewView(map);
    for (int32_t x = 0; x < 12; ++x) {
      cells().Set(x, 0, Tile(1 + x % 2));
      cells().Set(x, 1, Tile(3 + x % 2));
      cells().Set(x, 2, Tile(5 + x % 2));
      cells().Set(x, 3, Tile(7 + x % 2));
    }
    EXPECT_TRUE(app.commands.registry.RunLine("block.make flips=false").ok);
  }
  static TileCell Tile(int32_t t) {
    TileCell c = EmptyTileCell();
    c.tile = t;
    return c;
  }
  TileMap& cells() { return map->map->liveMap; }
  MapLayerInfo& layer() { return map->map->layers[0]; }
  int32_t Placed(int32_t block) const {
    int32_t n = 0;
    for (const BlockPlacement& p : map->map->layers[0].blockPlacements) n += p.block == block;
    return n;
  }
  // Paints `cell` at (x, y) as a stroke would, keeping the cell before in the journal.
  void Paint(CellJournal& journal, int32_t x, int32_t y, const TileCell& cell) {
    journal.Touch(cells(), x, y);
    cells().Set(x, y, cell);
  }
};

TEST_F(BlockPaintingTest, BrushAndStep) {
  BlockPainting& bp = app.mapObjects->blockPainting;
  EXPECT_FALSE(app.mapObjects->CanPaintBlocks(*map));
  bp.paintBlocks = true;
  EXPECT_TRUE(app.mapObjects->CanPaintBlocks(*map));
  EXPECT_EQ(app.mapObjects->BlockPaintStep(*map), (Point{2, 2}));
  bp.blockBrush.block = 2;  // no such block
  EXPECT_FALSE(app.mapObjects->CanPaintBlocks(*map));
  bp.blockBrush.block = -1;
  EXPECT_TRUE(app.mapObjects->CanPaintBlocks(*map));
  bp.paintChunks = true;  // no chunks yet
  EXPECT_FALSE(app.mapObjects->CanPaintBlocks(*map));
  ASSERT_TRUE(app.commands.registry.RunLine("block.chunks w=3 h=1").ok);
  EXPECT_TRUE(app.mapObjects->CanPaintBlocks(*map));
  EXPECT_EQ(app.mapObjects->BlockPaintStep(*map), (Point{6, 2}));
  EXPECT_EQ(BlockPaletteBanks(*map), 256);
  layer().blockFormat.id = "custom";
  layer().blockFormat.banks = 4;
  EXPECT_EQ(BlockPaletteBanks(*map), 4);
}

TEST_F(BlockPaintingTest, OutlinesFillsAndErasing) {
  BlockPainting& bp = app.mapObjects->blockPainting;
  bp.paintBlocks = true;
  bp.blockBrush = BlockPlacement{1, 0, 0, 0, 0};
  app.mapObjects->PlaceBlocksInRect(*map, Point{0, 0}, Point{0, 0}, false);  // 1 x 1 outline: one block
  EXPECT_EQ(Placed(1), 7);
  EXPECT_EQ(cells().At(0, 0).tile, 5);
  bp.blockBrush = BlockPlacement{0, 0, 0, 0, 0};
  app.mapObjects->PlaceBlocksInRect(*map, Point{5, 2}, Point{3, 0}, false);  // 3 x 3 outline: eight, not the middle
  EXPECT_EQ(Placed(0), 5 + 5);
  EXPECT_EQ(layer().blockPlacements[size_t(1 * 6 + 4)].block, 1);
  EXPECT_EQ(cells().At(10, 4).tile, 1);
  EXPECT_TRUE(map->Head().changed);
  // Erasing: the placement goes, the cells stay.
  bp.blockBrush.block = -1;
  app.mapObjects->PlaceBlocksInRect(*map, Point{0, 0}, Point{1, 0}, true);
  EXPECT_TRUE(layer().blockPlacements[0].IsNone());
  EXPECT_EQ(cells().At(0, 0).tile, 5);
}

TEST_F(BlockPaintingTest, PaintingOneCopyChangesEveryCopy) {
  app.mapObjects->blockPainting.editBlocksInPlace = true;
  // Block 0 mirrored across at position (5, 0).
  ASSERT_TRUE(app.commands.registry.RunLine("block.place x=5 y=0 block=0 flipx=true").ok);
  cells().Set(2, 1, Tile(20));  // a spot change of the copy at (1, 0)
  const size_t steps = map->undo.UndoList().size();
  CellJournal journal = CellJournal::For(cells());
  Paint(journal, 0, 1, Tile(9));  // block 0's cell (0, 1) in the copy at (0, 0)
  app.mapObjects->EditBlockEveryCopy(*map, journal);
  EXPECT_EQ(map->undo.UndoList().back().label, "Edit block (every copy)");
  EXPECT_EQ(map->undo.UndoList().size(), steps + 1);
  EXPECT_EQ(layer().blocks.blocks[0].cells[2].tile, 9);
  EXPECT_EQ(cells().At(4, 1).tile, 9);   // another copy
  EXPECT_EQ(cells().At(2, 1).tile, 20);  // its own spot change stays
  EXPECT_EQ(cells().At(11, 1).tile, 9);  // the mirrored copy, mirrored
  EXPECT_EQ(cells().At(11, 1).flipX, 1);
  EXPECT_NE(app.shell.status.text.find("1 block changed, and every copy with it"), std::string::npos);
  // Undo once: the painted cell is a spot change of its copy.
  map->undo.Undo();
  EXPECT_EQ(cells().At(0, 1).tile, 9);
  EXPECT_EQ(cells().At(4, 1).tile, 3);
  EXPECT_EQ(layer().blocks.blocks[0].cells[2].tile, 3);

  // Painting over the mirrored copy writes the cell into the block mirrored back.
  CellJournal second = CellJournal::For(cells());
  TileCell flipped = Tile(30);
  flipped.flipX = 1;
  Paint(second, 10, 0, flipped);  // the copy's column 0 is the block's column 1
  app.mapObjects->EditBlockEveryCopy(*map, second);
  EXPECT_EQ(layer().blocks.blocks[0].cells[1].tile, 30);
  EXPECT_EQ(layer().blocks.blocks[0].cells[1].flipX, 0);
  EXPECT_EQ(cells().At(1, 0).tile, 30);
  // Off: nothing.
  app.mapObjects->blockPainting.editBlocksInPlace = false;
  const size_t now = map->undo.UndoList().size();
  CellJournal third = CellJournal::For(cells());
  Paint(third, 0, 0, Tile(40));
  app.mapObjects->EditBlockEveryCopy(*map, third);
  EXPECT_EQ(map->undo.UndoList().size(), now);
}

TEST_F(BlockPaintingTest, PlacingInsideAChunkChangesEveryCopyOfIt) {
  ASSERT_TRUE(app.commands.registry.RunLine("block.chunks w=3 h=1").ok);  // chunk 0: three block 0s; chunk 1: three block 1s
  ASSERT_EQ(layer().chunks.blocks.size(), 2u);
  BlockPainting& bp = app.mapObjects->blockPainting;
  bp.editChunksInPlace = true;
  const std::vector<BlockPlacement> before = layer().blockPlacements;
  bp.paintBlocks = true;
  bp.blockBrush = BlockPlacement{1, 0, 0, 0, 0};
  app.mapObjects->PlaceBlocksInRect(*map, Point{1, 0}, Point{1, 0}, true);
  app.mapObjects->EditChunkEveryCopy(*map, before);
  EXPECT_EQ(PlacementFromCell(layer().chunks.blocks[0].cells[1]).block, 1);
  EXPECT_EQ(layer().blockPlacements[4].block, 1);  // the other copy of chunk 0
  EXPECT_EQ(cells().At(8, 0).tile, 5);
  EXPECT_NE(app.shell.status.text.find("1 chunk changed, and every copy with it."), std::string::npos);
  EXPECT_EQ(CountBlockSpotChanges(cells(), layer().blocks, layer().blockPlacements, layer().chunks,
                                  layer().chunkPlacements, 256),
            0);
}

TEST_F(BlockPaintingTest, StrokesPlaceAndTheRightButtonPicksUp) {
  View* view = app.workspace.activeView;
  BlockPainting& bp = app.mapObjects->blockPainting;
  bp.paintBlocks = true;
  bp.blockBrush = BlockPlacement{1, 0, 0, 0, 0};
  const size_t steps = map->undo.UndoList().size();
  // Freehand from cell (1, 5) to (9, 5): block positions (0, 2) to (4, 2), each placed once.
  app.strokes->PressTool(view, 1 * 8 + 4, 5 * 8 + 4, false);
  app.strokes->DragTool(9 * 8 + 4, 5 * 8 + 4);
  app.strokes->ReleaseTool();
  EXPECT_EQ(map->undo.UndoList().size(), steps + 1);
  EXPECT_EQ(map->undo.UndoList().back().label, "Place blocks");
  for (int32_t bx = 0; bx < 6; ++bx) EXPECT_EQ(layer().blockPlacements[size_t(12 + bx)].block, bx <= 4 ? 1 : -1);
  EXPECT_EQ(cells().At(9, 5).tile, 8);
  // The right button over position (5, 0) picks its placement up; no stroke.
  app.strokes->PressTool(view, 11 * 8 + 4, 0, true);
  EXPECT_FALSE(app.strokes->tools.strokeActive);
  EXPECT_EQ(bp.blockBrush, (BlockPlacement{0, 0, 0, 0, 0}));
  EXPECT_EQ(app.shell.status.text, "Picked up block 0.");
  app.strokes->PressTool(view, 11 * 8 + 4, 5 * 8, true);
  EXPECT_EQ(app.shell.status.text, "Picked up plain cells: the left button now breaks placements into cells.");
  // A stroke that places what is there already leaves no step.
  bp.blockBrush = BlockPlacement{0, 0, 0, 0, 0};
  app.strokes->PressTool(view, 4, 4, false);
  app.strokes->ReleaseTool();
  EXPECT_EQ(map->undo.UndoList().size(), steps + 1);
}

TEST(BlockLevelPath, CutsTheLayoutEnding) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case c : {Case{"/l/ghz.layout.bin", "/l/ghz"}, Case{"/l/ghz.bin", "/l/ghz"},
                       Case{"/l/ghz.LAYOUT.BIN", "/l/ghz.LAYOUT.BIN"}, Case{"/l/ghz.Layout.bin", "/l/ghz.Layout"},
                       Case{"ghz", "ghz"}})
    EXPECT_EQ(BlockLevelBasePath(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// The Tiles menu's block-map items: JSON for a block-map layer in front, the
// machine's files only once a machine format is chosen for the layer.
TEST_F(BlockPaintingTest, TilesMenuBlockMapItemsFollowTheActiveLayer) {
  struct Case {
    const char* name;
    bool blocks, format;
    BlockMapMenuReady want;
  } cases[] = {
      {"a block map with a machine format", true, true, {true, true, true}},
      {"a block map without one", true, false, {true, false, false}},
      {"a plain layer", false, false, {false, false, false}},
      {"a plain layer with a machine format", false, true, {false, false, true}},
  };
  const BlockMap made = layer().blocks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layer().blocks = c.blocks ? made : BlockMap{};
    layer().blockFormat.id = c.format ? "sonic1" : "";
    const BlockMapMenuReady ready = BlockMapMenuItemsReady(map);
    EXPECT_EQ(ready.exportJson, c.want.exportJson);
    EXPECT_EQ(ready.exportFiles, c.want.exportFiles);
    EXPECT_EQ(ready.importFiles, c.want.importFiles);
  }
  // A picture, and no canvas at all, offer none.
  Session* picture = app.AddSession(qrl::testing::BlankPicture(8, 8));
  for (const Session* s : {static_cast<const Session*>(picture), static_cast<const Session*>(nullptr)}) {
    const BlockMapMenuReady ready = BlockMapMenuItemsReady(s);
    EXPECT_FALSE(ready.exportJson || ready.exportFiles || ready.importFiles);
  }
}

}  // namespace
}  // namespace qrl
