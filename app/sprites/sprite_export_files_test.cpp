// The sprite files: names and labels from the chosen path, the binary files
// or the one labelled text, and the hardware check that may hold the writing
// back until "Export anyway".
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/exports/export_module.h"
#include "app/sprites/sprite_module.h"
#include "app/sprites/sprite_export_files.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "app/file_type.h"
#include "app/canvases/canvas_module.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Checks the sprite export from file names up to the Save dialog. The first tests call the name
// and format helpers directly; the rest use a fixture that opens a small document in a headless
// app and writes into a temporary folder. Expected bytes come from calling ExportSprites with the
// same row and layer mask, so the tests cover how blocks are spread over files, not the encoding
// itself. Outcomes are read back from the files, the status line, the caught warnings and the
// export module's pending check.
TEST(SpriteFileNames, BinariesSitBesideThePathAndLabelsAreSafeNames) {
  EXPECT_EQ(SiblingBinPath("out/hero.bin", "_patterns"), fs::path("out/hero_patterns.bin"));
  EXPECT_EQ(SiblingBinPath("hero.h", "_tables"), fs::path("hero_tables.bin"));
  // Each pair is a path and its label base. In "2 heroes.h" the stem is "2 heroes", the space
  // becomes "_", and the leading digit brings in the "sprites_" prefix.
  const std::vector<std::pair<std::string, std::string>> labels = {
      {"2 heroes.h", "sprites_2_heroes"},
      {"dir/hero.bin", "hero"},
      {"my-hero.s", "my_hero"},
      {"h\xC3\xA9ro.asm", "h_ro"},           // one UTF-16 unit
      {"\xF0\x9F\x98\x80x.h", "__x"},        // two UTF-16 units
      {"9.inc", "sprites_9"},
      {"", "sprites_"},
  };
  for (const auto& [path, base] : labels) EXPECT_EQ(SpriteLabelBase(path), base) << path;
}

TEST(SpriteFileNames, TheFirstFormatOfTheMachineStartsTheDialog) {
  // The row is compared by its name, so the test holds if the table's rows move, as long as this
  // stays the first one for the machine.
  EXPECT_EQ(SpriteFormats()[size_t(SpriteFormatForMachine("Spectrum Next"))].name,
            "Spectrum Next 8-bit (256-byte patterns)");
  EXPECT_EQ(SpriteFormatForMachine(""), 0);
  EXPECT_EQ(SpriteFormatForMachine("No such machine"), 0);
}

// A 16 x 16 picture of colour 1 with the sprite "Hero": one cel of it and the
// animation "Walk" of two steps. It fits a Spectrum Next sprite, not an NES one.
struct SpriteFiles : ::testing::Test, testing::HeadlessApp {
  // The process id keeps test processes running side by side out of each other's folders.
  fs::path dir = fs::temp_directory_path() / ("qrl_sprite_files_" + std::to_string(::getpid()));
  std::vector<std::string> warnings;

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running against an app that did not start.
    ASSERT_TRUE(started);
    auto picture = testing::PalettePicture(16, 16, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}});
    picture->layers[0].pixels.assign(picture->PixelCount(), 1);
    // This reference points into the picture's own sprite set, so the sprite is filled in before
    // the picture is moved into Open.
    Sprite& hero = picture->sprites.AddSprite();
    hero.name = "Hero";
    hero.cels.push_back(Cel{});
    // Nothing adds an animation here: the code relies on AddSprite giving the new sprite its first
    // one.
    hero.animations[0].name = "Walk";
    hero.animations[0].steps = {AnimationStep{}, AnimationStep{}};
    Open(std::move(picture));
    // Catches messages as "caption: text" so that tests can count and compare them.
    app.shell.hooks.showMessage = [this](MessageKind, const std::string& caption, const std::string& text) {
      warnings.push_back(caption + ": " + text);
    };
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  int32_t Row(const std::string& name) {
    // rfind with position 0 is a prefix test, so a short name such as "NES" finds the first format
    // whose name begins with it.
    for (size_t i = 0; i < SpriteFormats().size(); ++i)
      if (SpriteFormats()[i].name.rfind(name, 0) == 0) return int32_t(i);
    // This marks the test as failed but does not stop it; row 0 only lets the caller carry on.
    ADD_FAILURE() << name;
    return 0;
  }
  // A file that can't be opened reads as an empty string, so a missing file shows up as a mismatch
  // only when bytes are expected.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Uses the same view's layer mask as ExportSpriteFiles; with another mask the bytes could differ
  // for reasons unrelated to the files.
  SpriteExportData Encoded(int32_t row) {
    SpriteExportData data;
    std::string error;
    EXPECT_TRUE(ExportSprites(doc(), app.canvases->ViewLayerMask(view), SpriteFormats()[size_t(row)].kind, data, error)) << error;
    return data;
  }
};

TEST_F(SpriteFiles, BinaryWritesThreeFilesBesideTheChosenOne) {
  for (const char* format : {"Raw", "Spectrum Next 8-bit"}) {
    SCOPED_TRACE(format);
    const int32_t row = Row(format);
    const SpriteExportData data = Encoded(row);
    // Emptied for each format, so a palette file left by the first can't affect the existence
    // check of the second.
    fs::remove_all(dir);
    fs::create_directories(dir);
    app.sprites->ExportSpriteFiles(row, dir / "hero.bin");
    // The chosen path only lends its folder and stem to the three names.
    EXPECT_FALSE(fs::exists(dir / "hero.bin"));
    const std::string patterns = Read(dir / "hero_patterns.bin");
    EXPECT_EQ(patterns, std::string(data.patterns.begin(), data.patterns.end()));
    EXPECT_EQ(Read(dir / "hero_tables.bin"), std::string(data.tables.begin(), data.tables.end()));
    EXPECT_EQ(fs::exists(dir / "hero_palette.bin"), !data.palette.empty());
    // Compared as a prefix because the encoder's notes may follow the sentence.
    EXPECT_EQ(app.shell.status.text.rfind("Exported the sprites (" + SpriteFormats()[size_t(row)].name + ").", 0), 0u)
        << app.shell.status.text;
  }
}

