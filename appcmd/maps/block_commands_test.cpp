// The block-map commands that build and edit a block map, on a headless App.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// Drives the block-map commands as text lines through the app's registry, then checks the reply,
// the undo step and the layer's blocks, placements and cells. Each test gets a new fixture whose
// live map repeats one 2 x 2 pattern, so the counts of blocks, placements and spot changes can be
// worked out by hand. Within a test the order of lines matters, because a later command acts on
// the blocks, chunks, brush and undo list left by the earlier ones. Expected numbers index the
// lists from 0, row by row from the top left.
const std::vector<Rgb> kBlockColours = {{0, 0, 0}, {255, 255, 255}};

// An 8 x 4 map of 8 x 8 cells in layers "Back" and "Front" (active):
//   1 2 1 2 1 2 5 6
//   3 4 3 4 3 4 7 8
//   1 2 . . . . . .
//   3 4 . . . . . .
struct BlockCommands : ::testing::Test {
  qrl::testing::HeadlessApp h{qrl::testing::NoSettingsNoCanvas()};
  // Refers into `h`, so it has to be declared after it: members are initialised in the order they
  // are declared.
  App& app = h.app;
  Session* map = nullptr;

  BlockCommands() {
    // At 8 x 8 pixels a tile this picture holds 8 x 3 = 24 tiles, enough for the highest number
    // used below, 12.
    Session* tiles = app.AddSession(qrl::testing::PalettePicture(64, 24, kBlockColours));
    map = app.AddSession(qrl::testing::PalettePicture(64, 32, kBlockColours));
    map->SetKind(MapContent());
    map->map->tileSet = tiles->tileSetHandle;
    // The active layer's cells are in `liveMap`; the other layer has its own `map`. That is why
    // "Front" gets no Reset of its own below.
    map->map->liveMap.Reset(8, 4);
    map->map->layers.resize(2);
    map->map->layers[0].name = "Back";
    map->map->layers[0].map.Reset(8, 4);
    map->map->layers[1].name = "Front";
    map->map->activeLayer = 1;
    // The commands work on the active session, so without this view they wouldn't reach the map.
    app.workspace.activeView = app.NewView(map);
    // Read as 2 x 2 blocks this is a 4 x 2 grid: 0 0 0 1 above, then 0 and three empty positions,
    // where block 0 is 1 2 3 4 and block 1 is 5 6 7 8.
    const int rows[4][8] = {{1, 2, 1, 2, 1, 2, 5, 6}, {3, 4, 3, 4, 3, 4, 7, 8}, {1, 2, -1, -1, -1, -1, -1, -1},
                            {3, 4, -1, -1, -1, -1, -1, -1}};
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) cells().Set(x, y, Tile(rows[y][x]));
  }
  static TileCell Tile(int32_t t) {
    TileCell c = EmptyTileCell();
    c.tile = t;
    return c;
  }
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  TileMap& cells() { return map->map->liveMap; }
  MapLayerInfo& layer() { return map->map->layers[1]; }
  // An empty list gives "", so a test that expects a label fails plainly and `back()` isn't called
  // on nothing.
  std::string Last() const { return map->undo.UndoList().empty() ? "" : map->undo.UndoList().back().label; }
  size_t Steps() const { return map->undo.UndoList().size(); }
};

