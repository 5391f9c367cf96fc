// The copper and tile-map data exports on an App without a window: the save
// dialog they ask, the file bytes for each data type, the status report, the
// refusals and the 16-bit tile map's hardware check.
#include "app/exports/data_exports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "app/content_kind.h"
#include "app/exports/export_module.h"
#include "app/tests/headless_app.h"
#include "base/utf8.h"
#include "document/tests/test_pictures.h"
#include "app/palettes/copper_window.h"
#include "app/file_type.h"
#include "app/palettes/palette_module.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, so a missing export shows up as a content
// mismatch. Binary mode keeps the bytes exactly as written.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A headless App whose save dialog answers from `answers` and records what it
// was asked; warnings are kept as "caption: text".
struct DataExportFixture : testing::HeadlessApp {
  fs::path dir;
  // Used up from the front, one path for each dialog; when none is left the dialog counts as
  // cancelled.
  std::vector<std::string> answers;
  std::vector<std::string> warnings;
  struct Asked {
    std::string title, defaultExtension, proposed;
    std::vector<FileType> types;
  };
  std::vector<Asked> asked;

  DataExportFixture() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    // The process id and the clock keep apart the folders of test processes running side by side
    // and of several fixtures within one process.
    dir = fs::temp_directory_path() /
          ("quorel_data_export_" + std::to_string(getpid()) + "_" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    // Both hooks capture `this`, so the fixture has to stay where it was built and must not be
    // copied or moved.
    app.shell.hooks.showMessage = [this](App::MessageKind, const std::string& caption, const std::string& text) {
      warnings.push_back(caption + ": " + text);
    };
    app.shell.hooks.saveFileDialog = [this](const std::string& title, const std::vector<FileType>& types,
                                const std::string& extension, std::string& path) {
      // Recorded before `path` is overwritten, so `proposed` holds the name the program suggested,
      // and a cancelled dialog is recorded too.
      asked.push_back({title, extension, path, types});
      if (answers.empty()) return false;
      path = answers.front();
      answers.erase(answers.begin());
      return true;
    };
  }
  ~DataExportFixture() {
    // The overload with an error code doesn't throw on a file system error, which matters in a
    // destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string In(const std::string& name) const { return PathToUtf8(dir / name); }

  void OpenMap(const TileMap& map) {
    // The picture is at least 8 x 8, so a map of 0 x 0 tiles still gets a canvas; a 2 x 1 map of 8
    // x 8 tiles gets 16 x 8.
    Open(testing::BlankPicture(std::max(8, map.width * map.tileWidth), std::max(8, map.height * map.tileHeight), 16));
    session->SetKind(MapContent());
    session->map->liveMap = map;
  }
};

// The tile size stays at the TileMap default, which the expected comments below print as 8 x 8.
// Nothing here checks that `cells` holds width times height entries, so the caller has to pass
// matching numbers.
TileMap MapOf(int32_t width, int32_t height, std::vector<TileCell> cells) {
  TileMap map;
  map.width = width;
  map.height = height;
  map.cells = std::move(cells);
  return map;
}

const char* const kTableComment =
    "Copper table: 3 changes of 8 bytes: line (16-bit little-endian), kind (0 colour, 1 scroll across, 2 scroll "
    "down, 3 hide), colour number or layer, then red, green, blue, 0 or the value (32-bit little-endian, signed)";

// A colour change, a scroll across of layer 2 by -5 and a hide of layer 1.
CopperList ThreeChanges() {
  CopperList list;
  list.changes = {CopperChange::ColourChange(10, 1, {255, 0, 0}),
                  CopperChange::LayerChange(20, CopperKind::ScrollAcross, 2, -5),
                  CopperChange::LayerChange(30, CopperKind::Hide, 1, 1)};
  return list;
}

TEST(DataExports, CopperTableInEachDataType) {
  const std::string bytes("\x0A\x00\x00\x01\xFF\x00\x00\x00"
                          "\x14\x00\x01\x02\xFB\xFF\xFF\xFF"
                          "\x1E\x00\x03\x01\x01\x00\x00\x00",
                          24);
  const std::string items =
      "0x0A, 0x00, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x14, 0x00, 0x01, 0x02, 0xFB, 0xFF, 0xFF, 0xFF,\n"
      "    0x1E, 0x00, 0x03, 0x01, 0x01, 0x00, 0x00, 0x00,\n";
  // The file names cover how the form and the symbol are chosen: a space turns into an underscore,
  // a name starting with a digit gets "image_" in front, and an upper-case extension such as
  // ".Z80" still counts as assembler.
  struct Case {
    const char* file;
    std::string text;
  } cases[] = {
      {"sky.bin", bytes},
      {"sky.asm", std::string("; ") + kTableComment +
                      "\nsky:\n"
                      "    db $0A,$00,$00,$01,$FF,$00,$00,$00,$14,$00,$01,$02,$FB,$FF,$FF,$FF\n"
                      "    db $1E,$00,$03,$01,$01,$00,$00,$00\n"},
      {"Sky Bars.h", std::string("// ") + kTableComment + "\nconst unsigned char Sky_Bars[24] = {\n    " + items +
                         "};\n"},
      {"2nd.Z80", std::string("; ") + kTableComment + "\nimage_2nd:\n" +
                      "    db $0A,$00,$00,$01,$FF,$00,$00,$00,$14,$00,$01,$02,$FB,$FF,$FF,$FF\n"
                      "    db $1E,$00,$03,$01,$01,$00,$00,$00\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A new fixture for each case, so the recorded dialogs, warnings and status come from that
    // export alone.
    DataExportFixture f;
    f.Open(testing::BlankPicture(16, 16, 16));
    f.head().copper = ThreeChanges();
    f.answers = {f.In(c.file)};
    f.app.exporting->ExportCopper(false);
    EXPECT_EQ(FileText(f.dir / c.file), c.text);
    // The expected size is that of the whole file, so it is 24 only for "sky.bin" and larger for
    // the source texts.
    EXPECT_EQ(f.app.shell.status.text, "Exported a copper table (" + std::to_string(c.text.size()) + " bytes).");
    EXPECT_TRUE(f.warnings.empty());
    // Asserted rather than expected, since the lines below index into the list.
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.asked[0].title, "Export copper table");
    EXPECT_EQ(f.asked[0].defaultExtension, "bin");
    ASSERT_EQ(f.asked[0].types.size(), 3u);
    EXPECT_EQ(f.asked[0].types[0].label, "Binary data (*.bin)");
    EXPECT_EQ(f.asked[0].types[1].patterns, "*.h");
    EXPECT_EQ(f.asked[0].types[2].label, "Assembler data (*.asm)");
  }
}

// A change past the PAL display is left out and counted; one on line 220
// (display line 264) comes after the wrap.
TEST(DataExports, AmigaCopperListLeavesOutAndSaysSo) {
  DataExportFixture f;
  f.Open(testing::BlankPicture(16, 16, 16));
  f.session->name = "Sunset";
  CopperList list;
  list.changes = {CopperChange::ColourChange(220, 1, {255, 136, 0}), CopperChange::ColourChange(300, 2, {1, 2, 3})};
  f.head().copper = list;
  f.answers = {f.In("sunset.bin")};
  f.app.exporting->ExportCopper(true);
  EXPECT_EQ(FileText(f.dir / "sunset.bin"), std::string("\xFF\xDF\xFF\xFE"
                                                        "\x08\x07\xFF\xFE"
                                                        "\x01\x82\x0F\x80"
                                                        "\xFF\xFF\xFF\xFE",
                                                        16));
  EXPECT_EQ(f.app.shell.status.text,
            "Exported an Amiga copper list (16 bytes). 1 changes left out (layer changes, colours past 31, or below "
            "the PAL display).");
  ASSERT_EQ(f.asked.size(), 1u);
  EXPECT_EQ(f.asked[0].title, "Export Amiga copper list");
  // The canvas has no file path here, so its name alone is proposed, without a folder.
  EXPECT_EQ(f.asked[0].proposed, "Sunset.bin");

  // The first display line is the Copper window's; the C comment names it.
  f.app.palettes->copperWindow.firstDisplayLine = 0x30;
  f.answers = {f.In("sunset.h")};
  f.app.exporting->ExportCopper(true);
  // Searching backwards from position 0 can match only at the start, so this compares the opening
  // of the file and leaves the array's contents unchecked.
  EXPECT_EQ(FileText(f.dir / "sunset.h")
                .rfind("// Amiga copper list: 16-bit big-endian words, WAIT / MOVE COLORxx pairs from display line "
                       "$30, ending $FFFF,$FFFE. Point COP1LC at it.\nconst unsigned char sunset[16] = {\n",
                       0),
            0u);
}

TEST(DataExports, CopperExportAsksNothingWithoutChangesOrCanvas) {
  DataExportFixture f;
  // An answer is waiting, so if a dialog did open the file would be written and the last check
  // would notice it. The first export runs without a canvas, the second with a canvas that has no
  // copper changes.
  f.answers = {f.In("none.bin")};
  f.app.exporting->ExportCopper(false);
  f.Open(testing::BlankPicture(16, 16, 16));
  f.app.exporting->ExportCopper(true);
  EXPECT_TRUE(f.asked.empty());
  EXPECT_FALSE(fs::exists(f.dir / "none.bin"));
}

// The saved picture's own name is proposed; a cancelled dialog writes nothing.
TEST(DataExports, ProposesThePictureNameAndCancelWritesNothing) {
  DataExportFixture f;
  f.Open(testing::BlankPicture(16, 16, 16));
  // No answers are queued, so the dialog is cancelled. The path includes a folder, and the
  // proposal has to keep it and change only the extension.
  f.head().path = f.dir / "level 3.qrl";
  f.head().copper = ThreeChanges();
  f.app.SetStatus("Before.");
  f.app.exporting->ExportCopper(false);
  ASSERT_EQ(f.asked.size(), 1u);
  EXPECT_EQ(f.asked[0].proposed, f.In("level 3.bin"));
  EXPECT_FALSE(fs::exists(f.dir / "level 3.bin"));
  EXPECT_EQ(f.app.shell.status.text, "Before.");
}

// A failed write shows the safe writer's sentence and keeps the status line;
// a table whose lines pass 16 bits is refused with its own sentence.
TEST(DataExports, FailuresShowAWarningAndKeepTheStatusLine) {
  DataExportFixture f;
  f.Open(testing::BlankPicture(16, 16, 16));
  CopperList list;
  // Leaving this change out makes the writer put a note on the status line before the write fails,
  // so the later check on "Before." also proves that the note is taken back.
  list.changes = {CopperChange::ColourChange(300, 40, {1, 2, 3})};  // left out of the Amiga list
  f.head().copper = list;
  f.app.SetStatus("Before.");
  // The folder is not created, so the writer succeeds and it is the file write that fails.
  f.answers = {PathToUtf8(f.dir / "no such folder" / "list.bin")};
  f.app.exporting->ExportCopper(true);
  ASSERT_EQ(f.warnings.size(), 1u);
  // The rest of the sentence comes from the safe writer, so the test asks only that there is some
  // text after the caption.
  EXPECT_EQ(f.warnings[0].rfind("Could not export: ", 0), 0u);
  EXPECT_GT(f.warnings[0].size(), std::string("Could not export: ").size());
  EXPECT_EQ(f.app.shell.status.text, "Before.");

  f.head().copper.changes = {CopperChange::ColourChange(70000, 1, {1, 1, 1})};
  f.answers = {f.In("tall.bin")};
  f.app.exporting->ExportCopper(false);
  ASSERT_EQ(f.warnings.size(), 2u);
  EXPECT_EQ(f.warnings[1],
            "Could not export: The copper list changes something on line 70001, but a copper table keeps lines in 16 "
            "bits (the first 65536 lines), so nothing was exported. Move or remove the changes below that line "
            "first.");
  EXPECT_FALSE(fs::exists(f.dir / "tall.bin"));
  EXPECT_EQ(f.app.shell.status.text, "Before.");
}

// Tile numbers past a form's limit are refused before any dialog opens.
TEST(DataExports, TileNumbersPastTheFormAreRefused) {
  // The cases sit on both sides of each limit. 16383 is 0x3FFF, the empty mark in 16 bits but an
  // ordinary tile in 32; 65535 is 0xFFFF, the empty mark in 32 bits; 16382 is the last number the
  // 16-bit form takes.
  struct Case {
    int32_t tile;
    bool wide;
    const char* warning;  // empty: exported
  } cases[] = {
      {16383, false,
       "Could not export the tile map: This map uses tile 16383, but the 16-bit format numbers tiles only up to "
       "16382. Try the 32-bit format."},
      {16383, true, ""},
      {65535, false,
       "Could not export the tile map: This map uses tile 65535, but the 16-bit format numbers tiles only up to "
       "16382. Try the 32-bit format."},
      {65535, true,
       "Could not export the tile map: This map uses tile 65535, but the 32-bit format numbers tiles only up to "
       "65534."},
      {16382, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tile) + (c.wide ? " in 32 bits" : " in 16 bits"));
    DataExportFixture f;
    // The second cell is empty, so the search for the highest tile has to pass over it, and an
    // exported file holds two words: 4 bytes in 16 bits, 8 in 32.
    f.OpenMap(MapOf(2, 1, {TileCell{c.tile, 0, 0, 0, 0, 0, 0}, EmptyTileCell()}));
    f.answers = {f.In("map.bin")};
    f.app.exporting->CmdExportTileMap(c.wide);
    if (*c.warning) {
      EXPECT_EQ(f.warnings, std::vector<std::string>{c.warning});
      // A path was waiting in `answers`, so an empty list shows that the refusal came before the
      // dialog.
      EXPECT_TRUE(f.asked.empty());
      EXPECT_FALSE(fs::exists(f.dir / "map.bin"));
    } else {
      // These cells use no flips, bank or turn, so even the 16-bit export runs straight through
      // without waiting for the hardware check.
      EXPECT_TRUE(f.warnings.empty());
      ASSERT_EQ(f.asked.size(), 1u);
      EXPECT_EQ(f.asked[0].title, c.wide ? "Export tile map (32-bit)" : "Export tile map (16-bit)");
      EXPECT_EQ(FileText(f.dir / "map.bin").size(), c.wide ? 8u : 4u);
      EXPECT_EQ(f.app.shell.status.text, std::string("Exported a tile map (") + (c.wide ? "8" : "4") + " bytes).");
    }
  }
}

