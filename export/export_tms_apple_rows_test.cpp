// The TMS9918 and Apple II rows: their menu texts and what each writes (both
// tables one after the other, as bytes, a C array or assembler), the MSX
// tape's name on tape taken from the file, and the hi-res row's warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document.h"
#include "document/tests/test_pictures.h"
#include "export/export_formats.h"
#include "export/export_tms_apple_rows.h"
#include "retro/apple2_encoders.h"
#include "retro/screen_helpers.h"
#include "retro/tms9918_encoders.h"

namespace qrl::export_tms_apple_test {

using qrl::testing::PalettePicture;
using Bytes = std::vector<uint8_t>;

// Matches group and name together and returns the first hit, or null if there is none. The pointer
// leads into the table itself, which lets a test compare it with the address of a numbered entry.
const ExportFormat* FindRow(const std::string& group, const std::string& name) {
  for (const ExportFormat& row : ExportFormats())
    if (row.group == group && row.name == name) return &row;
  return nullptr;
}

// Keeps the three results of one writer call together, so a test can check the bytes and the
// message of a refusal as well as of a success.
struct RowResult {
  bool ok = false;
  Bytes bytes;
  std::string error;
};

// Runs a row's writer with the default layer mask and palette set. The picture also stands as the
// tile set, so a row that reads its pixels from there finds the same ones. None of these rows may
// write files itself, so `wroteFiles` must still be false afterwards, even on a refusal.
RowResult RunTmsAppleRow(const ExportFormat& row, Document& document, const std::filesystem::path& path) {
  ExportSource source;
  source.document = &document;
  source.tileSetDocument = &document;
  RowResult r;
  bool wroteFiles = false;
  r.ok = row.writer(source, path, r.bytes, wroteFiles, r.error);
  EXPECT_FALSE(wroteFiles);
  return r;
}

// Gives every pixel of the first layer the same number. A picture of one colour can't break a
// limit on colours in a cell, so tests that want a clash change single pixels afterwards.
std::unique_ptr<Document> Filled(int32_t w, int32_t h, const std::vector<Rgb>& colours, uint8_t fill) {
  auto picture = PalettePicture(w, h, colours);
  picture->layers[0].pixels.assign(picture->PixelCount(), fill);
  return picture;
}

// Guards the table's texts and wiring: a renamed, missing or unfinished row fails here by name. Of
// the rows listed, only the Apple hi-res one carries a checker.
TEST(TmsAppleRows, EveryRowIsThereAndWritten) {
  struct Case {
    const char* group;
    const char* name;
    bool checker;
  } cases[] = {
      {"TMS9918 machines", "TI-99/4A screen (.bin, .h, .asm)", false},
      {"TMS9918 machines", "TI-99/4A sprites (.bin, .h, .asm)", false},
      {"TMS9918 machines", "ColecoVision screen (.bin, .h, .asm)", false},
      {"TMS9918 machines", "ColecoVision sprites (.bin, .h, .asm)", false},
      {"TMS9918 machines", "SG-1000 screen (.bin, .h, .asm)", false},
      {"TMS9918 machines", "SG-1000 sprites (.bin, .h, .asm)", false},
      {"TMS9918 machines", "Memotech MTX screen (.bin, .h, .asm)", false},
      {"TMS9918 machines", "Memotech MTX sprites (.bin, .h, .asm)", false},
      {"TMS9918 machines", "MSX screen (.bin, .h, .asm)", false},
      {"TMS9918 machines", "MSX sprites (.bin, .h, .asm)", false},
      {"TMS9918 machines", "MSX tape that shows it (.cas)", false},
      {"TMS9918 machines", "MSX screen 2 (.sc2)", false},
      {"Apple II", "Hi-res screen (.hgr, .bin, .h, .asm)", true},
      {"Apple II", "Lo-res screen (.gr, .bin, .h, .asm)", false},
      {"TMS9918 machines", "TI-99/4A multicolour screen (.bin, .h, .asm)", false},
      {"TMS9918 machines", "ColecoVision multicolour screen (.bin, .h, .asm)", false},
      {"TMS9918 machines", "SG-1000 multicolour screen (.bin, .h, .asm)", false},
      {"TMS9918 machines", "Memotech MTX multicolour screen (.bin, .h, .asm)", false},
      {"Apple II", "Double hi-res screen (.a2fc, .bin, .h, .asm)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExportFormat* row = FindRow(c.group, c.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->notYet, nullptr);
    // An empty std::function would throw when called, so the table entry must hold a real writer.
    EXPECT_TRUE(bool(row->writer));
    EXPECT_EQ(bool(row->checker), c.checker);
  }
  // The rows keep their places in the table.
  EXPECT_EQ(&ExportFormats()[38], FindRow("TMS9918 machines", "TI-99/4A screen (.bin, .h, .asm)"));
  // The first twelve cases take places 38 to 49, so this fails if a row is added or dropped
  // between the two ends.
  EXPECT_EQ(&ExportFormats()[49], FindRow("TMS9918 machines", "MSX screen 2 (.sc2)"));
  EXPECT_EQ(&ExportFormats()[67], FindRow("Apple II", "Double hi-res screen (.a2fc, .bin, .h, .asm)"));
}

// Compares each row's output with the encoder's two tables joined by hand, then checks the text
// form of the same data.
TEST(TmsAppleRows, TwoTablesOneAfterTheOtherWithTheirLabels) {
  const std::vector<Rgb> tms = exporter::MachineColours("Texas Instruments", "TI-99/4A");
  // The sizes are the sums of the two tables: 6,144 + 6,144 = 12,288 for the screen and 1,536 +
  // 768 = 2,304 for multicolour. A 32 x 16 picture holds two sprites, so 2 x 32 pattern bytes and
  // 2 colour bytes make 66.
  struct Case {
    const char* name;
    int32_t width, height;
    size_t bytes;
    const char* label;
  } cases[] = {
      {"ColecoVision screen (.bin, .h, .asm)", 256, 192, 12288,
       "TMS9918 Graphics II: patterns (6144 bytes), then colours (6144)"},
      {"MSX sprites (.bin, .h, .asm)", 32, 16, 66, "TMS9918 sprites: 32 pattern bytes each, then a colour byte each"},
      {"SG-1000 multicolour screen (.bin, .h, .asm)", 64, 48, 2304,
       "TMS9918 multicolour: patterns (1536 bytes), then names (768)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExportFormat* row = FindRow("TMS9918 machines", c.name);
    ASSERT_NE(row, nullptr);
    auto picture = Filled(c.width, c.height, tms, 9);
    const RowResult bin = RunTmsAppleRow(*row, *picture, "pic.bin");
    ASSERT_TRUE(bin.ok) << bin.error;
    ASSERT_EQ(bin.bytes.size(), c.bytes);
    // The second table follows the first.
    const exporter::Image image(picture.get(), 0xFFFFFFFFu, 0);
    Bytes first, second;
    std::string error;
    // The width alone tells the cases apart: 256 is the screen, 32 the sprites and the remaining
    // 64 the multicolour picture. A new case with another width would fall through to multicolour.
    const bool encoded = c.width == 256  ? exporter::WriteTmsScreen(image, first, second, error)
                         : c.width == 32 ? exporter::WriteTmsSprites(image, first, second, error)
                                         : exporter::WriteTmsMulticolour(image, first, second, error);
    ASSERT_TRUE(encoded) << error;
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(bin.bytes, first);

    // The same row now gives C text because of the extension, and the space in the file name
    // becomes "_" in the array's name.
    const RowResult h = RunTmsAppleRow(*row, *picture, "my picture.h");
    ASSERT_TRUE(h.ok) << h.error;
    const std::string text(h.bytes.begin(), h.bytes.end());
    EXPECT_EQ(text.substr(0, text.find('\n')), std::string("// ") + c.label);
    // The number in brackets is the count of data bytes, not the length of the text, so it must
    // equal the size of the .bin output.
    EXPECT_NE(text.find("const unsigned char my_picture[" + std::to_string(c.bytes) + "] = {"), std::string::npos);
  }
  // A refusal leaves nothing.
  auto wrong = Filled(40, 16, tms, 9);
  // A height of 16 is fine but a width of 40 isn't a multiple of 16. The .h path shows that a
  // refusal doesn't even leave the text's heading behind.
  const RowResult refused = RunTmsAppleRow(*FindRow("TMS9918 machines", "MSX sprites (.bin, .h, .asm)"), *wrong, "s.h");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "TMS9918 sprites needs an image of a multiple of 16 x 16; this one is 40 x 16.");
  EXPECT_TRUE(refused.bytes.empty());
}

// One picture serves both MSX files. The tape cases vary only the path, so a different name on
// tape can come only from there.
TEST(TmsAppleRows, MsxFilesAndTheNameOnTape) {
  const std::vector<Rgb> tms = exporter::MachineColours("Texas Instruments", "TI-99/4A");
  auto picture = Filled(256, 192, tms, 4);
  const RowResult sc2 = RunTmsAppleRow(*FindRow("TMS9918 machines", "MSX screen 2 (.sc2)"), *picture, "pic.sc2");
  ASSERT_TRUE(sc2.ok) << sc2.error;
  EXPECT_EQ(sc2.bytes.size(), 14343u);

  // "my picture" is cut after six bytes, with the space counted, and "ab" is filled up with four
  // spaces on the tape. The last path ends in a two-byte letter, of which only the first byte
  // fits.
  struct Case {
    const char* path;
    std::string name;
  } cases[] = {
      {"/tmp/level1.cas", "LEVEL1"},
      {"my picture.cas", "MY PIC"},
      {"ab.CAS", "AB    "},
      {"abcde\xC3\xA9.cas", "ABCDE\xC3"},  // six bytes, even mid-letter
  };
  const ExportFormat& tapeRow = *FindRow("TMS9918 machines", "MSX tape that shows it (.cas)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const RowResult tape = RunTmsAppleRow(tapeRow, *picture, c.path);
    ASSERT_TRUE(tape.ok) << tape.error;
    EXPECT_EQ(tape.bytes.size(), 12368u);
    // The name takes the six bytes from 18 up to, but not including, 24.
    EXPECT_EQ(std::string(tape.bytes.begin() + 18, tape.bytes.begin() + 24), c.name);
  }
  // Calls the function directly with a name of exactly six bytes, which is neither cut nor padded.
  EXPECT_EQ(exporter::MsxTapeName("level1.cas"), "LEVEL1");

  // A clash: neither file.
  picture->layers[0].pixels[0] = 9;
  // Pixels 0 and 1 are now 9 and 15 beside the fill of 4, which puts three colours in one line of
  // eight pixels where Graphics II allows two. Both lie in the same cell, so the message counts
  // one.
  picture->layers[0].pixels[1] = 15;
  const RowResult refused = RunTmsAppleRow(tapeRow, *picture, "x.cas");
  EXPECT_FALSE(refused.ok);
  // Compares only the first 11 characters, the count and the start of the sentence, so the rest of
  // the wording may change.
  EXPECT_EQ(refused.error.substr(0, 11), "1 cell uses");
  EXPECT_TRUE(refused.bytes.empty());
}

TEST(TmsAppleRows, AppleFilesAreTheBytesWhateverTheirExtension) {
  const std::vector<Rgb> apple = exporter::MachineColours("Apple", "II");
  const std::vector<Rgb> hiResColours = exporter::MachineColours("Apple", "II", "Hi-res");
  struct Case {
    const char* name;
    const char* path;
    int32_t width, height;
    size_t bytes;
    const char* label;
  } cases[] = {
      {"Hi-res screen (.hgr, .bin, .h, .asm)", "pic.hgr", 280, 192, 8192, "Apple II hi-res page"},
      {"Lo-res screen (.gr, .bin, .h, .asm)", "pic.gr", 40, 48, 1024, "Apple II lo-res page"},
      {"Double hi-res screen (.a2fc, .bin, .h, .asm)", "pic.a2fc", 140, 192, 16384,
       "Apple II double hi-res: aux 8K, then main 8K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExportFormat* row = FindRow("Apple II", c.name);
    ASSERT_NE(row, nullptr);
    // The 280-wide case is the hi-res one and needs that mode's own colours; the other two share
    // the general Apple II set.
    auto picture = Filled(c.width, c.height, c.width == 280 ? hiResColours : apple, 3);
    const RowResult file = RunTmsAppleRow(*row, *picture, c.path);
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_EQ(file.bytes.size(), c.bytes);
    const RowResult assembler = RunTmsAppleRow(*row, *picture, "pic.asm");
    ASSERT_TRUE(assembler.ok) << assembler.error;
    const std::string text(assembler.bytes.begin(), assembler.bytes.end());
    EXPECT_EQ(text.substr(0, text.find('\n')), std::string("; ") + c.label);
  }
}

// Checks the count, the singular and plural wording, and the inputs that must stay silent.
TEST(TmsAppleRows, HiResWarningCountsPixelsOnTheWrongColumn) {
  const std::vector<Rgb> hiResColours = exporter::MachineColours("Apple", "II", "Hi-res");
  const std::string rest =
      " on a column where its colour can't show (violet and blue show on even columns, green and orange on odd), so "
      "the Apple II shows black there. Draw colours as pairs of pixels.";
  // Colours 2 and 6 belong on even columns, 1 and 5 on odd ones. In the fourth case 2 on column 1,
  // 1 on column 2 and 5 on column 10 are misplaced, while 6 on column 12 is right, which makes
  // three.
  struct Case {
    int32_t width;
    std::vector<std::pair<int32_t, uint8_t>> pixels;  // x on line 0, colour
    std::vector<std::string> warnings;
  } cases[] = {
      {280, {}, {}},
      {280, {{0, 2}, {1, 1}, {3, 5}, {4, 6}}, {}},
      {280, {{1, 2}}, {"1 coloured pixel is" + rest}},
      {280, {{1, 2}, {2, 1}, {10, 5}, {12, 6}}, {"3 coloured pixels are" + rest}},
      {279, {{1, 2}}, {}},  // the encoder can't take it: no warning
  };
  const ExportFormat& row = *FindRow("Apple II", "Hi-res screen (.hgr, .bin, .h, .asm)");
  for (const Case& c : cases) {
    auto picture = Filled(c.width, 192, hiResColours, 0);
    for (const auto& p : c.pixels) picture->layers[0].pixels[size_t(p.first)] = p.second;
    ExportSource source;
    source.document = picture.get();
    // Asking through the row as well as directly shows that the table really binds this checker to
    // the hi-res row.
    EXPECT_EQ(row.checker(source), c.warnings);
    EXPECT_EQ(exporter::WarnAppleColumns(source), c.warnings);
  }
  // A default source has no document, and the checker must return before it builds an image from
  // it.
  EXPECT_TRUE(exporter::WarnAppleColumns(ExportSource{}).empty());
}

}  // namespace qrl::export_tms_apple_test
