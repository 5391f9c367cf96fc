// The block-map commands for formats, files and levels, on a headless App
// with real files in a scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "app/command_invoke.h"
#include "app/content_kind.h"
#include "app/file_type.h"
#include "app/tests/headless_app.h"
#include "document/document.h"
#include "document/tests/test_pictures.h"
#include "retro/block_level_files.h"

namespace qrl {
namespace {

// Drives the block-map commands as typed lines and checks what they leave behind: messages, the
// active layer's format and cells, undo labels and the files written. The fixture paints one
// repeating map, and several tests take the same path over it: block.make turns the cells into
// blocks, block.format picks a machine, block.chunks groups the blocks where the format needs it,
// and export and import then go through the scratch folder. That order matters, since export is
// refused without a machine format or without the chunks it places. One test calls
// MakeLevelTileSet directly, without the app.
const std::vector<Rgb> kBfColours = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};

// A 16 x 8 map of 8 x 8 cells (tiles 0-7, two rows of 2 x 2 blocks that
// repeat) in layers "Back" and "Front" (active), and a scratch folder.
struct BfCommands : ::testing::Test {
  // Declared before app because members initialise in declaration order and app refers into it.
  qrl::testing::HeadlessApp h{qrl::testing::NoSettingsNoCanvas()};
  App& app = h.app;
  Session* tiles = nullptr;
  Session* map = nullptr;
  // The process id keeps two test runs going at the same time out of each other's folder.
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qrl_block_files_" + std::to_string(getpid()));

  BfCommands() {
    std::filesystem::create_directories(folder);
    tiles = app.AddSession(qrl::testing::PalettePicture(64, 8, kBfColours));
    map = app.AddSession(qrl::testing::PalettePicture(128, 64, kBfColours));
    map->SetKind(MapContent());
    map->map->tileSet = tiles->tileSetHandle;
    map->map->liveMap.Reset(16, 8);
    map->map->layers.resize(2);
    map->map->layers[0].name = "Back";
    map->map->layers[0].map.Reset(16, 8);
    map->map->layers[1].name = "Front";
    // The active layer's cells are read and written through liveMap, which is why layer 0 got a
    // map of its own above and layer 1 did not.
    map->map->activeLayer = 1;
    app.workspace.activeView = app.NewView(map);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        TileCell c = EmptyTileCell();
        // A 2 x 2 block holds t, t + 1, t + 2, t + 3, where t is 0 or 4 by block row, plus 1 in
        // every third block column. With A = 0, 1, 2, 3 and B = 1, 2, 3, 4 the first block row
        // reads A A B A A B A A, and the second repeats that from 4. So block.make finds 4
        // different blocks in an 8 x 4 layout, the counts the import messages below expect.
        c.tile = (y / 2 % 2) * 4 + (y % 2) * 2 + x % 2 + (x / 2 % 3 == 2 ? 1 : 0);
        cells().Set(x, y, c);
      }
  }
  // Tests run in one process share the folder's name, so removing it here gives the next test an
  // empty one.
  ~BfCommands() override { std::filesystem::remove_all(folder); }
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  TileMap& cells() { return map->map->liveMap; }
  MapLayerInfo& layer() { return map->map->layers[1]; }
  std::string Base(const char* name) const { return (folder / name).string(); }
};