TEST_F(SpriteFiles, TheExtensionInLowerCaseChoosesCOrAssembler) {
  struct Case {
    const char* file;
    const char* begins;  // C text or assembler text
  };
  // The capital "H" covers the lower-casing, and the name without an extension covers the fallback
  // to assembler. The comment mark that opens the text tells the two languages apart.
  for (const Case& c : {Case{"2 heroes.H", "// "}, Case{"2 heroes.c", "// "}, Case{"2 heroes.s", "; "},
                        Case{"2 heroes", "; "}, Case{"2 heroes.inc", "; "}}) {
    SCOPED_TRACE(c.file);
    app.sprites->ExportSpriteFiles(Row("Spectrum Next 8-bit"), dir / c.file);
    const std::string text = Read(dir / c.file);
    EXPECT_EQ(text.rfind(c.begins, 0), 0u);
    EXPECT_NE(text.find("sprites_2_heroes_patterns"), std::string::npos);
    EXPECT_NE(text.find("sprites_2_heroes_tables"), std::string::npos);
    EXPECT_NE(text.find("sprites_2_heroes_palette"), std::string::npos);
  }
}

TEST_F(SpriteFiles, TheTablesCommentSaysTheRowsByteOrder) {
  // Row 0's bytes serve for every format, since only the byte order named in the comment depends
  // on the format passed in.
  SpriteExportData data = Encoded(0);
  data.palette.clear();  // a machine without a palette file
  for (const SpriteFormat& format : SpriteFormats()) {
    SCOPED_TRACE(format.name);
    const std::vector<uint8_t> bytes = SpriteDataText(data, format, "hero", true);
    const std::string text(bytes.begin(), bytes.end());
    const std::string order = format.bigEndian ? "big" : "little";
    // The searched text runs across the line break, so the comment must stand directly above the
    // tables array.
    EXPECT_NE(text.find("// Sprite tables: see the layout in Quorel's SpriteExport.h (16-bit words, " + order +
                        "-endian)\nconst unsigned char hero_tables["),
              std::string::npos);
    EXPECT_EQ(text.find("hero_palette"), std::string::npos);  // no palette, no block
  }
  // The loop takes its expected word from the same flag, so it would also pass with a wrong flag;
  // these two lines pin the value itself.
  EXPECT_TRUE(SpriteFormats()[size_t(Row("Mega Drive"))].bigEndian);
  EXPECT_TRUE(SpriteFormats()[size_t(Row("Amiga"))].bigEndian);
}

TEST_F(SpriteFiles, FindingsHoldTheWritingBackUntilExportAnyway) {
  // Spectrum Next: the 16 x 16 cel fits, so the file is written at once.
  app.sprites->StartSpriteExport(Row("Spectrum Next 8-bit"), dir / "next.h");
  EXPECT_TRUE(fs::exists(dir / "next.h"));
  EXPECT_TRUE(app.exporting->state.checkLines.empty());

  // NES: every step of Walk shows a cel of a size the NES has not.
  app.sprites->StartSpriteExport(Row("NES"), dir / "nes.h");
  EXPECT_FALSE(fs::exists(dir / "nes.h"));
  EXPECT_EQ(app.exporting->state.checkTitle, "This may not work on the real machine as it is:");
  // Fatal, because the next check reads element 0.
  ASSERT_FALSE(app.exporting->state.checkLines.empty());
  EXPECT_EQ(app.exporting->state.checkLines[0].rfind("Hero, Walk step 1: The cel is 16 x 16: not a NES sprite size", 0),
            0u)
      << app.exporting->state.checkLines[0];
  // Fatal as well, since calling an empty std::function throws.
  ASSERT_TRUE(app.exporting->state.checkThen);
  app.exporting->state.checkThen();  // "Export anyway"
  EXPECT_TRUE(fs::exists(dir / "nes.h"));
}

TEST_F(SpriteFiles, AFailedEncodingShowsAWarningAndWritesNothing) {
  // Without sprites ExportSprites refuses, which leads to the warning and the early return before
  // any file is opened.
  doc().sprites.sprites.clear();
  app.sprites->ExportSpriteFiles(0, dir / "none.bin");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("Could not export the sprites: ", 0), 0u);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(SpriteFiles, AFileThatCannotBeWrittenSaysSo) {
  // The folder "missing" is never created, and an ofstream does not create folders, so opening
  // each file fails. This failure goes to the status line, not to a warning.
  app.sprites->ExportSpriteFiles(0, dir / "missing" / "hero.bin");
  EXPECT_EQ(app.shell.status.text.rfind("Could not write the sprite files.", 0), 0u) << app.shell.status.text;
}

TEST_F(SpriteFiles, TheSaveDialogStartsFromTheCanvasName) {
  std::string asked;
  // Joins what the dialog was given into one string, then returns false as a cancelled dialog
  // would, so no export starts.
  app.shell.hooks.saveFileDialog = [&](const std::string& title, const std::vector<FileType>& types, const std::string& ext,
                           std::string& path) {
    asked = title + "|" + std::to_string(types.size()) + "|" + ext + "|" + path;
    return false;
  };
  EXPECT_FALSE(app.sprites->AskSpriteExportPath());
  EXPECT_EQ(asked, "Export sprites|3|h|" + session->DisplayName() + " sprites.h");
}

}  // namespace
}  // namespace qrl
