// The export run on an App without a window: the readiness of rows for the
// picture in front, the run itself with its status line and warning boxes,
// Save as with an export extension, the hardware check's wait and the
// command file.export. Rows are found by their names in the export table;
// a row this build cannot write yet must say so instead.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_invoke.h"
#include "app/content_kind.h"
#include "app/exports/export_module.h"
#include "app/tests/headless_app.h"
#include "base/utf8.h"
#include "commands/command_line.h"
#include "commands/command_parts.h"
#include "document/colour_modes.h"
#include "document/tests/test_pictures.h"
#include "export/export_formats.h"
#include "formats/registry.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// A missing file gives no bytes, the same as an empty one, so callers check the size before they
// index into the result.
std::vector<uint8_t> ExportBytes(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The row is returned by reference into the export table, since the readiness cache goes by a
// row's address. A name that isn't found fails the test but still gives a valid, empty row, static
// so that the reference outlives the call.
const ExportFormat& ExportRowNamed(const std::string& name, const std::string& group = {}) {
  for (const ExportFormat& row : ExportFormats())
    if (name == row.name && (group.empty() || group == row.group)) return row;
  ADD_FAILURE() << "no export row " << name;
  static const ExportFormat none;
  return none;
}

// A palette picture with a few colours in a pattern, its frames of different
// lengths.
std::unique_ptr<Document> ExportPattern(int32_t width, int32_t height, int32_t frames) {
  auto d = testing::BlankPicture(width, height, 16);
  // Slots 1 to 7 in turn: pixel 0 gets 1, pixel 6 gets 7, pixel 7 gets 1 again. The pattern uses
  // neither slot 0 nor slots 8 to 15.
  for (size_t i = 0; i < d->layers[0].pixels.size(); ++i) d->layers[0].pixels[i] = uint8_t(1 + i % 7);
  while (d->FrameCount() < frames) d->AddFrame(d->FrameCount(), true);
  for (int32_t f = 0; f < d->FrameCount(); ++f) d->frames[size_t(f)].duration = 40 * (f + 1);
  return d;
}

// A headless App with every command, warnings and dialogs recorded, and a
// folder of its own for the files written.
struct ExportFixture : testing::HeadlessApp {
  fs::path dir;
  std::vector<std::string> warnings;  // "caption: text"
  std::vector<std::string> answers;   // save dialog answers, oldest first

  ExportFixture() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    // The process number keeps test programs running side by side apart, and the clock reading
    // keeps apart the fixtures of one process.
    dir = fs::temp_directory_path() / ("quorel_export_" + std::to_string(getpid()) + "_" +
                                       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    app.shell.hooks.showMessage = [this](App::MessageKind, const std::string& caption, const std::string& text) {
      warnings.push_back(caption + ": " + text);
    };
    app.shell.hooks.saveFileDialog = [this](const std::string&, const std::vector<FileType>&, const std::string&,
                                std::string& path) {
      // With no answer left, or an empty one, the dialog counts as cancelled. Each answer is used
      // once.
      if (answers.empty()) return false;
      path = answers.front();
      answers.erase(answers.begin());
      return !path.empty();
    };
  }
  // A 4 x 2 tile map in front, drawn from a 16 x 8 tile set (which it gives).
  Session* OpenTileMap() {
    // The tile set lives in a session of its own, which the map refers to by handle. The sizes fit
    // together: 16 x 8 pixels make 2 tiles, and the 32 x 16 picture is 4 x 2 cells of 8 x 8.
    Session* tiles = app.AddSession(ExportPattern(16, 8, 1));
    Open(ExportPattern(32, 16, 1));
    session->SetKind(MapContent());
    session->map->liveMap.Reset(4, 2);
    session->map->tileSet = tiles->tileSetHandle;
    return tiles;
  }
  ~ExportFixture() {
    // The error code form doesn't throw on a failed removal, which a destructor must not do.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Without a picture the three ways in answer differently: readiness gives a sentence,
// ExportWithFormat just returns false without a box, and the command reports failure.
TEST(ExportRun, WithNoPictureEveryRowSaysSoAndNothingIsWritten) {
  ExportFixture f;
  const std::vector<ExportFormat>& rows = ExportFormats();
  ASSERT_FALSE(rows.empty());
  for (size_t i = 0; i < rows.size(); ++i) {
    // Starts true to show that ExportReadiness clears it even on its earliest return.
    bool converts = true;
    EXPECT_EQ(f.app.exporting->ExportReadiness(rows[i], &converts), "No image open.") << rows[i].name;
    EXPECT_FALSE(converts);
  }
  EXPECT_FALSE(f.app.exporting->ExportWithFormat(ExportRowNamed("PNG"), f.dir / "a.png", false, false));
  EXPECT_TRUE(f.warnings.empty());
  EXPECT_FALSE(fs::exists(f.dir / "a.png"));
  const cmd::Result result = f.app.commands.registry.RunLine("file.export format=PNG path=" + PathToUtf8(f.dir / "b.png"));
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(fs::exists(f.dir / "b.png"));
}

// Asks the same row before and after a frame is added, so the second answer also shows that the
// cached first one was dropped.
TEST(ExportRun, ASheetOfFramesNeedsTwoFramesAndTheNextQuestionSeesTheNewOne) {
  ExportFixture f;
  f.Open(ExportPattern(8, 8, 1));
  const ExportFormat& sheet = ExportRowNamed("Frames as a sprite sheet (PNG)");
  // CheckExportRow looks at notYet before the frame count, so this one-frame picture gets that
  // text and not the one about frames.
  if (const char* notYet = sheet.notYet) {
    EXPECT_EQ(f.app.exporting->ExportReadiness(sheet, nullptr), notYet) << "a row not built yet says so first";
    GTEST_SKIP() << "the sprite sheet isn't written by this build";
  }
  bool converts = true;
  EXPECT_EQ(f.app.exporting->ExportReadiness(sheet, &converts), "The image has only one frame.");
  EXPECT_FALSE(converts);
  // No undo change is noted here: the new frame must reach the readiness stamp through the
  // document's own frame counter.
  f.doc().AddFrame(1, true);
  EXPECT_EQ(f.app.exporting->ExportReadiness(sheet, &converts), "");
  EXPECT_FALSE(converts);
}

TEST(ExportRun, CyclingNeedsARangeThatMoves) {
  ExportFixture f;
  f.Open(ExportPattern(8, 8, 1));
  const ExportFormat& row = ExportRowNamed("Colour cycling as GIF");
  if (row.notYet) GTEST_SKIP() << "the cycling GIF isn't written by this build";
  EXPECT_EQ(f.app.exporting->ExportReadiness(row, nullptr), "The palette has no colour cycling switched on.");
  CycleRange still;
  still.firstSlot = still.lastSlot = 3;  // one slot: nothing moves
  f.head().palettes[0].cycles.push_back(still);
  // The range was put straight into the palette, so the change is noted by hand. The undo's change
  // counter is part of the readiness stamp, and without it the kept answer could come back.
  f.undo().NoteChange();
  EXPECT_EQ(f.app.exporting->ExportReadiness(row, nullptr), "The palette has no colour cycling switched on.");
  // The still range remains in the list: one range with a loop longer than 0 is enough.
  CycleRange moving;
  moving.firstSlot = 1;
  moving.lastSlot = 5;
  f.head().palettes[0].cycles.push_back(moving);
  f.undo().NoteChange();
  EXPECT_EQ(f.app.exporting->ExportReadiness(row, nullptr), "");
}

TEST(ExportRun, ATrueColourPictureIsWrittenFromOnePaletteCopyUntilItChanges) {
  ExportFixture f;
  f.Open(testing::PhotoPicture(24, 16));
  Document* copy = f.app.exporting->ExportDocumentFor(f.doc(), *f.session);
  ASSERT_NE(copy, &f.doc());
  EXPECT_FALSE(copy->IsTrueColour());
  EXPECT_LE(copy->PaletteSize(), 256);
  EXPECT_EQ(f.app.exporting->ExportDocumentFor(f.doc(), *f.session), copy) << "made once for the same picture";
  const ExportSource source = f.app.exporting->MakeExportSource();
  EXPECT_EQ(source.document, copy);
  // openDocument is filled only when the written document is a copy; at the end of the test a
  // palette picture leaves it null.
  EXPECT_EQ(source.openDocument, &f.doc());
  EXPECT_EQ(source.tileSetDocument, copy);
  EXPECT_TRUE(f.head().IsTrueColour()) << "the picture itself is untouched";
  // From here on `copy` may point at freed memory, as a new stamp replaces the copy that state
  // holds, so it isn't used again.
  f.undo().NoteChange();
  EXPECT_NE(f.app.exporting->ExportDocumentFor(f.doc(), *f.session), nullptr);
  EXPECT_NE(f.app.exporting->state.paletteCopy.use_count(), 0);
  // A palette picture is its own document.
  f.Open(ExportPattern(4, 4, 1));
  EXPECT_EQ(f.app.exporting->ExportDocumentFor(f.doc(), *f.session), &f.doc());
  EXPECT_EQ(f.app.exporting->MakeExportSource().openDocument, nullptr);
}

TEST(ExportRun, SaveAsFindsTheRowByItsExtensionInAnyCase) {
  struct Case {
    const char* name;
    const char* warning;  // empty: written
  } cases[] = {
      {"picture.GIF", ""},
      {"picture.png", ""},
      {"picture.xyz", "Could not export: Quorel doesn't know how to write that kind of file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new App for each case, so that the warnings and the status line belong to that case alone.
    ExportFixture f;
    f.Open(ExportPattern(16, 8, 4));
    const fs::path path = f.dir / c.name;
    f.answers = {PathToUtf8(path)};
    EXPECT_FALSE(f.app.SaveSessionAs(f.session)) << "a copy: the canvas keeps no file";
    EXPECT_TRUE(f.head().path.empty());
    std::string expected = c.warning;
    // A row that isn't built yet changes what to expect: the box with its notYet text instead of a
    // file. The row must not be one of the Animation group, although the picture has four frames.
    if (const ExportFormat* row = ExportRowForExtension(path.extension())) {
      EXPECT_NE(std::string(row->group), "Animation");
      if (const char* notYet = row->notYet) expected = std::string("Could not export: ") + notYet;
    }
    if (expected.empty()) {
      EXPECT_TRUE(f.warnings.empty()) << f.warnings[0];
      EXPECT_TRUE(fs::exists(path));
      EXPECT_EQ(f.app.shell.status.text, "Exported " + std::string(c.name) + ".");
    } else {
      ASSERT_EQ(f.warnings.size(), 1u);
      EXPECT_EQ(f.warnings[0], expected);
      EXPECT_FALSE(fs::exists(path));
    }
  }
}

// Several rows of Save as write ".bin": the copy is written by the row chosen
// in the dialog, not by the first row that claims the extension.
TEST(ExportRun, SaveAsWritesWithTheRowChosenAmongThoseSharingAnExtension) {
  const std::vector<FileFilter> saveAs = SaveAsFilters();
  std::vector<std::vector<uint8_t>> written;
  // Two rows that both write .bin but different bytes. The label stops at the bracket, so whatever
  // the filter lists after it doesn't matter.
  for (const std::string label : {"Export a copy: SNES palette (", "Export a copy: Mega Drive palette ("}) {
    SCOPED_TRACE(label);
    // size() stands for not found and is caught by the assertion below, before anything is indexed
    // with it. rfind at position 0 asks whether the filter's label begins with the text.
    size_t chosen = saveAs.size();
    for (size_t i = 0; i < saveAs.size(); ++i)
      if (saveAs[i].label.rfind(label, 0) == 0) chosen = i;
    ASSERT_LT(chosen, saveAs.size());
    ASSERT_NE(SaveAsRowFormat(chosen)->exportRow, nullptr);
    const ExportFormat& row = *SaveAsRowFormat(chosen)->exportRow;
    EXPECT_NE(&row, ExportRowForExtension(".bin")) << "the first .bin row would do without the choice";

    ExportFixture f;
    f.Open(ExportPattern(16, 8, 1));
    const fs::path path = f.dir / "colours.bin";
    // Replaces the fixture's dialog with one that also reports the chosen type by its place in the
    // list. That place was found in SaveAsFilters, hence the check that the two lists are equally
    // long.
    f.app.shell.hooks.saveFileDialog = [&](const std::string&, const std::vector<FileType>& types, const std::string&,
                               std::string& answer, size_t* type) {
      EXPECT_EQ(types.size(), saveAs.size());
      answer = PathToUtf8(path);
      if (type) *type = chosen;
      return true;
    };
    EXPECT_FALSE(f.app.SaveSessionAs(f.session)) << "a copy: the canvas keeps no file";
    EXPECT_TRUE(f.warnings.empty()) << f.warnings[0];
    EXPECT_EQ(f.app.shell.status.text, "Exported colours.bin.");
    ASSERT_TRUE(f.app.exporting->ExportWithFormat(row, f.dir / "direct.bin", false, false));
    written.push_back(ExportBytes(path));
    EXPECT_FALSE(written.back().empty());
    EXPECT_EQ(written.back(), ExportBytes(f.dir / "direct.bin"));
  }
  ASSERT_EQ(written.size(), 2u);
  // Had both copies gone through the first .bin row, they would be equal: the picture is the same
  // each time.
  EXPECT_NE(written[0], written[1]);
}

TEST(ExportRun, AnAnimatedGifKeepsEveryFrameAndItsLength) {
  ExportFixture f;
  f.Open(ExportPattern(16, 8, 4));
  const ExportFormat& gif = ExportRowNamed("GIF");
  if (gif.notYet) GTEST_SKIP() << "the GIF writer isn't part of this build";
  // Cleared first so that a mark found afterwards can only come from the export.
  f.head().changed = false;
  const fs::path path = f.dir / "walk.gif";
  ASSERT_TRUE(f.app.exporting->ExportWithFormat(gif, path, false, false)) << (f.warnings.empty() ? "" : f.warnings[0]);
  const std::vector<uint8_t> bytes = ExportBytes(path);
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  EXPECT_FALSE(fs::exists(PathFromUtf8(PathToUtf8(path) + ".tmp")));
  EXPECT_FALSE(f.head().changed);
  EXPECT_TRUE(f.undo().UndoList().empty()) << "an export makes no undo step";
}

// Equal colours are merged in a GIF when the setting or the command's
// merge_colours says so; a command line without it keeps the colour numbers
// whatever the setting, so that a script writes the same file anywhere.
TEST(ExportRun, GifColoursAreMergedOnlyWhenAsked) {
  ExportFixture f;
  f.Open(ExportPattern(16, 8, 2));
  const ExportFormat& gif = ExportRowNamed("GIF");
  if (gif.notYet) GTEST_SKIP() << "the GIF writer isn't part of this build";
  std::vector<Rgb>& colours = f.head().palettes[0].colours;
  ASSERT_EQ(colours.size(), 16u);
  // The pattern uses slots 1 to 7. With 2, 4 and 6 made equal to 1, the colours in use are those
  // of slots 1, 3, 5 and 7: four, which fit a table of 4.
  colours[2] = colours[4] = colours[6] = colours[1];
  struct Case {
    const char* name;
    bool setting;
    const char* command;  // null: the Export window's way
    int32_t tableBits;    // the global table's size field: 3 for all 16 colours, 1 for the 4 left
  } cases[] = {
      {"window, setting off", false, nullptr, 3},
      {"window, setting on", true, nullptr, 1},
      {"command without it, setting on", true, "", 3},
      {"command with merge_colours=1", false, "1", 1},
      {"command with merge_colours=0, setting on", true, "0", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.app.settings.gif_merge_colours = c.setting;
    const fs::path path = f.dir / "merge.gif";
    // A null command exports directly and leaves mergeColours out, so the setting decides. An
    // empty one runs file.export without the argument, which must ignore the setting.
    if (!c.command) {
      ASSERT_TRUE(f.app.exporting->ExportWithFormat(gif, path, false, false)) << (f.warnings.empty() ? "" : f.warnings[0]);
    } else {
      cmd::ArgMap args = {{"format", "GIF"}, {"path", PathToUtf8(path)}};
      if (*c.command) args["merge_colours"] = c.command;
      const cmd::Result result = f.app.commands.registry.RunLine(cmd::FormatLine("file.export", args));
      ASSERT_TRUE(result.ok) << result.message;
    }
    const std::vector<uint8_t> bytes = ExportBytes(path);
    ASSERT_GE(bytes.size(), 13u);
    // Byte 10 follows the 6-byte signature and two 2-byte sizes. Its low three bits n give a table
    // of 2^(n+1) colours: 3 means 16 and 1 means 4.
    EXPECT_EQ(bytes[10] & 7, c.tableBits);
  }
}

// The file is called .jpeg while the hint goes by the row's first extension, .jpg, so the name the
// user gives plays no part. The PNG of the same picture shows that the hint isn't tied to the
// picture.
TEST(ExportRun, JpegSaysItBlursWhateverTheFileIsCalled) {
  ExportFixture f;
  f.Open(testing::PhotoPicture(24, 16));
  const ExportFormat& jpeg = ExportRowNamed("JPEG");
  if (jpeg.notYet) GTEST_SKIP() << "JPEG isn't written by this build";
  ASSERT_TRUE(f.app.exporting->ExportWithFormat(jpeg, f.dir / "photo.jpeg", false, false))
      << (f.warnings.empty() ? "" : f.warnings[0]);
  EXPECT_EQ(f.app.shell.status.text,
            "Exported photo.jpeg. JPEG blurs colours slightly: keep the .qrx or a PNG for editing.");
  const ExportFormat& png = ExportRowNamed("PNG");
  ASSERT_TRUE(f.app.exporting->ExportWithFormat(png, f.dir / "photo.png", false, false));
  EXPECT_EQ(f.app.shell.status.text, "Exported photo.png.");
}

// 320 x 200 isn't the Spectrum's 256 x 192, so readiness gives both a text and the offer to
// convert. The run is then told to convert, as ExportByExtension does on such an answer.
TEST(ExportRun, ASpectrumScreenOfAWrongSizeConvertsACopyFirst) {
  ExportFixture f;
  f.Open(ExportPattern(320, 200, 1));
  const ExportFormat& row = ExportRowNamed("Spectrum screen (.scr)");
  const ExportFormat& spectrum = row;
  bool converts = false;
  const std::string readiness = f.app.exporting->ExportReadiness(row, &converts);
  if (spectrum.notYet) {
    EXPECT_EQ(readiness, spectrum.notYet);
    EXPECT_FALSE(converts) << "a row not built yet never offers to convert";
    f.answers = {PathToUtf8(f.dir / "screen.scr")};
    EXPECT_FALSE(f.app.SaveSessionAs(f.session));
    ASSERT_EQ(f.warnings.size(), 1u);
    EXPECT_EQ(f.warnings[0], std::string("Could not export: ") + spectrum.notYet);
    return;
  }
  EXPECT_FALSE(readiness.empty());
  EXPECT_TRUE(converts);
  const fs::path path = f.dir / "screen.scr";
  ASSERT_TRUE(f.app.exporting->ExportWithFormat(row, path, true, false)) << (f.warnings.empty() ? "" : f.warnings[0]);
  // 256 x 192 pixels at one bit each are 6144 bytes, and 32 x 24 colour cells of one byte each are
  // 768: together 6912.
  EXPECT_EQ(ExportBytes(path).size(), 6912u);
  EXPECT_EQ(f.app.shell.status.text,
            "Exported screen.scr (converted to Sinclair ZX Spectrum for it; the image itself is unchanged).");
  EXPECT_EQ(f.head().width, 320);
  EXPECT_TRUE(f.undo().UndoList().empty());
}

TEST(ExportRun, TheHardwareCheckKeepsOnlyTheLatestExportAndRunsItWhenAccepted) {
  ExportFixture f;
  int32_t first = 0, second = 0;
  // An empty list runs the call before returning and stores nothing, so the window isn't asked to
  // open.
  f.app.exporting->ExportAfterHardwareCheck({}, [&] { ++first; }, "Title");
  EXPECT_EQ(first, 1) << "no warnings: at once";
  EXPECT_FALSE(f.app.exporting->state.checkOpenRequest);
  f.app.exporting->ExportAfterHardwareCheck({"One.", "Two."}, [&] { ++first; }, "Title A");
  f.app.exporting->ExportAfterHardwareCheck({"Three."}, [&] { ++second; }, "Title B");
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(f.app.exporting->state.checkOpenRequest);
  EXPECT_EQ(f.app.exporting->state.checkTitle, "Title B");
  EXPECT_EQ(f.app.exporting->state.checkLines, std::vector<std::string>{"Three."});
  ASSERT_TRUE(f.app.exporting->state.checkThen);
  // Stands in for the user's acceptance. Only the second counter may move; the first stays at 1
  // from the call without warnings.
  f.app.exporting->state.checkThen();
  EXPECT_EQ(second, 1);
  EXPECT_EQ(first, 1) << "the replaced export is dropped";
}

// A map's kind has two sentences for the same refusal, one for the readiness text and another for
// the run's box, and both are checked here.
TEST(ExportRun, TileMapsTakeOnlyTheRowsMadeForThem) {
  ExportFixture f;
  Session* tiles = f.OpenTileMap();
  const ExportFormat& png = ExportRowNamed("PNG");
  EXPECT_EQ(f.app.exporting->ExportReadiness(png, nullptr),
            "Not for a tile map as it is: use Tiles > Map to picture first, or export its tiles and map.");
  EXPECT_FALSE(f.app.exporting->ExportWithFormat(png, f.dir / "map.png", false, false));
  ASSERT_EQ(f.warnings.size(), 1u);
  EXPECT_EQ(f.warnings[0],
            "Could not export: A tile map's picture isn't kept as pixels: use Tiles > Map to picture first, or "
            "export its tiles and map.");
  // The map's own steps filled these in: the tile set comes from the other session, and the one
  // layer is the 4 x 2 map of OpenTileMap.
  const ExportSource source = f.app.exporting->MakeExportSource();
  EXPECT_EQ(source.tileSetDocument, tiles->document.get());
  ASSERT_EQ(source.mapLayers.size(), 1u);
  EXPECT_EQ(source.mapLayers[0].map.width, 4);
}

// Checker warnings hold the export until the user answers, whether it came
// from the Export window or from Save as; "Export anyway" exports once, with
// no second check.
TEST(ExportRun, CheckerWarningsWaitForExportAnyway) {
  for (bool saveAs : {false, true}) {
    SCOPED_TRACE(saveAs ? "Save as" : "the Export window");
    ExportFixture f;
    f.OpenTileMap();
    const ExportFormat& row = ExportRowNamed("Tilemap, the active layer (.map)");
    ASSERT_TRUE(row.checker);
    // The checker has no say in readiness: the row counts as ready, and its warnings appear only
    // when the export runs.
    EXPECT_EQ(f.app.exporting->ExportReadiness(row, nullptr), "");
    const fs::path path = f.dir / "level.map";
    if (saveAs) {
      f.answers = {PathToUtf8(path)};
      EXPECT_FALSE(f.app.SaveSessionAs(f.session));
      EXPECT_FALSE(fs::exists(f.dir / "level.qrx")) << "a map's own export, not its project";
    } else {
      EXPECT_FALSE(f.app.exporting->ExportWithFormat(row, path, false, false));
    }
    EXPECT_FALSE(fs::exists(path));
    // No box is shown: a held export isn't a failure, though ExportWithFormat returned false.
    EXPECT_TRUE(f.warnings.empty());
    ASSERT_TRUE(f.app.exporting->state.checkOpenRequest);
    EXPECT_EQ(f.app.exporting->state.checkTitle, "This may not work on the real machine as it is:");
    ASSERT_FALSE(f.app.exporting->state.checkLines.empty());
    EXPECT_EQ(f.app.exporting->state.checkLines[0].rfind("The Next shows a tilemap of 40 x 32 or 80 x 32 cells", 0), 0u)
        << f.app.exporting->state.checkLines[0];
    // Does by hand what accepting takes. The request is lowered first, so that finding it raised
    // at the end would mean a second question, and the call is moved out of the state before it
    // runs.
    f.app.exporting->state.checkOpenRequest = false;
    std::function<void()> exportAnyway = std::move(f.app.exporting->state.checkThen);
    ASSERT_TRUE(exportAnyway);
    exportAnyway();
    EXPECT_TRUE(fs::exists(path)) << (f.warnings.empty() ? "" : f.warnings[0]);
    EXPECT_FALSE(f.app.exporting->state.checkOpenRequest) << "asked once";
    EXPECT_EQ(f.app.shell.status.text, "Exported level.map.");
  }
}

// The check's "Export anyway" is file.export_anyway: refused while no export
// waits; run (by the window's button, or by a script or an outside client),
// the waiting export goes ahead once. A macro recorded around a File >
// Export that the check held writes down the export, which plays back on
// another copy of the map without asking.
TEST(ExportCommand, ExportAnywayAnswersTheCheckAndAMacroHoldsTheExport) {
  const ExportFormat& row = ExportRowNamed("Tilemap, the active layer (.map)");
  ExportFixture recorded;
  recorded.OpenTileMap();
  cmd::Registry& registry = recorded.app.commands.registry;
  const char* none = "Export anyway: no export is waiting for the hardware check's answer.";
  EXPECT_EQ(registry.RunLine("file.export_anyway").message, none);
  const fs::path path = recorded.dir / "level.map";
  const std::string line = cmd::FormatLine("file.export", {{"format", cmd::ExportRowLineName(row)},
                                                           {"path", PathToUtf8(path)}});
  ASSERT_TRUE(registry.RunLine("macro.record").ok);
  InvokeCommandLine(recorded.app, line);  // as File > Export runs it: held by the check
  EXPECT_FALSE(fs::exists(path));
  ASSERT_TRUE(recorded.app.exporting->state.checkThen);
  // The held export hasn't happened yet, so nothing may be in the macro.
  EXPECT_TRUE(registry.recorded.empty());
  const cmd::Result answered = registry.RunLine("file.export_anyway");
  ASSERT_TRUE(answered.ok) << answered.message;
  EXPECT_EQ(answered.message, "Exported level.map.");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(recorded.app.exporting->state.checkThen);
  EXPECT_TRUE(recorded.app.exporting->state.checkLines.empty());
  // The macro holds the export line alone, neither file.export_anyway nor a second copy of the
  // export.
  EXPECT_EQ(registry.recorded, std::vector<std::string>{line});
  EXPECT_EQ(registry.RunLine("file.export_anyway").message, none);  // once
  std::string text;
  for (const std::string& l : registry.recorded) text += l + "\n";
  ASSERT_TRUE(registry.RunLine("macro.stop").ok);

  ExportFixture played;
  played.OpenTileMap();
  // The path lies in the first fixture's folder, which is still there as that fixture is alive.
  // Without removing the file, finding it later would prove nothing about the playback.
  fs::remove(path);
  const cmd::Result r = played.app.commands.registry.RunText(text);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(played.app.exporting->state.checkOpenRequest) << "played back without asking";
  EXPECT_FALSE(played.app.exporting->state.checkThen);
  EXPECT_TRUE(played.undo().UndoList().empty());  // an export is no step of the map's
}

// Part of a name is enough, in upper or lower case, such as Pgm or (gre, as long as one row fits.
// The text png also occurs in the sprite sheet row, whose name has PNG in brackets, so a full name
// must win over a part.
TEST(ExportCommand, FindsTheFormatByAnyPartOfItsNameThatIsUnique) {
  ExportFixture f;
  f.Open(ExportPattern(16, 8, 1));
  struct Case {
    const char* format;
    const char* file;
    bool ok;
    const char* message;  // the start of the answer
  } cases[] = {
      {"png", "a.png", true, "Exported a.png as PNG."},
      {"Pgm", "b.pgm", true, "Exported b.pgm as PGM (grey)."},
      {"(gre", "c.pgm", true, "Exported c.pgm as PGM (grey)."},
      {"nothing like it", "d.png", false, "No export format is called \"nothing like it\""},
      {"screen memory", "e.bin", false, "\"screen memory\" fits several formats"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const fs::path path = f.dir / c.file;
    const cmd::Result result =
        f.app.commands.registry.RunLine(cmd::FormatLine("file.export", {{"format", c.format}, {"path", PathToUtf8(path)}}));
    EXPECT_EQ(result.ok, c.ok) << result.message;
    EXPECT_EQ(result.message.rfind(c.message, 0), 0u) << result.message;
    EXPECT_EQ(fs::exists(path), c.ok);
  }
  EXPECT_TRUE(f.warnings.empty()) << "a command answers; it shows no boxes";
}

// The folder in the path doesn't exist, so the export fails at the file, after its row was found.
// The reason must come back in the command's answer, as a whole sentence and without a box.
TEST(ExportCommand, AFailureIsTheWritersSentence) {
  ExportFixture f;
  f.Open(ExportPattern(16, 8, 1));
  const cmd::Result result = f.app.commands.registry.RunLine(
      cmd::FormatLine("file.export", {{"format", "PNG"}, {"path", PathToUtf8(f.dir / "no folder" / "a.png")}}));
  EXPECT_FALSE(result.ok);
  EXPECT_GT(result.message.size(), 20u) << "a sentence for the user: " << result.message;
  EXPECT_EQ(result.message.back(), '.') << result.message;
  EXPECT_FALSE(fs::exists(f.dir / "no folder"));
  EXPECT_TRUE(f.warnings.empty());
}

}  // namespace
}  // namespace qrl