TEST(DataExports, TileMapAsCArrayAndAssembler) {
  // Tile 1 flipped across, an empty cell; tile 5 flipped down in bank 2, turned.
  const TileMap map = MapOf(3, 1, {TileCell{1, 1, 0, 0, 0, 0, 0}, EmptyTileCell(), TileCell{5, 0, 1, 2, 1, 0, 0}});
  // In 16 bits tile 1 with bit 14 set is 0x4001, stored as 01 40; the empty cell is 0x3FFF; tile 5
  // with bit 15 set is 0x8005. In 32 bits tile 5 has bits 17 and 18 set and bank 2 from bit 24 up,
  // which makes 0x02060005, stored as 05 00 06 02.
  struct Case {
    bool wide;
    const char* file;
    std::string text;
  } cases[] = {
      {false, "Level 1.h",
       "// Tile map 3 x 1 tiles of 8 x 8: 16-bit little-endian words, tile in bits 0-13 (0x3FFF empty), flip X bit "
       "14, flip Y bit 15\n"
       "const unsigned char Level_1[6] = {\n"
       "    0x01, 0x40, 0xFF, 0x3F, 0x05, 0x80,\n"
       "};\n"},
      {true, "level.s",
       "; Tile map 3 x 1 tiles of 8 x 8: 32-bit little-endian words, tile in bits 0-15 (0xFFFF empty), flip X bit "
       "16, flip Y bit 17, rotate bit 18, palette bank bits 24-31\n"
       "level:\n"
       "    db $01,$00,$01,$00,$FF,$FF,$00,$00,$05,$00,$06,$02\n"},
      {true, "level.bin", std::string("\x01\x00\x01\x00\xFF\xFF\x00\x00\x05\x00\x06\x02", 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    DataExportFixture f;
    f.OpenMap(map);
    f.answers = {f.In(c.file)};
    f.app.exporting->CmdExportTileMap(c.wide);
    // The 16-bit words lose the bank and the turn: they wait for the check.
    if (!c.wide) {
      EXPECT_TRUE(f.asked.empty());
      EXPECT_EQ(f.app.exporting->state.checkTitle, "The 16-bit tile map format can't hold everything in this map:");
      EXPECT_EQ(f.app.exporting->state.checkLines.size(), 3u);
      ASSERT_TRUE(f.app.exporting->state.checkThen);
      // Stands in for "Export anyway" in the popup: the dialog and the write happen inside this
      // call.
      f.app.exporting->state.checkThen();
    }
    EXPECT_EQ(FileText(f.dir / c.file), c.text);
    EXPECT_EQ(f.app.shell.status.text, "Exported a tile map (" + std::to_string(c.text.size()) + " bytes).");
  }
}

// The map is taken when the command runs: later edits do not reach a 16-bit
// export that waits for the check; a map without cells or a picture asks
// nothing.
TEST(DataExports, TileMapExportTakesTheMapAsItWas) {
  DataExportFixture f;
  // The fifth value turns the cell, which 16 bits can't hold; without that loss the export would
  // finish at once and there would be no wait to test.
  f.OpenMap(MapOf(1, 1, {TileCell{7, 0, 0, 0, 1, 0, 0}}));
  f.answers = {f.In("held.bin")};
  f.app.exporting->CmdExportTileMap(false);
  // Changes the live map while the export is waiting. The file must still hold tile 7, as 07 00,
  // from the copy that the waiting callback keeps.
  f.session->map->liveMap.cells[0].tile = 9;
  ASSERT_TRUE(f.app.exporting->state.checkThen);
  f.app.exporting->state.checkThen();
  EXPECT_EQ(FileText(f.dir / "held.bin"), std::string("\x07\x00", 2));

  DataExportFixture empty;
  // OpenMap still makes an 8 x 8 canvas here, so it is the map's lack of cells that stops the
  // export and not a missing canvas.
  empty.OpenMap(MapOf(0, 0, {}));
  empty.app.exporting->CmdExportTileMap(true);
  DataExportFixture picture;
  picture.Open(testing::BlankPicture(16, 16, 16));
  picture.app.exporting->CmdExportTileMap(true);
  // With no cells or no map the command ends before its dialog, even in the 32-bit form, which has
  // no hardware check to wait for.
  EXPECT_TRUE(empty.asked.empty());
  EXPECT_TRUE(picture.asked.empty());
}

}  // namespace
}  // namespace qrl
