// The Atari 8-bit and VIC-20 rows: the screen data file of each extension,
// the boot disk, the VIC-20 bytes in the order the row writes them, and the
// VIC-20 warning.
#include "export/export_atari_vic_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json.h"
#include "document/document.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"
#include "export/export_formats.h"
#include "machines/builtin_systems.h"
#include "retro/atari8_encoders.h"
#include "retro/screen_helpers.h"
#include "retro/vic20_encoder.h"

namespace qrl::export_atari_vic_test {

using Bytes = std::vector<uint8_t>;

// Finds a row by the texts of its group and name; the std::string wrapping compares characters,
// not pointers. A miss is recorded as a failure, and the first row is returned only so that the
// reference is valid while the test runs on.
const ExportFormat& AtariVicRow(const char* group, const char* name) {
  for (const ExportFormat& row : ExportFormats()) {
    if (std::string(row.group) == group && std::string(row.name) == name) return row;
  }
  ADD_FAILURE() << "no row " << group << " / " << name;
  return ExportFormats()[0];
}

// What one run of a row's writer gave back. The fields start as a failure with nothing written, so
// a test can tell what the writer left untouched.
struct AtariVicWritten {
  bool ok = false;
  Bytes bytes;
  bool wroteFiles = false;
  std::string error;
};

// Runs a row's writer as an export would. The layer mask and palette set keep ExportSource's
// defaults, while the tests encode their expected bytes with mask 0xFFFFFFFF and set 0, so the two
// must select the same pixels and colours.
AtariVicWritten RunAtariVicRow(const ExportFormat& row, Document& document, const std::filesystem::path& path) {
  ExportSource source;
  source.document = &document;
  AtariVicWritten w;
  w.ok = row.writer(source, path, w.bytes, w.wroteFiles, w.error);
  return w;
}

// A picture whose pixel (x, y) is number(x, y), in the given colours.
template <typename F>
std::unique_ptr<Document> AtariVicPicture(int32_t w, int32_t h, std::vector<Rgb> colours, F number) {
  auto picture = qrl::testing::PalettePicture(w, h, std::move(colours));
  // Pixels lie row by row, so (x, y) is at y * w + x.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      picture->layers[0].pixels[size_t(y) * size_t(w) + size_t(x)] = uint8_t(number(x, y));
  return picture;
}

std::string AtariVicText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

const char* const kAtariGroup = "Atari 8-bit";
const char* const kAtariScreenRow = "Screen data (.mic, .bin, .h, .asm)";

TEST(AtariRows, BinaryHoldsTheScreenAloneSourceFilesAddTheColourRegisters) {
  // The index into the Atari colours is also the register value expected back: picking entries
  // 0x00, 0x46, 0x88 and 0x0E must give those four bytes in the colour array.
  const std::vector<Rgb> atari = exporter::MachineColours("Atari", "8-bit (400 / 800 / XL / XE)");
  // The first row runs 0, 1, 2, 3 and repeats; at two bits a pixel that is 00 01 10 11, or 0x1B,
  // the byte both source files must begin with. 160 pixels make 40 bytes, and 192 lines make the
  // 7680 in the array's size.
  auto picture = AtariVicPicture(160, 192, {atari[0x00], atari[0x46], atari[0x88], atari[0x0E]},
                                 [](int32_t x, int32_t y) { return (x + y) % 4; });
  Bytes screen;
  std::string error;
  ASSERT_TRUE(exporter::WriteAtariScreen(exporter::Image(picture.get(), 0xFFFFFFFFu, 0), screen, error)) << error;
  const ExportFormat& row = AtariVicRow(kAtariGroup, kAtariScreenRow);
  // The upper-case name checks that the extension is matched whatever its case.
  for (const char* name : {"pic.mic", "pic.bin", "PIC.MIC"}) {
    SCOPED_TRACE(name);
    const AtariVicWritten w = RunAtariVicRow(row, *picture, name);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_FALSE(w.wroteFiles);
    EXPECT_EQ(w.bytes, screen);
  }

  // The folder and extension are dropped from the symbol, and the space becomes an underscore:
  // title_screen.
  const AtariVicWritten c = RunAtariVicRow(row, *picture, "/tmp/title screen.h");
  ASSERT_TRUE(c.ok) << c.error;
  const std::string cText = AtariVicText(c.bytes);
  // A find result of 0 means the text starts with these lines, so nothing may come before the
  // screen array.
  EXPECT_EQ(cText.find("// Atari screen, 40 bytes a line\nconst unsigned char title_screen[7680] = {\n    0x1B, 0x1B,"),
            0u);
  const std::string colours =
      "// Colour registers: 712 (background), 708, 709, 710\n"
      "const unsigned char title_screen_colours[4] = {\n    0x00, 0x46, 0x88, 0x0E,\n};\n";
  ASSERT_GE(cText.size(), colours.size());
  EXPECT_EQ(cText.substr(cText.size() - colours.size()), colours);
  // First and last place being the same means the colour array is there exactly once.
  EXPECT_EQ(cText.find("title_screen_colours"), cText.rfind("title_screen_colours"));

  const AtariVicWritten asmFile = RunAtariVicRow(row, *picture, "title.asm");
  ASSERT_TRUE(asmFile.ok) << asmFile.error;
  const std::string asmText = AtariVicText(asmFile.bytes);
  EXPECT_EQ(asmText.find("; Atari screen, 40 bytes a line\ntitle:\n    db $1B,$1B,"), 0u);
  const std::string asmColours =
      "; Colour registers: 712 (background), 708, 709, 710\ntitle_colours:\n    db $00,$46,$88,$0E\n";
  ASSERT_GE(asmText.size(), asmColours.size());
  EXPECT_EQ(asmText.substr(asmText.size() - asmColours.size()), asmColours);
}

TEST(AtariRows, RefusalsPassTheEncodersSentenceAndWriteNothing) {
  auto wrongSize = AtariVicPicture(100, 50, {{0, 0, 0}}, [](int32_t, int32_t) { return 0; });
  auto tooManyColours =
      AtariVicPicture(320, 192, {{0, 0, 0}, {9, 9, 9}, {99, 99, 99}}, [](int32_t x, int32_t) { return x % 3; });
  // The cases hold references, so both pictures must outlive the loop. The first has a size no
  // mode takes; the second has a size that is accepted, but x % 3 uses a third colour where 320 x
  // 192 has two.
  const struct {
    const char* row;
    const char* file;
    Document& picture;
    const char* error;
  } cases[] = {
      {kAtariScreenRow, "a.h", *wrongSize,
       "An Atari screen needs an image of 320 x 192, 160 x 192, 160 x 96 or 80 x 192 (Graphics 8, 15, 7, 9); this one "
       "is 100 x 50."},
      {kAtariScreenRow, "a.mic", *tooManyColours,
       "This mode has 2 colours (palette colours 0-1), and the picture uses colour 2."},
      {"Atari disk that boots into it (.atr)", "a.atr", *tooManyColours,
       "This mode has 2 colours (palette colours 0-1), and the picture uses colour 2."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.file);
    const AtariVicWritten w = RunAtariVicRow(AtariVicRow(kAtariGroup, c.row), c.picture, c.file);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.error, c.error);
    EXPECT_TRUE(w.bytes.empty());
    EXPECT_FALSE(w.wroteFiles);
  }
  Bytes bytes;
  bool wrote = false;
  std::string error;
  // Called directly, since the helper above always sets a document.
  EXPECT_FALSE(exporter::WriteAtariRow(ExportSource{}, "a.bin", bytes, wrote, error));
  EXPECT_EQ(error, "No image open.");
}

