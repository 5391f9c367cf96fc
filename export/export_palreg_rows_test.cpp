// The export rows of the CGA, EGA, Sam Coupe, CoCo 3, Thomson and Enterprise
// screens: each row runs its encoder and writes its bytes (BSAVE with its
// header, the rest as bytes, C or assembler), and the Enterprise row warns of
// colours 8-15 outside FIXBIAS's block.
#include "export/export_palreg_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "export/export_formats.h"
#include "machines/builtin_systems.h"
#include "machines/colour_model.h"

namespace qrl::palreg_rows_test {

using Bytes = std::vector<uint8_t>;

// Looks a row up by its exact group and name. A miss marks the test failed but still returns the
// first row, since a reference must refer to something.
const ExportFormat& Row(const char* group, const char* name) {
  for (const ExportFormat& row : ExportFormats())
    if (std::strcmp(row.group, group) == 0 && std::strcmp(row.name, name) == 0) return row;
  ADD_FAILURE() << group << " / " << name;
  return ExportFormats().front();
}

// A new document of the machine's mode whose name starts with `mode`, with
// this palette.
std::unique_ptr<Document> MachinePicture(const char* group, const char* name, const char* mode,
                                         std::vector<Rgb> palette) {
  for (const SystemProfile& s : BuiltInSystems()) {
    if (s.group != group || s.name != name) continue;
    for (const ScreenMode& m : s.modes) {
      // The first mode with this prefix wins, so the CGA cases spell out the palette in "320 x 200
      // palette 1 high" to tell such modes apart.
      if (!m.name.starts_with(mode)) continue;
      auto document = MakeDocument(s, m);
      // The whole table is replaced, so it may hold more colours than the mode has; the refusal
      // test relies on this with eight colours in a two-colour mode.
      document->palettes[0].colours = std::move(palette);
      return document;
    }
  }
  // Callers must test for null before they use the document.
  ADD_FAILURE() << name << " " << mode;
  return nullptr;
}

struct RowRun {
  bool ok = false;
  Bytes bytes;
  std::string error;
};

// Calls the row's writer on the first layer alone. The file name matters though nothing is saved,
// because its extension picks the binary, C or assembler form.
RowRun RunPalRegRow(const ExportFormat& row, Document& document, const char* file) {
  ExportSource source;
  source.document = &document;
  source.layerMask = 1;
  RowRun run;
  bool wroteFiles = false;
  run.ok = row.writer(source, file, run.bytes, wroteFiles, run.error);
  // These rows must hand their result back in bytes and not claim to have saved files themselves.
  EXPECT_FALSE(wroteFiles);
  return run;
}

std::vector<Rgb> Greys(int32_t n) {
  std::vector<Rgb> colours;
  // Steps of 15 give 0, 15, 30 and so on; 18 greys end exactly at 255, and a longer list would
  // wrap round to dark values.
  for (int32_t i = 0; i < n; ++i) colours.push_back({uint8_t(i * 15), uint8_t(i * 15), uint8_t(i * 15)});
  return colours;
}

TEST(PalRegRows, EachRowWritesItsScreenAsBytesOrText) {
  struct Case {
    const char* group;
    const char* name;
    const char* maker;
    const char* machine;
    const char* mode;
    int32_t colours;
    size_t bytes;
    const char* label;  // the comment of the text forms; null for a plain file
    bool checked;
  };
  // The sizes follow from the modes: 320 x 200 at two pixels a byte is 32000, plus 16 palette
  // bytes is 32016; four EGA planes of 640 x 350 / 8 = 28000 bytes plus 16 registers is 112016.
  const Case cases[] = {
      {"Dragon and Tandy CoCo", "CoCo 3 screen and palette (.bin, .h, .asm)", "Tandy", "Color Computer 3", "320 x 200",
       16, 32016, "CoCo 3 screen, then palette", false},
      {"IBM PC CGA", "BSAVE picture (.bsv, .pic)", "IBM PC", "CGA", "320 x 200 palette 1 high", 4, 16391, nullptr,
       false},
      {"IBM PC CGA", "Screen memory (.bin, .h, .asm)", "IBM PC", "CGA", "640 x 200", 2, 16384, "CGA screen memory",
       false},
      {"Sam Coupe", "Mode 4 screen and palette (.bin, .h, .asm)", "MGT", "Sam Coupe", "Mode 4", 16, 24592,
       "Sam Coupe mode 4, then palette", false},
      {"Thomson", "MO5 screen (.bin, .h, .asm)", "Thomson", "MO5 / TO7-70", "320 x 200", 16, 16000,
       "Thomson MO5: form, then colour", false},
      {"Thomson", "TO8 / TO9+ screen and palette (.bin, .h, .asm)", "Thomson", "TO8 / TO9+", "Bitmap 16", 16, 16032,
       "Thomson TO8: RAM A, RAM B, then the palette", false},
      {"IBM PC EGA", "Screen planes and palette (.bin, .h, .asm)", "IBM PC", "EGA", "640 x 350", 16, 112016,
       "EGA: 4 planes, then 16 palette registers", false},
      {"Enterprise", "Screen and palette (.bin, .h, .asm)", "Enterprise", "64 / 128", "16 colours", 16, 20489,
       "Enterprise: pixel data, then palette (and FIXBIAS)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " / " + c.name);
    const ExportFormat& row = Row(c.group, c.name);
    EXPECT_EQ(row.notYet, nullptr);
    // Just the Enterprise row is expected to carry a checker.
    EXPECT_EQ(bool(row.checker), c.checked);
    auto document = MachinePicture(c.maker, c.machine, c.mode, Greys(c.colours));
    ASSERT_NE(document, nullptr);
    // The first pixel gets the highest number the mode allows, 15 of 16 or 1 of 2, so the top of
    // the range must be accepted.
    document->layers[0].pixels[0] = uint8_t(c.colours - 1);
    const RowRun binary = RunPalRegRow(row, *document, c.label ? "screen.bin" : "screen.bsv");
    ASSERT_TRUE(binary.ok) << binary.error;
    EXPECT_EQ(binary.bytes.size(), c.bytes);
    if (c.label == nullptr) {
      // These seven bytes are what the BSAVE row's 16391 has over the plain row's 16384. The row
      // has no text forms, so the loop moves on.
      EXPECT_EQ(Bytes(binary.bytes.begin(), binary.bytes.begin() + 7),
                (Bytes{0xFD, 0x00, 0xB8, 0x00, 0x00, 0x00, 0x40}));
      continue;
    }
    // The same row and document are run again with another extension. Text length isn't fixed
    // here, so the test looks just for the label and the word "screen".
    for (const char* file : {"screen.h", "screen.asm"}) {
      const RowRun text = RunPalRegRow(row, *document, file);
      ASSERT_TRUE(text.ok) << text.error;
      const std::string written(text.bytes.begin(), text.bytes.end());
      EXPECT_NE(written.find(c.label), std::string::npos) << file;
      EXPECT_NE(written.find("screen"), std::string::npos) << file;
    }
  }
}

TEST(PalRegRows, ARowGivesItsEncodersRefusal) {
  auto document = MachinePicture("IBM PC", "CGA", "640 x 200", Greys(8));
  ASSERT_NE(document, nullptr);
  // Colour 6 exists in the eight-entry palette but not in the two-colour mode, so both rows must
  // refuse with the same message and leave bytes empty.
  document->layers[0].pixels[5] = 6;
  for (const char* name : {"BSAVE picture (.bsv, .pic)", "Screen memory (.bin, .h, .asm)"}) {
    const RowRun run = RunPalRegRow(Row("IBM PC CGA", name), *document, "x.bin");
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(run.bytes.empty());
    EXPECT_EQ(run.error, "This mode has 2 colours (palette colours 0-1), and the picture uses colour 6.");
  }
  // A picture made in one of the four-colour palettes has that palette as its
  // machine's table: every colour goes to the nearest of the four.
  auto palette1 = MachinePicture("IBM PC", "CGA", "320 x 200 palette 1 high", Greys(8));
  ASSERT_NE(palette1, nullptr);
  // The same colour 6 is accepted in this mode, and the file keeps its full size, header included.
  palette1->layers[0].pixels[5] = 6;
  const RowRun run = RunPalRegRow(Row("IBM PC CGA", "BSAVE picture (.bsv, .pic)"), *palette1, "x.bsv");
  EXPECT_TRUE(run.ok) << run.error;
  EXPECT_EQ(run.bytes.size(), 16391u);
}

// The colour whose Nick byte is `nick` (3 bits of red and green, 2 of blue;
// G0 R0 B0 G1 R1 B1 G2 R2 from bit 7 down).
Rgb NickColour(uint8_t nick) {
  // Each channel's bits are spread over the byte, lowest first: red is bits 6, 3 and 0. For 97
  // (binary 01100001) red is 1 + 4 = 5, green 0 and blue 1, before ExpandLevel widens them.
  const auto bit = [nick](int n) { return (nick >> n) & 1; };
  return {uint8_t(ExpandLevel(bit(6) | bit(3) << 1 | bit(0) << 2, 3)),
          uint8_t(ExpandLevel(bit(7) | bit(4) << 1 | bit(1) << 2, 3)), uint8_t(ExpandLevel(bit(5) | bit(2) << 1, 2))};
}

TEST(PalRegRows, EnterpriseWarnsOfColoursOutsideFixBiasBlock) {
  // The rounding is shared by the whole program, so the old setting is kept here and put back on
  // the last line.
  const int32_t rounding = ColourRounding();
  SetColourRounding(kRoundNearest);
  std::vector<Rgb> palette = Greys(8);
  // Colours 8-15 become 96 to 103, one block of eight that starts at a multiple of 8.
  for (int32_t k = 8; k < 16; ++k) palette.push_back(NickColour(uint8_t(12 * 8 + (k - 8))));
  auto document = MachinePicture("Enterprise", "64 / 128", "16 colours", palette);
  ASSERT_NE(document, nullptr);
  // The first sixteen pixels use each colour once, so all of 8-15 are in use.
  for (uint8_t c = 0; c < 16; ++c) document->layers[0].pixels[c] = c;
  ExportSource source;
  source.document = document.get();
  source.layerMask = 1;
  EXPECT_TRUE(exporter::WarnEnterpriseBias(source).empty());

  const std::string rest =
      " in FIXBIAS's block of eight (colour 8 sets the block; 9-15 must be the next seven of the 256), so they'll "
      "show differently. Make colours 8-15 a block from the Enterprise's 256, or use colours 0-7.";
  // Colour 11 should be number 99, three past the block's start; white isn't, which gives one
  // mismatch and the singular wording.
  document->palettes[0].colours[11] = {255, 255, 255};
  EXPECT_EQ(exporter::WarnEnterpriseBias(source), std::vector<std::string>{"1 of colours 8-15 isn't" + rest});
  // Colours 15 and 9 now join 11, making three. Colour 8 stays as it was, since changing it would
  // move the block the others are measured against.
  document->palettes[0].colours[15] = {0, 0, 0};
  document->palettes[0].colours[9] = {0, 0, 0};
  EXPECT_EQ(exporter::WarnEnterpriseBias(source), std::vector<std::string>{"3 of colours 8-15 aren't" + rest});
  // The row's own checker says the same.
  EXPECT_EQ(Row("Enterprise", "Screen and palette (.bin, .h, .asm)").checker(source),
            std::vector<std::string>{"3 of colours 8-15 aren't" + rest});

  // A picture the encoder refuses gets no warning; the writer reports why.
  document->layers[0].pixels[20] = 16;
  // Colour 16 is outside the screen's sixteen, so the encoder fails and the earlier three
  // mismatches are no longer reported.
  EXPECT_TRUE(exporter::WarnEnterpriseBias(source).empty());
  // A source with no document must give an empty list too.
  ExportSource none;
  EXPECT_TRUE(exporter::WarnEnterpriseBias(none).empty());
  SetColourRounding(rounding);
}

}  // namespace qrl::palreg_rows_test