TEST_F(BlockCommands, MakeInfoAndTheirAnswers) {
  struct Case {
    const char* line;
    bool ok;
    const char* message;  // the whole message, or for failures a part of it
    const char* label;    // the step pushed, "" none
  };
  // The byte counts follow from 2 bytes a cell or placement: 2 blocks x 4 cells x 2 + 8 x 2 = 32,
  // against 32 cells x 2 = 64. With 4 x 2 blocks and spots=4, two positions differ from the block
  // in 4 cells each, and at 4 bytes a spot change that is 16 + 8 + 32 = 56. The 2 x 1 chunks are
  // (0, 0), (0, 1) and (0, none): 16 + 12 + 8 = 36.
  const Case cases[] = {
      {"block.info", false, "the active map layer isn't a block map (block.make makes it one).", ""},
      {"block.make w=0", false, "w", ""},  // a block of no cells: refused with a sentence, nothing changed
      {"block.clear", false, "the active map layer isn't a block map (block.make makes it one).", ""},
      {"block.make", true, "2 blocks, 8 placements, 0 spot changes; 32 bytes against 64 flat.", "Make block map"},
      {"block.info", true, "blocks=2 size=2x2 placements=8 spots=0 format=free bytes=32 flat=64", ""},
      {"block.make w=4 h=2 spots=4", true, "1 blocks, 4 placements, 8 spot changes; 56 bytes against 64 flat.",
       "Make block map"},
      {"block.make w=2 h=2", true, "2 blocks, 8 placements, 0 spot changes; 32 bytes against 64 flat.",
       "Make block map"},
      {"block.chunks w=2 h=1", true, "3 chunks, 4 placements, 0 block spot changes; 36 bytes against 64 flat.",
       "Group into chunks"},
      {"block.info", true,
       "blocks=2 size=2x2 placements=8 spots=0 chunks=3 chunksize=2x1 chunkplacements=4 blockspots=0 format=free "
       "bytes=36 flat=64",
       ""},
      {"block.place x=0 y=0 block=3 chunk=true", false, "There are 3 chunks (0 up).", ""},
      {"block.unchunk", true, "", "Ungroup chunks"},
      {"block.unchunk", true, "", "Ungroup chunks"},
      {"block.place x=0 y=0 block=0 chunk=true", false,
       "The layer has no chunks (block.chunks groups its blocks into some).", ""},
      {"block.place x=0 y=0 block=2", false, "There are 2 blocks (0 up).", ""},
      {"block.break x=1 y=1 w=9 h=9", true, "0 placements made plain cells.", "Break blocks into cells"},
      {"block.break x=0 y=0 w=2", true, "2 placements made plain cells.", "Break blocks into cells"},
      {"block.set block=2 x=0 y=0 tile=1", false, "There's no block 2.", ""},
      {"block.set block=0 x=2 y=0 tile=1", false, "That's outside the block.", ""},
      {"block.share layer=1", false, "Layer 1 can't share with itself or isn't there.", ""},
      {"block.share layer=2", false, "Layer 2 can't share with itself or isn't there.", ""},
      {"block.clear", true, "", "Ordinary layer"},
  };
  // The cases share one map and run in order: block.info succeeds only after block.make, and the
  // chunk refusal changes once block.unchunk has run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const size_t steps = Steps();
    const cmd::Result r = Run(c.line);
    EXPECT_EQ(r.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(r.message, c.message);
    } else {
      EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
    // An empty label means the undo list mustn't grow, which covers the refusals as well as
    // block.info.
    EXPECT_EQ(Steps(), steps + (*c.label ? 1 : 0));
    if (*c.label) { EXPECT_EQ(Last(), c.label); }
  }
  EXPECT_FALSE(layer().IsBlockMap());
  // Going back to an ordinary layer drops the block structure but leaves the cells as they were.
  EXPECT_EQ(cells().At(6, 1).tile, 7);
}