TEST(AtariRows, BootDiskRowIsTheAtrImage) {
  auto picture = AtariVicPicture(160, 96, {{0, 0, 0}, {200, 40, 40}, {40, 200, 40}, {255, 255, 255}},
                                 [](int32_t x, int32_t y) { return (x / 3 + y) % 4; });
  // The expected disk comes straight from the encoder, so this comparison only shows that the row
  // passes it on unchanged; the checks after it look at the disk itself.
  Bytes disk;
  std::string error;
  ASSERT_TRUE(exporter::WriteAtariBootDisk(exporter::Image(picture.get(), 0xFFFFFFFFu, 0), disk, error)) << error;
  const AtariVicWritten w =
      RunAtariVicRow(AtariVicRow(kAtariGroup, "Atari disk that boots into it (.atr)"), *picture, "boot.atr");
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.bytes, disk);
  // A 16-byte .atr header and 720 sectors of 128 bytes: 16 + 92160 = 92176.
  EXPECT_EQ(w.bytes.size(), 92176u);
  // Offset 16 is the start of the first sector, just past the header. An Atari boot sector starts
  // with a flag byte, then the number of sectors to load, here 47.
  EXPECT_EQ((Bytes{w.bytes[16], w.bytes[17]}), (Bytes{0x00, 47}));
}

