// The BBC Micro and Oric rows: the boot disk named by its file, the screen
// files as bytes, C or assembler, and the warnings of teletext characters and
// Oric cells that can't show as painted.
#include "export/export_bbc_oric_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document.h"
#include "document/tests/test_pictures.h"
#include "export/export_formats.h"
#include "retro/bbc_disk.h"
#include "retro/bbc_encoders.h"
#include "retro/oric_encoder.h"

namespace qrl::bbc_oric_rows_test {

using Bytes = std::vector<uint8_t>;

// Scans the whole export table for a row by group and name. Comparing as std::string makes the
// match go by text and not by pointer.
const ExportFormat& BbcOricRow(const char* group, const char* name) {
  for (const ExportFormat& row : ExportFormats())
    if (std::string(row.group) == group && std::string(row.name) == name) return row;
  // ADD_FAILURE marks the test as failed without leaving the function, which still has to return a
  // reference. The first row stands in, and the caller runs on with it.
  ADD_FAILURE() << "no row " << group << " / " << name;
  return ExportFormats()[0];
}

// The index's bits are red, green and blue from the lowest up: 1 is red, 2 green, 3 (1 + 2)
// yellow, 4 blue and 7 white. The warning tests paint by these numbers.
const std::vector<Rgb> kPrimaries = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                     {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// A picture in the eight primary colours with these pixels set.
struct Painted {
  // Owns the picture that source.document points at. Moving a Painted hands over this pointer and
  // leaves the Document where it is on the heap, so the moved source still points at a live
  // picture.
  std::unique_ptr<Document> document;
  ExportSource source;
  Painted(int32_t width, int32_t height, std::vector<Rgb> colours = kPrimaries) {
    document = qrl::testing::PalettePicture(width, height, std::move(colours));
    source.document = document.get();
  }
  // Writes row by row into layer 0 with no bounds check, so x and y must lie inside the picture:
  // in one 80 pixels wide, (2, 3) is index 242. Returning the object lets calls be chained.
  Painted& Set(int32_t x, int32_t y, uint8_t colour) {
    document->layers[0].pixels[size_t(y) * size_t(document->width) + size_t(x)] = colour;
    return *this;
  }
  // The right and lower edges are left out: Fill(2, 3, 2, 3, 1) paints columns 2 and 3 of rows 3
  // to 5.
  Painted& Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour) {
    for (int32_t j = y; j < y + h; ++j)
      for (int32_t i = x; i < x + w; ++i) Set(i, j, colour);
    return *this;
  }
};

TEST(BbcDiskRow, TheTitleIsTheFilesStemInCapitalsCutToTwelveBytes) {
  struct Case {
    const char* file;
    std::string title;
  };
  // The cut counts bytes, not characters: 11 letters and a two-byte accented e make 13, so the
  // last byte kept is a lone 0xC3. In ".ssd" the leading dot starts the name and not an extension,
  // so the stem is the whole of it.
  const std::vector<Case> cases = {
      {"/tmp/my picture.ssd", "MY PICTURE"},
      {"level1.ssd", "LEVEL1"},
      {"a very long file name.ssd", "A VERY LONG "},
      {"caf\xC3\xA9.ssd", "CAF\xC3\xA9"},  // only ASCII letters change
      {"abcdefghijk\xC3\xA9.ssd", "ABCDEFGHIJK\xC3"},
      {".ssd", ".SSD"},
  };
  for (const Case& c : cases) EXPECT_EQ(exporter::BbcDiskTitle(c.file), c.title) << c.file;
}

TEST(BbcDiskRow, WritesTheBootDiskNamedByTheFile) {
  const ExportFormat& row = BbcOricRow("BBC Micro and Electron", "BBC disk that shows it (.ssd)");
  ASSERT_EQ(row.notYet, nullptr);
  Painted picture(320, 256, {{0, 0, 0}, {255, 0, 0}, {255, 255, 0}, {255, 255, 255}});
  picture.Fill(0, 0, 8, 8, 3);
  Bytes bytes;
  bool wroteFiles = false;
  std::string error;
  ASSERT_TRUE(row.writer(picture.source, "/tmp/my picture.ssd", bytes, wroteFiles, error)) << error;
  EXPECT_FALSE(wroteFiles);
  Bytes expected;
  ASSERT_TRUE(exporter::WriteBbcDisk(exporter::Image(picture.document.get(), 0xFFFFFFFFu, 0), "MY PICTURE", expected,
                                     error));
  EXPECT_EQ(bytes, expected);
  // The disk's catalogue splits the title: the first 8 characters open sector 0 and the rest go to
  // sector 1.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "MY PICTU");
  // Sector 1 has an 8-byte head and then 8 bytes a file, the last of them the low byte of the
  // start sector. Sectors 0 and 1 are the catalogue and !BOOT fills sector 2, so the screen starts
  // at sector 3, byte 768.
  EXPECT_EQ(bytes[256 + 8 + 7], 3);  // the screen after a one-sector !BOOT
  EXPECT_EQ(bytes[768], 0xFF);       // mode 1, colour 3 on the top-left pixels

  ExportSource empty;
  EXPECT_FALSE(row.writer(empty, "x.ssd", bytes, wroteFiles, error));
  EXPECT_EQ(error, "No image open.");
  Painted wrong(100, 100);
  EXPECT_FALSE(row.writer(wrong.source, "x.ssd", bytes, wroteFiles, error));
  EXPECT_EQ(error,
            "A BBC Micro screen needs an image of 640, 320 or 160 x 256 (modes 0, 1, 4, 2 and 5); this one is 100 x "
            "100.");
}

TEST(BbcOricRows, ScreensAsBytesCArraysOrAssembler) {
  struct Case {
    const char* group;
    const char* name;
    int32_t width, height;
    const char* file;
    std::string begins;
    size_t size;  // for a binary file
  };
  // The sizes follow from the packing: 160 x 256 at 2 bits a pixel is 10240 bytes, 80 x 75 is 40 x
  // 25 characters of 2 x 3 pixels, and the Oric's 6 pixels a byte give 40 x 200.
  const std::vector<Case> cases = {
      {"BBC Micro and Electron", "Screen memory (.bin, .h, .asm)", 160, 256, "screen.bin", "", 10240},
      {"BBC Micro and Electron", "Screen memory (.bin, .h, .asm)", 80, 75, "screen.bin", "", 1000},
      {"BBC Micro and Electron", "Screen memory (.bin, .h, .asm)", 320, 256, "screen.h",
       "// BBC screen memory\nconst unsigned char screen[20480] = {\n", 0},
      {"Oric", "Hires screen (.bin, .h, .asm)", 240, 200, "hires.bin", "", 8000},
      {"Oric", "Hires screen (.bin, .h, .asm)", 240, 200, "hires.asm", "; Oric hires screen\nhires:\n    db $40,", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ExportFormat& row = BbcOricRow(c.group, c.name);
    ASSERT_EQ(row.notYet, nullptr);
    Painted picture(c.width, c.height, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}});
    // Both pixels lie below the top row, so the first Oric cell stays blank and the assembler text
    // can start with $40.
    picture.Set(1, 1, 1).Set(2, 2, 2);
    Bytes bytes;
    bool wroteFiles = false;
    std::string error;
    ASSERT_TRUE(row.writer(picture.source, c.file, bytes, wroteFiles, error)) << error;
    if (c.size != 0) {
      EXPECT_EQ(bytes.size(), c.size);
      continue;
    }
    // std::min keeps the range inside the output, so a file shorter than the expected opening
    // fails the comparison instead of being read past its end.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + long(std::min(bytes.size(), c.begins.size()))), c.begins);
  }
  // The Oric file holds the screen, its lost cells left out.
  Painted picture(240, 200);
  picture.Set(0, 0, 1).Set(1, 0, 7);
  Bytes bytes, screen;
  bool wroteFiles = false;
  std::string error;
  ASSERT_TRUE(BbcOricRow("Oric", "Hires screen (.bin, .h, .asm)").writer(picture.source, "o.bin", bytes, wroteFiles,
                                                                          error));
  int32_t lost = 0;
  // A lost cell isn't an error: the encoder still succeeds and reports the count apart from the
  // bytes.
  ASSERT_TRUE(exporter::WriteOricScreen(exporter::Image(picture.document.get(), 0xFFFFFFFFu, 0), screen, lost, error));
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(bytes, screen);
}