TEST_F(BfCommands, FormatsSetSavedAndForgotten) {
  struct Case {
    const char* line;
    bool ok;
    const char* message;
    const char* id;  // the layer's format id after
  };
  // The rows run in order on one layer, and each starts from the format the row before left. A
  // refused line must leave the id alone, so its expected id repeats the previous one. Changing a
  // field of a preset turns the id to "custom", and saving renames the layer's format to "user:"
  // plus the name.
  const Case cases[] = {
      {"block.format preset=free blockw=4", true, "Free (no machine)", ""},
      {"block.format preset=sonic2", true, "Sonic 2 (Mega Drive)", "sonic2"},
      {"block.format preset=SONIC2 blockw=3", true, "Custom", "custom"},
      {"block.format preset=saved name=Mine", false, "There's no saved format \"Mine\".", "custom"},
      {"block.format_save name=", false, "block.format_save: name can't be empty.", "custom"},
      {"block.format_save name=Mine", true, "Saved \"Mine\".", "user:Mine"},
      {"block.format preset=nes", true, "NES metatiles (Super Mario Bros. style)", "nes"},
      {"block.format preset=saved name=Mine", true, "Mine", "user:Mine"},
      {"block.format_forget name=Other", false, "There's no saved format \"Other\".", "user:Mine"},
      {"block.format preset=sonic1 pack=moduled", true, "Custom", "custom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const cmd::Result r = Run(c.line);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(layer().blockFormat.id, c.id);
  }
  // The last row's single pack=moduled must reach the blocks, the chunks and the layout alike.
  EXPECT_EQ(layer().blockFormat.blocksPack, 2);
  EXPECT_EQ(layer().blockFormat.chunksPack, 2);
  EXPECT_EQ(layer().blockFormat.layoutPack, 2);
  EXPECT_EQ(map->undo.UndoList().back().label, "Block map format");
  // The saved Mine is the custom Sonic 2 with 3-cell blocks.
  BlockFormat mine;
  ASSERT_TRUE(app.mapObjects->FindSavedBlockFormat("Mine", mine));
  EXPECT_EQ(mine.blockWidth, 3);
  // The block width was the one field changed before saving, so the layout kind must still be the
  // sonic2 preset's.
  EXPECT_EQ(mine.layoutKind, 1);
  // Saving a name again leaves one entry of it, the new one, at the end.
  app.settings.block_format.push_back("name=Zed;banks=2");
  // The list was Mine, Zed. Saving Mine again takes the old entry out and appends the new one,
  // giving Zed, Mine: still two entries.
  ASSERT_TRUE(Run("block.format_save name=Mine").ok);
  ASSERT_EQ(app.settings.block_format.size(), 2u);
  EXPECT_TRUE(IsSavedFormatNamed(app.settings.block_format.back(), "Mine"));
  // Forgetting needs no picture.
  app.workspace.activeView = nullptr;
  EXPECT_TRUE(Run("block.format_forget name=Mine").ok);
  EXPECT_FALSE(app.mapObjects->FindSavedBlockFormat("Mine", mine));
}

// Walks one layer through the states that block export: no blocks, no machine format, chunks
// needed but not made, an unsuitable background layer, and finally a path that can't be written.
TEST_F(BfCommands, CheckAndExportRefusals) {
  EXPECT_FALSE(Run("block.check").ok);  // not a block map yet
  ASSERT_TRUE(Run("block.make w=2 h=2").ok);
  EXPECT_EQ(Run("block.export_format path=" + Base("x")).message,
            "The layer has no machine format (block.format sets one); block.export writes JSON.");
  ASSERT_TRUE(Run("block.format preset=nes").ok);
  cmd::Result r = Run("block.check");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "It all fits.");
  EXPECT_TRUE(app.mapObjects->blockPainting.checkShown);
  ASSERT_TRUE(Run("block.format preset=nes32").ok);
  // Setting another format must drop the shown check, since its findings belonged to the format
  // before.
  EXPECT_FALSE(app.mapObjects->blockPainting.checkShown);
  r = Run("block.check");
  EXPECT_EQ(r.message, "The format places chunks of 2 x 2 blocks: group the blocks into chunks.");
  EXPECT_EQ(app.mapObjects->blockPainting.checkProblems.size(), 1u);
  EXPECT_EQ(Run("block.export_format path=" + Base("x")).message,
            "The format places chunks: group the blocks into chunks first (block.chunks).");
  // The refusal has to come before the first file is written, or a half export would be left on
  // disk.
  EXPECT_FALSE(std::filesystem::exists(Base("x") + ".blocks.bin"));
  ASSERT_TRUE(Run("block.format preset=nes").ok);
  // Layer 1 is the active layer, the one being exported, so it can't be its own background. Layer
  // 0 fails for another reason: it never went through block.make or block.share.
  EXPECT_EQ(Run("block.export_format path=" + Base("x") + " bg=1").message, "Layer 1 can't be the background.");
  EXPECT_EQ(Run("block.export_format path=" + Base("x") + " bg=0").message,
            "Layer 0 doesn't use the same blocks and chunks (block.share makes it).");
  // The third file can't be written: the first two stay.
  std::filesystem::create_directories(Base("y") + ".layout.bin");
  // A directory now holds the .layout.bin name, so opening that file for writing fails after the
  // blocks and palettes files are done.
  r = Run("block.export_format path=" + Base("y"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "The file " + Base("y") + ".layout.bin couldn't be written.");
  EXPECT_TRUE(std::filesystem::exists(Base("y") + ".blocks.bin"));
  EXPECT_TRUE(std::filesystem::exists(Base("y") + ".palettes.bin"));
  // JSON.
  ASSERT_TRUE(Run("block.export path=" + Base("level.json")).ok);
  EXPECT_GT(std::filesystem::file_size(Base("level.json")), 100u);
  // The folder "nowhere" doesn't exist, and the export is expected to fail rather than create it.
  EXPECT_EQ(Run("block.export path=" + Base("nowhere/level.json")).message, "The file couldn't be written.");
}

// Every layout kind: the layer exported, its cells cleared, imported back.
TEST_F(BfCommands, ExportedLevelsImportBack) {
  struct Case {
    const char* format;
    const char* chunks;  // the block.chunks line, "" none
    const char* across;  // " across=N" for layouts without a width
    const char* message;
  };
  // The counts follow from the painted map. For nes32, the block row A A B A A B A A in pairs
  // gives AA, BA, AB, AA: 3 different chunks in a 4 x 2 layout. For sonic2, one 8 x 8 chunk holds
  // all 8 x 4 blocks. For zelda, chunks one block wide and 4 high leave just two different
  // columns.
  const Case cases[] = {
      {"nes", "", " across=8", "Read 4 blocks and a 8 x 4 layout."},
      {"smw", "", " across=8", "Read 4 blocks and a 8 x 4 layout."},
      {"nes32", "block.chunks w=2 h=2", " across=4", "Read 4 blocks, 3 chunks and a 4 x 2 layout."},
      {"sonic2", "block.chunks w=8 h=8", "", "Read 4 blocks, 1 chunks and a 1 x 1 layout."},
      {"sonic1 chunkw=8 chunkh=4", "block.chunks w=8 h=4", "", "Read 4 blocks, 1 chunks and a 1 x 1 layout."},
      {"sonic3k", "block.chunks w=8 h=8", "", "Read 4 blocks, 1 chunks and a 1 x 1 layout."},
      {"zelda chunkh=4", "block.chunks w=1 h=4", " across=1", "Read 4 blocks, 2 chunks and a 16 x 1 layout."},
      {"metroid", "", "", "Read 4 blocks and a 16 x 15 layout."},
  };
  // A copy, because each round clears and overwrites the live cells.
  const std::vector<TileCell> painted = cells().cells;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    cells().cells = painted;
    ASSERT_TRUE(Run("block.make w=2 h=2").ok);
    ASSERT_TRUE(Run(std::string("block.format preset=") + c.format).ok);
    if (*c.chunks) { ASSERT_TRUE(Run(c.chunks).ok); }
    // Copied before the import, which replaces the layer's own blocks.
    const BlockMap blocks = layer().blocks;
    cmd::Result r = Run("block.export_format path=" + Base("level"));
    ASSERT_TRUE(r.ok) << r.message;
    // With the cells emptied, the tiles compared below can only have come from the files.
    for (TileCell& cell : cells().cells) cell = EmptyTileCell();
    r = Run("block.import_format path=" + Base("level") + c.across);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(map->undo.UndoList().back().label, "Import block map");
    EXPECT_EQ(layer().blocks.blocks.size(), blocks.blocks.size());
    for (size_t k = 0; k < blocks.blocks.size(); ++k)
      for (size_t i = 0; i < 4; ++i) EXPECT_EQ(layer().blocks.blocks[k].cells[i].tile, blocks.blocks[k].cells[i].tile);
    // The map's own cells come back (the layout may reach further, all empty there).
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(cells().At(x, y).tile, painted[size_t(y * 16 + x)].tile) << x << "," << y;
    // True when the line starts with "zelda"; a plain comparison would miss the chunkh=4 after it.
    const bool zelda = std::string(c.format).rfind("zelda", 0) == 0;
    for (int32_t y = 0; y < cells().height; ++y)
      for (int32_t x = 0; x < cells().width; ++x)
        if (x >= 16 || y >= 8) {  // Zelda fills a screen's missing columns with column 0
          // The zelda layout comes back 16 chunks wide, 32 cells, while the map had 16. Cells 16
          // to 31 therefore repeat column 0's block, which is two cells wide, hence x % 2.
          ASSERT_EQ(cells().At(x, y).tile, zelda ? cells().At(x % 2, y).tile : -1) << x << "," << y;
        }
    // An import can enlarge the map: metroid's 16 x 15 blocks make 32 x 30 cells. The next round
    // assigns the 128 painted cells directly, so the size has to be 16 x 8 again first.
    cells().Reset(16, 8);
    // Files left from one format, such as a chunks file, could otherwise be picked up by the next
    // format's import.
    for (auto& s : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(s.path());
  }
}

TEST_F(BfCommands, ImportRefusalsChangeNothing) {
  ASSERT_TRUE(Run("block.make w=2 h=2").ok);
  EXPECT_EQ(Run("block.import_format path=" + Base("none")).message,
            "The layer has no machine format (block.format sets one).");
  ASSERT_TRUE(Run("block.format preset=nes").ok);
  EXPECT_EQ(Run("block.import_format path=" + Base("none")).message,
            "The " + std::string(".blocks.bin") + " file isn't there.");
  // A pipe where a level file should be is refused at once, and named.
  ASSERT_EQ(::mkfifo((Base("pipe") + ".blocks.bin").c_str(), 0600), 0);
  // Opening a pipe for reading normally waits until something writes to it, so without the early
  // refusal this line would hang the test.
  EXPECT_EQ(Run("block.import_format path=" + Base("pipe")).message,
            Base("pipe") + ".blocks.bin: Could not open the file. It is a pipe or a device, not a file.");
  ASSERT_TRUE(Run("block.export_format path=" + Base("level")).ok);
  // Taken after the setup commands, so any difference at the end comes from the two refused
  // imports.
  const size_t steps = map->undo.UndoList().size();
  const std::vector<TileCell> before = cells().cells;
  // The export above was given no bg, so there is no background layout to read. The next line
  // fails on the layer instead: layer 1 is active and receives the main layout.
  EXPECT_EQ(Run("block.import_format path=" + Base("level") + " bg=0").message, "These files have no background layout.");
  EXPECT_EQ(Run("block.import_format path=" + Base("level") + " bg=1").message, "Layer 1 can't take the background.");
  EXPECT_EQ(map->undo.UndoList().size(), steps);
  EXPECT_EQ(cells().cells, before);
}

TEST(BfLevelTileSet, MachineArtAndPalette) {
  BlockFormat sonic, smw;
  ASSERT_TRUE(BlockFormatPreset("sonic2", sonic));
  ASSERT_TRUE(BlockFormatPreset("smw", smw));
  LevelFiles level;
  for (int32_t t = 0; t < 20; ++t) {
    LevelArtTile tile{};
    tile.fill(uint8_t(t % 16));
    level.artTiles.push_back(tile);
  }
  level.palette.assign(300, Rgb{10, 20, 30});
  std::unique_ptr<Document> d = MakeLevelTileSet(sonic, level);
  EXPECT_EQ(d->system.FullName(), "Sega Mega Drive");
  EXPECT_EQ(d->width, 128);
  // 128 pixels hold 16 tiles across, so 20 tiles need two rows of 8 pixels.
  EXPECT_EQ(d->height, 16);
  EXPECT_EQ(d->layers[0].pixels[size_t(8 * 128 + 3 * 8)], 19 % 16);  // tile 19 at column 3, row 1
  EXPECT_EQ(d->palettes[0].colours.size(), 256u);                    // the rest are bank colours
  // 300 colours were given: 256 go to the palette and the other 44 here.
  EXPECT_EQ(d->palettes[0].bank.size(), 44u);
  d = MakeLevelTileSet(smw, level);
  EXPECT_EQ(d->system.model, ColourModel::Bits);
  EXPECT_GE(std::min({d->system.RedBits(), d->system.GreenBits(), d->system.BlueBits()}), 5);
  // Without art: 1 + the highest tile of the blocks, plain squares of colour (i mod 15) + 1.
  level.artTiles.clear();
  level.palette.clear();
  level.blocks = BlockMap{1, 1, {{"Block 0", {TileCell{40, 0, 0, 0, 0, 0, 0}}}}};
  d = MakeLevelTileSet(smw, level);
  // The highest tile is 40, so 41 tiles are drawn: three rows of 16, 24 pixels high.
  EXPECT_EQ(d->height, 24);
  // Row 2, column 8 is tile 2 x 16 + 8 = 40, and its colour is 40 mod 15 + 1 = 11.
  EXPECT_EQ(d->layers[0].pixels[size_t(16 * 128 + 8 * 8)], 40 % 15 + 1);
  EXPECT_EQ(d->palettes[0].colours.size(), 128u);  // 8 banks of grey ramps
}

TEST_F(BfCommands, ImportMenuItemAndChosenPaths) {
  // The bare ".bin" stands last because cutting it alone from level.layout.bin would leave
  // level.layout as the base.
  const std::vector<std::string> endings = {".layout.bin", ".blocks.bin", ".chunks.bin", ".art.bin", ".bin"};
  for (const char* chosen : {"/l/level.layout.bin", "/l/level.art.bin", "/l/level.chunks.bin", "/l/level.bin"})
    EXPECT_EQ(LevelBaseFromPath(chosen, endings), "/l/level");
  // A name that is nothing but an ending stays whole, so the base never comes out empty here.
  EXPECT_EQ(LevelBaseFromPath(".bin", endings), ".bin");
  ASSERT_TRUE(Run("block.make w=2 h=2").ok);
  std::string asked;
  // Stands in for the file dialog: it records the title, so an empty asked proves no dialog was
  // opened, and answers with the layout file.
  app.shell.hooks.openFileDialog = [&](const std::string& title, const std::vector<FileType>&, std::string& path) {
    asked = title;
    path = Base("level") + ".layout.bin";
    return true;
  };
  // Without a machine format the command has to refuse before it asks for a file.
  InvokeCommandLine(app, "block.import_format");
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(app.shell.status.text, "Choose the level's machine first (Window > Block map, its Machine section).");
  ASSERT_TRUE(Run("block.format preset=nes").ok);
  ASSERT_TRUE(Run("block.export_format path=" + Base("level")).ok);
  const std::vector<TileCell> painted = cells().cells;
  for (TileCell& cell : cells().cells) cell = EmptyTileCell();
  InvokeCommandLine(app, "block.import_format");
  EXPECT_EQ(asked, "Import a level: its layout file (the blocks and chunks files beside it)");
  EXPECT_EQ(app.shell.status.text, "Read 4 blocks and a 8 x 4 layout.");  // across from the map's width
  EXPECT_EQ(cells().cells, painted);
}

TEST_F(BfCommands, OpenLevelMakesTwoCanvases) {
  // A Sonic 2 level with a background, written by the machine-file writer.
  BlockFormat f;
  ASSERT_TRUE(BlockFormatPreset("sonic2", f));
  // Block k holds tiles 4k to 4k + 3, so any tile read back tells its block and its place in it.
  BlockMap blocks{2, 2, {}};
  for (int32_t k = 0; k < 3; ++k) {
    Block b{"Block " + std::to_string(k), {}};
    for (int32_t i = 0; i < 4; ++i) b.cells.push_back(TileCell{k * 4 + i, 0, 0, 0, 0, 0, 0});
    blocks.blocks.push_back(b);
  }
  BlockMap chunks{8, 8, {{"Chunk 0", std::vector<TileCell>(64, CellFromBlockCell({1}))}}};
  // The middle placement is left empty to show that a gap in the layout survives the round trip.
  LayoutGrid fg{{BlockPlacement{0}, BlockPlacement{}, BlockPlacement{0}}, 3, 1};
  LayoutGrid bg{{BlockPlacement{0}}, 1, 1};
  for (const MachineFile& file : WriteBlockMapFiles(f, blocks, chunks, fg, &bg, nullptr)) {
    std::ofstream out(Base("lvl") + file.suffix, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
  }
  app.workspace.activeView = nullptr;  // needs no open picture
  const size_t before = app.workspace.sessions.size();
  const size_t mapSteps = map->undo.UndoList().size();
  cmd::Result r = Run("block.open_level path=" + Base("lvl") + " preset=sonic2");
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(app.workspace.sessions.size(), before + 2);
  // The tile set is added before the level, so it sits at the old count and the level right after
  // it.
  Session* tileSet = app.workspace.sessions[before].get();
  Session* level = app.workspace.sessions[before + 1].get();
  EXPECT_EQ(tileSet->name, "lvl tiles");
  EXPECT_EQ(level->name, "lvl level");
  EXPECT_FALSE(tileSet->Kind().Has(ContentPart::Map));
  ASSERT_TRUE(level->Kind().Has(ContentPart::Map));
  ASSERT_EQ(level->map->layers.size(), 2u);
  EXPECT_EQ(level->map->layers[0].name, "Background");
  EXPECT_EQ(level->map->layers[1].name, "Foreground");
  EXPECT_EQ(level->map->activeLayer, 1);
  EXPECT_EQ(level->map->layers[1].blockFormat.id, "sonic2");
  // 3 chunks x 8 blocks x 2 cells = 48 across, and one chunk down gives 16.
  EXPECT_EQ(level->map->liveMap.width, 48);
  EXPECT_EQ(level->map->liveMap.height, 16);
  // The chunk is filled with block 1, whose lower right cell is tile 1 x 4 + 3 = 7. Cell 16 on the
  // next lines is the first of the empty placement.
  EXPECT_EQ(level->map->liveMap.At(1, 1).tile, 7);
  EXPECT_EQ(level->map->liveMap.At(16, 0).tile, -1);
  EXPECT_EQ(level->map->layers[0].map.width, 16);
  // Without art: plain squares numbered by colour, grey ramps for colours.
  const Document& d = *tileSet->document;
  EXPECT_EQ(d.width, 128);
  // The blocks reach tile 11, so 12 tiles fit in one row of 16.
  EXPECT_EQ(d.height, 8);
  EXPECT_EQ(d.layers[0].name, "Tiles");
  EXPECT_EQ(d.palettes[0].colours.size(), 64u);
  EXPECT_EQ(d.palettes[0].colours[17], (Rgb{17, 17, 17}));
  EXPECT_EQ(app.shell.status.text,
            "Opened lvl as Sonic 2 (Mega Drive): 3 blocks, 1 chunks, a 3 x 1 layout and its background; no art file "
            "(each tile a plain square). No palette file (grey ramps).");
  // The level opens in sessions of its own, so the map that was already open gains no undo step.
  EXPECT_EQ(map->undo.UndoList().size(), mapSteps);
  EXPECT_EQ(Run("block.open_level path=" + Base("missing") + " preset=nes").message,
            "The .blocks.bin file isn't there.");
  EXPECT_EQ(Run("block.open_level path=" + Base("lvl") + " preset=saved name=Nope").message,
            "There's no saved format \"Nope\".");
}

}  // namespace
}  // namespace qrl