// ---------------------------------------------------------------------------
// VIC-20.

const char* const kVicGroup = "Commodore VIC-20";
const char* const kVicRow = "Screen and characters (.bin, .h, .asm)";

// Black with a white corner in every cell, and `lost` cells that add red to
// the white (three colours: the red is lost).
std::unique_ptr<Document> VicRowPicture(int32_t lost) {
  return AtariVicPicture(176, 184, exporter::MachineColours("Commodore", "VIC-20"), [lost](int32_t x, int32_t y) {
    // Cells are numbered along the rows, 22 to a row and 23 rows, so 0 to 505. The red pixel sits
    // just right of the white corner, in cells 0 to lost - 1.
    const int32_t cell = y / 8 * 22 + x / 8;
    if (x % 8 == 0 && y % 8 == 0) return 1;
    return cell < lost && x % 8 == 1 && y % 8 == 0 ? 2 : 0;
  });
}

TEST(Vic20Rows, WritesScreenCodesColourRamRegistersThenCharacters) {
  auto picture = VicRowPicture(1);
  exporter::Vic20Screen screen;
  std::string error;
  ASSERT_TRUE(exporter::WriteVic20Screen(exporter::Image(picture.get(), 0xFFFFFFFFu, 0), screen, error)) << error;
  // Two different cells, eight bytes each: cell 0 with its extra red pixel, and the plain one that
  // all the others share.
  ASSERT_EQ(screen.characters.size(), 16u);
  const ExportFormat& row = AtariVicRow(kVicGroup, kVicRow);
  const AtariVicWritten bin = RunAtariVicRow(row, *picture, "vic.bin");
  ASSERT_TRUE(bin.ok) << bin.error;
  ASSERT_EQ(bin.bytes.size(), 506u + 506 + 2 + 16);
  EXPECT_EQ(Bytes(bin.bytes.begin(), bin.bytes.begin() + 506), screen.screenCodes);
  EXPECT_EQ(Bytes(bin.bytes.begin() + 506, bin.bytes.begin() + 1012), screen.colourRam);
  // Background 0 and border 0 leave only bit 3 set, which is 8.
  EXPECT_EQ(bin.bytes[1012], 8);  // black background and border
  EXPECT_EQ(bin.bytes[1013], 0);
  // The lost red pixel is drawn in the cell's white ink, so cell 0 starts with two set bits, 0xC0.
  // The other cells have the corner alone, 0x80.
  EXPECT_EQ(Bytes(bin.bytes.begin() + 1014, bin.bytes.end()),
            (Bytes{0xC0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}));
  // Cell 0 uses character 0 and cell 1 character 1; both have colour 1, white.
  EXPECT_EQ((Bytes{bin.bytes[0], bin.bytes[1], bin.bytes[506], bin.bytes[507]}), (Bytes{0, 1, 1, 1}));

  const AtariVicWritten c = RunAtariVicRow(row, *picture, "vic.h");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(AtariVicText(c.bytes).find("// VIC-20: screen codes (506), colour RAM (506), 36879, 36878, characters\n"
                                       "const unsigned char vic[1030] = {\n    0x00, 0x01, 0x01,"),
            0u);

  auto wrongSize = AtariVicPicture(170, 184, {{0, 0, 0}}, [](int32_t, int32_t) { return 0; });
  const AtariVicWritten refused = RunAtariVicRow(row, *wrongSize, "vic.bin");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error,
            "A VIC-20 screen needs an image of 176 x 184 (hi-res) or 88 x 184 (multicolour); this one is 170 x 184.");
  EXPECT_TRUE(refused.bytes.empty());
}