// The sentence after its count, so that a case spells out just the part that changes with the
// number: "1 character is" or "2 characters are".
const std::string kTeletextRest =
    " drawn differently on teletext: a change of colour takes a character (it shows as a space), so leave a blank "
    "character before each change, and keep each character to one colour.";
const std::string kOricRest =
    " a change of colour where two colours are drawn, so it shows as background on the Oric. Leave a cell of plain "
    "colour before a new pair of colours, or keep to the colours of the cell before.";

TEST(BbcOricWarnings, OneSentenceCountingWhatCantShow) {
  struct Case {
    const char* what;
    Painted picture;
    bool oric;
    std::vector<std::string> warnings;
  };
  // Filled with push_back because Case holds a Painted, which can't be copied, and an initializer
  // list would copy its elements. Fill and Set return an lvalue reference, hence the std::move
  // around each chain.
  std::vector<Case> cases;
  cases.push_back({"teletext, all blank", Painted(80, 75), false, {}});
  // The first character of the row is red, with no blank one before it to take the colour change.
  cases.push_back({"teletext, red from the first character", std::move(Painted(80, 75).Fill(0, 0, 2, 3, 1)), false,
                   {"1 character is" + kTeletextRest}});
  // Both characters stand behind a blank one, so the change to red has room. Each counts because
  // of its one green pixel among the red.
  cases.push_back({"teletext, red and green in one character on two rows",
                   std::move(Painted(80, 75).Fill(2, 0, 2, 3, 1).Set(3, 2, 2).Fill(2, 3, 2, 3, 1).Set(2, 3, 2)),
                   false,
                   {"2 characters are" + kTeletextRest}});
  cases.push_back({"a bitmap screen in many colours", std::move(Painted(160, 256).Fill(0, 0, 1, 5, 1).Set(1, 0, 2)),
                   false, {}});
  cases.push_back({"a teletext picture of the wrong size", std::move(Painted(80, 74).Fill(0, 0, 2, 3, 1)), false, {}});
  cases.push_back({"Oric, plain cells", std::move(Painted(240, 200).Fill(0, 0, 6, 1, 1)), true, {}});
  cases.push_back({"Oric, one cell of two colours", std::move(Painted(240, 200).Set(0, 0, 1)), true,
                   {"1 cell needs" + kOricRest}});
  // An Oric cell is one pixel row high, so these pixels on rows 0, 1 and 199 are three cells, the
  // last on the bottom row.
  cases.push_back({"Oric, three", std::move(Painted(240, 200).Set(0, 0, 1).Set(0, 1, 2).Set(0, 199, 4)), true,
                   {"3 cells need" + kOricRest}});
  cases.push_back({"Oric, the wrong size", std::move(Painted(240, 100).Set(0, 0, 1)), true, {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.oric ? exporter::WarnOricCells(c.picture.source) : exporter::WarnTeletext(c.picture.source),
              c.warnings);
  }
  // The rows check with them.
  const Painted red = std::move(Painted(80, 75).Fill(0, 0, 2, 3, 1));
  // Goes through the export table, so a row that loses its checker fails here even while the
  // warning function itself still works.
  for (const char* name : {"Screen memory (.bin, .h, .asm)", "BBC disk that shows it (.ssd)"}) {
    const ExportFormat& row = BbcOricRow("BBC Micro and Electron", name);
    ASSERT_TRUE(row.checker) << name;
    EXPECT_EQ(row.checker(red.source), std::vector<std::string>{"1 character is" + kTeletextRest});
  }
  const Painted oric = std::move(Painted(240, 200).Set(0, 0, 1));
  const ExportFormat& row = BbcOricRow("Oric", "Hires screen (.bin, .h, .asm)");
  ASSERT_TRUE(row.checker);
  EXPECT_EQ(row.checker(oric.source), std::vector<std::string>{"1 cell needs" + kOricRest});
  EXPECT_TRUE(exporter::WarnTeletext(ExportSource{}).empty());
  EXPECT_TRUE(exporter::WarnOricCells(ExportSource{}).empty());
}

}  // namespace qrl::bbc_oric_rows_test