TEST_F(BlockCommands, PlaceKeepsTheBrushAndHonoursGridAndSelection) {
  ASSERT_TRUE(Run("block.make").ok);
  BlockPainting& bp = app.mapObjects->blockPainting;
  // Differs from what the commands below place, so a command that wrote its block into the brush
  // would be noticed.
  bp.blockBrush = BlockPlacement{1, 1, 0, 0, 0};
  bp.paintBlocks = false;
  // Partly outside: only the positions on the 4 x 2 grid.
  ASSERT_TRUE(Run("block.place x=3 y=1 block=1 w=5 h=5 flipx=true attr=9").ok);
  EXPECT_EQ(Last(), "Place blocks");
  // Position (3, 1) is index 1 x 4 + 3 = 7, the only one of the 5 x 5 asked for that is on the
  // grid.
  EXPECT_EQ(layer().blockPlacements[7], (BlockPlacement{1, 1, 0, 0, 9}));
  // Block 1's top row is 5 6, so mirrored it reads 6 5, and each cell carries the flip as well.
  EXPECT_EQ(cells().At(6, 2).tile, 6);  // block 1 mirrored across
  EXPECT_EQ(cells().At(6, 2).flipX, 1);
  EXPECT_EQ(bp.blockBrush, (BlockPlacement{1, 1, 0, 0, 0}));
  EXPECT_FALSE(bp.paintBlocks);
  // Wholly outside: a step that changes nothing.
  const size_t steps = Steps();
  ASSERT_TRUE(Run("block.place x=9 y=9 block=0").ok);
  EXPECT_EQ(Steps(), steps + 1);
  // None: the placement becomes plain cells, the cells stay.
  ASSERT_TRUE(Run("block.place x=0 y=0 block=-1").ok);
  // Index 0 no longer names a block, yet its top left cell still shows tile 1.
  EXPECT_TRUE(layer().blockPlacements[0].IsNone());
  EXPECT_EQ(cells().At(0, 0).tile, 1);
  // With a selection: only where a position's first cell is selected.
  map->selection = Selection::Rectangle(2, 2, 3, 3, 8, 4);
  ASSERT_TRUE(Run("block.place x=0 y=1 block=1 w=3").ok);
  // Positions 4, 5 and 6 start at cells (0, 2), (2, 2) and (4, 2). Only (2, 2) is selected, so
  // just index 5 takes block 1.
  EXPECT_EQ(layer().blockPlacements[4].block, 0);
  EXPECT_EQ(layer().blockPlacements[5].block, 1);
  EXPECT_TRUE(layer().blockPlacements[6].IsNone());
  EXPECT_EQ(cells().At(0, 2).tile, 1);
}

TEST_F(BlockCommands, SetChangesEveryCopyButSpotChangesAndUndoes) {
  ASSERT_TRUE(Run("block.make").ok);
  cells().Set(2, 0, Tile(11));  // a spot change of the copy at block position (1, 0)
  ASSERT_TRUE(Run("block.set block=0 x=0 y=0 tile=9 palette=2").ok);
  EXPECT_EQ(Last(), "Edit block (every copy)");
  EXPECT_EQ(cells().At(0, 0).tile, 9);
  EXPECT_EQ(cells().At(0, 0).bank, 2);
  // Block 0 is also placed at block positions (2, 0) and (0, 1), whose first cells are (4, 0) and
  // (0, 2).
  EXPECT_EQ(cells().At(4, 0).tile, 9);
  EXPECT_EQ(cells().At(0, 2).tile, 9);
  // This cell already differed from its block, so the edit passes it by.
  EXPECT_EQ(cells().At(2, 0).tile, 11);
  ASSERT_TRUE(Run("block.set block=0 x=1 y=1 tile=-1").ok);
  EXPECT_TRUE(cells().At(1, 1).IsEmpty());
  // Two block.set lines ran, each its own step, so two undos bring back the first state.
  map->undo.Undo();
  map->undo.Undo();
  EXPECT_EQ(cells().At(0, 0).tile, 1);
  EXPECT_EQ(cells().At(4, 0).tile, 1);
  EXPECT_EQ(cells().At(1, 1).tile, 4);
  // The block's own cell must come back along with the map's, or the next placement would bring
  // tile 9 again.
  EXPECT_EQ(layer().blocks.blocks[0].cells[0].tile, 1);
}

TEST_F(BlockCommands, FromCellsAddsAndPlaces) {
  ASSERT_TRUE(Run("block.make").ok);
  cells().Set(4, 2, Tile(12));
  // Cell (5, 3) lies in block position (2, 1), index 6, so the block is taken from cells (4, 2) to
  // (5, 3), not from (5, 3) onwards.
  cmd::Result r = Run("block.from_cells x=5 y=3");
  ASSERT_TRUE(r.ok);
  // The reply is the new block's index: blocks 0 and 1 were there already.
  EXPECT_EQ(r.message, "2");
  EXPECT_EQ(Last(), "New block");
  EXPECT_EQ(layer().blocks.blocks[2].name, "Block 2");
  EXPECT_EQ(layer().blockPlacements[6].block, 2);
  EXPECT_EQ(app.mapObjects->blockPainting.blockBrush.block, 2);
  // Past the map's edge: a block of empty cells, placed nowhere.
  r = Run("block.from_cells x=200 y=0");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.message, "3");
  EXPECT_EQ(layer().blocks.blocks[3].cells, std::vector<TileCell>(4, EmptyTileCell()));
  for (const BlockPlacement& p : layer().blockPlacements) EXPECT_NE(p.block, 3);
}