TEST(Vic20Rows, WarningCountsTheCellsDrawnAsNearAsPossible) {
  const std::string rest =
      " colours the VIC-20 can't show there (one colour of its own, 0-7, besides the screen's), so they're drawn as "
      "near as possible.";
  // Covers no warning, the singular wording, the plural, and every cell of the screen lost.
  const struct {
    int32_t lost;
    std::vector<std::string> warnings;
  } cases[] = {
      {0, {}},
      {1, {"1 character cell has" + rest}},
      {2, {"2 character cells have" + rest}},
      {506, {"506 character cells have" + rest}},
  };
  const ExportFormat& row = AtariVicRow(kVicGroup, kVicRow);
  // The row must have a checker before the loop can call it.
  ASSERT_TRUE(row.checker);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lost);
    auto picture = VicRowPicture(c.lost);
    ExportSource source;
    source.document = picture.get();
    EXPECT_EQ(row.checker(source), c.warnings);
  }
  // No warning when the encoder refuses the picture, or there is none.
  auto wrongSize =
      AtariVicPicture(88, 100, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}, [](int32_t x, int32_t) { return x % 3; });
  ExportSource source;
  source.document = wrongSize.get();
  EXPECT_TRUE(row.checker(source).empty());
  EXPECT_TRUE(row.checker(ExportSource{}).empty());
}

