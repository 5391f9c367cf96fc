// Stamps on a headless App: the stamp commands and their answers, placing a
// stamp of several variations, the stamps file judged by Python's json
// module, and stamps files that can't be read whole.
#include "app/map_objects/stamps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/shortcut_keys.h"
#include "app/tests/headless_app.h"
#include "app/tools/canvas_tool.h"
#include "base/json.h"
#include "commands/command_line.h"
#include "document/tests/test_pictures.h"
#include "platform/folders.h"

namespace qrl {
namespace stamps_test {
namespace {

namespace fs = std::filesystem;

// Runs the stamp commands, the quick-stamp keys and the stamps file through a headless app and
// compares messages, cells and files with what is expected. Each test builds a StampApp, which
// first points the user-data folder at a temporary one and then opens a tile set and a map.
// Expected works out the chosen variation apart from the program, and a Python script judges the
// JSON apart from the program's own reader. Tests that fill the stamp list by hand also set its
// loaded flag, or the first lookup would read the file and clear the list.
const std::vector<Rgb> kStampColours = {{0, 0, 0}, {255, 255, 255}};

// XDG_DATA_HOME pointed at a fresh folder for the test's life.
struct TempDataHome {
  fs::path folder;
  std::string old;
  // Tells a variable that was unset from one set to an empty text, so that the destructor can
  // restore either state.
  bool had = false;
  TempDataHome() {
    // The process id and the test's name keep tests that run at the same time apart. The name is
    // there only while a test runs, so this can't be built as a global.
    folder = fs::temp_directory_path() / ("qrl_stamps_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The value is copied at once because setenv may make the pointer from getenv invalid.
    if (const char* o = std::getenv("XDG_DATA_HOME")) old = o, had = true;
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }
  ~TempDataHome() {
    if (had)
      setenv("XDG_DATA_HOME", old.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    // The form with an error code is used so that a failed removal doesn't throw out of the
    // destructor.
    fs::remove_all(folder, ec);
  }
};

// A file that can't be opened gives an empty text, not a failure, so a test that needs content has
// to check for it.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A 40 x 30 map of 8 x 8 cells, layers "Back" and "Ground" (active), on a
// tile set of 8 x 3 tiles; a stamps file of its own.
struct StampApp : TempDataHome, testing::HeadlessApp {
  Session* tiles = nullptr;
  Session* map = nullptr;

  // The order of the bases matters: TempDataHome is built first and destroyed last, so
  // XDG_DATA_HOME points at the temporary folder for the whole life of the app.
  StampApp() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    // With 8 x 8 cells, 64 x 24 pixels give 8 x 3 tiles, numbered 0 to 23; the 320 x 240 picture
    // below gives the map's 40 x 30 cells.
    tiles = app.AddSession(testing::PalettePicture(64, 24, kStampColours));
    map = app.AddSession(testing::PalettePicture(320, 240, kStampColours));
    map->SetKind(MapContent());
    map->map->tileSet = tiles->tileSetHandle;
    map->map->liveMap.Reset(40, 30);
    map->map->layers.resize(2);
    map->map->layers[0].name = "Back";
    map->map->layers[1].name = "Ground";
    map->map->activeLayer = 1;
    app.workspace.activeView = app.NewView(map);
  }
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  TileMap& cells() { return map->map->liveMap; }
  fs::path File() const { return UserDataDir() / kStampsFileName; }
  // Paints tile `first`, first + 1, ... across the rectangle, row by row.
  void Fill(int32_t x, int32_t y, int32_t w, int32_t h, int32_t first) {
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) cells().Set(x + c, y + r, TileCell{first + r * w + c});
  }
};

TEST(StampCommands, AnswerAsTheyShould) {
  StampApp t;
  t.Fill(0, 0, 3, 2, 1);
  // Puts tiles 11 and 12 over 13 and 14, away from the first block, so that the second brush
  // differs from the first in size and content.
  t.Fill(10, 0, 2, 2, 11);
  struct Case {
    const char* line;
    bool ok;
    const char* message;
  };
  // The cases form one script: each works on the brush, list and slots the earlier ones left, so
  // their order can't be changed freely. The brush at (38, 29) asks for 10 x 5 cells, but only
  // columns 38 and 39 and row 29 are on the map, hence 2 x 1. Slot 2 is filled with the 3 x 2
  // brush early on and used near the end, after random tiles were turned on.
  const Case cases[] = {
      {"tiles.stamps", true, "No stamps."},
      {"tiles.stamp_add_variation name=Rocks", false, "There's no stamp called \"Rocks\"."},
      {"tiles.quick_stamp slot=3 use=true", false, "Quick stamp 3 is empty."},
      {"map.brush x=0 y=0 w=3 h=2", true, "Brush: 3 x 2."},
      {"map.brush x=38 y=29 w=10 h=5", true, "Brush: 2 x 1."},
      {"map.brush x=0 y=0 w=3 h=2", true, "Brush: 3 x 2."},
      {"tiles.stamp_save name=\"\"", false, "tiles.stamp_save: name can't be empty."},
      {"tiles.stamp_save name=Rocks", true, "Stamp \"Rocks\", 3 x 2."},
      {"tiles.quick_stamp slot=2", true, "Quick stamp 2: 3 x 2."},
      {"map.brush x=10 y=0 w=2 h=2", true, "Brush: 2 x 2."},
      {"tiles.stamp_add_variation name=Rocks", true, "\"Rocks\" has 2 variations."},
      {"tiles.stamp_add_variation name=Rocks", false,
       "The brush is a stamp with variations: pick up a plain brush to add."},
      {"tiles.stamp_use name=rocks", false, "There's no stamp called \"rocks\"."},
      {"tiles.stamp_use name=Rocks", true, ""},
      {"tiles.stamp_save name=Tree", true, "Stamp \"Tree\", 3 x 2."},  // a stamp's brush keeps only its first
      {"tiles.stamps", true, "Rocks: 3 x 2, 2 variations\nTree: 3 x 2, 1 variation"},
      {"tiles.stamp_save name=Rocks", true, "Stamp \"Rocks\", 3 x 2."},  // replaces both variations
      {"tiles.stamps", true, "Rocks: 3 x 2, 1 variation\nTree: 3 x 2, 1 variation"},
      {"tiles.stamp_delete name=Tree", true, ""},
      {"tiles.stamp_delete name=Tree", false, "There's no stamp called \"Tree\"."},
      {"tiles.random tiles=4", true, "Random tiles: 4:1"},
      {"tiles.stamp_save name=R", false,
       "Can't save a stamp: the brush is random tiles: turn them off and pick up a brush."},
      {"tiles.stamp_add_variation name=Rocks", false,
       "Can't add a variation: the brush is random tiles: turn them off and pick up a brush."},
      {"tiles.quick_stamp slot=4", false, "The brush is random tiles: quick stamps keep plain brushes."},
      {"tiles.quick_stamp slot=2 use=true", true, ""},  // turns random tiles off
      {"tiles.stamps", true, "Rocks: 3 x 2, 1 variation"},
      {"map.layer_lock layer=5", false, "There's no layer 5."},
      {"map.layer_lock", true, ""},
      {"map.set x=0 y=0 stamp=Rocks", false,
       "\"Ground\" is locked: unlock it in the Map layers panel to change it."},
      {"map.layer_lock layer=1 locked=false", true, ""},
      {"map.focus", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const cmd::Result r = t.Run(c.line);
    // These don't stop the test, so one wrong answer still lets the remaining cases report theirs.
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.message);
  }
  // Searching backwards from position 0 can only match at the start, so text may follow. The line
  // dates from tiles.stamp_use, when Rocks still had two variations; the cases after it left the
  // status line alone.
  EXPECT_EQ(t.app.shell.status.text.rfind("Brush: the stamp \"Rocks\", 2 variations.", 0), 0u);
  EXPECT_TRUE(t.app.maps->layersPanel.focusActiveLayer);
  // The lock command without a layer locked the active one, index 1, and layer=1 unlocked it
  // again: layers are counted from 0.
  EXPECT_FALSE(t.map->map->layers[1].locked);
  // Quick stamp 2 was the last to set the brush, which is why it is 3 wide and random tiles are
  // off.
  EXPECT_EQ(t.app.strokes->edit.tileBrush.width, 3);
  EXPECT_FALSE(t.app.strokes->edit.randomTilesOn);
  // The file holds the list as it stands.
  std::vector<Stamp> onDisk;
  ASSERT_TRUE(StampsFromJson(ReadAll(t.File()), onDisk));
  ASSERT_EQ(onDisk.size(), 1u);
  EXPECT_EQ(onDisk[0].name, "Rocks");
  // Cell 5 of a 3 x 2 brush is the third in the second row: 1 + 1 * 3 + 2 = 6 in the numbering
  // Fill gave.
  EXPECT_EQ(onDisk[0].variations[0].cells[5].tile, 6);
}

TEST(StampCommands, LimitsAndCommandsWithoutAMap) {
  StampApp t;
  t.Fill(0, 0, 2, 1, 1);
  ASSERT_TRUE(t.Run("map.brush x=0 y=0 w=2").ok);
  ASSERT_TRUE(t.Run("tiles.stamp_save name=Many").ok);
  // Saving the stamp made its first variation, so 63 additions bring it to the limit of 64.
  for (int i = 2; i <= 64; ++i) {
    // A plain brush is picked up before each addition, because a brush that is a stamp with
    // variations is refused. These brushes are 1 x 1 while the stamp is listed as 2 x 1, the size
    // of its first variation.
    ASSERT_TRUE(t.Run("map.brush x=0 y=0").ok);
    ASSERT_EQ(t.Run("tiles.stamp_add_variation name=Many").message, "\"Many\" has " + std::to_string(i) + " variations.");
  }
  ASSERT_TRUE(t.Run("map.brush x=0 y=0").ok);
  EXPECT_EQ(t.Run("tiles.stamp_add_variation name=Many").message, "A stamp has 64 variations at most.");
  EXPECT_EQ(t.Run("tiles.stamps").message, "Many: 2 x 1, 64 variations");

  // Save brush with an empty name field names it by the count.
  EXPECT_EQ(StampSaveName(t.app.mapObjects->stampLibrary), "Stamp 2");
  std::snprintf(t.app.mapObjects->stampLibrary.typedName, sizeof t.app.mapObjects->stampLibrary.typedName, "Hill");
  EXPECT_EQ(StampSaveName(t.app.mapObjects->stampLibrary), "Hill");
  EXPECT_EQ(StampRowLabel(t.app.mapObjects->stampLibrary.list[0]), "Many  (2 x 1, 64 variations)");
  // An unnamed save never takes a name a stamp has: Stamp 2 kept, Stamp 3 made.
  t.app.mapObjects->stampLibrary.typedName[0] = 0;
  // Renamed in the list directly: with one stamp the count suggests "Stamp 2", which is now taken,
  // so the search goes on to 3.
  t.app.mapObjects->stampLibrary.list[0].name = "Stamp 2";
  EXPECT_EQ(StampSaveName(t.app.mapObjects->stampLibrary), "Stamp 3");
  // A row shows as the brush only by a name, and not while random tiles paint.
  TileBrush brush;
  // Both names are empty here, and two empty names must not count as a match.
  EXPECT_FALSE(StampRowSelected(Stamp{"", {}}, brush, false));
  brush.name = "Stamp 2";
  EXPECT_TRUE(StampRowSelected(t.app.mapObjects->stampLibrary.list[0], brush, false));
  EXPECT_FALSE(StampRowSelected(t.app.mapObjects->stampLibrary.list[0], brush, true));

  t.app.workspace.activeView = nullptr;
  EXPECT_EQ(t.Run("map.brush x=0 y=0").message, "Put a tile map in front.");
  EXPECT_EQ(t.Run("map.layer_lock").message, "Put a tile map in front.");
  // Unlike the two commands before it, this switch belongs to the layers panel and works with no
  // map in front.
  const cmd::Result focus = t.Run("map.focus on=false");
  EXPECT_TRUE(focus.ok);
  EXPECT_FALSE(t.app.maps->layersPanel.focusActiveLayer);
}

TEST(StampCommands, QuickStampKeysOnAMap) {
  StampApp t;
  t.Fill(0, 0, 2, 1, 1);
  ASSERT_TRUE(t.Run("map.brush x=0 y=0 w=2").ok);
  // Plays one round of shortcut handling in which only `key` counts as pressed. The result tells
  // whether a shortcut used the key, which is so for an empty slot too.
  auto press = [&t](int32_t key, bool ctrl) {
    KeyInput keys;
    keys.ctrl = ctrl;
    keys.pressed = [key](int32_t k, bool) { return k == key; };
    return RunShortcuts(t.app, keys);
  };
  ASSERT_TRUE(press('4', false));
  EXPECT_EQ(t.app.shell.status.text, "Quick stamp 4 is empty: Ctrl+4 keeps the brush there.");
  ASSERT_TRUE(press('4', true));
  EXPECT_EQ(t.app.shell.status.text, "Quick stamp 4: 2 x 1.");
  // A 1 x 1 brush replaces the kept one, so the width of 2 checked below can only come from the
  // slot.
  ASSERT_TRUE(t.Run("map.brush x=5 y=5").ok);
  t.app.strokes->edit.randomTilesOn = true;
  ASSERT_TRUE(press('4', false));
  EXPECT_EQ(t.app.shell.status.text, "Brush: quick stamp 4.");
  EXPECT_EQ(t.app.strokes->edit.tileBrush.width, 2);
  EXPECT_FALSE(t.app.strokes->edit.randomTilesOn);
}

// Which of three variations a placement at (x, y) takes with a seed,
// worked out here from the mixing steps.
uint32_t Expected(uint32_t seed, uint32_t x, uint32_t y) {
  // The products wrap at 32 bits and are taken before the exclusive ors. These steps must stay
  // equal to the ones in BrushVariationFor: a change to the mixing there makes the placing tests
  // fail. Seed 0 at (0, 0) keeps h at 0 throughout and gives variation 0.
  uint32_t h = seed * 0xCB1AB31Fu ^ y * 0xD8163841u ^ x * 0x8DA6B343u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h % 3;
}

TEST(StampPlacing, EachPlacementPaintsItsVariation) {
  StampApp t;
  // Three 2 x 1 variations: tiles 1 2, 3 4 and 5 6.
  Stamp rocks{"Rocks", {}};
  for (int32_t v = 0; v < 3; ++v) {
    TileBrush b;
    b.width = 2;
    b.cells = {TileCell{1 + 2 * v}, TileCell{2 + 2 * v}};
    rocks.variations.push_back(b);
  }
  // Without this the first lookup would load the stamps file and clear the list set on the next
  // line.
  t.app.mapObjects->stampLibrary.loaded = true;
  t.app.mapObjects->stampLibrary.list = {rocks};
  struct Case {
    int32_t x, y;
    uint32_t seed;
  };
  // The repeated first case checks that the same seed and cell give the same variation; the third
  // changes only the seed. At (38, 29) the stamp fills the last two columns of the last row.
  const Case cases[] = {{5, 7, 1}, {5, 7, 1}, {5, 7, 2}, {0, 0, 1}, {20, 3, 9}, {38, 29, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " seed " + std::to_string(c.seed));
    t.cells().Reset(40, 30);
    t.app.strokes->edit.randomTileCounter = c.seed;
    ASSERT_TRUE(t.Run("map.set stamp=Rocks x=" + std::to_string(c.x) + " y=" + std::to_string(c.y)).ok);
    // Variation v starts with tile 1 + 2v: variation 2 paints tile 5 here and tile 6 to its right.
    const int32_t first = 1 + 2 * int32_t(Expected(c.seed, uint32_t(c.x), uint32_t(c.y)));
    EXPECT_EQ(t.cells().At(c.x, c.y).tile, first);
    if (c.x + 1 < 40) { EXPECT_EQ(t.cells().At(c.x + 1, c.y).tile, first + 1); }
    EXPECT_EQ(t.app.strokes->edit.randomTileCounter, c.seed + 1);  // the command moves the seed on
  }

  // Painted with the mouse: the stroke takes the variation of the pressed cell.
  ASSERT_TRUE(t.Run("tiles.stamp_use name=Rocks").ok);
  for (uint32_t seed : {1u, 2u, 3u}) {
    t.cells().Reset(40, 30);
    // Set again before each stroke, because the end of a stroke moves the counter on by one.
    t.app.strokes->edit.randomTileCounter = seed;
    // The press is given in pixels: (100, 36) is the middle of cell (12, 4) with 8 x 8 cells.
    t.app.strokes->PressTool(t.app.workspace.activeView, 12 * 8 + 4, 4 * 8 + 4, false);
    t.app.strokes->ReleaseTool();
    EXPECT_EQ(t.cells().At(12, 4).tile, 1 + 2 * int32_t(Expected(seed, 12, 4))) << "seed " << seed;
  }
}

const std::string kJudge = std::string(QRL_SOURCE_DIR) + "/app/tests/stamps_json_check.py";

// The arguments go through the shell, so callers put paths in single quotes. When Python can't be
// run the result is an empty text, and the callers' own checks then fail.
std::string RunPython(const std::string& args) {
  std::string out;
  if (FILE* pipe = popen(("/usr/bin/python3 " + kJudge + " " + args).c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

TEST(StampsFile, PythonReadsWhatWeWriteAndWeWriteBackWhatPythonWrites) {
  StampApp t;
  // Ours, judged by Python.
  t.Fill(0, 0, 3, 2, 1);
  // The largest 32-bit tile number and, on the next line, a cell of -1 test both ends of what a
  // cell's tile can be.
  t.cells().Set(1, 1, TileCell{2147483647, 1, 1, 255, 1, 1, 255});
  t.cells().Set(2, 0, TileCell{-1});
  ASSERT_TRUE(t.Run("map.brush x=0 y=0 w=3 h=2").ok);
  // One entry for each of the six cells: the third, at (2, 0), is the cell of -1 and is marked as
  // skipped.
  t.app.strokes->edit.tileBrush.skipMask = {0, 0, 1, 0, 0, 0};
  t.app.strokes->edit.tileBrush.staggerParity = 1;
  ASSERT_TRUE(t.Run(cmd::FormatLine("tiles.stamp_save", {{"name", "Rock \"big\" \xC3\xA9"}})).ok);
  ASSERT_TRUE(t.Run("map.brush x=0 y=0").ok);
  ASSERT_TRUE(t.Run(cmd::FormatLine("tiles.stamp_add_variation", {{"name", "Rock \"big\" \xC3\xA9"}})).ok);
  // Put into the list directly, because the name holds a line feed, a tab and a control byte that
  // the writer has to escape.
  t.app.mapObjects->stampLibrary.list.push_back(Stamp{"line\nfeed\ttab\x01", {TileBrush{}}});
  std::string message;
  ASSERT_TRUE(t.app.mapObjects->SaveStamps(message));
  json::Value verdict;
  const std::string out = RunPython("check '" + t.File().string() + "'");
  ASSERT_TRUE(json::Parse(out, verdict)) << out;
  EXPECT_TRUE(verdict.GetBool("ok", false)) << out;
  // The variations are the 3 x 2 brush, the 1 x 1 brush and the default brush pushed by hand;
  // their cells add up to 6 + 1 + 1 = 8.
  EXPECT_EQ(verdict.GetNumber("variations", 0), 3);
  EXPECT_EQ(verdict.GetNumber("cells", 0), 8);

  // Python's, read and written back byte for byte.
  const fs::path theirs = t.folder / "theirs.json";
  RunPython("make '" + theirs.string() + "'");
  const std::string text = ReadAll(theirs);
  ASSERT_FALSE(text.empty());
  fs::copy_file(theirs, t.File(), fs::copy_options::overwrite_existing);
  // Called directly because the list is already loaded, and a lookup wouldn't read the file a
  // second time.
  t.app.mapObjects->LoadStamps();
  ASSERT_EQ(t.app.mapObjects->stampLibrary.list.size(), 3u);
  EXPECT_EQ(t.app.mapObjects->stampLibrary.list[0].name, "Rock \"big\"\nline\\ end");
  EXPECT_EQ(t.app.mapObjects->stampLibrary.list[1].name, "Gr\xC3\xBCne B\xC3\xA4ume \xE2\x9C\x93 \x01\t\r");
  EXPECT_TRUE(t.app.mapObjects->SaveStamps(message));
  // Equal bytes need the same key order, spacing and escapes from both writers, not just the same
  // values.
  EXPECT_EQ(ReadAll(t.File()), text);
}

TEST(StampsFile, WhatCannotBeReadIsKeptAndSaid) {
  struct Case {
    const char* what;
    std::string text;       // "" with `size`: a sparse file of that size
    uint64_t size;
    size_t stampsRead;
    const char* note;
  };
  const std::string good = "{ \"stamps\": [ { \"name\": \"A\", \"variations\": [ { \"w\": 1, \"h\": 1, \"cells\": [ -1 ] } ] } ] }";
  // In "part bad" the second variation claims 2 x 2 cells and lists none, so it is left out while
  // stamp A stays with its first: one stamp read, one thing skipped. The last two cases have no
  // note, and there nothing may be moved aside.
  const Case cases[] = {
      {"damaged", "{ \"stamps\": [ { \"name\": \"A\", \"vari", 0, 0,
       "stamps.json isn't a stamps file that can be read, so there are no stamps this run; it is kept as it is."},
      {"not stamps", "[1, 2, 3]", 0, 0,
       "stamps.json isn't a stamps file that can be read, so there are no stamps this run; it is kept as it is."},
      {"100 MB", "", 100ull << 20, 0, "stamps.json is larger than 32 MB, so it wasn't read; it is kept as it is."},
      {"part bad",
       "{ \"stamps\": [ { \"name\": \"A\", \"variations\": [ { \"w\": 1, \"h\": 1, \"cells\": [ -1 ] }, "
       "{ \"w\": 2, \"h\": 2, \"cells\": [] } ] } ] }",
       0, 1, "1 stamp or variation in stamps.json couldn't be read and were left out; the file is kept as it is."},
      {"good", good, 0, 1, ""},
      {"empty", "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case. The folder's name is the same each time, but the previous app has
    // removed it by the end of its round.
    StampApp t;
    if (c.size > 0) {
      WriteAll(t.File(), "");
      fs::resize_file(t.File(), c.size);
    } else {
      WriteAll(t.File(), c.text);
    }
    const std::string before = c.size > 0 ? std::string() : ReadAll(t.File());
    // The first command that needs the list, so this is where the file written above is read.
    EXPECT_EQ(t.Run("tiles.stamps").ok, true);
    EXPECT_EQ(t.app.mapObjects->stampLibrary.list.size(), c.stampsRead);
    EXPECT_EQ(t.app.mapObjects->stampLibrary.readNote, c.note);
    if (*c.note) { EXPECT_EQ(t.app.shell.status.text, c.note); }

    // Saving a stamp never writes over what wasn't read: it moves aside first.
    ASSERT_TRUE(t.Run("map.brush x=0 y=0").ok);
    const cmd::Result saved = t.Run("tiles.stamp_save name=New");
    ASSERT_TRUE(saved.ok) << saved.message;
    const fs::path kept = UserDataDir() / "stamps.unread.json";
    if (*c.note) {
      EXPECT_EQ(saved.message, "Stamp \"New\", 1 x 1. The old stamps.json is kept as \"stamps.unread.json\".");
      ASSERT_TRUE(fs::exists(kept));
      if (c.size > 0)
        EXPECT_EQ(fs::file_size(kept), c.size);
      else
        EXPECT_EQ(ReadAll(kept), before);
    } else {
      EXPECT_EQ(saved.message, "Stamp \"New\", 1 x 1.");
      EXPECT_FALSE(fs::exists(kept));
    }
    std::vector<Stamp> now;
    ASSERT_TRUE(StampsFromJson(ReadAll(t.File()), now));
    // The stamps that were read and the new one: two for "part bad" and "good", one for the
    // others.
    EXPECT_EQ(now.size(), c.stampsRead + 1);
    if (*c.note) {
      // The listing ends with readNote, which the save has changed from why the file wasn't read
      // to where it is kept. The text after the last line feed is that note.
      EXPECT_EQ(t.Run("tiles.stamps").message.substr(t.Run("tiles.stamps").message.rfind('\n') + 1),
                "The stamps.json that couldn't be read whole is kept as \"stamps.unread.json\".");
    }
    // The next save writes the file in place of the new one: nothing more moves aside.
    ASSERT_TRUE(t.Run("tiles.stamp_save name=Newer").ok);
    // A second kept file would appear here if keepOldFile were still set after the first save.
    EXPECT_FALSE(fs::exists(UserDataDir() / "stamps.unread-2.json"));
  }
}

TEST(StampsFile, AFailedWriteKeepsTheListAndTheFile) {
  StampApp t;
  t.app.mapObjects->stampLibrary.loaded = true;
  // A user-data folder that cannot be made: a file stands where it would be.
  const fs::path blocked = t.folder / "blocked";
  WriteAll(blocked, "x");
  // The data folder now lies below a plain file, so it can't be created and the write has to fail.
  // The destructor restores the variable as usual.
  setenv("XDG_DATA_HOME", blocked.c_str(), 1);
  ASSERT_TRUE(t.Run("map.brush x=0 y=0").ok);
  const cmd::Result r = t.Run("tiles.stamp_save name=Kept");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "stamps.json couldn't be written.");
  ASSERT_EQ(t.app.mapObjects->stampLibrary.list.size(), 1u);  // the list keeps its change
  EXPECT_EQ(ReadAll(blocked), "x");
}

TEST(StampsFile, AStampOfAnotherTileSetSaysWhatWontShow) {
  StampApp t;
  TileBrush far;
  // The tile set has tiles 0 to 23, so tile 50 is beyond it; the default brush of "Near" gets no
  // such note.
  far.cells = {TileCell{50}};
  t.app.mapObjects->stampLibrary.loaded = true;
  t.app.mapObjects->stampLibrary.list = {Stamp{"Far", {far}}, Stamp{"Near", {TileBrush{}}}};
  ASSERT_TRUE(t.Run("tiles.stamp_use name=Far").ok);
  EXPECT_EQ(t.app.shell.status.text,
            "Brush: the stamp \"Far\". The stamp uses tiles up to 50 but this map's tile set has 24: those cells get no "
            "picture.");
  ASSERT_TRUE(t.Run("tiles.stamp_use name=Near").ok);
  EXPECT_EQ(t.app.shell.status.text, "Brush: the stamp \"Near\".");
  // The tile set closed: the stamp still paints its numbers.
  t.map->map->tileSet = TileSetHandle(12345);
  ASSERT_TRUE(t.Run("tiles.stamp_use name=Far").ok);
  EXPECT_EQ(t.app.shell.status.text,
            "Brush: the stamp \"Far\". This map's tile set isn't open: the stamp paints its tile numbers, shown once "
            "the tile set is.");
  ASSERT_TRUE(t.Run("map.set stamp=Far x=3 y=4").ok);
  // The cell stores the tile number itself, so it can be painted without the tile set that draws
  // it.
  EXPECT_EQ(t.cells().At(3, 4).tile, 50);
}

}  // namespace
}  // namespace stamps_test
}  // namespace qrl