TEST_F(BlockCommands, MostBlocksFromTheFormatAndShare) {
  // A reference into the layer, so the assignments below change the format that block.make reads.
  BlockFormat& f = layer().blockFormat;
  f.id = "custom";
  f.mostBlocks = 1;
  f.blockZeroEmpty = 1;  // 1 - 1 is 0: at least 1
  ASSERT_TRUE(Run("block.make").ok);
  EXPECT_EQ(layer().blocks.blocks.size(), 1u);
  // Lifts the limit, so the next block.make finds both blocks again.
  f = BlockFormat{};
  ASSERT_TRUE(Run("block.make").ok);
  ASSERT_TRUE(Run("block.chunks w=2 h=1").ok);
  // The back layer: block 0 at (1, 0) and a new block at (0, 0).
  TileMap& back = map->map->layers[0].map;
  const int tiles[4] = {9, 9, 9, 9};
  for (int i = 0; i < 4; ++i) back.Set(i % 2, i / 2, Tile(tiles[i]));
  back.Set(2, 0, Tile(1));
  back.Set(3, 0, Tile(2));
  back.Set(2, 1, Tile(3));
  back.Set(3, 1, Tile(4));
  const cmd::Result r = Run("block.share layer=0");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Layer 0 uses this layer's blocks: 1 new blocks and 1 new chunks added to both.");
  EXPECT_EQ(Last(), "Share blocks");
  const MapLayerInfo& other = map->map->layers[0];
  EXPECT_EQ(other.blocks, layer().blocks);
  EXPECT_EQ(other.chunks, layer().chunks);
  // The layer had blocks 0 and 1, so the four 9s become block 2, while 1 2 3 4 is recognised as
  // block 0.
  EXPECT_EQ(other.blockPlacements[0].block, 2);
  EXPECT_EQ(other.blockPlacements[1].block, 0);
  // The pair (2, 0) matches none of chunks 0 to 2, so it's added as chunk 3.
  EXPECT_EQ(other.chunkPlacements[0].block, 3);
}

// The Block map window's palettes: a click paints with that block or chunk
// (no step: the map doesn't change); past the list, or chunks without any,
// it refuses and the brush stays.
TEST_F(BlockCommands, BrushPaintsWithABlockOrChunk) {
  ASSERT_TRUE(Run("block.make").ok);
  BlockPainting& bp = app.mapObjects->blockPainting;
  bp.blockBrush.flipX = 1;
  const size_t steps = Steps();
  const struct {
    const char* line;
    const char* refusal;  // empty: it runs
    int32_t blockBrush, chunkBrush;
    bool paintChunks;
  } cases[] = {
      {"block.brush block=1", "", 1, -1, false},
      {"block.brush block=2", "There are 2 blocks (0 up).", 1, -1, false},
      {"block.brush block=0 chunk=true", "The layer has no chunks (block.chunks groups its blocks into some).", 1,
       -1, false},
      {"block.chunks w=2 h=1", "", 1, 0, false},
      {"block.brush block=2 chunk=true", "", 1, 2, true},
      {"block.brush block=-1", "", -1, 2, false},
  };
  // Gives the chunk brush a known start, so the first rows can show that it stays at -1 until
  // block.chunks sets it to 0.
  bp.chunkBrush.block = -1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const cmd::Result r = Run(c.line);
    EXPECT_EQ(r.ok, !*c.refusal) << r.message;
    if (*c.refusal) EXPECT_EQ(r.message, c.refusal);
    EXPECT_EQ(bp.blockBrush.block, c.blockBrush);
    EXPECT_EQ(bp.chunkBrush.block, c.chunkBrush);
    EXPECT_EQ(bp.paintChunks, c.paintChunks);
    // The prefix test leaves out block.chunks, which isn't a brush command and needn't turn block
    // painting on.
    if (r.ok && std::string(c.line).rfind("block.brush", 0) == 0) EXPECT_TRUE(bp.paintBlocks);
  }
  EXPECT_EQ(bp.blockBrush.flipX, 1);  // the brush's flips stay
  EXPECT_EQ(Steps(), steps + 1);      // block.chunks's alone
}

}  // namespace
}  // namespace qrl