// An outside reader draws each file the row wrote as the VIC chip shows it:
// cells the encoder counts as lost are the only ones that differ from the
// picture.
TEST(Vic20Rows, OutsideReaderDrawsThePictureExceptTheLostCells) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  const std::vector<Rgb> vic = exporter::MachineColours("Commodore", "VIC-20");
  // Hi-res on light orange: each cell its own ink and one of 40 patterns.
  auto hires = AtariVicPicture(176, 184, vic, [](int32_t x, int32_t y) {
    // Multiplying by 7 steps through all 40 patterns before repeating, as 7 and 40 share no
    // factor. The 506 cells thus need at most 40 characters, well within what a one-byte screen
    // code can number.
    const int32_t cell = y / 8 * 22 + x / 8;
    const int32_t pattern = cell * 7 % 40;
    return (pattern * 37 + y % 8 * 11) >> (x % 8) & 1 ? cell % 8 : 9;
  });
  // Multicolour: orange screen, white border, light orange auxiliary, inks 2-7.
  auto multicolour = AtariVicPicture(88, 184, vic, [](int32_t x, int32_t y) {
    // Multicolour pixels are two screen pixels wide, so a cell is 4 picture pixels across. Every
    // fifth cell uses only white and light orange; the rest use the three shared colours and one
    // ink of their own, 2 + cell % 6.
    const int32_t cell = y / 8 * 22 + x / 4;
    if (cell % 5 == 0) return (x + y) % 2 ? 1 : 9;
    const int32_t four[4] = {8, 1, 9, 2 + cell % 6};
    return four[(x * 3 + y + cell) % 4];
  });
  // The same with strays: light blue and light green pixels in some cells.
  auto strays = AtariVicPicture(88, 184, vic, [](int32_t x, int32_t y) {
    const int32_t cell = y / 8 * 22 + x / 4;
    // One pixel in each of cells 7, 57, 107 and so on to 457, ten in all, which is the count
    // expected below. None of these is a multiple of 5, so each already has its four colours and
    // the stray makes a fifth.
    if (cell % 50 == 7 && x % 4 == 1 && y % 8 == 3) return cell % 100 == 7 ? 14 : 13;
    if (cell % 5 == 0) return (x + y) % 2 ? 1 : 9;
    const int32_t four[4] = {8, 1, 9, 2 + cell % 6};
    return four[(x * 3 + y + cell) % 4];
  });
  auto threeColours = VicRowPicture(7);
  const struct {
    const char* name;
    Document& picture;
    int32_t lost;
  } cases[] = {{"hires", *hires, 0},
               {"multicolour", *multicolour, 0},
               {"strays", *strays, 10},
               {"three_colours", *threeColours, 7}};
  qrl::testing::TempFolder dir("vic20_judge");
  // The command grows by one file for each case, so the reader starts once and answers for all of
  // them together.
  std::string command = std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR + "/export/tests/vic20_screen_judge.py";
  const ExportFormat& row = AtariVicRow(kVicGroup, kVicRow);
  for (const auto& c : cases) {
    const AtariVicWritten w = RunAtariVicRow(row, c.picture, dir / (std::string(c.name) + ".bin"));
    // The case name goes into the message, as this loop sets no trace.
    ASSERT_TRUE(w.ok) << c.name << ": " << w.error;
    std::string error;
    ASSERT_TRUE(WriteFileViaTemp(dir / (std::string(c.name) + ".bin"), w.bytes, error)) << error;
    command += " " + qrl::testing::Quoted(dir / (std::string(c.name) + ".bin"));
  }
  // Error output is joined to the normal output, so if the script fails, its message is in the
  // text shown when parsing fails.
  const std::string text = qrl::testing::RunCommand(command + " 2>&1");
  json::Value all;
  ASSERT_TRUE(json::Parse(text, all)) << text;
  // Answers are matched to cases by position, so the counts must agree before any is indexed.
  ASSERT_EQ(all.items.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const json::Value& v = all.items[i];
    // The defaults matter: a missing error counts as none, but a missing "normal" reads as false
    // and fails.
    EXPECT_EQ(v.GetString("error", ""), "");
    EXPECT_TRUE(v.GetBool("normal", false));
    const json::Value* rows = v.Find("rows");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->items.size(), 184u);
    const Document& d = c.picture;
    // 1 for the 176-wide pictures and 2 for the 88-wide ones, so x / across finds the picture
    // pixel behind a screen pixel.
    const int32_t across = 176 / d.width;  // screen pixels a picture pixel
    // One flag a cell, so several wrong pixels in a cell count once, as the encoder counts lost
    // cells.
    std::vector<bool> differs(506, false);
    for (int32_t y = 0; y < 184; ++y) {
      const std::string& line = rows->items[size_t(y)].text;
      ASSERT_EQ(line.size(), 176u);
      for (int32_t x = 0; x < 176; ++x) {
        const int32_t meant = d.layers[0].pixels[size_t(y) * size_t(d.width) + size_t(x / across)];
        // Each character of a line is one hex digit, the colour number 0 to 15 of that screen
        // pixel. Cells are 8 screen pixels wide here in both modes.
        if (std::stoi(line.substr(size_t(x), 1), nullptr, 16) != meant) differs[size_t(y / 8 * 22 + x / 8)] = true;
      }
    }
    EXPECT_EQ(std::count(differs.begin(), differs.end(), true), c.lost);
    ExportSource source;
    source.document = &c.picture;
    // The checker gives one sentence however many cells are lost, so its size is 1 for both 7 and
    // 10.
    EXPECT_EQ(row.checker(source).size(), c.lost > 0 ? 1u : 0u);
  }
}

}  // namespace qrl::export_atari_vic_test
