// The tile-set maker on a headless App: the report's figures and texts, the
// dialog's rules, the job from a view's picture and from a picture file with
// its result opened as canvases, refusals of bad input, Cancel, a map drawn
// as one picture, and RGBA matched to a view's colours.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/maps/maps_module.h"
#include "app/tests/headless_app.h"
#include "app/tilesets/tile_set_maker.h"
#include "commands/command_line.h"
#include "document/picture_import.h"
#include "document/map_picture.h"
#include "document/tests/test_pictures.h"
#include "app/tilesets/tilesets_module.h"
#include "base/tests/wait_until.h"

namespace qrl {
namespace tile_set_maker_test {
namespace {

namespace fs = std::filesystem;

// ---- The report ----------------------------------------------------------------

// A result of `cells` cells in one row and `tiles` tiles of 8 x 8 colour 0.
TileSetResult ResultOf(int32_t cells, int32_t tiles) {
  // Each cell names tile 0 and the tiles are identical, so a report made from this can only get
  // its reuse figures from the counts: 1000 cells and 250 tiles read as 75.0% reused.
  TileSetResult r;
  r.tiles.assign(size_t(tiles), std::vector<uint8_t>(64, 0));
  r.cellCount = cells;
  r.map.width = cells;
  r.map.height = 1;
  r.map.cells.assign(size_t(cells), TileCell{0});
  return r;
}

// Finds the value of the row with this label. Labels can repeat, so `which` skips earlier matches:
// 0 takes the first "Map" row, 1 the second.
std::string Row(const TileSetReport& report, const std::string& label, int which = 0) {
  // The && stops at a different label, so `which` counts down only on rows that match.
  for (const auto& [l, v] : report.rows)
    if (l == label && which-- == 0) return v;
  // A stand-out text instead of a failure lets a test also check that a row is absent.
  return "(none)";
}

TEST(TileSetReport, FiguresAndTextsOfTheExamples) {
  TileSetReportInput in;
  in.sourceWidth = 8;
  in.sourceHeight = 8;
  TileSetResult one = ResultOf(1, 1);
  in.result = &one;
  TileSetReport r = MakeTileSetReport(in);
  // rfind with position 0 tests the start of the text only, so the rest of the summary is free to
  // change.
  EXPECT_EQ(r.summary.rfind("1 cell became 1 tile: 0% reused, ", 0), 0u) << r.summary;

  // Reuse is (cells - tiles) / cells: 20000 - 16383 = 3617, or 18.1%. The last two cases sit on
  // either side of the switch in cell size: 16,382 tiles still take 2 bytes a cell (40000 / 1024 =
  // 39.1 KB), 16,383 take 4 (80000 / 1024 = 78.1 KB).
  const struct {
    int32_t cells, tiles;
    const char* reused;
    int64_t mapBytes;
    const char* mapRow;
  } cases[] = {
      {1000, 250, "75.0% of the cells needed no new tile", 2000, "2,000 bytes (16-bit cells)"},
      {1000, 333, "66.7% of the cells needed no new tile", 2000, "2,000 bytes (16-bit cells)"},
      {20000, 16383, "18.1% of the cells needed no new tile", 80000, "78.1 KB (32-bit cells)"},
      {20000, 16382, "18.1% of the cells needed no new tile", 40000, "39.1 KB (16-bit cells)"},
  };
  for (const auto& c : cases) {
    // `in` holds only a pointer to this local, so the report has to be made within the same pass;
    // `in.result` is pointed at `six` before it is used again after the loop.
    TileSetResult result = ResultOf(c.cells, c.tiles);
    in.result = &result;
    r = MakeTileSetReport(in);
    EXPECT_EQ(Row(r, "Reused in all"), c.reused) << c.tiles;
    EXPECT_EQ(r.mapBytes, c.mapBytes) << c.tiles;
    EXPECT_EQ(Row(r, "Map", 1), c.mapRow) << c.tiles;
  }

  // Sizes stay in bytes below 10 x 1024 and in KB below 10 x 1024 x 1024, so a unit starts at 10.0
  // and not at 1.0.
  EXPECT_EQ(FormatByteSize(10239), "10,239 bytes");
  EXPECT_EQ(FormatByteSize(10240), "10.0 KB");
  EXPECT_EQ(FormatByteSize(10485760), "10.0 MB");
  EXPECT_EQ(GroupThousands(1234567), "1,234,567");
  // Percentages round to one decimal, and a result of exactly 0 or 100 drops it: 99.96 rounds to
  // 100.0 and reads "100%", while 75.0% above keeps its decimal.
  EXPECT_EQ(FormatPercent(99.96), "100%");
  EXPECT_EQ(FormatPercent(0.04), "0%");
  EXPECT_EQ(FormatPercent(66.66), "66.7%");

  // Colour numbers 0 to 5 without banks: 3 bits a pixel, 6 colours of 2 bytes.
  TileSetResult six = ResultOf(4, 2);
  // One pixel is enough, since the highest number sets both figures. Numbers 1 to 4 count although
  // no pixel has them: 5 + 1 = 6 colours.
  six.tiles[1][10] = 5;
  in.result = &six;
  r = MakeTileSetReport(in);
  EXPECT_EQ(r.bitsPerPixel, 3);
  EXPECT_EQ(r.paletteBytes, 12);
  EXPECT_EQ(Row(r, "Palette"), "12 bytes (2 bytes a colour)");

  // The time has three forms: a fixed phrase below 0.1 seconds, whole seconds for 12.4, and no row
  // at all for 0.
  in.seconds = 0.05;
  EXPECT_EQ(Row(MakeTileSetReport(in), "Time"), "under 0.1 seconds");
  in.seconds = 12.4;
  EXPECT_EQ(Row(MakeTileSetReport(in), "Time"), "12 seconds");
  in.seconds = 0;
  EXPECT_EQ(Row(MakeTileSetReport(in), "Time"), "(none)");

  // A null result is allowed and gives a report without rows.
  in.result = nullptr;
  EXPECT_TRUE(MakeTileSetReport(in).rows.empty());
}

// The line leaves out each part whose count is 0, and writes counts without the thousands comma
// that the report's rows use (1200, not 1,200).
TEST(TileSetReport, StatusLineNamesWhatApplies) {
  TileSetJobInput input;
  TileSetJobOutput output;
  output.result = ResultOf(1200, 85);
  output.result.exact = 300;
  output.result.mirrored = 20;
  EXPECT_EQ(TileSetStatusLine(input, output), "1200 cells became 85 tiles. 300 repeated exactly. 20 mirrored.");
  // Assigning a whole new result also drops the exact and mirrored counts set above, which is why
  // neither appears in the second text.
  output.result = ResultOf(4, 1);
  output.result.bankCount = 2;
  output.result.otherBank = 3;
  EXPECT_EQ(TileSetStatusLine(input, output), "4 cells became 1 tile. 2 palette banks, 3 shared in other colours.");
}

// ---- The dialog's rules ---------------------------------------------------------

TEST(TileSetDialog, PresetsLimitsAndTheSettingsGiven) {
  TileSetDialogState d;
  d.ChoosePreset(2);  // Mega Drive
  EXPECT_EQ(d.tileWidth, 8);
  EXPECT_EQ(d.coloursPerPalette, 16);
  EXPECT_EQ(d.mostPalettes, 4);
  EXPECT_EQ(d.redBits, 3);
  EXPECT_EQ(d.colourZero, 0);
  // 4096 / 100 is 40 in whole numbers, below both the 200 asked for and the ceiling of 256, so 40
  // palettes remain.
  d.coloursPerPalette = 100;
  d.mostPalettes = 200;
  d.HoldPalettes();
  EXPECT_EQ(d.mostPalettes, 40);
  // 256 / 100 in whole numbers: a third bank of 100 would run past colour 255.
  d.coloursPerBank = 100;
  EXPECT_EQ(d.MostBanksLimit(), 2);

  // An 8 x 16 tile can't be turned onto itself, so the job's setting is off while the dialog's
  // `turned` stays true. Making the tile square again brings the sharing back without another
  // click.
  d.tileWidth = 8;
  d.tileHeight = 16;
  d.turned = true;
  EXPECT_FALSE(TileSetSettingsFrom(d).shareTurned);
  d.tileHeight = 8;
  EXPECT_TRUE(TileSetSettingsFrom(d).shareTurned);
  // One 4096 x 4096 picture holds 512 x 512 tiles of 8 x 8, which is 262,144.
  EXPECT_EQ(TileSetSettingsFrom(d).tileLimit, 262144u);
  // nearPixels already holds its default 2 here, but counts for nothing until nearlySame is on.
  // The 9 set next is then held to the top of the range, 4.
  EXPECT_EQ(TileSetSettingsFrom(d).nearMatchPixels, 0);
  d.nearlySame = true;
  d.nearPixels = 9;
  EXPECT_EQ(TileSetSettingsFrom(d).nearMatchPixels, 4);

  // Both sides are within 65,535 here, so it is the cell count that refuses: 8192 x 8192 is
  // 67,108,864. With 2 x 2 tiles the map is 4096 x 4096, exactly the 16,777,216 allowed, and
  // passes.
  EXPECT_EQ(TileSetMapSizeRefusal(8192, 8192, 1, 1),
            "That would be a map of 8192 x 8192 tiles, more than fits in map memory (16777216 cells). Try bigger "
            "tiles.");
  EXPECT_EQ(TileSetMapSizeRefusal(8192, 8192, 2, 2), "");
}

// ---- The job --------------------------------------------------------------------

const std::vector<Rgb> kColours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// A headless App whose messages are collected instead of shown, so that a test can check for both
// their text and their absence. The hook captures `this`, so a MakerApp has to stay where it was
// constructed.
struct MakerApp : testing::HeadlessApp {
  std::vector<std::string> warnings;
  MakerApp() : testing::HeadlessApp(testing::NoSettingsNoCanvas()) {
    app.shell.hooks.showMessage = [this](MessageKind, const std::string& caption, const std::string& text) {
      warnings.push_back(caption + ": " + text);
    };
  }
  // Runs the frame's job step until the job has ended.
  void FinishJob() {
    // With no job running this is over at once, so it can also follow a call that may not have
    // started one. Otherwise the job's step is repeated until it reports the end.
    testing::WaitUntil([&] { return !app.lifeCycle->jobs.job || app.lifeCycle->jobs.FinishJob(app); },
                       std::chrono::milliseconds(10));
  }
  // The first session of that name, or null. The workspace keeps ownership, so the pointer is good
  // only while the session stays open.
  Session* Named(const std::string& name) {
    for (auto& s : app.workspace.sessions)
      if (s->name == name) return s.get();
    return nullptr;
  }
};

// A 34 x 16 level of 8 x 8 tiles: a pattern, its mirror image, a plain
// tile, repeats, and a ragged edge 2 pixels wide.
std::unique_ptr<Document> Level() {
  auto d = testing::PalettePicture(34, 16, kColours);
  std::vector<uint8_t>& p = d->layers[0].pixels;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 34; ++x) {
      // Column 4 holds only x 32 and 33, which gives the ragged edge.
      const int cx = x / 8, tx = x % 8, ty = y % 8;
      uint8_t v = 4;
      // The pattern is a diagonal split that isn't symmetric, so its mirror image is a different
      // tile: red where tx < ty, green on the diagonal and right of it.
      if (cx == 0 || cx == 2) v = uint8_t(tx < ty ? 1 : 2);
      if (cx == 1) v = uint8_t(7 - tx < ty ? 1 : 2);  // the mirror image
      // Only the lower cell of column 3 turns blue; the upper one stays white, so the two are
      // different tiles.
      if (y >= 8 && cx == 3) v = 3;
      p[size_t(y) * 34 + size_t(x)] = v;
    }
  return d;
}

TEST(TileSetJob, MakesTheTileSetAndAMapThatFlattensBackToThePicture) {
  MakerApp t;
  t.Open(Level());
  t.session->name = "level";
  TileSetDialogState d;
  std::string refusal;
  ASSERT_TRUE(t.app.tilesets->StartTileSet(d, nullptr, refusal));
  t.FinishJob();
  ASSERT_TRUE(t.warnings.empty()) << t.warnings.front();

  Session* tiles = t.Named("level tiles");
  Session* map = t.Named("level tiles map");
  ASSERT_NE(tiles, nullptr);
  ASSERT_NE(map, nullptr);
  // Tiles: the pattern, plain white, the ragged edge and plain blue.
  EXPECT_EQ(tiles->picture->madeWith.width, 5);
  // 34 pixels need 5 columns of 8, the last one partly filled, and 16 need 2 rows: 10 cells.
  EXPECT_EQ(tiles->picture->madeWith.height, 2);
  EXPECT_TRUE(tiles->gridShown);
  EXPECT_EQ(tiles->gridWidth, 8);
  // The four tiles lie side by side in a single row.
  EXPECT_EQ(tiles->Head().width, 4 * 8);
  // The counts add up to the 10 cells: 4 new tiles, 4 exact repeats (the pattern three more times,
  // the edge once more) and the 2 mirrored cells of column 1. So 6 of 10 are reused, the 60.0%
  // below.
  EXPECT_EQ(t.app.shell.status.text, "10 cells became 4 tiles. 4 repeated exactly. 2 mirrored.");
  ASSERT_NE(t.app.tilesets->maker.report, nullptr);
  EXPECT_EQ(t.app.tilesets->maker.report->summary.rfind("10 cells became 4 tiles: 60.0% reused", 0), 0u)
      << t.app.tilesets->maker.report->summary;
  EXPECT_EQ(Row(*t.app.tilesets->maker.report, "Mirrored"), "2 (20.0%)");

  // The map drawn from the tile set is the picture again.
  ASSERT_TRUE(map->Kind().Has(ContentPart::Map));
  // The sheets point into `store`, so it has to outlive the flattening.
  std::vector<std::vector<uint8_t>> store;
  const std::vector<LayerSheet> sheets = t.app.maps->FlattenLayerSheets(*map, store);
  std::vector<uint8_t> flat;
  // Drawn at 34 x 16 and not at the map's full 40 x 16, so what fills up the edge tiles stays out
  // of the comparison.
  FlattenMapLayers(map->map->GatheredLayers(), 34, 16, sheets, tiles->Head().seeThrough, flat);
  Session* level = t.Named("level");
  // This compares colour numbers, which is stricter than comparing the colours they show.
  EXPECT_EQ(flat, level->document->layers[0].pixels);
}

TEST(TileSetJob, RefusesAMapTooLargeAndTileSizesOutOfRange) {
  MakerApp t;
  t.Open(testing::PalettePicture(8192, 8192, kColours));
  TileSetDialogState d;
  d.tileWidth = d.tileHeight = 1;
  std::string refusal;
  EXPECT_FALSE(t.app.tilesets->StartTileSet(d, nullptr, refusal));
  // The refusal has to reach the user as exactly one message and leave no job behind.
  EXPECT_EQ(t.warnings.size(), 1u);
  EXPECT_EQ(t.app.lifeCycle->jobs.job, nullptr);
  // One value below the range and one above it. 1024 is still a valid size for tiles.grid, but not
  // for a tile set.
  for (const char* line : {"tiles.make_set tile_width=0", "tiles.make_set tile_height=1024"}) {
    const cmd::Result r = t.app.commands.registry.RunLine(line);
    EXPECT_FALSE(r.ok) << line;
    EXPECT_NE(r.message.find("should be 1 to 256"), std::string::npos) << r.message;
  }
  EXPECT_EQ(t.app.lifeCycle->jobs.job, nullptr);
}

TEST(TileSetJob, CancelOpensNothing) {
  MakerApp t;
  auto picture = testing::PalettePicture(2048, 2048, kColours);
  // 7919 leaves 4 when divided by 5, so the numbers run 0, 4, 3, 2, 1 and repeat, each a valid
  // index into kColours.
  for (size_t i = 0; i < picture->layers[0].pixels.size(); ++i) picture->layers[0].pixels[i] = uint8_t((i * 7919) % 5);
  t.Open(std::move(picture));
  // Counted after the picture is opened, so that only canvases opened by the job could change it.
  const size_t before = t.app.workspace.sessions.size();
  TileSetDialogState d;
  d.fit = true;
  d.fitCount = 100;
  std::string refusal;
  ASSERT_TRUE(t.app.tilesets->StartTileSet(d, nullptr, refusal));
  // The stop is asked for before the first FinishJob, so the step that opens the canvases hasn't
  // run yet.
  t.app.lifeCycle->jobs.AskStop();
  t.FinishJob();
  EXPECT_EQ(t.app.workspace.sessions.size(), before);
  EXPECT_EQ(t.app.tilesets->maker.report, nullptr);
  EXPECT_EQ(t.app.shell.status.text, "Cancelled.");
}

// A binary PPM of width x height distinct colours.
fs::path WritePpm(const fs::path& folder, int width, int height) {
  fs::create_directories(folder);
  const fs::path path = folder / "many.ppm";
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  // Red and green together spell out i, so colours stay distinct up to 65,536 pixels: pixel 299 is
  // (43, 1, 40).
  for (int i = 0; i < width * height; ++i) out.put(char(i % 256)).put(char(i / 256)).put(char(40));
  return path;
}

TEST(TileSetFromFile, OpensTheDialogByTheColourCountAndMakesTheSet) {
  const fs::path folder = fs::temp_directory_path() / ("qrl_tileset_file_" + std::to_string(::getpid()));
  // 300 colours don't fit one palette of 256, so the dialog should start with a palette a tile;
  // 200 fit, so it starts with one palette.
  for (const auto& [w, h, perTile] : {std::tuple{20, 15, true}, std::tuple{20, 10, false}}) {
    // A new App for each size keeps the first pass's dialog settings out of the second.
    MakerApp t;
    const fs::path path = WritePpm(folder, w, h);
    t.app.tilesets->TilesFromFile(path.string());
    t.FinishJob();
    const TileSetDialogState& d = t.app.tilesets->maker.dialog;
    ASSERT_TRUE(d.openRequest);
    ASSERT_TRUE(d.fromFile && d.file);
    EXPECT_EQ(d.file->colourCount, w * h);
    EXPECT_EQ(d.file->name, "many");
    EXPECT_EQ(d.paletteMode, perTile ? 1 : 0) << w * h;
    // Make, as the dialog's button does, with no canvas open.
    ASSERT_TRUE(t.app.tilesets->MakeTileSetFromDialog());
    // The dialog lets go of the picture as soon as the making starts, so it isn't held after that.
    EXPECT_FALSE(t.app.tilesets->maker.dialog.file);
    t.FinishJob();
    ASSERT_TRUE(t.warnings.empty()) << t.warnings.front();
    Session* tiles = t.Named("many tiles");
    ASSERT_NE(tiles, nullptr);
    // Both sizes give the same cells: 20 pixels need 3 columns of 8, and 15 or 10 need 2 rows.
    EXPECT_EQ(tiles->picture->madeWith.width, 3);
    EXPECT_EQ(tiles->picture->madeWith.height, 2);
    EXPECT_EQ(Row(*t.app.tilesets->maker.report, "Palettes") != "(none)", perTile);
  }
  MakerApp t;
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(folder / "notes.xyz") << "not a picture";
  t.app.tilesets->TilesFromFile((folder / "notes.xyz").string());
  t.FinishJob();
  ASSERT_EQ(t.warnings.size(), 1u);
  EXPECT_EQ(t.warnings[0], "Couldn't read the picture: Quorel can't read that kind of picture.");
  EXPECT_FALSE(t.app.tilesets->maker.dialog.openRequest);
  fs::remove_all(folder);
}

TEST(TileSetCommands, MakeSetGridAndMapToPictureThroughTheRegistry) {
  MakerApp t;
  EXPECT_FALSE(t.app.commands.registry.RunLine("tiles.make_set").ok);  // nothing in front
  t.Open(Level());
  t.session->name = "level";
  EXPECT_EQ(t.app.commands.registry.RunLine("tiles.grid width=2000 height=8").message.find("should be 1 to 1024") !=
                std::string::npos,
            true);
  cmd::Result grid = t.app.commands.registry.RunLine("tiles.grid width=24 height=21");
  EXPECT_EQ(grid.message, "Tile grid 24 x 21, shown.");
  EXPECT_TRUE(t.session->gridShown);
  // Level() has 4 different tiles, so fit=2 forces a real reduction: 2 tiles for 10 cells is the
  // 20.0% below.
  ASSERT_TRUE(t.app.commands.registry.RunLine("tiles.make_set tile_width=8 tile_height=8 fit=2").ok);
  t.FinishJob();
  Session* tiles = t.Named("level tiles");
  ASSERT_NE(tiles, nullptr);
  EXPECT_EQ(Row(*t.app.tilesets->maker.report, "Different tiles"), "2 (20.0% of the cells)");
  Session* map = t.Named("level tiles map");
  ASSERT_NE(map, nullptr);
  // map.to_picture is given no name and works on the canvas in front, so the new map has to be the
  // active one.
  ASSERT_EQ(t.app.ActiveSession(), map);
  ASSERT_TRUE(t.app.commands.registry.RunLine("map.to_picture").ok);
  t.FinishJob();
  EXPECT_NE(t.Named("level tiles map picture"), nullptr);
  // A file that can't be read fails in the command's own result, without a job to wait for.
  EXPECT_FALSE(t.app.commands.registry.RunLine("tiles.make_set path=/nonexistent/level.png").ok);
}

// ---- A map as one picture, and matching ---------------------------------------------

// A 32 x 16 map of 4 x 2 cells of 8 x 8 on the tile set, every cell tile 1,
// opened as the active canvas.
Session* OpenMapOf(MakerApp& t, const Session& tiles) {
  Session* map = t.Open(testing::PalettePicture(32, 16, kColours));
  map->SetKind(MapContent());
  // The map refers to the tile canvas by its handle, so pixels painted there later still show in
  // the map's picture.
  map->map->tileSet = tiles.tileSetHandle;
  TileMap& grid = map->map->liveMap;
  grid.tileWidth = grid.tileHeight = 8;
  // Reset makes the 4 x 2 cells, so it has to come before the loop that fills them.
  grid.Reset(4, 2);
  for (auto& c : grid.cells) c = TileCell{1};
  return map;
}

TEST(MapToPicture, RefusesTooLargeAndBanksPastColour255) {
  MakerApp t;
  t.Open(testing::PalettePicture(64, 16, kColours));
  Session* tiles = t.session;
  Session* map = OpenMapOf(t, *tiles);
  TileMap& grid = map->map->liveMap;
  // In banks of 16, bank 15 ends at 15 x 16 + 15 = 255, the last number a picture can hold; bank
  // 16 would start at 256.
  grid.cells[0].bank = 15;
  EXPECT_EQ(MapPictureRefusal(*map), "");
  grid.cells[0].bank = 16;
  EXPECT_NE(MapPictureRefusal(*map).find("more than 256 colours"), std::string::npos);
  grid.cells[0].bank = 0;
  // Only the head's width changes, not the cells: the check goes by the head. It is put back below
  // because the picture made next should be 32 wide.
  map->Head().width = 4097;
  EXPECT_EQ(MapPictureRefusal(*map),
            "This map is 4097 x 16 pixels: pictures can be up to 4096 x 4096. Export its tiles and map instead.");
  map->Head().width = 32;

  // The picture: tile 1 of the sheet (pixels 8..15 of its rows) in every cell.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) tiles->document->layers[0].pixels[size_t(y) * 64 + x] = uint8_t(x / 8 % 5);
  t.app.tilesets->CmdMapToPicture();
  t.FinishJob();
  Session* made = t.Named(map->DisplayName() + " picture");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->document->layers[0].name, "Map");
  EXPECT_EQ(made->Head().width, 32);
  for (uint8_t v : made->document->layers[0].pixels) ASSERT_EQ(v, 1);
  EXPECT_EQ(t.app.shell.status.text, "Made a picture of the map. It's a new, unsaved image.");
}

// With a path the picture goes straight to a PNG file: no job, no canvas, the
// colour numbers and colours the canvas made without a path holds.
TEST(MapToPicture, WritesThePngStraightToAFile) {
  const fs::path folder = fs::temp_directory_path() / ("qrl_map_picture_file_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  MakerApp t;
  t.Open(testing::PalettePicture(64, 16, kColours));
  Session* tiles = t.session;
  // The number changes with the row as well as the tile, so a wrong row or a wrong tile shows up
  // in the comparison: tile 2, row 4 is (2 + 4) % 5 = 1.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) tiles->document->layers[0].pixels[size_t(y) * 64 + x] = uint8_t((x / 8 + y) % 5);
  Session* map = OpenMapOf(t, *tiles);
  TileMap& grid = map->map->liveMap;
  for (size_t i = 0; i < grid.cells.size(); ++i) grid.cells[i] = TileCell{int32_t(i % 7)};
  grid.cells[3].flipX = 1;

  const size_t sessions = t.app.workspace.sessions.size();
  const fs::path png = folder / "level.png";
  const cmd::Result wrote = t.app.RunCommandLine(cmd::FormatLine("map.to_picture", {{"path", png.string()}}));
  ASSERT_TRUE(wrote.ok) << wrote.message;
  // The file is finished when the command returns, so no FinishJob is needed before it is read.
  EXPECT_EQ(t.app.lifeCycle->jobs.job, nullptr);
  EXPECT_EQ(t.app.workspace.sessions.size(), sessions);
  EXPECT_EQ(t.app.ActiveSession(), map);

  ASSERT_TRUE(t.app.RunCommandLine("map.to_picture").ok);
  t.FinishJob();
  Session* made = t.Named(map->DisplayName() + " picture");
  ASSERT_NE(made, nullptr);
  DecodedImage read;
  std::string error;
  ASSERT_TRUE(ReadPngPicture(png, read, error)) << error;
  // The colour numbers can be compared only if the PNG was written as a palette picture.
  ASSERT_TRUE(read.isPalette);
  EXPECT_EQ(read.width, 32);
  EXPECT_EQ(read.indices, made->document->layers[0].pixels);
  // Checked first, as the loop below indexes both palettes up to this size.
  ASSERT_GE(made->Head().palettes[0].colours.size(), kColours.size());
  for (size_t i = 0; i < kColours.size(); ++i) EXPECT_EQ(read.palette[i], made->Head().palettes[0].colours[i]);

  // Refusals name the problem and write nothing.
  struct Refusal {
    const char* name;
    fs::path path;
    // The head's width while the case runs; 32 is the map's real width.
    int32_t mapWidth;
    std::string message;  // empty: any sentence
  } refusals[] = {
      {"not a PNG", folder / "level.bmp", 32, "map.to_picture writes PNG files: give a path ending in .png."},
      {"map too large", folder / "big.png", 4097,
       "This map is 4097 x 16 pixels: pictures can be up to 4096 x 4096. Export its tiles and map instead."},
      {"no such folder", folder / "missing" / "level.png", 32, ""},
  };
  t.app.workspace.MakeActive(t.view);  // the map's view again
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    map->Head().width = r.mapWidth;
    const cmd::Result result = t.app.RunCommandLine(cmd::FormatLine("map.to_picture", {{"path", r.path.string()}}));
    // Put back before the checks, so one case can't affect the next.
    map->Head().width = 32;
    EXPECT_FALSE(result.ok);
    // The reason for a missing folder isn't pinned to a wording; it only has to be given.
    if (r.message.empty()) {
      EXPECT_FALSE(result.message.empty());
    } else {
      EXPECT_EQ(result.message, r.message);
    }
    EXPECT_FALSE(fs::exists(r.path));
  }
  std::error_code ec;
  // With an error code, a failed clean-up doesn't throw and so can't fail the test.
  fs::remove_all(folder, ec);
}

// A layer drawn in its tile set's own colours shows in those colours in the
// picture too, above a layer in the map's colours.
TEST(MapToPicture, LayersInTheirOwnColoursKeepThem) {
  MakerApp t;
  t.Open(testing::PalettePicture(16, 8, kColours));
  Session* tiles = t.session;
  // The other tile set: its colour 1 is yellow, which the map's palette lacks.
  Session* other = t.Open(testing::PalettePicture(16, 8, {{0, 0, 0}, {255, 255, 0}}));
  // Paints tile 1 of both sheets, the one every cell uses. The other sheet's right half stays at
  // colour 0, which is see-through.
  for (int y = 0; y < 8; ++y)
    for (int x = 8; x < 16; ++x) {
      tiles->document->layers[0].pixels[size_t(y) * 16 + x] = 3;  // blue
      other->document->layers[0].pixels[size_t(y) * 16 + x] = uint8_t(x < 12 ? 1 : 0);
    }
  Session* map = t.Open(testing::PalettePicture(16, 8, kColours));
  map->SetKind(MapContent());
  map->map->tileSet = tiles->tileSetHandle;
  map->map->layers.resize(2);
  for (MapLayerInfo& layer : map->map->layers) {
    layer.map.tileWidth = layer.map.tileHeight = 8;
    layer.map.Reset(2, 1);
    for (auto& c : layer.map.cells) c = TileCell{1};
  }
  map->map->layers[1].ownColours = true;
  map->map->layers[1].tileSet = other->tileSetHandle;
  // The first layer's cells go into liveMap and its own record is left empty, while the second
  // layer keeps its cells in its record.
  map->map->liveMap = map->map->layers[0].map;
  map->map->layers[0].map = TileMap();
  t.app.tilesets->CmdMapToPicture();
  t.FinishJob();
  Session* made = t.Named(map->DisplayName() + " picture");
  ASSERT_NE(made, nullptr);
  const Document& d = *made->document;
  ASSERT_EQ(d.width, 16);
  const std::vector<Rgb>& colours = d.palettes[0].colours;
  // One row is enough, as every row of both sheets is alike.
  for (int x = 0; x < 16; ++x) {
    SCOPED_TRACE(x);
    const uint8_t v = d.layers[0].pixels[size_t(x)];
    ASSERT_LT(v, colours.size());
    // The own layer's yellow on the left of each tile, the blue below it
    // through its see-through right half.
    EXPECT_EQ(colours[v], (x % 8 < 4 ? Rgb{255, 255, 0} : Rgb{0, 0, 255}));
  }
}

TEST(MatchRgba, NearestShownColourAndSeeThrough) {
  MakerApp t;
  t.Open(testing::PalettePicture(4, 4, kColours));  // see-through colour 0 (black)
  // Alpha 127 counts as see-through and gives -1. The dark last pixel is closest to black, but
  // black is the see-through number and isn't offered. Red, green and blue are equally far from it
  // in plain RGB, so the 3 rests on the matcher's own measure or order.
  const std::vector<uint8_t> rgba = {250, 10, 0, 255, 250, 10, 0, 255, 0, 0, 0, 127, 5, 5, 5, 255};
  EXPECT_EQ(t.app.tilesets->MatchRgbaToViewPalette(rgba, 4, 1, t.view), (std::vector<int32_t>{1, 1, -1, 3}));
  // With only the see-through colour left there is nothing to match, so even opaque pixels give
  // -1.
  t.head().palettes[0].colours = {{0, 0, 0}};
  EXPECT_EQ(t.app.tilesets->MatchRgbaToViewPalette(rgba, 4, 1, t.view), (std::vector<int32_t>{-1, -1, -1, -1}));
}

}  // namespace
}  // namespace tile_set_maker_test
}  // namespace qrl
